// The stopwatch: a duration at least as long as the wait it measured, and a
// query that stops a running watch.
#include "devtools/Stopwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Kesto {
namespace {

TEST(StopwatchTest, MeasuresAtLeastTheWaitAndStopsWhenAsked) {
    Stopwatch watch;
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(watch.GetDuration(), 0.0);
    watch.Start();
    EXPECT_TRUE(watch.IsRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double measured = watch.GetDuration();  // stops the watch
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_GE(measured, 20.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(watch.GetDuration(), measured);  // stopped: the duration stays
}

}  // namespace
}  // namespace Kesto
