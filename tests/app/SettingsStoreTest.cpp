// The settings file: its text format, exact round trips of every byte, damage
// that is skipped and kept aside, and writes that fail without losing anything.
#include "app/SettingsStore.h"
#include "platform/FileSystem.h"
#include "platform/SignalWatcher.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <string>

namespace Kesto {
namespace {

// Checks a settings store against real files: by exact text on disk, by reading back, and by what
// is said on stderr. Each test gets an emptied folder of its own name under the temporary
// directory, with a path where no settings file exists yet. Tests seed that path raw or through a
// store, change values, then compare the file or build a fresh store on it, so that values held in
// memory cannot hide a loss on disk. Locking between programs is tested with forked children,
// which build their own store.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("kesto_settings_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A killed run never reaches TearDown, so leftovers go first: an old settings file, lock
        // or .damaged copy would otherwise decide the result.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        path = (folder / "settings.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    static std::string Read(const std::string& name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(FileSystem::ReadFile(name, bytes)) << name;
        return std::string(bytes.begin(), bytes.end());
    }
    // The first bytes only: some files here are huge.
    static std::string Head(const std::string& name) {
        std::vector<uint8_t> bytes;
        // The limit of 64 bytes shortens the result and is no error for a longer file: the 512 MiB
        // case below counts on true here.
        EXPECT_TRUE(FileSystem::ReadFile(name, bytes, 64)) << name;
        return std::string(bytes.begin(), bytes.end());
    }
    static void Write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(FileSystem::WriteFileAtomically(name, text.data(), text.size()));
    }
    static SettingsStore::Value Int(int32_t v) {
        // Going through unsigned makes the shifts well defined for negative numbers. The low byte
        // comes first: in hex, 85 gives 55 00 00 00 and -1 gives four bytes FF.
        const auto u = static_cast<uint32_t>(v);
        return {SettingsStore::TYPE_INTEGER,
                {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                 static_cast<uint8_t>(u >> 24)}};
    }
    static SettingsStore::Value Str(const std::string& s) {
        return {SettingsStore::TYPE_STRING, std::vector<uint8_t>(s.begin(), s.end())};
    }
    std::filesystem::path folder;
    std::string path;
};

TEST_F(SettingsStoreTest, FileTextIsExact) {
    SettingsStore store(path);
    ASSERT_TRUE(store.Write("", "MusicVolume", Int(85)));
    ASSERT_TRUE(store.Write("", "PreferredX", Int(-1)));
    // Inside the quotes a space stays as it is, while the quote, the percent sign and the newline
    // become %22, %25 and %0a. The name two writes below has no quotes, so its space and '=' are
    // escaped too.
    ASSERT_TRUE(store.Write("", "DemoJumpTime", Str("1:30 \"a\" 100%\n")));
    ASSERT_TRUE(store.Write("Test3D", "RuntimeError", Str("no")));
    ASSERT_TRUE(store.Write("Test3D", "Odd Name=", {3, {0x00, 0xAB}}));
    // Two bytes cannot be an int of four, so the value falls back to the hex form with its type
    // number, bytes in stored order; nothing is padded or lost.
    ASSERT_TRUE(store.Write("", "Short", {SettingsStore::TYPE_INTEGER, {1, 2}}));
    // Values are expected sorted by name within their key, not in the order they were written:
    // DemoJumpTime came third and stands first.
    EXPECT_EQ(Read(path),
              "# Settings, written by the program on every change. One value per line:\n"
              "#   Name = int:<number> | string:\"<text>\" | hex(<type>):<bytes>\n"
              "# [] holds the product key, [Sub\\Key] its sub-keys; %XX stands for a byte.\n"
              "[]\n"
              "DemoJumpTime = string:\"1:30 %22a%22 100%25%0a\"\n"
              "MusicVolume = int:85\n"
              "PreferredX = int:-1\n"
              "Short = hex(4):0102\n"
              "[Test3D]\n"
              "Odd%20Name%3d = hex(3):00ab\n"
              "RuntimeError = string:\"no\"\n");
}

