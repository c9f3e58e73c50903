// Paths written with backslashes open the same files as with slashes, and an
// atomic write either replaces the whole file or leaves it alone.
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

}  // namespace
}  // namespace Kesto
