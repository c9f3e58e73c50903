// The frame timer's rules, driven with a scripted clock: fixed-rate updates
// whatever the drawing rate, bounded catch-up, forced draws, speed changes,
// minimised windows, loading progress and deferred deletion.
#include "app/KestoAppBase.h"
#include "app/FakeClock.h"
#include "platform/WindowMessage.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Kesto {
namespace {

// Drives the application's frame passes against a scripted clock, so each expected count follows
// from simulated milliseconds and not from the speed of the machine. TimerApp counts draws and
// presents and charges the cost of a draw to the same clock that the passes read; RunFor repeats
// passes until that clock has moved far enough. Several tests make one pass before they measure,
// because the first pass only marks the clock. Small widgets in the widget manager observe which
// updates reach them, and a widget on the stack must be removed before it goes out of scope. The
// last test runs the whole Start sequence and checks a log of its steps.
class CountingWidget : public Widget {
public:
    void Update() override {
        Widget::Update();
        ++updates;
    }
    int updates = 0;
};

// The overrides count a call and then hand it to the base class, so the real timing rules still
// decide when drawing and presenting happen.
class TimerApp : public KestoAppBase {
public:
    explicit TimerApp(FakeClock& fakeClock) : fake(fakeClock) {
        SetClock(&fake);
        // Most cases time the loop awake; the resting loop has its own.
        restWhenIdle = false;
        widgetManager = new WidgetManager();
        // Both present times begin at the clock's own start, so its initial 100000 ms is not taken
        // for time passed since a present.
        lastPresentTime = fake.now;
        nextPresentTime = fake.now.load();
    }
    bool Redraw() override {
        ++redraws;
        // The cost is charged before the base class draws. With 25 ms a single draw uses up the
        // time of two and a half 10 ms updates, which the loop then has to catch up.
        fake.Advance(drawCostMs);
        return KestoAppBase::Redraw();
    }
    void PresentFrame() override {
        ++presents;
        KestoAppBase::PresentFrame();
    }
    void OnLoadingFinished() override { ++loadingFinishedCalls; }
    // Adds three finished tasks, which matches the total of three set by the loading thread test.
    void LoadInBackground() override {
        for (int i = 0; i < 3; ++i) ++completedLoadingTasks;
    }

    // Runs passes until the clock has moved `ms` from now; returns the passes run.
    int RunFor(uint32_t ms) {
        // This sum may wrap past the top of 32 bits; the loop condition below is written to allow
        // for it.
        const uint32_t end = fake.now + ms;
        int passes = 0;
        // The signed difference keeps the order right across a wrap: with now at 0xFFFFFFF0 and
        // end at 0x10 the difference is -32, so the loop goes on. The loop ends only if passes
        // sleep or draws cost time, and the last pass may overshoot the end.
        while (static_cast<int32_t>(fake.now - end) < 0) {
            RunFramePass(true);
            ++passes;
        }
        return passes;
    }

