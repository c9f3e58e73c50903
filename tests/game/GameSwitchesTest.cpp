// The game program's switches, run as a player runs it: --help and --version
// answer and quit, an unknown switch fails with a hint, and --check reports
// a data folder's problems through its exit status.
#include "RunProgram.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Kesto::ProgramOutcome;

// Runs the built program through a shell and compares its exit status, its output and the files it
// leaves or removes. RunGame quotes the program's path and puts the environment text in front of
// it unquoted, so that text can hold variable assignments, a cd or an exec. Without KESTO_GAME_EXE
// it returns an empty outcome, which is why each test first asserts that the variable is set.
// Tests that need files make their own folder with ScratchFolder, point the program at it and
// delete it at the end.
ProgramOutcome RunGame(const std::string& arguments, const std::string& environment = "") {
    const char* game = std::getenv("KESTO_GAME_EXE");
    if (game == nullptr) return {};
    return Kesto::RunProgram(environment + "'" + game + "' " + arguments);
}

// A new folder of its own under $TMPDIR (or /tmp); empty when none can be made.
std::string ScratchFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in this very string, so
    // after it succeeds the string holds the name of the folder it made.
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    return mkdtemp(folder.data()) != nullptr ? folder : std::string();
}

TEST(GameSwitchesTest, StatusAndFirstLine) {
    ASSERT_NE(std::getenv("KESTO_GAME_EXE"), nullptr) << "run through ctest, which says where the game is";
    const std::string data = std::string(std::getenv("KESTO_SOURCE_DIR")) + "/data";
    struct Case {
        std::string arguments;
        int status;
        std::string firstLine;
    };
    const Case cases[] = {
        {"--help", 0, "Usage: zorbit [switch ...]"},
        {"--version", 0, "Zorbit 0.2"},
        {"-nonsense", 1, "zorbit: unknown switch \"-nonsense\"; try --help"},
        {"--check=" + data, 0, "zorbit: 0 problems in " + data},
        {"--check=/nonexistent-folder", 1, "zorbit: cannot enter the data folder /nonexistent-folder"},
        {"--level=x", 1, "zorbit: --level wants a level number from 1, not \"x\""},
    };
    for (const Case& c : cases) {
        const ProgramOutcome outcome = RunGame(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments << "\n" << outcome.output;
        // With no newline in the output, find gives npos and substr takes the whole text, so a
        // one-line answer is still compared.
        EXPECT_EQ(outcome.output.substr(0, outcome.output.find('\n')), c.firstLine) << c.arguments;
    }
    // A level past the last one is refused once the data folder is known.
    const ProgramOutcome past = RunGame("--data=" + data + " --level=31");
    // 31 is one past the shipped levels, so adding a level to the data means changing this number
    // and the range in the message below.
    EXPECT_EQ(past.status, 1) << past.output;
    EXPECT_NE(past.output.find("zorbit: there is no level 31 in " + data + " (levels 1 to 30)\n"),
              std::string::npos)
        << past.output;
    // The usage names every switch.
    const std::string usage = RunGame("--help").output;
    // The space in "-play " matters: a bare "-play" would also be found inside "-playnum" and hide
    // a missing switch.
    for (const char* name :
         {"-record", "-recnum", "-play ", "-playnum", "-demofile", "-crash", "-screensaver", "--help",
          "--version", "--check", "--reset-level", "--level=", "--data=", "--goldens=", "--update-goldens",
          "--golden-frames", "--golden-realtime", "--golden-failures="}) {
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    }
}

// The README's usage block is what a player reads first: it must be the
// program's own, switch for switch.
TEST(GameSwitchesTest, ReadmeShowsTheProgramsOwnUsage) {
    ASSERT_NE(std::getenv("KESTO_GAME_EXE"), nullptr) << "run through ctest, which says where the game is";
    std::FILE* file = std::fopen((std::string(std::getenv("KESTO_SOURCE_DIR")) + "/README.md").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string readme;
    std::array<char, 4096> chunk;
    for (size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;)
        readme.append(chunk.data(), got);
    std::fclose(file);
    const size_t start = readme.find("```text\nUsage: zorbit");
    ASSERT_NE(start, std::string::npos) << "the README has no usage block";
    const size_t body = start + std::string("```text\n").size();
    // The search starts at body because the opening fence is itself three backquotes and would be
    // found first. The comparison below is exact, so the closing fence must directly follow the
    // program's output.
    const size_t end = readme.find("```", body);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(readme.substr(body, end - body), RunGame("--help").output);
}

TEST(GameSwitchesTest, CheckNamesFilesFromWhereItWasStarted) {
    ASSERT_NE(std::getenv("KESTO_GAME_EXE"), nullptr) << "run through ctest, which says where the game is";
    const std::string data = std::string(std::getenv("KESTO_SOURCE_DIR")) + "/data";
    const std::string top = ScratchFolder("zorbitcheck");
    ASSERT_FALSE(top.empty());
    // top/sub is a data folder whose only level has no name.
    const std::string sub = top + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    // Linking the shipped folders keeps the rest of the data complete, so the levels written below
    // are what differs. Deleting top removes the links, not what they point to.
    for (const char* part : {"images", "fonts", "music", "properties", "sounds"}) {
        ASSERT_EQ(symlink((data + "/" + part).c_str(), (sub + "/" + part).c_str()), 0);
    }
    ASSERT_EQ(mkdir((sub + "/levels").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((sub + "/levels/maps").c_str(), 0755), 0);
    std::FILE* level = std::fopen((sub + "/levels/lev01.txt").c_str(), "wb");
    ASSERT_NE(level, nullptr);
    std::fputs("desc \"x\"\n", level);
    std::fclose(level);
    std::FILE* map = std::fopen((sub + "/levels/maps/map01.txt").c_str(), "wb");
    ASSERT_NE(map, nullptr);
    std::fputs("hero 313 480\nball 200 200 1 2 1\n", map);
    std::fclose(map);
    struct Case {
        std::string startIn, argument, firstLine;
    };
    // Reported paths follow the way the folder was given: "sub" from top yields
    // sub/levels/lev01.txt, "." yields levels/lev01.txt, and a full path stays full even when
    // started from inside the folder.
    const Case cases[] = {
        {top, "--check=sub", "sub/levels/lev01.txt:1: no name: the intro shows \"<empty>\""},
        {sub, "--check=.", "levels/lev01.txt:1: no name: the intro shows \"<empty>\""},
        {sub + "/levels", "--check=" + sub, sub + "/levels/lev01.txt:1: no name: the intro shows \"<empty>\""},
    };
    for (const Case& c : cases) {
        // The environment slot carries a cd here; with && the game does not start if the cd fails.
        const ProgramOutcome outcome = RunGame(c.argument, "cd '" + c.startIn + "' && ");
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_EQ(outcome.output.substr(0, outcome.output.find('\n')), c.firstLine) << c.startIn;
    }
    ASSERT_EQ(std::system(("rm -rf '" + top + "'").c_str()), 0);
}

TEST(GameSwitchesTest, ResetLevelRemovesOnlyThePerUserCopyAndSaysWhich) {
    ASSERT_NE(std::getenv("KESTO_GAME_EXE"), nullptr) << "run through ctest, which says where the game is";
    const std::string home = ScratchFolder("zorbitreset");
    ASSERT_FALSE(home.empty());
    const std::string maps = home + "/Quillon/Zorbit/levels/maps";
    ASSERT_EQ(std::system(("mkdir -p '" + maps + "' && touch '" + maps + "/map03.txt' '" + maps + "/map12.txt' '" +
                           maps + "/notes.txt'").c_str()),
              0);
    // XDG_DATA_HOME sends the program to the scratch maps instead of the player's own. Leak
    // checking is off because a leak report would add to the output and change the exit status,
    // and both are compared exactly.
    const std::string environment = "XDG_DATA_HOME='" + home + "' ASAN_OPTIONS=detect_leaks=0 ";
    auto exists = [&](const char* file) { return access((maps + "/" + file).c_str(), F_OK) == 0; };
    struct Case {
        std::string argument;
        int status;
        std::string output;
        bool map03, map12;
    };
    // The cases share one folder and depend on their order: the first removes map03, so the same
    // switch then finds nothing and fails, and "all" has only map12 left to take. The two flags
    // say whether each map exists after the run.
    const Case cases[] = {
        {"--reset-level=3", 0, "removed " + maps + "/map03.txt\n", false, true},
        {"--reset-level=3", 1, "zorbit: no saved map of level 3 in " + maps + "\n", false, true},
        {"--reset-level=all", 0, "removed " + maps + "/map12.txt\n", false, false},
        {"--reset-level=x", 1, "zorbit: --reset-level wants a level number or \"all\", not \"x\"\n", false,
         false},
        {"--reset-level", 1,
         "zorbit: --reset-level wants a level number or \"all\": --reset-level=N or --reset-level=all\n",
         false, false},
    };
    for (const Case& c : cases) {
        const ProgramOutcome outcome = RunGame(c.argument, environment);
        EXPECT_EQ(outcome.status, c.status) << c.argument;
        EXPECT_EQ(outcome.output, c.output) << c.argument;
        EXPECT_EQ(exists("map03.txt"), c.map03) << c.argument;
        EXPECT_EQ(exists("map12.txt"), c.map12) << c.argument;
    }
    EXPECT_TRUE(exists("notes.txt"));  // only maps are taken
    ASSERT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

TEST(GameSwitchesTest, CrashFaultsAndLeavesAReport) {
    ASSERT_NE(std::getenv("KESTO_GAME_EXE"), nullptr) << "run through ctest, which says where the game is";
    const std::string folder = ScratchFolder("zorbitcrash");
    ASSERT_FALSE(folder.empty());
    // The sanitizers must leave the fault to the program's own handler; the
    // reporter runs headless and prints the report too.
    // The shell says its process id and becomes the game: the id of the
    // game's main thread, on which it faults.
    const ProgramOutcome outcome =
        RunGame("-crash", "echo pid=$$; KESTO_CRASH_FOLDER='" + folder +
                              "' ASAN_OPTIONS=handle_segv=0:detect_leaks=0 KESTO_HEADLESS=1 exec ");
    // Death by a signal is reported as 128 plus the signal's number: 139 where SIGSEGV is 11.
    EXPECT_EQ(outcome.status, 128 + SIGSEGV);
    std::FILE* file = std::fopen((folder + "/crash.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr) << outcome.output;
    std::string report;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) report.append(chunk.data(), got);
    std::fclose(file);
    // The report must go first: rmdir removes only an empty folder, so its success shows that
    // nothing else is there.
    std::remove((folder + "/crash.txt").c_str());
    // Nothing else was left behind.
    EXPECT_EQ(rmdir(folder.c_str()), 0);
    // rfind with position 0 can match only at the very start, so this tests the prefix without
    // searching the whole report.
    EXPECT_EQ(report.rfind("Exception: Access Violation (code 0xc0000005) at address ", 0), 0u) << report;
    EXPECT_NE(report.find("\r\nModule: zorbit\r\n"), std::string::npos);
    EXPECT_NE(report.find("WriteThroughNull()+"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nProduct: Zorbit\r\nVersion: "), std::string::npos) << report;
    ASSERT_EQ(outcome.output.rfind("pid=", 0), 0u) << outcome.output;
    char mainThread[32];
    // substr(4) skips "pid=" and stol stops at the newline after the digits. On Linux a process's
    // main thread has the process id as its thread id; the report must show it in upper-case
    // hexadecimal, so pid 4660 is looked for as 1234.
    std::snprintf(mainThread, sizeof mainThread, "%lX", std::stol(outcome.output.substr(4)));
    EXPECT_NE(report.find(std::string("\r\nPrimary ThreadId: ") + mainThread + "\r\n"), std::string::npos)
        << report;
    EXPECT_NE(outcome.output.find("Exception: Access Violation"), std::string::npos);
}


// A copy that holds the lock but does not answer (stuck, or waiting on a box)
// is named, with what to do, instead of the game leaving without a word.
TEST(GameSwitchesTest, ASecondLaunchSaysWhenTheRunningCopyDoesNotAnswer) {
    ASSERT_NE(std::getenv("KESTO_GAME_EXE"), nullptr) << "run through ctest, which says where the game is";
    const std::string folder = ScratchFolder("zorbitlock");
    ASSERT_FALSE(folder.empty());
    Kesto::SingleInstance running;
    // The test process itself plays the running copy: it takes the lock and does not answer. The
    // names and the folder must match what the launched game uses, which is why the same folder is
    // passed to it as XDG_RUNTIME_DIR; otherwise the game would not find this lock.
    ASSERT_EQ(running.Acquire("Zorbit", "NotifyZorbit", folder), Kesto::SingleInstance::Result::First);
    const ProgramOutcome outcome = RunGame("", "XDG_RUNTIME_DIR='" + folder + "' ");
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("[Zorbit v0.2 by Quillon (powered by Vantor Games Framework)] Zorbit is already "
                                  "running (process " +
                                  std::to_string(getpid()) +
                                  ") but did not answer: it may be waiting on a message box, or be stuck. Close "
                                  "it, or end it with: kill " +
                                  std::to_string(getpid()) + ".\n"),
              std::string::npos)
        << outcome.output;
    running.Release();
    ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}


// With no window to show it, the report is done when the program has ended:
// a script that looks for it then finds it, and its text came before the
// shell's next line.
TEST(GameSwitchesTest, WithoutAWindowTheReportIsDoneWhenTheProgramEnds) {
    ASSERT_NE(std::getenv("KESTO_GAME_EXE"), nullptr) << "run through ctest, which says where the game is";
    const std::string folder = ScratchFolder("zorbitcrashwait");
    ASSERT_FALSE(folder.empty());
    const std::string said = folder + "/said.txt";
    // Goes to RunProgram directly because shell commands follow the game. $? must be read first,
    // before another command replaces it, and test and grep run with no wait, so a report finished
    // after the exit would be missed. The game's own output goes to said.txt, which leaves three
    // answers in the outcome.
    const ProgramOutcome outcome = Kesto::RunProgram(
        "KESTO_CRASH_FOLDER='" + folder + "' ASAN_OPTIONS=handle_segv=0:detect_leaks=0 KESTO_HEADLESS=1 '" +
        std::getenv("KESTO_GAME_EXE") + "' -crash >'" + said + "' 2>&1; echo status=$?; test -f '" + folder +
        "/crash.txt' && echo report-there; grep -c 'Exception: Access Violation' '" + said + "'");
    // The status is 139 where SIGSEGV is 11, report-there appears only if crash.txt already
    // exists, and the 1 counts matching lines in said.txt: a report printed twice would give 2.
    EXPECT_EQ(outcome.output, "status=" + std::to_string(128 + SIGSEGV) + "\nreport-there\n1\n");
    ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

}  // namespace
