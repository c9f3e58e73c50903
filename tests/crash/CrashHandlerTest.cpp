// Real faults in a program of their own (helpers/CrashVictim.cpp): the fault
// handler must leave a "crash.txt" naming the fault and the faulting
// function, and nothing else but the demo it was given.
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string MakeTempFolder() {
    std::string pattern = TempRoot() + "/crashtest-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

void RemoveFolder(const std::string& folder) {
    for (const std::string& name : FilesIn(folder)) unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
}

struct Outcome {
    pid_t victimPid = 0;
    bool timedOut = false;       // something still ran after the deadline (and was killed)
    int victimSignal = 0;        // the signal that ended the faulting program
    int victimExit = -1;         // its exit status when it exited
    int reporterStatus = -1;     // the reporter's exit status
    std::string report;          // crash.txt
    std::string errorOutput;     // what both printed on stderr
    std::set<std::string> files; // what is left in the folder
};

// Waits for `pid` (-1: any child) until `deadline`, then kills the victim's
// process group (the reporter belongs to it); 0 when none is left.
pid_t WaitUntil(pid_t pid, pid_t group, int& status, std::chrono::steady_clock::time_point deadline,
                bool& timedOut) {
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done != 0) return done < 0 ? 0 : done;
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            kill(-group, SIGKILL);
            const pid_t killed = waitpid(pid, &status, 0);
            return killed < 0 ? 0 : killed;
        }
        usleep(10000);
    }
}

// How the victim's environment differs from a headless run.
struct Environment {
    bool headless = true;  // false: no headless switch, no display, SDL picks its own driver
};

// Runs the victim in `folder` (its working folder, so a default location
// would land there too) and waits for it and for the reporter it starts.
Outcome RunVictim(const std::string& folder, const std::vector<std::string>& arguments,
                  Environment environment = {}) {
    Outcome outcome;
    // Orphaned reporters come to this process, so the test can wait for them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::string errorFile = folder + ".stderr";
    const pid_t victim = fork();
    if (victim == 0) {
        setpgid(0, 0);  // a group of its own, which a hanging reporter joins
        if (chdir(folder.c_str()) != 0) _exit(120);
        const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) dup2(err, 2);
        if (environment.headless) {
            // The reporter must not open windows nobody can close.
            setenv("KESTO_HEADLESS", "1", 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        } else {
            for (const char* name : {"KESTO_HEADLESS", "SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
        }
        // The sanitizers' own fault handlers would report first, and their
        // own signal stack on every thread would hide a thread without ours.
        setenv("ASAN_OPTIONS",
               "handle_segv=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0:handle_sigbus=0:detect_leaks=1:"
               "use_sigaltstack=0",
               1);
        std::vector<char*> argv;
        static std::string program = KESTO_HELPER_CrashVictim;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    outcome.victimPid = victim;
    // Nothing here may wait for ever: a reporter that hangs is a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    setpgid(victim, victim);
    WaitUntil(victim, victim, status, deadline, outcome.timedOut);
    if (WIFSIGNALED(status)) outcome.victimSignal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.victimExit = WEXITSTATUS(status);
    while (WaitUntil(-1, victim, status, deadline, outcome.timedOut) > 0)
        if (WIFEXITED(status)) outcome.reporterStatus = WEXITSTATUS(status);
    outcome.report = ReadAll(folder + "/crash.txt");
    outcome.errorOutput = ReadAll(errorFile);
    unlink(errorFile.c_str());
    outcome.files = FilesIn(folder);
    return outcome;
}

class CrashHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty()) << "cannot make a temporary folder under " << TempRoot();
    }
    void TearDown() override { RemoveFolder(folder); }
    std::string folder;
};

struct FaultCase {
    const char* fault;
    int signal;
    const char* firstLine;  // the start of the report's first line
    const char* function;   // the faulting function, named in the stack
};

TEST_F(CrashHandlerTest, EachFaultLeavesAReportNamingItsFunction) {
    const FaultCase cases[] = {
        {"null", SIGSEGV, "Exception: Access Violation (code 0xc0000005) at address ", "NullWriteFault()"},
        {"divzero", SIGFPE, "Exception: Integer Divide by Zero (code 0xc0000094) at address ", "DivideByZeroFault()"},
        {"recursion", SIGSEGV, "Exception: Stack Overflow (code 0xc00000fd) at address ", "RecurseForever(int)"},
        {"abort", SIGABRT, "Unknown exception: (code 0xe0000006) at address ", "AbortFault()"},
        {"illegal", SIGILL, "Exception: Illegal Instruction (code 0xc000001d) at address ", "IllegalInstructionFault()"},
        // A trap does not run its instruction again: the handler itself must end the program.
        {"trap", SIGTRAP, "Exception: Breakpoint (code 0x80000003) at address ", "TrapFaultEntry"},
        // The instruction pointer is 0: the walk starts at the caller.
        {"nullcall", SIGSEGV, "Exception: Access Violation (code 0xc0000005) at address 0000000000000000",
         "NullCallFault()"},
        // Overflows on threads other than the first.
        {"thread-recursion", SIGSEGV, "Exception: Stack Overflow (code 0xc00000fd) at address ", "RecurseForever(int)"},
        {"std-thread-recursion", SIGSEGV, "Exception: Stack Overflow (code 0xc00000fd) at address ",
         "RecurseForever(int)"},
        {"audio-recursion", SIGSEGV, "Exception: Stack Overflow (code 0xc00000fd) at address ", "RecurseForever(int)"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        const Outcome outcome = RunVictim(folder, {c.fault});
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.victimSignal, c.signal) << outcome.victimExit;
        EXPECT_EQ(outcome.reporterStatus, 0) << outcome.errorOutput;
        EXPECT_EQ(outcome.report.rfind(c.firstLine, 0), 0u) << outcome.report;
        EXPECT_NE(outcome.report.find(std::string(" ") + c.function + "+"), std::string::npos) << outcome.report;
        EXPECT_EQ(outcome.files, std::set<std::string>{"crash.txt"});
        // Headless, the report is said on stderr too.
        EXPECT_NE(outcome.errorOutput.find(c.firstLine), std::string::npos);
        unlink((folder + "/crash.txt").c_str());
    }
}

