// Paths written with backslashes open the same files as with slashes, and an
// atomic write either replaces the whole file or leaves it alone.
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Kesto {
namespace {

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("kesto_fs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "sub");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(FileSystemTest, BackslashesAreSeparators) {
    EXPECT_EQ(FileSystem::NativePath("properties\\resources.xml"), "properties/resources.xml");
    const std::string written = (folder / "sub" / "a.txt").string();
    ASSERT_TRUE(FileSystem::WriteFileAtomically(written, "abc", 3));
    std::string backslashed = folder.string() + "\\sub\\a.txt";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile(backslashed, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
}

TEST_F(FileSystemTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    const std::string path = (folder / "map.txt").string();
    ASSERT_TRUE(FileSystem::WriteFileAtomically(path, "old contents", 12));
    ASSERT_TRUE(FileSystem::WriteFileAtomically(path, "new", 3));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 2);  // "sub" and the map
}

TEST_F(FileSystemTest, FailedWriteLeavesOldFile) {
    const std::string path = (folder / "missing-dir" / "x.txt").string();
    EXPECT_FALSE(FileSystem::WriteFileAtomically(path, "x", 1));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(FileSystem::ReadFile(path, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(FileSystemTest, ModificationTimeCountsFrom1601) {
    const std::string path = (folder / "t.txt").string();
    ASSERT_TRUE(FileSystem::WriteFileAtomically(path, "x", 1));
    // 2020-01-01 is 13,222,310,400 seconds after 1601-01-01.
    EXPECT_GT(FileSystem::ModificationTime(path), 13222310400ULL * 10000000ULL);
    EXPECT_EQ(FileSystem::ModificationTime((folder / "none").string()), 0u);
}

TEST_F(FileSystemTest, ReadingRefusesWhatIsNotARegularFile) {
    const std::string fifo = (folder / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string name;
        int error;
    };
    // A folder read as a file was once an empty file; a FIFO without a
    // writer, or an endless device, never returned.
    const Case cases[] = {{(folder / "sub").string(), EISDIR}, {fifo, EINVAL}, {"/dev/zero", EINVAL}};
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(FileSystem::Open(c.name, "rb"), nullptr) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(FileSystem::ReadFile(c.name, bytes)) << c.name;
    }
}

TEST_F(FileSystemTest, ReadStopsAtTheLimitAndSaysTheFileWasCut) {
    const std::string path = (folder / "big.txt").string();
    ASSERT_TRUE(FileSystem::WriteFileAtomically(path, "0123456789", 10));
    struct Case {
        size_t limit;
        std::string expected;
        bool cut;
    };
    const Case cases[] = {{4, "0123", true}, {9, "012345678", true}, {10, "0123456789", false}, {50, "0123456789", false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        bool cut = !c.cut;
        ASSERT_TRUE(FileSystem::ReadFile(path, bytes, c.limit, &cut));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected) << c.limit;
        EXPECT_EQ(cut, c.cut) << c.limit;
    }
}

TEST_F(FileSystemTest, AtomicWriteGoesThroughALinkAndKeepsPermissions) {
    const std::string target = (folder / "sub" / "real.txt").string();
    const std::string link = (folder / "link.txt").string();
    ASSERT_TRUE(FileSystem::WriteFileAtomically(target, "old", 3));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink(target, link);
    ASSERT_TRUE(FileSystem::WriteFileAtomically(link, "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile(target, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileSystemTest, WriteProtectedFileIsLeftAlone) {
    const std::string path = (folder / "locked.txt").string();
    ASSERT_TRUE(FileSystem::WriteFileAtomically(path, "keep", 4));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    errno = 0;
    EXPECT_FALSE(FileSystem::WriteFileAtomically(path, "lost", 4));
    EXPECT_EQ(errno, EACCES);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
}

TEST_F(FileSystemTest, StaleTemporariesGoWithTheNextSuccessfulWrite) {
    const std::string path = (folder / "map01.txt").string();
    // A pid that cannot be running (above the kernel's largest), and ours.
    const std::string stale = path + ".tmp999999999";
    const std::string other = path + ".tmpx1";
    std::ofstream(stale) << "half";
    std::ofstream(other) << "not ours";
    ASSERT_TRUE(FileSystem::WriteFileAtomically(path, "ok", 2));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace Kesto