    FakeClock& fake;
    uint32_t drawCostMs = 0;
    int redraws = 0;
    int presents = 0;
    int loadingFinishedCalls = 0;
};

TEST(FrameTimerTest, HundredUpdatesPerSecondWhateverTheDrawCost) {
    for (uint32_t drawCost : {0u, 3u, 25u}) {
        FakeClock clock;
        TimerApp app(clock);
        app.loadingCompleted = true;
        app.drawCostMs = drawCost;
        app.RunFramePass(true);  // the first pass only marks the clock
        const int before = app.updateNumber;
        app.RunFor(1000);
        EXPECT_NEAR(app.updateNumber - before, 100, 1) << "draw cost " << drawCost;
        app.RunFor(9000);
        // The count still starts from the same mark, so this covers 1000 + 9000 ms: 1000 updates
        // at 10 ms each. The wider tolerance leaves room for the last pass of each run to
        // overshoot by a slow draw.
        EXPECT_NEAR(app.updateNumber - before, 1000, 3) << "draw cost " << drawCost;
    }
}

TEST(FrameTimerTest, IdleLoopSleepsInsteadOfSpinning) {
    FakeClock clock;
    TimerApp app(clock);
    app.loadingCompleted = true;
    const int passes = app.RunFor(1000);
    // Each 10 ms: one update, one draw, one sleep.
    EXPECT_LE(passes, 310);
    // Draws cost nothing here, so sleeping is all that moves the clock, and nearly the whole
    // second must show up as sleep.
    EXPECT_GE(clock.slept, 990u);
    EXPECT_EQ(app.sleepCount, clock.sleeps);
}

TEST(FrameTimerTest, AtRestTheLoopWakesForBatchesOfUpdatesAndKeepsTheirRate) {
    FakeClock clock;
    TimerApp app(clock);
    app.restWhenIdle = true;
    app.loadingCompleted = true;
    app.RunFramePass(true);
    const int before = app.updateNumber;
    const int sleepsBefore = clock.sleeps;
    app.RunFor(10000);
    // The same updates, a quarter of the wake-ups.
    EXPECT_NEAR(app.updateNumber - before, 1000, KestoAppBase::kRestingUpdateBatch);
    // One wake-up for each batch of the 1000 updates, with ten to spare for the time before the
    // loop settles.
    EXPECT_LE(clock.sleeps - sleepsBefore, 1000 / KestoAppBase::kRestingUpdateBatch + 10);

    // A message (not the timer's own) wakes it: the next sleeps are short again.
    app.QueueWindowMessage({WindowId::Main, WM_MOUSEMOVE, 0, 0});
    app.ProcessMessageQueue();
    // The counters are read after the message is handled, so the average below covers only the
    // sleeps that follow it.
    const uint32_t sleptBefore = clock.slept;
    const int sleeps = clock.sleeps;
    app.RunFor(500);
    // 500 ms in sleeps of 10 ms gives about 50 of them; 45 leaves some slack.
    EXPECT_GE(clock.sleeps - sleeps, 45);
    EXPECT_LE((clock.slept - sleptBefore) / static_cast<uint32_t>(clock.sleeps - sleeps), 10u);

    // Recording or replaying a demo never rests: input keeps its exact update.
    app.RunFor(2000);
    // The loop must have come to rest again first. Otherwise the two false results below would
    // prove nothing about the demo flags.
    EXPECT_TRUE(app.LoopAtRest(clock.now));
    app.recordingDemo = true;
    EXPECT_FALSE(app.LoopAtRest(clock.now));
    app.recordingDemo = false;
    app.playingDemo = true;
    EXPECT_FALSE(app.LoopAtRest(clock.now));
}

TEST(FrameTimerTest, StallOwesAtMostOneSecondAndForcesDraws) {
    struct Case {
        double speed;
        int updatesBetweenDraws;  // drawLimit - 1
        int owed;                 // 1000 ms / step
    };
    // A step lasts 10 ms divided by the speed: 10, 5 and 20 ms here, so one second owes 100, 200
    // and 50 updates. The draw limit grows with the speed too, to 10, 20 and 5, and one place in
    // each round belongs to the draw.
    const Case cases[] = {{1.0, 9, 100}, {2.0, 19, 200}, {0.5, 4, 50}};
    for (const Case& c : cases) {
        FakeClock clock;
        TimerApp app(clock);
        app.loadingCompleted = true;
        app.updateSpeed = c.speed;
        app.RunFramePass(true);
        // Five seconds would be 500 updates at normal speed; the cap leaves 100 of them.
        clock.Advance(5000);
        const int before = app.updateNumber;
        int run = 0;
        int longestRun = 0;
        // The first sleep shows that the debt is paid. Until then nothing moves the clock, since
        // draws are free, so no new updates fall due while the old ones are worked off.
        while (clock.sleeps == 0) {
            const int updates = app.updateNumber;
            const int redraws = app.redraws;
            app.RunFramePass(true);
            // A pass that updated lengthens the current run, and a pass that only drew ends it.
            // The longest run is thus the number of updates made between two draws.
            if (app.updateNumber > updates) {
                longestRun = std::max(longestRun, ++run);
            } else if (app.redraws > redraws) {
                run = 0;
            }
        }
        EXPECT_EQ(app.updateNumber - before, c.owed) << "speed " << c.speed;
        EXPECT_EQ(longestRun, c.updatesBetweenDraws) << "speed " << c.speed;
    }
}

TEST(FrameTimerTest, NoForcedDrawsBeforeLoadingCompleted) {
    FakeClock clock;
    TimerApp app(clock);
    app.RunFramePass(true);
    clock.Advance(5000);
    const int redraws = app.redraws;
    // The capped debt is 100 updates at normal speed, so these passes are all spent on updates.
    // More passes would reach the ordinary draw that follows catching up.
    for (int i = 0; i < 100; ++i) app.RunFramePass(true);
    EXPECT_EQ(app.redraws, redraws);
}

TEST(FrameTimerTest, SpeedZeroStopsUpdatesAndDrawsButStillSleeps) {
    FakeClock clock;
    TimerApp app(clock);
    app.loadingCompleted = true;
    app.updateSpeed = 0;
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(app.RunFramePass(true));
    EXPECT_EQ(app.updateNumber, 0);
    EXPECT_EQ(app.redraws, 0);
    EXPECT_GT(clock.slept, 0u);  // a paused loop must not spin
    // Put straight into the queue, to show that a stopped game can still be closed.
    app.messageQueue.push_back({WindowId::Main, WM_CLOSE, 0, 0});
    app.ProcessMessageQueue();
    EXPECT_TRUE(app.quitting);
}

TEST(FrameTimerTest, SleepRefusedWithoutPermission) {
    FakeClock clock;
    TimerApp app(clock);
    app.RunFramePass(true);   // marks the clock, draws
    // No time has passed since the first pass, so there is nothing left to do but sleep. Without
    // permission the pass returns false and leaves the clock alone.
    EXPECT_FALSE(app.RunFramePass(false));  // would sleep
    EXPECT_EQ(clock.sleeps, 0);
}

TEST(FrameTimerTest, MinimisedWindowCountsUpdatesButUpdatesNoWidget) {
    FakeClock clock;
    TimerApp app(clock);
    CountingWidget widget;
    app.widgetManager->AddWidget(&widget);
    app.minimized = true;
    app.RunFor(100);
    // 100 ms make ten updates, less one for the first pass, which only marks the clock. The count
    // keeps running while the widget stands still.
    EXPECT_GE(app.updateNumber, 9);
    EXPECT_EQ(widget.updates, 0);
    app.minimized = false;
    app.RunFor(100);
    EXPECT_GE(widget.updates, 9);
    // The widget is declared after the application and so is destroyed first; the manager must not
    // be left holding a pointer to it.
    app.widgetManager->RemoveWidget(&widget);
}

TEST(FrameTimerTest, PresentsAboutOnceASecondWhenNothingChanges) {
    FakeClock clock;
    TimerApp app(clock);
    app.loadingCompleted = true;
    app.RunFor(5000);
    EXPECT_GE(app.presents, 4);
    EXPECT_LE(app.presents, 6);
    // Draws were tried at the display's rate (100 here), presents were not.
    EXPECT_GT(app.redraws, 400);
    // 5000 ms at one draw for each 10 ms, plus one.
    EXPECT_LE(app.redraws, 501);
}

TEST(FrameTimerTest, DrawsNoFasterThanTheDisplayRefreshesWhileUpdatesKeepTheirRate) {
    struct Case {
        int refresh;
        bool vsync;
        int minDraws, maxDraws;  // in 5 simulated seconds
    };
    // At 60 Hz five seconds allow 300 draws. At 100 Hz the limit equals the update rate, and with
    // vsync the 60 Hz limit is not applied, so both reach 500. The extra one in each maximum
    // leaves room for the draw of the marking pass, which is counted as well.
    const Case cases[] = {{60, false, 290, 301}, {100, false, 480, 501}, {60, true, 480, 501}};
    for (const Case& c : cases) {
        FakeClock clock;
        TimerApp app(clock);
        app.loadingCompleted = true;
        app.refreshRate = c.refresh;
        app.vsyncActive = c.vsync;  // the present itself would wait
        app.RunFramePass(true);
        const int before = app.updateNumber;
        app.RunFor(5000);
        EXPECT_NEAR(app.updateNumber - before, 500, 2) << c.refresh;
        EXPECT_GE(app.redraws, c.minDraws) << c.refresh << " vsync " << c.vsync;
        EXPECT_LE(app.redraws, c.maxDraws) << c.refresh << " vsync " << c.vsync;
    }
}

TEST(FrameTimerTest, LoadingProgress) {
    FakeClock clock;
    TimerApp app(clock);
    EXPECT_EQ(app.GetLoadingProgress(), 0.0);  // not started
    app.loaderStarted = true;
    EXPECT_EQ(app.GetLoadingProgress(), 0.0);  // no tasks counted
    app.totalLoadingTasks = 4;
    app.completedLoadingTasks = 1;
    EXPECT_EQ(app.GetLoadingProgress(), 0.25);
    // 9 of 4 would be 2.25 without the limit.
    app.completedLoadingTasks = 9;
    EXPECT_EQ(app.GetLoadingProgress(), 1.0);  // never above 1
    app.completedLoadingTasks = 0;
    app.loadingCompleted = true;
    EXPECT_EQ(app.GetLoadingProgress(), 1.0);  // completed wins over the counters
}

TEST(FrameTimerTest, LoadingThreadFinishesOnceOnTheMainThread) {
    FakeClock clock;
    TimerApp app(clock);
    app.totalLoadingTasks = 3;
    app.LaunchLoadingThread();
    EXPECT_TRUE(app.loadingPriorityBoost);
    // Waiting here makes the checks below exact: the background work is over, yet its completion
    // has not been taken up.
    app.AwaitLoadingThread();
    EXPECT_TRUE(app.loadingThreadDone);
    EXPECT_FALSE(app.loadingCompleted);
    EXPECT_EQ(app.loadingFinishedCalls, 0);
    // The first update on this thread takes up the finished load; the second shows that the
    // completion call is not repeated.
    EXPECT_TRUE(app.TryUpdate());
    EXPECT_TRUE(app.TryUpdate());
    EXPECT_EQ(app.loadingFinishedCalls, 1);
    EXPECT_TRUE(app.loadingCompleted);
    EXPECT_FALSE(app.loadingPriorityBoost);
    EXPECT_EQ(app.GetLoadingProgress(), 1.0);
}

// Takes itself out of the manager in the middle of an update walk. The flag belongs to the test,
// so it can still be read once the widget is gone.
class SelfRemovingWidget : public Widget {
public:
    SelfRemovingWidget(KestoAppBase& app, bool& aliveFlag) : app(app), alive(aliveFlag) { alive = true; }
    ~SelfRemovingWidget() override { alive = false; }
    void Update() override {
        manager->RemoveWidget(this);
        // A plain delete here would destroy the object while its own method is running and while
        // the manager is still walking its widgets. The application takes over ownership instead.
        app.DeferDelete(this);
    }
    KestoAppBase& app;
    bool& alive;
};

// Copies the watched flag during its own update, so the test can later tell whether the other
// widget was still alive at that moment.
class WitnessWidget : public Widget {
public:
    explicit WitnessWidget(const bool& watched) : watched(watched) {}
    void Update() override {
        ++updates;
        sawAlive = watched;
    }
    const bool& watched;
    int updates = 0;
    bool sawAlive = false;
};

TEST(FrameTimerTest, DeferredDeletionWaitsForTheEndOfTheUpdate) {
    FakeClock clock;
    TimerApp app(clock);
    bool alive = false;
    // Allocated with new because the deferred deletion frees it; the test must not.
    auto* doomed = new SelfRemovingWidget(app, alive);
    WitnessWidget witness(alive);
    app.widgetManager->AddWidget(doomed);
    // Added second, so its update comes after the removal in the same walk.
    app.widgetManager->AddWidget(&witness);
    app.RunFramePass(true);
    // Exactly one step of 10 ms, so the next pass runs a single update.
    clock.Advance(10);
    app.RunFramePass(true);  // one update
    EXPECT_EQ(witness.updates, 1);  // the removal did not skip the next widget
    EXPECT_TRUE(witness.sawAlive);  // still alive during the walk
    EXPECT_FALSE(alive);            // deleted at the end of the pass
    EXPECT_TRUE(app.deferredDeletes.empty());
    app.widgetManager->RemoveWidget(&witness);
}

class OrderApp : public KestoAppBase {
public:
    explicit OrderApp(std::vector<std::string>& log) : log(log) {}
    void LoadInBackground() override { log.push_back("load"); }
    void Shutdown() override {
        // Checked before the base class runs, so that a further call made once the application is
        // quitting adds no second entry.
        if (!quitting) log.push_back("shutdown");
        KestoAppBase::Shutdown();
    }
    void BeforeExit() override { log.push_back("before-exit"); }
    void WriteSettings() override { log.push_back("write-settings"); }
    std::vector<std::string>& log;
};

TEST(FrameTimerTest, StartRunsUntilShutdownThenWritesSettingsLast) {
    std::vector<std::string> log;
    {
        OrderApp app(log);
        // Set before the start, so the loop ends by itself and Start returns.
        app.shutdownRequested = true;
        app.Start();
        EXPECT_TRUE(app.quitting);
        EXPECT_FALSE(app.cursorLoopActive);
        EXPECT_TRUE(app.loadingThreadDone);
    }
    // Loading runs beside the loop; it has finished before the exit steps.
    ASSERT_EQ(log.size(), 4u);
    const auto shutdown = std::find(log.begin(), log.end(), "shutdown");
    ASSERT_NE(shutdown, log.end());
    // The loading entry may fall before or after the shutdown entry, so it is taken out before the
    // order is compared. The four entries counted above then leave exactly the three steps whose
    // order is fixed.
    log.erase(std::find(log.begin(), log.end(), "load"));
    EXPECT_EQ(log, (std::vector<std::string>{"shutdown", "before-exit", "write-settings"}));
}

}  // namespace
}  // namespace Kesto