TEST_F(SettingsStoreTest, EveryByteAndEveryIntegerRoundTrips) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const SettingsStore::Value values[] = {Str(all), Str(""), Int(INT32_MIN),          Int(INT32_MAX),
                                           Int(0),   {7, {}}, {0xFFFFFFFFu, {1, 2, 3}}};
    {
        SettingsStore store(path);
        for (size_t i = 0; i < std::size(values); ++i) {
            // Names are as hard as values: bytes 1 to 40 put line breaks, quotes, '#' and '%' into
            // the key, and bytes 200 to 255 put non-ASCII into the value name. The index keeps the
            // seven names apart.
            ASSERT_TRUE(store.Write("A\\B" + all.substr(1, 40), "v" + std::to_string(i) + all.substr(200),
                                    values[i]));
        }
    }
    SettingsStore reread(path);
    for (size_t i = 0; i < std::size(values); ++i) {
        SettingsStore::Value got;
        ASSERT_TRUE(reread.Read("A\\B" + all.substr(1, 40), "v" + std::to_string(i) + all.substr(200), got))
            << i;
        EXPECT_EQ(got, values[i]) << i;
    }
}

TEST_F(SettingsStoreTest, DamageInTheMiddleIsSkippedKeptAsideAndReplaced) {
    const std::string damaged =
        "[]\n"
        "MusicVolume = int:40\n"
        "SfxVolume = int:12x\n"  // not a number
        "garbage without equals\n"
        "Name = string:\"unterminated\n"
        "[Bad%zz]\n"      // a key that cannot be named...
        "Lost = int:1\n"  // ...so its values are not guessed into another
        "[]\n"
        "ScreenMode = int:1\n"
        "Big = int:4294967296\n";  // beyond 32 bits
    Write(path, damaged);
    SettingsStore store(path);
    SettingsStore::Value got;
    ASSERT_TRUE(store.Read("", "MusicVolume", got));
    EXPECT_EQ(got, Int(40));
    ASSERT_TRUE(store.Read("", "ScreenMode", got));
    EXPECT_EQ(got, Int(1));
    EXPECT_FALSE(store.Read("", "SfxVolume", got));
    EXPECT_FALSE(store.Read("", "Lost", got));
    EXPECT_FALSE(store.Read("", "Big", got));
    // Reading past damage leaves the disk alone; the copy is made by the first write, which is
    // what would wipe out the bad lines.
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));

    ASSERT_TRUE(store.Write("", "PreferredX", Int(7)));
    EXPECT_EQ(Read(path + ".damaged"), damaged);
    SettingsStore reread(path);
    ASSERT_TRUE(reread.Read("", "MusicVolume", got));
    EXPECT_EQ(got, Int(40));
    ASSERT_TRUE(reread.Read("", "ScreenMode", got));
    ASSERT_TRUE(reread.Read("", "PreferredX", got));
    EXPECT_EQ(got, Int(7));

    std::vector<std::string> problems;
    SettingsStore::Parse(damaged, problems);
    EXPECT_EQ(problems, (std::vector<std::string>{"line 3: integer expected", "line 4: '=' expected",
                                                  "line 5: quoted string expected", "line 6: bad key name",
                                                  "line 7: value under an unreadable key",
                                                  "line 10: integer expected"}));
}

