// Recording and replaying a run on the application: the widgets see the same
// input at the same updates, the file's error texts, numbered demo files,
// routed data, the state-hash check and the live playback controls.
#include "app/FakeClock.h"
#include "app/KestoAppBase.h"
#include "app/MTRand.h"
#include "platform/FileSystem.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace Kesto {
namespace {

// Runs an application without a real window, records its input into a demo and checks that a
// replay repeats it. Messages enter through Send, the application turns them into widget calls,
// and the widget writes those into a text log stamped with the update number. Step performs one
// update in the order demo events, message queue, update. The tests mostly record with one
// TestApp, save the demo file in a folder of their own, open it in a second TestApp and compare
// logs, update numbers or stream records. The product version must match between the two, or the
// file is refused.
class LoggingWidget : public Widget {
public:
    explicit LoggingWidget(const int* clock) : now(clock) {}
    void Note(const std::string& what) {
        const std::string entry = std::to_string(*now) + ":" + what;
        log += entry + " ";
        // The callback runs after the entry is in the log, so a handler that shuts the application
        // down still leaves the call that triggered it as an entry. It gets the entry without the
        // separating space.
        if (onNote) onNote(entry);
    }
    void MouseMove(int mx, int my) override { Note("move" + std::to_string(mx) + "," + std::to_string(my)); }
    void MouseDrag(int mx, int my) override { Note("drag" + std::to_string(mx) + "," + std::to_string(my)); }
    void MouseDown(int mx, int my, int clickCode) override {
        Widget::MouseDown(mx, my, clickCode);
        Note("down" + std::to_string(clickCode));
    }
    void MouseUp(int mx, int my, int clickCode) override {
        Widget::MouseUp(mx, my, clickCode);
        Note("up" + std::to_string(clickCode));
    }
    void KeyDown(int key) override { Note("key" + std::to_string(key)); }
    void KeyUp(int key) override { Note("keyup" + std::to_string(key)); }
    void KeyChar(char c) override { Note(std::string("char") + c); }
    void MouseWheel(int delta) override { Note("wheel" + std::to_string(delta)); }
    // The widget takes X itself and leaves the other buttons to become keys.
    bool GamepadButtonDown(int pad, int button) override {
        Note("pad" + std::to_string(pad) + "down" + std::to_string(button));
        // True means the widget has used the button and no key follows. False hands it back to the
        // application, which turns the d-pad's down button into key 40 and B into Escape.
        return button == GAMEPAD_X;
    }
    bool GamepadButtonUp(int pad, int button) override {
        Note("pad" + std::to_string(pad) + "up" + std::to_string(button));
        // The answer matches the one for the press, so X yields no key in either direction while
        // the release of the d-pad arrives as a key release.
        return button == GAMEPAD_X;
    }
    void GamepadAxisMoved(int pad, int axis, int value) override {
        Note("pad" + std::to_string(pad) + "axis" + std::to_string(axis) + "=" + std::to_string(value));
    }
    void Update() override {
        Widget::Update();
        // The shared generator must replay too.
        if (*now % 50 == 0) Note("rnd" + std::to_string(NextRandom() % 1000));
    }
    // Keys and gamepad buttons go to the focused widget, so without this the constructor's
    // SetFocus would have no use.
    bool AcceptsFocus() override { return true; }
    const int* now;
    std::string log;
    /// Sees every call as it is logged ("20:up1"): a game's own reactions.
    std::function<void(const std::string&)> onNote;
};

// An application with one widget over its whole 800 x 600 area, a fake clock and a settable state
// hash. Tests feed it messages by hand and reach into its public state.
class TestApp : public KestoAppBase {
public:
    // The widget keeps a pointer to the base class's counter, which exists before this member is
    // built and outlives it, so log entries carry the current number.
    TestApp() : widget(&updateNumber) {
        // OpenDemoFile compares this with the version in the file, so recorder and player need the
        // same text.
        productVersion = "test 1";
        SetClock(&clock);
        widgetManager = new WidgetManager();
        widgetManager->SetSize(800, 600);
        widget.Resize(0, 0, 800, 600);
        widgetManager->AddWidget(&widget);
        widgetManager->SetFocus(&widget);
    }
    // The widget is a member and is destroyed before the base class's destructor runs. The manager
    // must let go of it first, or it would hold a dangling pointer.
    ~TestApp() override { widgetManager->RemoveWidget(&widget); }
    bool PreviewKeyDown(int key) override {
        // The application takes Escape ahead of the widget. A press is logged as "preview" instead
        // of key27, while the release still arrives as keyup27.
        if (key != VK_ESCAPE) return false;
        widget.Note("preview");
        return true;
    }
    bool GetStateHash(uint32_t& hash) override {
        if (!hasHash) return false;
        // The hash depends on the update and the factor: at update 100 it is 700 with factor 7 and
        // 800 with factor 8. Changing the factor in a player thus imitates a game that has run
        // apart from its recording.
        hash = static_cast<uint32_t>(updateNumber) * hashFactor;
        return true;
    }
    using KestoAppBase::ResolveDemoPath;
    void Send(uint32_t message, uint32_t wParam, uint32_t lParam) {
        WindowProc({WindowId::Main, message, wParam, lParam});
    }
    // One pass of the main loop with an update; playback runs until the update happened.
    void Step() {
        const int before = updateNumber;
        // A pass may go by without an update during playback, so the loop repeats until the number
        // moves. The limit of 100 passes keeps a replay that is stuck from hanging the test.
        for (int i = 0; i < 100 && updateNumber == before && !quitting; ++i) {
            // Recorded events come first, so that the input belonging to this update reaches the
            // widgets before the update runs.
            ProcessDemoEvents();
            ProcessMessageQueue();
            // A quit handled in the queue must not be followed by another update, or the final
            // number would be one more than the recording's.
            if (quitting) break;
            TryUpdate();
        }
    }
    FakeClock clock;
    LoggingWidget widget;
    bool hasHash = false;
    uint32_t hashFactor = 7;
};

class DemoControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        // A folder per test keeps demo files of the same default name apart.
        folder =
            std::filesystem::temp_directory_path() /
            ("kesto_demo_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The demo names used in these tests are relative, so the working folder decides where
        // they are written and found.
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        // Leaves the folder before deleting it, since the process should not stand in a folder
        // that is being removed and Windows refuses to remove it then.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    // A scripted session: input at chosen updates, closed at update 130.
    static void RecordSession(TestApp& app) {
        app.recordingDemo = true;
        // The seed kept by the application and the one given to the generator must agree. The
        // replay seeds itself from the recording, and the random numbers in the log would differ
        // otherwise.
        app.randomSeed = 777;
        SeedRandom(777);
        // Input is sent before Step, so it carries the loop's number: what is sent in case 20 is
        // logged as "20:". After the loop the counter stands at 130.
        for (int update = 0; update < 130; ++update) {
            switch (update) {
                case 3:
                    app.Send(WM_MOUSEMOVE, 0, MakeLParam(100, 100));
                    app.Send(WM_MOUSEMOVE, 0, MakeLParam(120, 90));
                    break;
                case 20:
                    app.Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(120, 90));
                    app.Send(WM_LBUTTONUP, 0, MakeLParam(120, 90));
                    break;
                case 21:
                    app.Send(WM_RBUTTONDBLCLK, MK_RBUTTON, MakeLParam(121, 90));
                    app.Send(WM_RBUTTONUP, 0, MakeLParam(121, 90));
                    break;
                case 40:
                    app.Send(WM_KEYDOWN, VK_ESCAPE, 0);
                    app.Send(WM_KEYUP, VK_ESCAPE, 0);
                    break;
                case 60:
                    app.Send(WM_KEYDOWN, 'A', 0);
                    app.Send(WM_CHAR, 'a', 0);
                    app.Send(WM_KEYUP, 'A', 0);
                    break;
                case 70:  // a drag released where no move went before
                    app.Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(200, 200));
                    break;
                case 71:
                    app.Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(210, 205));
                    break;
                case 72:
                    app.Send(WM_LBUTTONUP, 0, MakeLParam(260, 300));
                    break;
                case 80:
                    app.Send(WM_MBUTTONDOWN, MK_MBUTTON, MakeLParam(50, 50));
                    app.Send(WM_MBUTTONUP, 0, MakeLParam(50, 50));
                    app.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(52, 50));
                    app.Send(WM_LBUTTONUP, 0, MakeLParam(52, 50));
                    break;
                case 90:  // a drag out over the window's left and top edges
                    app.Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 10));
                    // Coordinates travel as 16-bit halves of one number and must be read back with
                    // their sign: -40 has to arrive as -40, not as 65496.
                    app.Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(-40, -7));
                    break;
                case 91:
                    app.Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(-300, 20));
                    app.Send(WM_LBUTTONUP, 0, MakeLParam(-301, 20));
                    app.Send(WM_MOUSEMOVE, 0, MakeLParam(5000, 20));
                    break;
                case 99:
                    // The wheel distance sits in the upper 16 bits and counts 120 per notch, so
                    // -240 is two notches and is logged as wheel-2.
                    app.Send(WM_MOUSEWHEEL, static_cast<uint32_t>(-240) << 16, MakeLParam(121, 90));
                    break;
                default:
                    break;
            }
            app.Step();
        }
        app.Send(WM_CLOSE, 0, 0);
        // The close message takes effect when the queue is processed. No Step follows, so the quit
        // belongs to update 130.
        app.ProcessMessageQueue();
    }
    // The scripted session recorded into the demo file, and `player` opened
    // on it with loading done, as fast-forward finds it.
    static void RecordThenOpen(TestApp& player) {
        {
            TestApp app;
            RecordSession(app);
            app.WriteDemoFile();
        }
        player.playingDemo = true;
        player.loadingCompleted = true;
        std::string error;
        // A failed ASSERT returns from this helper alone, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(player.OpenDemoFile(error)) << error;
    }
    std::filesystem::path previous, folder;
};

