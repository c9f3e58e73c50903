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

// Runs FileSystem against real files in a temporary folder that SetUp makes afresh for each test
// and TearDown removes. Most tests write a file, read it back through ReadFile and compare the
// bytes; several refusals are checked through errno as well. The last two tests also change state
// that belongs to the whole process, namely XDG_DATA_DIRS, the working directory and the user
// folder, and reset it in their final lines.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("kesto_fs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that never reached TearDown may have left under the same name, since
        // the tests count files and expect some names to be absent.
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
    // Only the tail has backslashes while the folder in front keeps its slashes, so one path mixes
    // both kinds.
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
    // The iterator does not descend into "sub", so a temporary left beside the map would make the
    // count 3.
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 2);  // "sub" and the map
}

TEST_F(FileSystemTest, FailedWriteLeavesOldFile) {
    // Nothing creates missing-dir, so the write fails for want of a parent folder. The failed read
    // afterwards must leave the vector empty.
    const std::string path = (folder / "missing-dir" / "x.txt").string();
    EXPECT_FALSE(FileSystem::WriteFileAtomically(path, "x", 1));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(FileSystem::ReadFile(path, bytes));
    EXPECT_TRUE(bytes.empty());
}

// What the program creates (frames, screenshots, logs) is never written
// through a symbolic link planted at its name; the refusal says why.
TEST_F(FileSystemTest, WritingNeverFollowsALinkAtTheName) {
    const std::filesystem::path precious = folder / "precious";
    {
        std::ofstream out(precious);
        out << "mine";
    }
    std::filesystem::create_symlink(precious, folder / "frame.png");
    for (const char* mode : {"wb", "w", "a", "w+"}) {
        // Cleared on each pass, so that an ELOOP left by the previous mode cannot satisfy the
        // check for this one.
        errno = 0;
        std::FILE* file = FileSystem::Open((folder / "frame.png").string(), mode);
        if (file != nullptr) std::fclose(file);
        EXPECT_EQ(file, nullptr) << mode;
        EXPECT_EQ(errno, ELOOP) << mode;
    }
    EXPECT_EQ(FileSystem::WriteErrorText(ELOOP), "a symbolic link is there, and files are never written through one");
    std::vector<uint8_t> bytes;
    // Opening through the link with "wb" would have emptied the target even with nothing written,
    // so the unchanged text shows that no mode reached it.
    ASSERT_TRUE(FileSystem::ReadFile(precious.string(), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "mine");
    // A plain name is created and written as before.
    std::FILE* plain = FileSystem::Open((folder / "plain.txt").string(), "w");
    ASSERT_NE(plain, nullptr);
    std::fputs("x", plain);
    std::fclose(plain);
    ASSERT_TRUE(FileSystem::ReadFile((folder / "plain.txt").string(), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "x");
}

// Times are in units of 100 nanoseconds, hence the factor of 10,000,000 on the seconds. A file
// written just now must come out later than 2020, and a missing file gives 0.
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
    // The file holds 10 bytes. A limit of 9 returns nine and reports a cut, while a limit of 10
    // fits exactly and reports none, so reaching the limit is not enough to call a file cut.
    const Case cases[] = {{4, "0123", true}, {9, "012345678", true}, {10, "0123456789", false}, {50, "0123456789", false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        // Starts as the opposite of the expected answer, so a ReadFile that left it unset would
        // fail in every case.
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
    // A write that swaps in a new file would otherwise give it the mode it was created with, so
    // 0640 has to be carried over from the old one.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink(target, link);
    ASSERT_TRUE(FileSystem::WriteFileAtomically(link, "new", 3));
    // Renaming over the link's own name would turn it into a plain file and leave real.txt at
    // "old", so both the link and the target's contents are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile(target, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileSystemTest, WriteProtectedFileIsLeftAlone) {
    const std::string path = (folder / "locked.txt").string();
    ASSERT_TRUE(FileSystem::WriteFileAtomically(path, "keep", 4));
    // A rename needs write permission on the folder, not on the file it replaces, so the 0444 mode
    // would not stop one by itself. The write has to respect the file's own mode and report
    // EACCES.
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
    // One successful write does the cleaning. The name ending in 999999999 has the form of a
    // process number and goes; "x1" is no number, so that file stays although it also starts with
    // the path and ".tmp".
    ASSERT_TRUE(FileSystem::WriteFileAtomically(path, "ok", 2));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(other));
}

// The candidates are created from the lowest rank to the highest, and the earlier ones stay in
// place. Each new folder must therefore win over all those before it: xdg/game, then
// prefix/share/game, then prefix/data, then bin itself.
TEST_F(FileSystemTest, DataFolderBesideTheExecutableThenShareThenXdgDataDirs) {
    // The parameter hides the fixture's folder inside the lambda. A folder counts as a data folder
    // by holding the marker file, so an empty one would not be found.
    const auto make = [&](const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder / "properties");
        std::ofstream(folder / "properties" / "resources.xml") << "<ResourceManifest/>";
    };
    const std::filesystem::path bin = folder / "prefix" / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path xdg = folder / "xdg";
    // A relative entry stands first, and the search has to get past it to reach the real one.
    setenv("XDG_DATA_DIRS", ("relative:" + xdg.string()).c_str(), 1);
    const std::string marker = "properties\\resources.xml";
    // The bin folder exists but has no marker yet, so the answer is an empty string.
    EXPECT_EQ(FileSystem::FindDataFolder(bin.string(), "game", marker), "");
    make(xdg / "game");
    EXPECT_EQ(FileSystem::FindDataFolder(bin.string(), "game", marker), (xdg / "game").string());
    make(folder / "prefix" / "share" / "game");
    EXPECT_EQ(FileSystem::FindDataFolder(bin.string(), "game", marker), (folder / "prefix" / "share" / "game").string());
    make(folder / "prefix" / "data");  // a build tree beside the data
    EXPECT_EQ(FileSystem::FindDataFolder(bin.string(), "game", marker), (folder / "prefix" / "data").string());
    make(bin);
    EXPECT_EQ(FileSystem::FindDataFolder(bin.string(), "game", marker), bin.string());
    unsetenv("XDG_DATA_DIRS");
}

TEST_F(FileSystemTest, AReadOnlyDataFolderWritesToTheUserFolderAndReadsBackFromIt) {
    const std::filesystem::path data = folder / "data";
    const std::filesystem::path user = folder / "user" / "Maker" / "Game";
    std::filesystem::create_directories(data / "levels" / "maps");
    std::ofstream(data / "levels" / "maps" / "map01.txt") << "shipped";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(data);
    // Takes the write bit from data alone; the folders below keep theirs. Execute stays so that
    // files inside can still be reached. The bit is given back further down, without which
    // TearDown could not remove what data holds.
    std::filesystem::permissions(data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    // Comes after the working directory and its permissions are set, and is called again once the
    // permissions change, before the choice of folder is checked anew.
    FileSystem::SetUserFolder(user.string());
    EXPECT_FALSE(FileSystem::WritesToWorkingFolder());
    std::vector<uint8_t> bytes;
    // The user folder has no copy yet, so the read falls back to the data folder.
    ASSERT_TRUE(FileSystem::ReadFile("levels\\maps\\map01.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "shipped");
    // The folder levels/maps under data would still accept this write. It goes to the user folder
    // all the same, because the working folder as a whole was found read-only, and the missing
    // folders on the way are created there.
    ASSERT_TRUE(FileSystem::WriteFileAtomically("levels/maps/map01.txt", "edited", 6));
    // The same relative name now finds the user's copy first, although the shipped file is still
    // there.
    ASSERT_TRUE(FileSystem::ReadFile("levels/maps/map01.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "edited");
    EXPECT_TRUE(std::filesystem::exists(user / "levels" / "maps" / "map01.txt"));
    std::FILE* log = FileSystem::Open("ScrError.txt", "w");
    ASSERT_NE(log, nullptr);
    std::fclose(log);
    EXPECT_TRUE(std::filesystem::exists(user / "ScrError.txt"));
    ASSERT_TRUE(FileSystem::MakeDirectories("_screenshots"));
    EXPECT_TRUE(std::filesystem::is_directory(user / "_screenshots"));
    const std::string absolute = (folder / "abs.txt").string();
    ASSERT_TRUE(FileSystem::WriteFileAtomically(absolute, "x", 1));  // absolute names stay where they are
    EXPECT_TRUE(std::filesystem::exists(absolute));

    // A writable data folder is written as it always was.
    std::filesystem::permissions(data, std::filesystem::perms::owner_all);
    FileSystem::SetUserFolder(user.string());
    EXPECT_TRUE(FileSystem::WritesToWorkingFolder());
    // The edited copy still lies in the user folder but no longer counts. Reading "shipped" also
    // shows that the earlier write left the data folder's file untouched.
    ASSERT_TRUE(FileSystem::ReadFile("levels/maps/map01.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "shipped");
    FileSystem::SetUserFolder("");
    // The working directory lies inside the folder that TearDown removes, so it is put back before
    // the test ends.
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace Kesto
