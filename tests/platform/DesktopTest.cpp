// Message boxes when no box can be shown, and termination signals: the
// cautious answer, every text on stderr, and signals that end the program
// through the orderly path (or at once while a box blocks).
#include "platform/Desktop.h"
#include "platform/SignalWatcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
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

TEST(SignalWatcherDeathTest, WhileABoxBlocksASignalEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SignalWatcher::Install();
            SignalWatcher::DefaultActionScope blocking;
            std::raise(SIGTERM);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
    // Afterwards the orderly path is back.
    EXPECT_EXIT(
        {
            SignalWatcher::Install();
            { SignalWatcher::DefaultActionScope blocking; }
            std::raise(SIGINT);
            std::_Exit(SignalWatcher::TakeEndSessionRequest() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Kesto