TEST_F(DemoControlTest, ReplayGivesTheWidgetsTheSameInputAtTheSameUpdates) {
    std::string recorded;
    {
        TestApp app;
        RecordSession(app);
        EXPECT_TRUE(app.quitting);
        recorded = app.widget.log;
        app.WriteDemoFile();
    }
    ASSERT_TRUE(std::filesystem::exists("kestoapp.dmo"));
    // The live calls, which the replay must repeat one for one.
    for (const char* calls : {"20:down1 20:drag120,90 20:up1 21:move121,90 21:down-2 21:drag121,90 21:up-1 ",
                              "71:drag210,205 72:drag260,300 72:up1 ", "80:down3 80:drag50,50 80:up3 ",
                              "90:drag-40,-7 91:drag-300,20 91:drag-301,20 91:up1 "})
        EXPECT_NE(recorded.find(calls), std::string::npos) << calls << "\n" << recorded;

    SeedRandom(1);  // whatever the generator held, the file's seed decides
    TestApp player;
    player.playingDemo = true;
    std::string error;
    ASSERT_TRUE(player.OpenDemoFile(error)) << error;
    EXPECT_EQ(player.demoTotalUpdates, 130);
    // Live input during playback reaches no widget.
    player.Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
    // A leak of this key or of the click above would add entries to the player's log and break the
    // comparison below.
    player.Send(WM_KEYDOWN, 'Q', 0);
    while (!player.quitting && player.updateNumber < 200) player.Step();
    EXPECT_TRUE(player.quitting);
    // The loop's limit of 200 is just a guard; a replay that misses the quit would end there and
    // fail here.
    EXPECT_EQ(player.updateNumber, 130);
    EXPECT_EQ(player.widget.log, recorded);
}