TEST_F(SettingsStoreTest, FailedWriteLeavesFileAndValuesAsTheyWere) {
    {
        SettingsStore store(path);
        ASSERT_TRUE(store.Write("", "MusicVolume", Int(50)));
    }
    const std::string before = Read(path);
    // The temporary file cannot be made (a folder holds its name): the write
    // fails at its first step whatever the process may do.
    std::filesystem::create_directory(path + ".tmp" + std::to_string(::getpid()));
    SettingsStore store(path);
    EXPECT_FALSE(store.Write("", "MusicVolume", Int(10)));
    EXPECT_FALSE(store.Write("", "Other", Int(1)));
    EXPECT_EQ(Read(path), before);
    SettingsStore::Value got;
    // A failed write must not show in memory either: the old 50 is read, not 10, and Other does
    // not exist.
    ASSERT_TRUE(store.Read("", "MusicVolume", got));
    EXPECT_EQ(got, Int(50));
    EXPECT_FALSE(store.Read("", "Other", got));
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsNeverOverwritten) {
    std::filesystem::create_directory(path);  // a folder where the file should be
    SettingsStore store(path);
    // Something is at the path but gives no settings; taking that for a missing file would let the
    // write start from nothing and replace it.
    EXPECT_FALSE(store.Write("", "MusicVolume", Int(10)));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(SettingsStoreTest, TwoProgramsWritingAtOnceKeepEachOthersValues) {
    // Each process writes its own values one by one, as two running copies
    // of the program do; every value of both must survive.
    constexpr int kEach = 250;
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // The store is built after the fork, so each process has its own view of the file. As
            // a write replaces the whole file, it has to take in what the other process saved
            // since, or those values vanish.
            SettingsStore store(path);
            for (int i = 0; i < kEach; ++i)
                if (!store.Write("", "w" + std::to_string(w) + "_" + std::to_string(i), Int(i))) _exit(1);
            // _exit skips the test runner's clean-up in the child; a TearDown here would delete
            // the folder while the other writer is still using it.
            _exit(0);
        }
    }
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    SettingsStore reread(path);
    int found = 0;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kEach; ++i) {
            SettingsStore::Value got;
            if (reread.Read("", "w" + std::to_string(w) + "_" + std::to_string(i), got) && got == Int(i)) ++found;
        }
    EXPECT_EQ(found, 2 * kEach);
}

// A writer frozen while holding the lock must not freeze this program: the
// wait is bounded, the write goes ahead and says so once; a termination
// signal cuts the wait short. The write runs in a child so that a wait for
// ever fails the test instead of hanging it.
TEST_F(SettingsStoreTest, AFrozenLockHolderDelaysAWriteOnlyBriefly) {
    const int holder = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // another open file: it excludes this process's own writes too
    struct Case {
        bool signalled;
        int minMs, maxMs;
    };
    // Without a signal the write must last at least the 400 ms wait set below, proving that it did
    // wait, yet end before 3 s. With a signal it gets the default wait and must still end within
    // 300 ms.
    for (const Case c : {Case{false, 400, 3000}, Case{true, 0, 300}}) {
        // The settings file goes so that B, read at the end, comes from this round. The .lock file
        // stays: without it the child would make a new one that nobody holds.
        std::filesystem::remove(path);
        int said[2];
        ASSERT_EQ(pipe(said), 0);
        const auto start = std::chrono::steady_clock::now();
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            dup2(said[1], 2);
            if (c.signalled) SignalWatcher::Raise();
            SettingsStore store(path);
            store.SetLockWait(c.signalled ? SettingsStore::DEFAULT_LOCK_WAIT_MS : 400);
            // Both writes must succeed without the lock, and two are made so that a message
            // repeated for the second would show in the text compared below.
            const bool written = store.Write("", "A", Int(1)) && store.Write("", "B", Int(2));
            _exit(written ? 0 : 1);
        }
        // With the parent's copy of the write end closed, the read below sees the end of the pipe
        // instead of blocking when the child said nothing.
        close(said[1]);
        int status = -1;
        // waitpid gives 0 while the child runs, so this polls up to 1000 times with 10 ms between,
        // about 10 s. status leaves -1 only once the child has ended, which tells a timeout from
        // an exit.
        for (int i = 0; i < 1000 && waitpid(writer, &status, WNOHANG) == 0; ++i) usleep(10000);
        const int elapsed = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
        if (status == -1) {
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
            FAIL() << "the write still waits for the lock after 10 s";
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_GE(elapsed, c.minMs) << c.signalled;
        EXPECT_LT(elapsed, c.maxMs) << c.signalled;
        std::string text(256, '\0');
        // read gives -1 on an error, which the max turns into an empty text. The 256 bytes have to
        // hold path and message together.
        text.resize(static_cast<size_t>(std::max<ssize_t>(0, read(said[0], text.data(), text.size()))));
        close(said[0]);
        EXPECT_EQ(text, path + (c.signalled ? ".lock: another program holds it and this one is ending; settings are "
                                              "written without it\n"
                                            : ".lock: another program has held it for over 400 ms; settings are "
                                              "written without it\n"));
        SettingsStore reread(path);
        SettingsStore::Value got;
        EXPECT_TRUE(reread.Read("", "B", got) && got == Int(2));
    }
    ::close(holder);
}