TEST_F(CrashHandlerTest, TheFaultingFrameComesFirstAndTheReportKeepsItsLayout) {
    const Outcome outcome = RunVictim(folder, {"null"});
    std::vector<std::string> lines;
    std::istringstream in(outcome.report);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GT(lines.size(), 8u) << outcome.report;
    // Every line ends in CR LF; the file adds one newline of its own.
    for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].back(), '\r') << i;
    EXPECT_EQ(lines[1], "Module: CrashVictim\r");
    EXPECT_EQ(lines[2].rfind("Logical Address: ", 0), 0u);
    EXPECT_EQ(lines[2].size(), std::string("Logical Address: 0000:00000000\r").size());
    EXPECT_EQ(lines[3], "\r");
    EXPECT_NE(lines[4].find(" NullWriteFault()+"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[5].rfind("Params: ", 0), 0u);
    for (const char* expected : {"\r\nRAX:", "\r\nR8:", "\r\nRIP:", "\r\nCS:", "\r\nFlags:", "\r\nLinux Ver: ",
                                 "\r\nSDL Ver: ", "\r\nlibc Ver: ", "\r\n\r\nProduct: Victim\r\nPrimary ThreadId: 2A\r\n"})
        EXPECT_NE(outcome.report.find(expected), std::string::npos) << expected;
    EXPECT_EQ(outcome.report.back(), '\n');
}

// The line of the stack that names `function`, and the one after it.
std::pair<std::string, std::string> StackLine(const std::string& report, const std::string& function) {
    std::istringstream in(report);
    std::string line, next;
    while (std::getline(in, line))
        if (line.find(" " + function + "+") != std::string::npos) {
            std::getline(in, next);
            return {line, next};
        }
    return {};
}

TEST_F(CrashHandlerTest, ABreakpointIsReportedAtItsOwnAddress) {
    const Outcome outcome = RunVictim(folder, {"trap"});
    const auto [line, params] = StackLine(outcome.report, "TrapFaultEntry");
    // The trap is the first instruction: not the one after it.
    EXPECT_EQ(line.substr(line.size() - std::string(" TrapFaultEntry+0\r").size()), " TrapFaultEntry+0\r")
        << outcome.report;
    // The first line's address is the same instruction.
    const std::string address = line.substr(17, 16);
    EXPECT_NE(outcome.report.find("at address " + address + " in thread"), std::string::npos) << outcome.report;
}

TEST_F(CrashHandlerTest, StackArgumentsAreShownOnTheirOwnFrame) {
    const Outcome outcome = RunVictim(folder, {"params"});
    const auto [line, params] = StackLine(outcome.report, "TenArgumentFault(long, long, long, long, long, long, long, "
                                                          "long, long, long)");
    ASSERT_FALSE(line.empty()) << outcome.report;
    EXPECT_EQ(params, "Params: 0000000000007777 0000000000008888 0000000000009999 000000000000AAAA\r");
    // The frame's own address is above the stack pointer of the fault.
    const std::string rsp = outcome.report.substr(outcome.report.find("RSP:") + 4, 16);
    EXPECT_GT(line.substr(0, 16), rsp);
}

TEST_F(CrashHandlerTest, AFaultWhileTheReportIsWrittenStillLeavesAReport) {
    const Outcome outcome = RunVictim(folder, {"null", "--nested"});
    EXPECT_EQ(outcome.victimSignal, SIGSEGV);
    EXPECT_EQ(outcome.report.rfind("Exception: Access Violation", 0), 0u) << outcome.errorOutput;
    EXPECT_NE(outcome.report.find(" NullWriteFault()+"), std::string::npos) << outcome.report;
    EXPECT_NE(outcome.report.find("\r\nIncomplete report: the program information is missing.\r\n"),
              std::string::npos)
        << outcome.report;
    EXPECT_EQ(outcome.files, std::set<std::string>{"crash.txt"});
}