// A gamepad's buttons reach the focused widget, or else the keys they stand
// for (the d-pad an arrow, B Escape, which the application may take first);
// its axes and the state queries follow; all of it replays the same.
// What the state queries answer after a few chosen updates: connected, X
// held, Down held, the left stick's x and the right trigger.
std::string State(const TestApp& app, int update) {
    // Samples around the chosen events: X pressed, X released with Down held, both let go, and the
    // pad gone.
    if (update != 10 && update != 11 && update != 12 && update != 21) return "";
    // Three digits and two axis values follow the update. Connected with X held, Down up, the
    // stick at -20224 and the trigger at rest reads "10:110,-20224,0 ".
    return std::to_string(update) + ":" + std::to_string(app.IsGamepadConnected(1)) +
           std::to_string(app.IsGamepadButtonDown(1, GAMEPAD_X)) + std::to_string(app.IsKeyDown(VK_DOWN)) +
           "," + std::to_string(app.GamepadAxis(1, GAMEPAD_LEFTX)) + "," +
           std::to_string(app.GamepadAxis(1, GAMEPAD_TRIGGERRIGHT)) + " ";
}

TEST_F(DemoControlTest, GamepadInputReachesTheWidgetsAndReplays) {
    auto session = [](TestApp& app, std::string& states) {
        app.recordingDemo = true;
        for (int update = 0; update < 40; ++update) {
            switch (update) {
                case 5:
                    // A connect message has the pad first and then 1 for connected or 0 for gone.
                    // The button messages are the other way round, with the button first and the
                    // pad second.
                    app.Send(WM_GAMEPAD_CONNECT, 1, 1);
                    break;
                case 10:
                    app.Send(WM_GAMEPAD_BUTTONDOWN, GAMEPAD_X, 1);
                    // The pad is in the upper half and the signed value in the lower half. The
                    // cast to 16 bits is needed because a negative number widened to 32 bits would
                    // overwrite the pad number.
                    app.Send(WM_GAMEPAD_AXIS, GAMEPAD_LEFTX, 1u << 16 | static_cast<uint16_t>(-20224));
                    break;
                case 11:
                    app.Send(WM_GAMEPAD_BUTTONUP, GAMEPAD_X, 1);
                    app.Send(WM_GAMEPAD_BUTTONDOWN, GAMEPAD_DPAD_DOWN, 1);
                    break;
                case 12:
                    app.Send(WM_GAMEPAD_BUTTONUP, GAMEPAD_DPAD_DOWN, 1);
                    app.Send(WM_GAMEPAD_BUTTONDOWN, GAMEPAD_B, 1);
                    app.Send(WM_GAMEPAD_BUTTONUP, GAMEPAD_B, 1);
                    app.Send(WM_GAMEPAD_AXIS, GAMEPAD_TRIGGERRIGHT, 1u << 16 | 32512);
                    break;
                case 20:
                    // The pad goes while its stick is still pushed and its trigger still pulled,
                    // so the zeros seen at 21 must come from the disconnect itself.
                    app.Send(WM_GAMEPAD_CONNECT, 1, 0);
                    break;
                default:
                    break;
            }
            app.Step();
            // The state is sampled after the update, in the player's loop as well, so both strings
            // describe the same moments.
            states += State(app, update);
        }
        app.Send(WM_CLOSE, 0, 0);
        app.ProcessMessageQueue();
    };
    std::string recorded, recordedStates;
    {
        TestApp app;
        session(app, recordedStates);
        recorded = app.widget.log;
        app.WriteDemoFile();
    }
    // A button that went down as a key goes up as that key only.
    EXPECT_NE(recorded.find("10:pad1down2 10:pad1axis0=-20224 11:pad1up2 11:pad1down12 11:key40 12:keyup40 "
                            "12:pad1down1 12:preview 12:keyup27 12:pad1axis5=32512 "),
              std::string::npos)
        << recorded;
    // At 11 X is released and Down counts as held, although no keyboard message was sent: the
    // button stands for the key in the state queries too.
    EXPECT_EQ(recordedStates, "10:110,-20224,0 11:101,-20224,0 12:100,-20224,32512 21:000,0,0 ");

    TestApp player;
    player.playingDemo = true;
    std::string error;
    ASSERT_TRUE(player.OpenDemoFile(error)) << error;
    std::string playedStates;
    // One Step per turn keeps the loop variable equal to the player's own update count, which
    // State relies on for its labels.
    for (int update = 0; update < 40 && !player.quitting; ++update) {
        player.Step();
        playedStates += State(player, update);
    }
    while (!player.quitting && player.updateNumber < 100) player.Step();
    EXPECT_EQ(player.widget.log, recorded);
    EXPECT_EQ(playedStates, recordedStates);
}

