// The run's figures: quiet unless asked for, then lines ending in "\n" with
// the frame rate of the run (frames per second of it) and times in ms.
#include "app/RunStatistics.h"

#include "app/HeadlessApp.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Kesto {
namespace {

TEST(RunStatisticsTest, TheEndOfARunInLinesWithTheFrameRateOfTheRun) {
    const struct {
        RunStatistics::Totals totals;
        const char* text;
    } cases[] = {
        // Four frames in two seconds are 2 a second, whatever drawing them cost.
        {{2.0, 10, 200, 4, 3, 2},
         "Seconds       = 2.000\nSleep Count   = 10\nUpdate Count  = 200\nDraw Count    = 4\n"
         "Draw Time     = 3 ms\nScreen Blt    = 2 ms\nAvg FPS       = 2.0\n"},
        {{3.7, 0, 370, 222, 1500, 480},
         "Seconds       = 3.700\nSleep Count   = 0\nUpdate Count  = 370\nDraw Count    = 222\n"
         "Draw Time     = 1500 ms\nScreen Blt    = 480 ms\nAvg FPS       = 60.0\n"},
        // A run of no time has no rate.
        {{0.0, 0, 0, 0, 0, 0},
         "Seconds       = 0.000\nSleep Count   = 0\nUpdate Count  = 0\nDraw Count    = 0\n"
         "Draw Time     = 0 ms\nScreen Blt    = 0 ms\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunStatistics::Format(c.totals), c.text);
    EXPECT_EQ(RunStatistics::LoadingLine(1234), "Resource Loading Time: 1234 ms\n");
    EXPECT_EQ(RunStatistics::DisplayLine(false), "Display: software\n");
    EXPECT_EQ(RunStatistics::DisplayLine(true), "Display: hardware acceleration\n");
}

TEST(RunStatisticsTest, TheEnvironmentAsksWithAnythingButNothingOrZero) {
    const struct {
        const char* value;  // null: unset
        bool asked;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        if (c.value == nullptr) {
            unsetenv("KESTO_STATISTICS");
        } else {
            setenv("KESTO_STATISTICS", c.value, 1);
        }
        EXPECT_EQ(RunStatistics::RequestedByEnvironment(), c.asked) << (c.value ? c.value : "unset");
    }
    unsetenv("KESTO_STATISTICS");
}

// Quits after a few updates, as a game's own Quit would.
class Quitter : public Widget {
public:
    explicit Quitter(KestoAppBase& owner) : app(owner) {}
    void Update() override {
        Widget::Update();
        if (updateNumber == 20) app.Shutdown();
    }

private:
    KestoAppBase& app;
};

// A whole headless run's stderr, with the switches given.
std::string RunAndReadStderr(std::vector<std::string> switches) {
    std::vector<char*> argv = {const_cast<char*>("statistics-test")};
    for (std::string& word : switches) argv.push_back(word.data());
    ::testing::internal::CaptureStderr();
    {
        HeadlessApp app;
        app.registryKey = "";
        app.SetCommandLine(static_cast<int>(argv.size()), argv.data());
        app.Init();
        Quitter quitter(app);
        quitter.Resize(0, 0, 10, 10);
        app.widgetManager->AddWidget(&quitter);
        app.Start();
        app.widgetManager->RemoveWidget(&quitter);
    }
    return ::testing::internal::GetCapturedStderr();
}

TEST(RunStatisticsTest, ARunIsQuietUnlessAskedAndThenWritesItsNineLines) {
    unsetenv("KESTO_STATISTICS");
    const std::string quiet = RunAndReadStderr({});
    for (const char* label :
         {"Display:", "Resource Loading Time", "Seconds", "Count", "Draw Time", "Screen Blt", "Avg FPS"})
        EXPECT_EQ(quiet.find(label), std::string::npos) << label << " in\n" << quiet;

    const std::string said = RunAndReadStderr({"--statistics"});
    EXPECT_EQ(said.find('\r'), std::string::npos) << said;
    for (const char* line : {"Display: software\n", "Resource Loading Time: ", " ms\nSeconds       = ",
                             "Sleep Count   = ", "Update Count  = 20\n",
                             "Draw Count    = ", "Draw Time     = ", "Screen Blt    = ", "Avg FPS       = "})
        EXPECT_NE(said.find(line), std::string::npos) << line << " not in\n" << said;
    // The rate is the run's: its frames over its seconds, as printed.
    double seconds = 0, rate = 0;
    int frames = 0;
    ASSERT_EQ(std::sscanf(said.c_str() + said.find("Seconds"), "Seconds       = %lf", &seconds), 1);
    ASSERT_EQ(std::sscanf(said.c_str() + said.find("Draw Count"), "Draw Count    = %d", &frames), 1);
    ASSERT_EQ(std::sscanf(said.c_str() + said.find("Avg FPS"), "Avg FPS       = %lf", &rate), 1);
    ASSERT_GT(seconds, 0);
    EXPECT_NEAR(rate, frames / seconds, 0.1 + frames / seconds * 0.01);
}

}  // namespace
}  // namespace Kesto