// Comment lines a person put in the file survive every write, each before
// the line it stood before; one whose value is gone stays with its key.
TEST_F(SettingsStoreTest, APersonsCommentLinesAreKept) {
    {
        std::ofstream file(path, std::ios::binary);
        file << "# Settings, written by the program on every change. One value per line:\n"
                "# my settings, do not lose\n"
                "[]\n"
                "; loud on purpose\n"
                "MusicVolume = int:85\n"
                "  # the old window place\n"
                "PreferredX = int:-1\n"
                "# about the test key\n"
                "[Test3D]\n"
                "# why it failed\n"
                "RuntimeError = string:\"no\"\n"
                "# the end\n";
    }
    SettingsStore store(path);
    ASSERT_TRUE(store.Write("", "Added", Int(1)));
    ASSERT_TRUE(store.Delete("", "PreferredX"));
    ASSERT_TRUE(store.Write("", "MusicVolume", Int(40)));
    // Added sorts before MusicVolume but does not take over its comment. PreferredX is gone, so
    // its comment, indent included, stays at the end of the product key, ahead of the one
    // belonging to [Test3D]. The input had one header line; the output has the full header once.
    const std::string expected =
        "# Settings, written by the program on every change. One value per line:\n"
        "#   Name = int:<number> | string:\"<text>\" | hex(<type>):<bytes>\n"
        "# [] holds the product key, [Sub\\Key] its sub-keys; %XX stands for a byte.\n"
        "# my settings, do not lose\n"
        "[]\n"
        "Added = int:1\n"
        "; loud on purpose\n"
        "MusicVolume = int:40\n"
        "  # the old window place\n"
        "# about the test key\n"
        "[Test3D]\n"
        "# why it failed\n"
        "RuntimeError = string:\"no\"\n"
        "# the end\n";
    EXPECT_EQ(Read(path), expected);
    // Written again, nothing doubles.
    ASSERT_TRUE(store.Write("", "Added", Int(2)));
    std::string again = expected;
    again.replace(again.find("Added = int:1"), 13, "Added = int:2");
    EXPECT_EQ(Read(path), again);
    // A key whose last value goes keeps its comments at the end.
    ASSERT_TRUE(store.Delete("Test3D", "RuntimeError"));
    // The [Test3D] line goes with its last value; the comments for the key and for the value stay,
    // in their old order.
    EXPECT_EQ(Read(path).substr(again.find("# about the test key")),
              "# about the test key\n# why it failed\n# the end\n");
}

TEST_F(SettingsStoreTest, ABatchReachesTheFileOnceWhenItEnds) {
    SettingsStore store(path);
    ASSERT_TRUE(store.Write("", "A", Int(1)));
    const std::string before = Read(path);
    store.BeginBatch();
    ASSERT_TRUE(store.Write("", "B", Int(2)));
    ASSERT_TRUE(store.Delete("", "A"));
    SettingsStore::Value got;
    EXPECT_TRUE(store.Read("", "B", got));  // seen at once by this program...
    EXPECT_EQ(Read(path), before);          // ...and on disk only when the batch ends
    // The result of saving the batch is reported here; the writes inside returned true before
    // anything of theirs was on disk.
    EXPECT_TRUE(store.EndBatch());
    SettingsStore reread(path);
    EXPECT_TRUE(reread.Read("", "B", got));
    EXPECT_FALSE(reread.Read("", "A", got));
}