// Every record of a stream as (update, command); mouse records as -1 - command.
std::vector<std::pair<int, int>> ListRecords(Demo demo) {
    // The stream is taken by value, so reading through it does not move the caller's read
    // position, and the recording can still be saved afterwards.
    std::vector<std::pair<int, int>> records;
    demo.StartReading();
    while (true) {
        // No record is dated before update 0, so asking for -1 loads the next header without
        // anything being due.
        demo.IsDue(-1);  // reads the next header
        if (demo.Finished()) break;
        // Mouse commands have a numbering of their own. The mapping sends 0 to -1 and 3 to -4, so
        // they cannot be mistaken for the other commands, which stay as they are.
        records.emplace_back(demo.lastEventUpdate, demo.eventIsMouse ? -1 - demo.eventCommand : demo.eventCommand);
        // The payload has to be passed over, or its bits would be read as the next header.
        demo.SkipPayload();
    }
    return records;
}

// A game that quits by itself (a Quit button's handler, a key, its own update)
// ends its replay at the same update as the recording, with the quit replayed
// rather than the replay cut short before the recording's end.
TEST_F(DemoControlTest, AQuitTheGameAsksForIsRecordedAndEndsTheReplayAtItsUpdate) {
    const struct {
        const char* name;
        const char* trigger;  // the logged call the game quits on
        int update;
    } cases[] = {
        {"a button's release", "20:up1", 20},
        {"a typed character", "60:chara", 60},
        {"an update", "100:rnd", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder; without this a case that failed to write its file would
        // replay the one before it.
        std::filesystem::remove("kestoapp.dmo");
        std::string recorded;
        {
            TestApp app;
            app.widget.onNote = [&](const std::string& entry) {
                // Compares the beginning only, because a random number follows "100:rnd".
                if (entry.starts_with(c.trigger)) app.Shutdown();
            };
            RecordSession(app);
            EXPECT_EQ(app.updateNumber, c.update);
            const auto records = ListRecords(app.demo);
            ASSERT_FALSE(records.empty());
            // The session goes on sending input after the quit, yet the quit must stay the last
            // record in the stream.
            EXPECT_EQ(records.back(), std::make_pair(c.update, int(Demo::CMD_QUIT)));
            // The scripted session goes on sending; a game's loop would have ended.
            const size_t quitAt = app.widget.log.find(c.trigger);
            ASSERT_NE(quitAt, std::string::npos) << app.widget.log;
            // Cuts the log just behind the entry that caused the quit, including its space, since
            // the replay is expected to stop there.
            recorded = app.widget.log.substr(0, app.widget.log.find(' ', quitAt) + 1);
            app.WriteDemoFile();
        }
        TestApp player;
        player.widget.onNote = [&](const std::string& entry) {
            // The replayed game asks to quit at the same entry as the recorded one. The flag
            // checked below shows that the recorded quit was reached as well.
            if (entry.starts_with(c.trigger)) player.Shutdown();
        };
        player.playingDemo = true;
        std::string error;
        ASSERT_TRUE(player.OpenDemoFile(error)) << error;
        EXPECT_EQ(player.demoTotalUpdates, c.update);
        while (!player.quitting && player.updateNumber < 200) player.Step();
        EXPECT_TRUE(player.quitting);
        EXPECT_TRUE(player.demoQuitReplayed);
        EXPECT_EQ(player.updateNumber, c.update);
        EXPECT_EQ(player.widget.log, recorded);
        // Asking IsDue makes the demo look for another header, and Finished then tells whether the
        // stream is used up.
        EXPECT_FALSE(player.demo.IsDue(player.updateNumber));
        EXPECT_TRUE(player.demo.Finished());
    }
}

TEST_F(DemoControlTest, SettingsWrittenAtShutdownAreRecordedAndReplayed) {
    {
        TestApp app;
        app.registryKey = "Kesto\\DemoTest";
        // The flag is set by hand so that the shutdown writes the settings although ReadSettings
        // did not run. The player below does the same and so makes matching calls.
        app.settingsLoaded = true;
        RecordSession(app);
        const auto records = ListRecords(app.demo);
        const auto quit = std::find(records.begin(), records.end(), std::make_pair(130, int(Demo::CMD_QUIT)));
        ASSERT_NE(quit, records.end());
        // Counts from the quit record onwards, so settings written earlier in the run would not
        // help to reach the number.
        const auto writes = std::count(quit, records.end(), std::make_pair(130, int(Demo::CMD_SETTINGS_WRITE)));
        EXPECT_GE(writes, 9);  // every value the application keeps
        app.WriteDemoFile();
    }
    TestApp player;
    player.registryKey = "Kesto\\DemoTest";
    player.settingsLoaded = true;
    player.playingDemo = true;
    std::string error;
    ASSERT_TRUE(player.OpenDemoFile(error)) << error;
    while (!player.quitting && player.updateNumber < 200) player.Step();
    EXPECT_EQ(player.updateNumber, 130);
    // Each write at the replay's own shutdown took its recorded result:
    // nothing is left.
    EXPECT_FALSE(player.demo.IsDue(player.updateNumber));
    EXPECT_TRUE(player.demo.Finished());
    EXPECT_TRUE(player.demo.Damage().empty()) << player.demo.Damage();
}

TEST_F(DemoControlTest, FastForwardToTheEndStopsAtTheRecordedQuit) {
    TestApp player;
    ASSERT_NO_FATAL_FAILURE(RecordThenOpen(player));
    player.jumpToEnd = true;
    // The recording has 130 updates and there are 50 passes, so a fast-forwarding pass has to run
    // several updates.
    for (int pass = 0; pass < 50 && !player.quitting; ++pass) {
        player.ProcessDemoEvents();
        player.RunFramePass(true);
    }
    EXPECT_TRUE(player.quitting);
    EXPECT_EQ(player.updateNumber, 130);
}

TEST_F(DemoControlTest, ATerminationSignalWhileRecordingEndsTheReplayAtTheSameUpdate) {
    {
        TestApp app;
        app.recordingDemo = true;
        for (int i = 0; i < 57; ++i) app.Step();
        // What the main loop does when SIGTERM arrives.
        app.WindowProc({WindowId::Main, WM_ENDSESSION, 1, 0});
        EXPECT_TRUE(app.quitting);
        app.WriteDemoFile();
    }
    TestApp player;
    player.playingDemo = true;
    std::string error;
    ASSERT_TRUE(player.OpenDemoFile(error)) << error;
    while (!player.quitting && player.updateNumber < 500) player.Step();
    EXPECT_TRUE(player.quitting);
    EXPECT_EQ(player.updateNumber, 57);
}

TEST_F(DemoControlTest, ADamagedStreamStopsTheReplayNamingTheUpdate) {
    struct Case {
        const char* name;
        void (*damage)(Demo&);
        const char* text;
    };
    const Case cases[] = {
        {"unknown kind",
         [](Demo& d) {
             // The header itself is whole: update 7, not a mouse record, command 13. The reader
             // must stop at the command, as it cannot know how long the payload is.
             d.WriteHeader(7, false, 13);
             d.stream.WriteBits(0, 8);
         },
         "The demo is damaged at update 7: a record of unknown kind 13."},
        {"cut off",
         [](Demo& d) {
             d.WriteHeader(7, false, Demo::CMD_KEY_DOWN);
             d.stream.WriteBits(1, 2);  // six of its eight bits missing
         },
         "The demo is damaged at update 7: a record cut off."},
        {"claims more than there is",
         [](Demo& d) {
             d.WriteHeader(7, false, Demo::CMD_DATA);
             // The record announces a length of 1000 and the stream ends right after it, so the
             // length must be checked before the data is read.
             d.stream.WriteI32(1000);
         },
         "The demo is damaged at update 7: a record longer than the rest of the file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Demo demo;
        // Must equal TestApp's version; otherwise opening the file would fail before the damage is
        // reached.
        demo.productVersion = "test 1";
        // A good record ahead of the damage shows that the replay delivers what it can: 'A' is 65,
        // hence the log "3:key65 ".
        demo.WriteHeader(3, false, Demo::CMD_KEY_DOWN);
        demo.stream.WriteBits('A', 8);
        c.damage(demo);
        // The stated length lies far beyond update 7, so the stop is caused by the damage and not
        // by the end of the demo.
        demo.totalUpdates = 50;
        const std::vector<uint8_t> bytes = demo.FileBytes();
        ASSERT_TRUE(FileSystem::WriteFileAtomically("kestoapp.dmo", bytes.data(), bytes.size()));
        TestApp player;
        player.playingDemo = true;
        std::string error;
        ASSERT_TRUE(player.OpenDemoFile(error)) << error;
        ::testing::internal::CaptureStderr();
        while (!player.quitting && player.updateNumber < 50) player.Step();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(player.quitting);
        EXPECT_EQ(player.exitStatus, 1);
        EXPECT_EQ(player.widget.log, "3:key65 ");
        EXPECT_NE(said.find(c.text), std::string::npos) << said;
    }
}

TEST_F(DemoControlTest, OpenDemoFileErrorTexts) {
    {
        TestApp app;
        app.recordingDemo = true;
        app.WriteDemoFile();
    }
    TestApp missing;
    missing.demoPath = "nothere.dmo";
    missing.playingDemo = true;
    std::string error;
    EXPECT_FALSE(missing.OpenDemoFile(error));
    EXPECT_EQ(error, "Demo file not found: nothere.dmo");

    TestApp other;
    // The same product in another version gets the short text that names the recorded version. A
    // different product, further down, gets the text with both names.
    other.productVersion = "test 2";
    other.playingDemo = true;
    EXPECT_FALSE(other.OpenDemoFile(error));
    EXPECT_EQ(error, "This demo file appears to be for 'test 1'");

    // Another game on the framework, even of the same version.
    TestApp otherGame;
    otherGame.productName = "Pairs";
    otherGame.playingDemo = true;
    EXPECT_FALSE(otherGame.OpenDemoFile(error));
    EXPECT_EQ(error, "This demo file was recorded by 'Product test 1', not by 'Pairs test 1'");

    // On Linux a folder can be opened for reading like a file, so opening alone does not prove
    // that there is a demo. It must be reported as not found.
    std::filesystem::create_directory("folder.dmo");
    TestApp folderDemo;
    folderDemo.demoPath = "folder.dmo";
    EXPECT_FALSE(folderDemo.OpenDemoFile(error));
    EXPECT_EQ(error, "Demo file not found: folder.dmo");
}

TEST_F(DemoControlTest, NumberedDemosKeepTheNewestAndPlayBackwardsFromIt) {
    // Just three of these count: 1, 3 and 10. The others have no number, a letter in its place,
    // another name or another extension.
    for (const char* name : {"kestoapp1.dmo", "kestoapp3.dmo", "kestoapp10.dmo", "kestoappx.dmo",
                             "kestoapp.dmo", "other4.dmo", "kestoapp12.txt"}) {
        std::FILE* file = std::fopen(name, "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    TestApp app;
    // The newest is the highest number, not the last name in the alphabet, where kestoapp3 would
    // come after kestoapp10.
    EXPECT_EQ(app.FindNumberedDemo("kestoapp", 5, true), 10);
    EXPECT_TRUE(std::filesystem::exists("kestoapp1.dmo"));  // 3 files, fewer than 5
    // With a limit of 3 the oldest of the three files goes, which leaves room for the new
    // recording: two kept and one to come.
    EXPECT_EQ(app.FindNumberedDemo("kestoapp", 3, true), 10);
    EXPECT_FALSE(std::filesystem::exists("kestoapp1.dmo"));
    EXPECT_TRUE(std::filesystem::exists("kestoapp3.dmo"));
    EXPECT_EQ(app.FindNumberedDemo("none", 1, true), 0);

    TestApp recorder;
    recorder.ParseCommandLineText("zorbit -recnum=2");
    recorder.ResolveDemoPath();
    EXPECT_EQ(recorder.demoPath, "kestoapp11.dmo");
    EXPECT_FALSE(std::filesystem::exists("kestoapp3.dmo"));  // 2 kept: 10 and the new 11

    const struct {
        const char* commandLine;
        const char* path;
    } plays[] = {{"zorbit -playnum", "kestoapp10.dmo"},
                 {"zorbit -playnum=0", "kestoapp10.dmo"},
                 {"zorbit -playnum=1", "kestoapp10.dmo"},
                 {"zorbit -playnum=3", "kestoapp8.dmo"}};
    // The number counts back from the newest, so 3 gives 10 - 2 = 8. The path is calculated
    // without looking for the file, as there is no kestoapp8.dmo here. The recorder above has only
    // chosen its name, so 10 is still the newest.
    for (const auto& play : plays) {
        TestApp player;
        player.ParseCommandLineText(play.commandLine);
        player.ResolveDemoPath();
        EXPECT_EQ(player.demoPath, play.path) << play.commandLine;
    }
}

TEST_F(DemoControlTest, RoutedDataAndFilesReplayFromTheRecording) {
    ASSERT_TRUE(FileSystem::WriteFileAtomically("level.txt", "first", 5));
    std::string bytes;
    {
        TestApp app;
        app.recordingDemo = true;
        // The routed data is recorded after one update, so the player also takes one Step before
        // it asks.
        app.Step();
        Buffer file;
        ASSERT_TRUE(app.ReadFileThroughDemo("level.txt", file, false));
        EXPECT_EQ(app.RouteStringThroughDemo("3d ok"), "3d ok");
        EXPECT_TRUE(app.RouteBoolThroughDemo(true));
        Buffer missing;
        EXPECT_FALSE(app.ReadFileThroughDemo("missing.txt", missing, false));
        app.Step();
        app.WriteDemoFile();
    }
    // Other content of another length makes it plain whether the player got the recorded five
    // bytes or read the disk.
    ASSERT_TRUE(FileSystem::WriteFileAtomically("level.txt", "changed!", 8));
    TestApp player;
    player.playingDemo = true;
    std::string error;
    ASSERT_TRUE(player.OpenDemoFile(error)) << error;
    player.Step();
    Buffer file;
    ASSERT_TRUE(player.ReadFileThroughDemo("level.txt", file, false));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), file.GetByteLength()), "first");
    // The live value passed in is ignored during playback and the recorded one comes back.
    EXPECT_EQ(player.RouteStringThroughDemo("3d failed"), "3d ok");
    EXPECT_TRUE(player.RouteBoolThroughDemo(false));
    Buffer missing;
    // The file exists and is asked for by name, yet the answer is the recorded failure: results
    // are matched by their order.
    EXPECT_FALSE(player.ReadFileThroughDemo("level.txt", missing, false));  // recorded as not found
    Buffer bypass;
    // True as the last argument goes past the demo and reads the disk, so the eight changed bytes
    // appear.
    ASSERT_TRUE(player.ReadFileThroughDemo("level.txt", bypass, true));
    EXPECT_EQ(bypass.GetByteLength(), 8);
}

TEST_F(DemoControlTest, StateHashMismatchIsReportedOnceWithItsUpdate) {
    {
        TestApp app;
        app.hasHash = true;
        RecordSession(app);
        app.WriteDemoFile();
    }
    // The one stored hash that the replay reaches is at update 100. A change at 101 or 150 comes
    // too late for it, while one at 30 is found there, not at 30. A player that gives no hash
    // reports nothing.
    const struct {
        bool hasHash;
        int changeAt;  // the replayed state differs from this update on; 0 = never
        // Hashes are stored at updates 100 and 200; the recording ends at 130.
        int expected;
    } cases[] = {{true, 0, -1}, {true, 150, -1}, {true, 101, -1}, {true, 30, 100}, {false, 30, -1}};
    for (const auto& c : cases) {
        TestApp player;
        player.hasHash = c.hasHash;
        player.playingDemo = true;
        std::string error;
        ASSERT_TRUE(player.OpenDemoFile(error)) << error;
        while (!player.quitting && player.updateNumber < 200) {
            if (c.changeAt != 0 && player.updateNumber >= c.changeAt) player.hashFactor = 8;
            player.Step();
        }
        EXPECT_EQ(player.desyncUpdate, c.expected) << c.changeAt;
        // The widgets saw the same run: the hash records passed through unnoticed.
        EXPECT_EQ(player.updateNumber, 130);
    }
}

TEST_F(DemoControlTest, PlaybackKeys) {
    TestApp app;
    app.playingDemo = true;
    app.demoTotalUpdates = 100000;
    app.updateNumber = 500;
    // The digits jump to a distance before the end of 100000 updates: 4 is 12000 before it, 7 is
    // 3000 and 9 is 500, while 0 is the end itself. The letter n goes one update on from 500.
    const struct {
        char key;
        int jumpTarget;
    } jumps[] = {{'0', 100000}, {'4', 88000}, {'5', 91000}, {'6', 94000}, {'7', 97000},
                 {'8', 99000},  {'9', 99500}, {'n', 501},   {'N', 501}};
    for (const auto& jump : jumps) {
        // Without the reset the second 501 would pass on the value left by the first.
        app.jumpTarget = 0;
        app.Send(WM_CHAR, static_cast<uint8_t>(jump.key), 0);
        EXPECT_EQ(app.jumpTarget, jump.jumpTarget) << jump.key;
    }
    EXPECT_TRUE(app.singleStep);
    app.Send(WM_CHAR, '+', 0);
    app.Send(WM_CHAR, '+', 0);
    // Plus multiplies the speed by 1.5, so two presses give 2.25, and minus divides by the same
    // factor.
    EXPECT_DOUBLE_EQ(app.updateSpeed, 2.25);
    app.Send(WM_CHAR, '-', 0);
    EXPECT_DOUBLE_EQ(app.updateSpeed, 1.5);
    app.Send(WM_CHAR, '=', 0);
    EXPECT_DOUBLE_EQ(app.updateSpeed, 1.0);
    app.Send(WM_CHAR, 'p', 0);
    EXPECT_TRUE(app.loopSuspended);
    app.Send(WM_CHAR, 'P', 0);
    EXPECT_FALSE(app.loopSuspended);
    app.Send(WM_CHAR, 'm', 0);
    EXPECT_TRUE(app.jumpToEnd);
    // Two different volumes show that the second press brings back each one to its own place.
    app.musicVolume = 0.5;
    app.sfxVolume = 0.25;
    app.Send(WM_CHAR, 's', 0);
    EXPECT_EQ(app.musicVolume, 0.0);
    EXPECT_EQ(app.sfxVolume, 0.0);
    app.Send(WM_CHAR, 'S', 0);
    EXPECT_EQ(app.musicVolume, 0.5);
    EXPECT_EQ(app.sfxVolume, 0.25);
    app.ProcessMessageQueue();
    // The playback keys are used up by the application: neither the widget nor the queue sees
    // them.
    EXPECT_EQ(app.widget.log, "");
    EXPECT_TRUE(app.messageQueue.empty());
}

TEST_F(DemoControlTest, FastForwardRunsToTheTargetWithoutSleeping) {
    TestApp player;
    ASSERT_NO_FATAL_FAILURE(RecordThenOpen(player));
    player.jumpTarget = 100;
    for (int pass = 0; pass < 50 && player.updateNumber < 100; ++pass) {
        player.ProcessDemoEvents();
        player.RunFramePass(true);
    }
    EXPECT_EQ(player.updateNumber, 100);
    // The fake clock counts its sleeps, and none may happen on the way to the target.
    EXPECT_EQ(player.clock.sleeps, 0);
    // Input from the last update before the target arrived, so fast-forward runs the updates and
    // does not skip them.
    EXPECT_NE(player.widget.log.find("99:wheel-2"), std::string::npos) << player.widget.log;
    EXPECT_EQ(player.GetDemoClockText(), "00:00:01 / 00:00:01");
}

TEST_F(DemoControlTest, ACrashSaveEndsTheFileAtTheUpdateOfTheCrash) {
    {
        TestApp app;
        app.recordingDemo = true;
        app.Step();
        // The key is sent with the counter at 1, and the 39 further steps bring it to 40, where
        // the crash is saved.
        app.Send(WM_KEYDOWN, 'A', 0);
        for (int i = 0; i < 39; ++i) app.Step();
        app.WriteDemoFileAfterCrash();
        app.WriteDemoFile();  // the destructor's save finds the file written
    }
    TestApp player;
    player.playingDemo = true;
    std::string error;
    ASSERT_TRUE(player.OpenDemoFile(error)) << error;
    EXPECT_EQ(player.demoTotalUpdates, 40);
    while (player.updateNumber < 45) player.Step();
    // The player runs on to 45, past the recorded end, and nothing more reaches the widget.
    EXPECT_EQ(player.widget.log, "1:key65 ");
    // Key at 1, fillers at 16 and 31, the crash's filler at 40: nothing after it.
    EXPECT_EQ(player.demo.lastEventUpdate, 40);
    EXPECT_TRUE(player.demo.Finished());
}

TEST_F(DemoControlTest, FastForwardToTheEndOfARecordingWithoutItsQuitStopsAtItsLastRecord) {
    {
        TestApp app;
        app.recordingDemo = true;
        for (int i = 0; i < 40; ++i) app.Step();
        app.WriteDemoFileAfterCrash();
        app.WriteDemoFile();
    }
    TestApp player;
    player.playingDemo = true;
    player.loadingCompleted = true;
    std::string error;
    ASSERT_TRUE(player.OpenDemoFile(error)) << error;
    // Past the last record there is nothing to run to: the pass returns and
    // the replay goes on live instead of updating without end.
    player.jumpToEnd = true;
    // The pass count is a guard; the loop is meant to end because the player clears jumpToEnd by
    // itself.
    for (int pass = 0; pass < 50 && player.jumpToEnd; ++pass) {
        player.ProcessDemoEvents();
        player.RunFramePass(true);
    }
    EXPECT_FALSE(player.jumpToEnd);
    EXPECT_FALSE(player.quitting);
    EXPECT_EQ(player.updateNumber, 40);
    EXPECT_TRUE(player.demo.Finished());
}

TEST_F(DemoControlTest, AReadOnlyDataFolderSendsDemosToTheUserFolder) {
    const std::filesystem::path user = folder / "user";
    std::filesystem::create_directory(folder / "data");
    std::filesystem::current_path(folder / "data");
    // Takes away the right to write. This has an effect only for a user who is bound by file
    // permissions, so the test does not hold when run as root.
    std::filesystem::permissions(folder / "data",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    FileSystem::SetUserFolder(user.string());
    {
        TestApp app;
        app.demoPath = "run.dmo";
        RecordSession(app);
        app.WriteDemoFile();
        EXPECT_EQ(app.DemoFolder(), user.string());
    }
    EXPECT_TRUE(std::filesystem::exists(user / "run.dmo"));
    EXPECT_FALSE(std::filesystem::exists(folder / "data" / "run.dmo"));
    TestApp player;
    player.playingDemo = true;
    player.demoPath = "run.dmo";
    std::string error;
    // The player asks for the plain name, and the file must be found in the user folder although
    // the working folder has none.
    EXPECT_TRUE(player.OpenDemoFile(error)) << error;
    // The user folder is set through a static call and outlasts this test, so it is put back for
    // the tests that follow.
    FileSystem::SetUserFolder("");
    // Gives the rights back so that TearDown can clear the folder.
    std::filesystem::permissions(folder / "data", std::filesystem::perms::owner_all);
}

TEST_F(DemoControlTest, TransferResultsReplayThroughTheDemo) {
    std::vector<uint8_t> file;
    {
        TestApp app;
        app.recordingDemo = true;
        app.Step();
        app.transferHook.WriteTransferRecord({7, 2, ""});
        app.Step();
        app.transferHook.WriteTransferRecord({7, 0, "<html>"});
        app.Step();
        app.Step();
        app.WriteDemoFile();
    }
    TestApp player;
    player.playingDemo = true;
    std::string error;
    ASSERT_TRUE(player.OpenDemoFile(error)) << error;
    player.Step();
    // Looking at the pending record does not use it up; ConsumeTransferRecord does that.
    const TransferRecord* first = player.transferHook.PendingTransferRecord();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->requestNumber, 7);
    EXPECT_EQ(first->result, 2);
    player.transferHook.ConsumeTransferRecord();
    // The second record is not taken by any transfer: the replay passes over it.
    player.Step();
    ASSERT_NE(player.transferHook.PendingTransferRecord(), nullptr);
    player.Step();
    player.Step();
    EXPECT_EQ(player.updateNumber, 4);
    // The second record was due at update 2 and nobody consumed it. Two updates later it must be
    // gone, so that it cannot answer a later request.
    EXPECT_EQ(player.transferHook.PendingTransferRecord(), nullptr);
    EXPECT_TRUE(player.demo.Finished() || !player.demo.IsDue(player.updateNumber));
}

}  // namespace
}  // namespace Kesto
