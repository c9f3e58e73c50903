// The section profiler on a scripted tick source (1000 ticks per second, so
// a tick is a millisecond): exact totals, nesting, overhead and the report.
#include "devtools/Profiler.h"

#include <gtest/gtest.h>

#include <regex>

namespace Kesto {
namespace {

class ProfilerTest : public ::testing::Test {
protected:
    uint64_t now = 0;
    uint64_t stepPerRead = 0;  // ticks that pass with every read of the clock
    // The clock hands out the current stamp and advances afterwards, so with a step of 5 the reads
    // give 0, 5, 10 and so on. It uses the two counters above, which are declared first and so are
    // ready before the profiler is built.
    Profiler profiler{[this] {
                          uint64_t stamp = now;
                          now += stepPerRead;
                          return stamp;
                      },
                      1000};
};

TEST_F(ProfilerTest, WithoutSectionsTheReportIsTheTotalAlone) {
    profiler.StartProfiling();
    now = 1234;
    profiler.StopProfiling();
    EXPECT_EQ(profiler.GetProfileReport(), "Total Time: 1234.00\n");
}

// The inner Update from 200 to 300 adds a call but no time. The outer one runs from 100 to 400, so
// the total is 300, the average 300 / 2 = 150 and the share 30 percent of 1000. The report goes by
// name, so Draw comes before Update although it began later.
TEST_F(ProfilerTest, ASectionBegunTwiceCountsTwoCallsAndTheOutermostInterval) {
    profiler.StartProfiling();
    now = 100;
    profiler.BeginSection("Update");
    now = 200;
    profiler.BeginSection("Update");
    now = 300;
    profiler.EndSection("Update");
    now = 400;
    profiler.EndSection("Update");
    now = 500;
    profiler.BeginSection("Draw");
    now = 600;
    profiler.EndSection("Draw");
    profiler.EndSection("Present");  // never begun: not counted
    now = 1000;
    profiler.StopProfiling();
    EXPECT_FALSE(profiler.IsEnabled());
    EXPECT_EQ(profiler.GetProfileReport(),
              "Total Time: 1000.00\n"
              "Draw (1 calls, %10.00 time): 100.00 (100.00 avg, 100.00 longest)\n"
              "Update (2 calls, %30.00 time): 300.00 (150.00 avg, 300.00 longest)\n");
}

TEST_F(ProfilerTest, LongestIsTheLongestOutermostInterval) {
    profiler.StartProfiling();
    for (uint64_t length : {30, 70, 20}) {
        profiler.BeginSection("Frame");
        now += length;
        profiler.EndSection("Frame");
    }
    now = 400;
    profiler.StopProfiling();
    const Profiler::Section& frame = profiler.GetSections().at("Frame");
    EXPECT_EQ(frame.calls, 3);
    EXPECT_EQ(frame.total, 120.0);
    EXPECT_EQ(frame.longest, 70.0);
    now = 500;
    // Stopping again moves the end to 500, so the total time grows, but the section's figures must
    // not be scaled a second time.
    profiler.StopProfiling();  // a second stop converts again from the ticks
    EXPECT_EQ(profiler.GetSections().at("Frame").longest, 70.0);
    EXPECT_EQ(profiler.GetTotalTime(), 500.0);
}

TEST_F(ProfilerTest, TimeSpentFoldingEventsIsLeftOutOfTheTotal) {
    // Every clock read costs 5 ticks. Reads: start (0), begin (5), end (10);
    // the stop folds the events between reads at 15 and 20 (overhead 5) and
    // reads the end at 25: total 25 - 0 - 5.
    stepPerRead = 5;
    profiler.StartProfiling();
    profiler.BeginSection("A");
    profiler.EndSection("A");
    profiler.StopProfiling();
    EXPECT_EQ(profiler.GetTotalTime(), 20.0);
    EXPECT_EQ(profiler.GetSections().at("A").total, 5.0);
}

// Each call leaves two marks, so the run makes far more than EVENT_BUFFER_SIZE of them and the
// profiler must fold before the stop. With one tick per call, the total equals the number of
// calls, and a lost or doubled mark would show.
TEST_F(ProfilerTest, AFullEventBufferIsFoldedOnTheWay) {
    profiler.StartProfiling();
    const int calls = static_cast<int>(Profiler::EVENT_BUFFER_SIZE) + 7;
    for (int i = 0; i < calls; ++i) {
        profiler.BeginSection("Tick");
        ++now;
        profiler.EndSection("Tick");
    }
    profiler.StopProfiling();
    EXPECT_EQ(profiler.GetSections().at("Tick").calls, calls);
    EXPECT_EQ(profiler.GetSections().at("Tick").total, static_cast<double>(calls));
}

TEST_F(ProfilerTest, KeptDisabledRecordsNoMarks) {
    // With true passed here the total time still runs, but the marks are dropped, so no section
    // line appears.
    profiler.StartProfiling(true);
    profiler.BeginSection("A");
    profiler.EndSection("A");
    now = 50;
    profiler.StopProfiling();
    EXPECT_EQ(profiler.GetProfileReport(), "Total Time: 50.00\n");
}

TEST(ProfileScopeTest, MarksTheProcessWideProfiler) {
    Profiler& profiler = Profiler::Instance();
    {
        ProfileScope ignored("Idle");  // profiling off: nothing recorded
    }
    profiler.StartProfiling();
    {
        // The scopes end in reverse order, so Draw closes inside Frame. This profiler runs on the
        // real clock, so the test checks the call counts and only the form of the times.
        ProfileScope outer("Frame");
        ProfileScope inner("Draw");
    }
    profiler.StopProfiling();
    EXPECT_EQ(profiler.GetSections().size(), 2u);
    EXPECT_EQ(profiler.GetSections().at("Frame").calls, 1);
    EXPECT_EQ(profiler.GetSections().at("Draw").calls, 1);
    EXPECT_TRUE(std::regex_match(profiler.GetProfileReport(),
                                 std::regex("Total Time: [0-9]+\\.[0-9]{2}\n"
                                            "Draw \\(1 calls, %[0-9]+\\.[0-9]{2} time\\): .*\n"
                                            "Frame \\(1 calls, %[0-9]+\\.[0-9]{2} time\\): .*\n")))
        << profiler.GetProfileReport();
}

TEST(EstimateCpuSpeedTest, MeasuresAPositiveTickRate) {
    uint64_t speed = EstimateCpuSpeed();
    // The rate depends on the machine, so only its sign is tested; the value itself goes into the
    // test's recorded properties.
    EXPECT_GT(speed, 0u);
    RecordProperty("ticks_per_second", std::to_string(speed));
}

}  // namespace
}  // namespace Kesto