TEST_F(SettingsStoreTest, AByteOrderMarkIsNoPartOfTheFirstName) {
    // Kept as part of the name, the three bytes would make MusicVolume unfindable. No [] line
    // precedes the value, so this also shows that lines before the first key belong to the product
    // key.
    Write(path, "\xEF\xBB\xBFMusicVolume = int:50\n");
    SettingsStore store(path);
    SettingsStore::Value got;
    ASSERT_TRUE(store.Read("", "MusicVolume", got));
    EXPECT_EQ(got, Int(50));
}

// Files that are not settings: never written, said once on stderr.
TEST_F(SettingsStoreTest, AFileThatIsNotOursIsLeftUntouched) {
    const std::string foreignText = "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/usr/sbin:/usr/sbin/nologin\n";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // makes the file at the settings path
        const char* message;
    };
    // Outside the folder each case starts anew.
    const std::string target = folder.string() + "-passwd-copy";
    const Case cases[] = {
        {"a link to some other file",
         [&](const std::string& at) {
             Write(target, foreignText);
             // A save through the link would overwrite the other file and a save by renaming would
             // replace the link; neither may happen.
             std::filesystem::create_symlink(target, at);
         },
         "holds no settings line this program can read"},
        {"a huge file",
         [&](const std::string& at) {
             // The first line is a good setting, so the size alone is the reason for refusal: 512
             // MiB against a limit of 1 MiB.
             std::ofstream(at) << "MusicVolume = int:5\n";
             std::filesystem::resize_file(at, 512u * 1024 * 1024);  // sparse: costs no disk
         },
         "larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        c.make(path);
        const auto sizeBefore = std::filesystem::file_size(path);
        const std::string head = Head(path);
        ::testing::internal::CaptureStderr();
        {
            SettingsStore store(path);
            SettingsStore::Value got;
            EXPECT_FALSE(store.Read("", "MusicVolume", got));
            EXPECT_FALSE(store.Write("", "MusicVolume", Int(10)));
            EXPECT_FALSE(store.Write("", "SfxVolume", Int(10)));
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        EXPECT_EQ(std::filesystem::file_size(path), sizeBefore);
        EXPECT_EQ(Head(path), head);
        EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
    }
    EXPECT_EQ(Read(target), foreignText);
    std::filesystem::remove(target);
}

TEST_F(SettingsStoreTest, TheDamagedCopyIsNoMoreReadableThanTheOriginal) {
    Write(path, "MusicVolume = int:40\nbroken line\n");
    // Narrowed after writing, so the original is private; a copy made with ordinary default rights
    // would then be more open and fail the check.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    SettingsStore store(path);
    ASSERT_TRUE(store.Write("", "SfxVolume", Int(1)));
    struct stat st {};
    ASSERT_EQ(::stat((path + ".damaged").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, ManyBadLinesAreCountedNotEachSaid) {
    std::string text = "MusicVolume = int:40\n";
    for (int i = 0; i < 1000; ++i) text += "bad line\n";
    Write(path, text);
    ::testing::internal::CaptureStderr();
    SettingsStore store(path);
    SettingsStore::Value got;
    EXPECT_TRUE(store.Read("", "MusicVolume", got));
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Five bad lines are reported one by one and a sixth line sums up the rest: 1000 - 5 = 995.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 6) << said;
    EXPECT_NE(said.find(": 995 more lines skipped\n"), std::string::npos) << said;
}

TEST_F(SettingsStoreTest, AFailedWriteIsSaidOncePerRunWithItsReason) {
    // A file where the settings folder should be.
    Write((folder / "Quillon").string(), "x");
    // The folders of this path would have to be made below Quillon, which is a file, hence the
    // system's reason "Not a directory" in the message.
    const std::string inside = (folder / "Quillon" / "Zorbit" / "settings.ini").string();
    ::testing::internal::CaptureStderr();
    {
        SettingsStore store(inside);
        EXPECT_FALSE(store.Write("", "MusicVolume", Int(10)));
        EXPECT_FALSE(store.Write("", "SfxVolume", Int(10)));
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, inside + ": settings cannot be saved (Not a directory); changes made this run are lost\n");
}

}  // namespace
}  // namespace Kesto