TEST_F(CrashHandlerTest, AFullDiskSendsTheRecordToTheTemporaryFolder) {
    const Outcome outcome = RunVictim(folder, {"null", "--full-disk"});
    EXPECT_EQ(outcome.victimSignal, SIGSEGV);
    EXPECT_NE(outcome.report.find(" NullWriteFault()+"), std::string::npos) << outcome.errorOutput;
    EXPECT_EQ(outcome.report.find("Incomplete"), std::string::npos);
    EXPECT_EQ(outcome.files, std::set<std::string>{"crash.txt"});
    EXPECT_NE(access(("/tmp/crash-" + std::to_string(outcome.victimPid) + ".raw").c_str(), F_OK), 0);
}

TEST_F(CrashHandlerTest, WithNoRoomForTheRecordTheReportComesFromWhatTheHandlerPassed) {
    // Room for the report, not for the record with its module map.
    const Outcome outcome = RunVictim(folder, {"null", "--file-limit=4096"});
    EXPECT_EQ(outcome.victimSignal, SIGSEGV);
    EXPECT_EQ(outcome.reporterStatus, 0) << outcome.errorOutput;
    EXPECT_EQ(outcome.report.rfind("Exception: Access Violation (code 0xc0000005) at address ", 0), 0u)
        << outcome.errorOutput;
    EXPECT_NE(outcome.report.find("Incomplete report: the crash record (it could not be written: File too large) "
                                  "is missing."),
              std::string::npos)
        << outcome.report;
    EXPECT_NE(outcome.errorOutput.find("Exception: Access Violation"), std::string::npos);
    EXPECT_EQ(outcome.files, std::set<std::string>{"crash.txt"});
    EXPECT_NE(access(("/tmp/crash-" + std::to_string(outcome.victimPid) + ".raw").c_str(), F_OK), 0);
}

TEST_F(CrashHandlerTest, WithNoDisplayTheReporterSaysItOnStderrAndEnds) {
    const Outcome outcome = RunVictim(folder, {"null"}, Environment{false});
    EXPECT_FALSE(outcome.timedOut) << "the reporter waited for a window nobody can see";
    EXPECT_EQ(outcome.reporterStatus, 0);
    EXPECT_NE(outcome.errorOutput.find("Exception: Access Violation"), std::string::npos) << outcome.errorOutput;
    EXPECT_EQ(outcome.report.rfind("Exception: Access Violation", 0), 0u);
}

TEST_F(CrashHandlerTest, ADemoBeingRecordedIsSavedBesideTheReport) {
    const std::string demo = folder + "/run.dmo";
    const Outcome outcome = RunVictim(folder, {"divzero", "--demo=" + demo});
    EXPECT_EQ((outcome.files), (std::set<std::string>{"crash.txt", "run.dmo"}));
    EXPECT_EQ(ReadAll(demo), std::string("DEMO\0\x01\x02\xff recorded", 17));
}

TEST_F(CrashHandlerTest, TheReportGoesToTheConfiguredFolder) {
    const std::string elsewhere = MakeTempFolder();
    ASSERT_FALSE(elsewhere.empty());
    const Outcome outcome = RunVictim(folder, {"null", "--folder=" + elsewhere});
    EXPECT_TRUE(outcome.files.empty());
    const std::string report = ReadAll(elsewhere + "/crash.txt");
    EXPECT_EQ(report.rfind("Exception: Access Violation", 0), 0u);
    EXPECT_EQ(FilesIn(elsewhere), std::set<std::string>{"crash.txt"});
    RemoveFolder(elsewhere);
}

TEST_F(CrashHandlerTest, WithoutAnApplicationOnlyTheSystemIsDescribed) {
    const Outcome outcome = RunVictim(folder, {"null", "--noapp"});
    EXPECT_NE(outcome.report.find("\r\nLinux Ver: "), std::string::npos);
    EXPECT_EQ(outcome.report.find("SDL Ver: "), std::string::npos);
    EXPECT_EQ(outcome.report.find("Product: "), std::string::npos);
}

TEST_F(CrashHandlerTest, AProgramThatCannotReportKeepsItsEarlierFaultHandling) {
    const Outcome outcome = RunVictim(folder, {"unready"});
    EXPECT_EQ(outcome.victimSignal, SIGSEGV);
    EXPECT_EQ(outcome.reporterStatus, -1);  // no reporter was started
    EXPECT_TRUE(outcome.files.empty());
}

TEST_F(CrashHandlerTest, TheReporterTouchesOnlyRawCrashFiles) {
    // The switch names a file the reporter deletes once read: anything but
    // a raw crash file of the handler's naming and making stays untouched.
    for (const std::string name : {"precious.txt", "crash-12.raw", "crash-x.raw"}) {
        SCOPED_TRACE(name);
        std::ofstream(folder + "/" + name) << "not a crash record";
        const Outcome outcome = RunVictim(folder, {"--crash-report=" + folder + "/" + name});
        EXPECT_EQ(outcome.victimExit, 1);
        EXPECT_EQ(ReadAll(folder + "/" + name), "not a crash record");
        EXPECT_EQ(outcome.files.count("crash.txt"), 0u);
        unlink((folder + "/" + name).c_str());
    }
}

}  // namespace
