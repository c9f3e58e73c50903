// Message boxes when no box can be shown, and termination signals: the
// cautious answer, every text on stderr, and signals that end the program
// through the orderly path, also while a box waits.
#include "platform/Desktop.h"
#include "platform/SignalWatcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace Kesto {
namespace {

TEST(MessageBoxTest, AnUnshownBoxTakesItsEscapeAnswerAndSaysSo) {
    ASSERT_TRUE(Desktop::IsHeadless());
    struct Case {
        int flags;
        int answer;
        const char* said;  // the line after the text, or "" for none
    };
    const Case cases[] = {
        {MB_OK, IDOK, ""},
        {MB_OKCANCEL, IDCANCEL, "answered Cancel"},
        {MB_YESNO | MB_ICONWARNING, IDNO, "answered No"},
        {MB_YESNOCANCEL, IDCANCEL, "answered Cancel"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Desktop::ShowMessageBox(nullptr, "Switch modes?", "Mode Switch", c.flags), c.answer) << c.flags;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("[Mode Switch] Switch modes?\n"), 0u) << said;
        if (*c.said != '\0') {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "[Mode Switch] Switch modes?\n");
        }
    }
}

TEST(SignalWatcherDeathTest, ATerminationSignalBecomesARequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SignalWatcher::Install();
            std::raise(SIGTERM);
            std::raise(SIGHUP);
            std::_Exit(SignalWatcher::TakeEndSessionRequest() && !SignalWatcher::TakeEndSessionRequest() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// A system box shows its window from a process it forks and waits for it.
// A signal meanwhile ends that helper, so the wait returns and the main loop
// ends the program the orderly way; a helper never outlives the program.
namespace {
// Forks the way a box does inside a HelperScope; the child waits for ever
// after telling `ready`.
pid_t ForkWaitingHelper(int ready) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(5);  // a helper nothing ended goes by itself, so a failing test cannot hang
        const char byte = 1;
        if (write(ready, &byte, 1) != 1) std::_Exit(4);
        for (;;) pause();
    }
    return child;
}

// Running, not ended and waiting to be reaped.
bool Alive(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t state = line.rfind(')');
    return state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z';
}
}  // namespace

TEST(SignalWatcherDeathTest, ASignalWhileABoxWaitsEndsItsHelperAndTheOrderlyWayFollows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(10);  // a helper left waiting fails the test instead of hanging it
            SignalWatcher::Install();
            int ready[2];
            if (pipe(ready) != 0) std::_Exit(5);
            int status = 0;
            {
                SignalWatcher::HelperScope box;
                const pid_t helper = ForkWaitingHelper(ready[1]);
                char byte;
                if (read(ready[0], &byte, 1) != 1) std::_Exit(6);
                std::raise(SIGTERM);
                if (waitpid(helper, &status, 0) != helper) std::_Exit(7);
            }
            const bool helperKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            std::_Exit(helperKilled && SignalWatcher::TakeEndSessionRequest() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
    // A request that came before the box opened ends the helper before it shows anything.
    EXPECT_EXIT(
        {
            alarm(10);
            SignalWatcher::Install();
            std::raise(SIGINT);
            int ready[2];
            if (pipe(ready) != 0) std::_Exit(5);
            int status = 0;
            {
                SignalWatcher::HelperScope box;
                const pid_t helper = ForkWaitingHelper(ready[1]);
                if (waitpid(helper, &status, 0) != helper) std::_Exit(7);
            }
            std::_Exit(WIFEXITED(status) && WEXITSTATUS(status) == 1 && SignalWatcher::TakeEndSessionRequest() ? 0
                                                                                                               : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SignalWatcherTest, ABoxHelperEndsWithTheProgramEvenWhenItIsKilled) {
    int ready[2];
    int named[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(named), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        SignalWatcher::Install();
        SignalWatcher::HelperScope box;
        const pid_t helper = ForkWaitingHelper(ready[1]);
        if (write(named[1], &helper, sizeof helper) != sizeof helper) std::_Exit(4);
        for (;;) pause();
    }
    pid_t helper = 0;
    char byte;
    ASSERT_EQ(read(named[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(kill(program, SIGKILL), 0);
    ASSERT_EQ(waitpid(program, nullptr, 0), program);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = !Alive(helper);
        if (!gone) usleep(10000);
    }
    if (!gone) kill(helper, SIGKILL);
    EXPECT_TRUE(gone) << "the box helper " << helper << " outlived its program";
}

}  // namespace
}  // namespace Kesto
