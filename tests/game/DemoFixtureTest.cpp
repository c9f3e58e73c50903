// Recorded demos of the real game as regression fixtures. Each demo in
// tests/game/data replays with the real GameApp: no desynchronisation may be
// reported, and the replay must end where the recording ended, in the
// recorded level and state. Their golden frames (tests/game/data/NAME/
// <update>.png) are compared by the demo tests that replay them in the game
// program (kesto_add_demo_test, ZorbitDemo.*).
//
// Files per demo NAME: NAME.dmo (the recording) and NAME.expect (final
// update, level, balls out and state). tools/record-demo.sh records new
// demos (the scripted ones below are the disabled Record tests) and
// tools/update-goldens.sh rewrites the golden frames.
#include "LiveGameTest.h"
#include "ScratchGame.h"
#include "app/DemoJumpDialog.h"
#include "app/DemoMarkerDialog.h"
#include "app/FakeClock.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/TitleScreen.h"
#include "platform/EventInjector.h"
#include "platform/FileSystem.h"
#include "widgets/DialogButton.h"
#include "widgets/EditField.h"
#include "widgets/HyperlinkWidget.h"
#include "widgets/ListBox.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Kesto {
namespace {

// -1 marks a value that was not read. A missing word in the file thus shows up as a mismatch with
// the replay.
struct Expectation {
    int finalUpdate = -1, level = -1, ballsOut = -1, state = -1;
};

// Lies in the source tree and not in the scratch folder, so a recorded demo is written where the
// replay tests look for it.
std::filesystem::path FixtureDir() {
    return LiveGameTest<ScratchGame>::SourceDir() / "tests" / "game" / "data";
}

// Reads pairs of a word and a number in any order and passes over words it does not know. It
// succeeds only if final_update was there, which also rejects an empty file.
bool ReadExpectation(const std::filesystem::path& path, Expectation& e) {
    std::ifstream in(path);
    if (!in) return false;
    std::string word;
    while (in >> word) {
        if (word == "final_update") in >> e.finalUpdate;
        if (word == "level") in >> e.level;
        if (word == "balls_out") in >> e.ballsOut;
        if (word == "state") in >> e.state;
    }
    return e.finalUpdate >= 0;
}

// The order is the same for recording and replay: StartGame, then the demo mode and path, then
// Init, then StartLoop, and EndGame at the end. Input goes in between passes of the loop, so the
// tests decide when the game sees it.
class DemoFixtureTest : public LiveGameTest<ScratchGame> {
protected:
    // Injects the movement as a window event and lets the loop run one pass to take it in.
    void Move(int x, int y) {
        ASSERT_TRUE(EventInjector::MouseMove(game->MainWindow().Id(), x, y));
        Pass();
    }
    // A recorded player holds the button for a few updates.
    void Click(int x, int y) {
        const uint32_t window = game->MainWindow().Id();
        ASSERT_TRUE(EventInjector::MouseMove(window, x, y));
        ASSERT_TRUE(EventInjector::MouseButton(window, x, y, 1, true));
        Pass();
        // Between press and release the loop goes on, so that the two do not fall into the same
        // update.
        Wait(3);
        ASSERT_TRUE(EventInjector::MouseButton(window, x, y, 1, false));
        Pass();
    }
    // Hands the key straight to the window procedure, with a pass after the press and another
    // after the release. The two top bits in the last value are what Windows sets for a key that
    // was down and is now released.
    void Key(int key) {
        game->WindowProc({WindowId::Main, WM_KEYDOWN, static_cast<uint32_t>(key), 0});
        Pass();
        game->WindowProc({WindowId::Main, WM_KEYUP, static_cast<uint32_t>(key), 0xC0000000u});
        Pass();
    }

    void StartGame() {
        game = new ScratchGame();
        // The fake clock has to be in place before Init, so that time moves under the test's
        // control from the start.
        game->SetClock(&clock);
        game->SetCommandLine(0, nullptr);
    }
    void StartLoop() {
        // The test pumps the loop itself, so it sets the flag and starts the loading thread by
        // hand.
        game->inMainLoop = true;
        game->LaunchLoadingThread();
    }

    // Records a scripted session into tests/game/data/NAME.dmo and NAME.expect.
    template <typename Script>
    void Record(const std::string& name, Script script) {
        StartGame();
        // Mode and path are set between StartGame and Init, as they have to be known when the game
        // starts up.
        game->recordingDemo = true;
        game->demoPath = (FixtureDir() / (name + ".dmo")).string();
        game->Init();
        StartLoop();
        // Loading takes real time, and the fake clock would count thousands of
        // idle updates meanwhile: the recording starts its clock once it is done.
        while (!game->loadingThreadDone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(RunUntil([&] { return game->loadingCompleted; }));
        Wait(30);
        // Two movements at the title, so the demo also holds input from before the board.
        Move(300, 300);
        Move(380, 420);
        ContinueToBoard(2000000);
        script();
        Wait(20);
        // The numbers are taken while the board is still there. Closing the window comes after
        // that and gives the demo the quit record on which Replay insists.
        WriteExpectation(name, game->updateNumber, game->board);
        ASSERT_TRUE(EventInjector::CloseWindow(game->MainWindow().Id()));
        ASSERT_TRUE(RunUntil([&] { return game->quitting.load(); }, 100));
        EndGame();
    }

    // Writes the four pairs that ReadExpectation reads. Without a board the level and the balls
    // out are 0 and the state is -1.
    static void WriteExpectation(const std::string& name, int total, const Board* board) {
        std::ofstream out(FixtureDir() / (name + ".expect"));
        out << "final_update " << total << "\nlevel " << (board ? board->levelNumber : 0) << "\nballs_out "
            << (board ? board->ballsOutTotal : 0) << "\nstate " << (board ? board->state : -1) << "\n";
    }

    // A demo recorded from a play session has no expectation yet: the first
    // replay (which the demo's state hashes tie to the session) provides it.
    void ExpectationFromReplay(const std::string& name) {
        StartGame();
        game->playingDemo = true;
        game->demoPath = (FixtureDir() / (name + ".dmo")).string();
        game->Init();
        StartLoop();
        game->jumpToEnd = true;
        // The condition does not come true, so RunUntil goes on until it ends by itself, which
        // lets the demo play to its end.
        RunUntil([&] { return false; });
        // A replay that went out of step would give wrong numbers, so nothing is written then.
        ASSERT_EQ(game->desyncUpdate, -1) << name << " does not replay";
        WriteExpectation(name, game->updateNumber, game->board);
        EndGame();
    }

    // Replays NAME to its end as fast as it goes.
    void Replay(const std::string& name) {
        // Applies just when goldens are being updated and the demo has no expectation yet. An
        // expectation that exists is kept, and in an ordinary run a missing one makes the test
        // fail.
        if (std::getenv("KESTO_UPDATE_GOLDENS") != nullptr &&
            !std::filesystem::exists(FixtureDir() / (name + ".expect"))) {
            ExpectationFromReplay(name);
        }
        StartGame();
        game->playingDemo = true;
        game->demoPath = (FixtureDir() / (name + ".dmo")).string();
        game->Init();
        StartLoop();
        game->jumpToEnd = true;
        RunUntil([&] { return false; });
        // The game is left running down but not ended, so that the caller can compare its board
        // first; the caller then calls EndGame.
        EXPECT_TRUE(game->quitting) << name << " did not reach its quit record";
    }
};

// In the first level the ball lies straight above the hero at the same x, so a shot straight up
// meets it head-on. In the second, no ball lies at the hero's height, which leaves the way to the
// left edge free.
void WriteLevels() {
    const std::pair<const char*, const char*> files[] = {
        {"levels/lev01.txt", "name \"Win\" desc \"One ball above the hero\""},
        {"levels/maps/map01.txt", "hero 313 300\nball 313 60 4 2 1\n"},
        {"levels/lev02.txt", "name \"Fall\" desc \"Mind the edge\""},
        {"levels/maps/map02.txt", "hero 313 300\nball 480 480 2 2 1\nball 150 120 5 1 0\n"},
    };
    for (const auto& [name, text] : files) {
        ASSERT_TRUE(FileSystem::WriteFileAtomically(name, text, std::strlen(text)));
    }
}

// The prefix makes GoogleTest skip it unless disabled tests are asked for. Running it overwrites
// the fixture in the source tree.
TEST_F(DemoFixtureTest, DISABLED_RecordPlayFixture) {
    WriteLevels();
    Record("play", [this] {
        Board* board = game->board;
        ASSERT_TRUE(RunUntil([&] { return board->stateTicks > 25; }));
        Click(400, 400);
        ASSERT_TRUE(RunUntil([&] { return board->state == STATE_PLAYING; }));
        // Six movements from (326, 280) to (313, 150), like a hand taking aim, so the demo holds a
        // path of the mouse and not just a click.
        for (int y = 280; y >= 150; y -= 26) Move(313 + (y - 150) / 10, y);
        // Directly above the hero, so the shot goes straight up at the only ball. Its exit empties
        // the board and completes the level.
        Click(313, 150);
        ASSERT_TRUE(RunUntil([&] { return board->state != STATE_PLAYING; }));
        ASSERT_EQ(board->state, STATE_COMPLETED);
        Wait(60);
        Click(400, 300);
        ASSERT_TRUE(RunUntil([&] { return board->levelNumber == 2 && board->stateTicks > 25; }));
        Click(400, 400);
        ASSERT_TRUE(RunUntil([&] { return board->state == STATE_PLAYING; }));
        Move(200, 310);
        // 300 pixels to the left at the hero's own height: the hero rolls off the table and the
        // level fails.
        Click(13, 300);
        ASSERT_TRUE(RunUntil([&] { return board->state != STATE_PLAYING; }));
        ASSERT_EQ(board->state, STATE_FAILED);
        Wait(60);
        Click(300, 300);  // restart the level
        ASSERT_TRUE(RunUntil([&] { return board->state == STATE_INTRO && board->stateTicks > 25; }));
        Click(350, 350);
        ASSERT_TRUE(RunUntil([&] { return board->state == STATE_PLAYING; }));
        Move(330, 250);
        // A last shot in the restarted level, followed by play without input, so the recording
        // does not stop at a decided level.
        Click(330, 200);
        Wait(150);
    });
}

// Skipped in ordinary runs like the play recording, and it too writes into the source tree.
TEST_F(DemoFixtureTest, DISABLED_RecordEditFixture) {
    WriteLevels();
    Record("edit", [this] {
        Board* board = game->board;
        ASSERT_TRUE(RunUntil([&] { return board->stateTicks > 25; }));
        Click(400, 400);
        ASSERT_TRUE(RunUntil([&] { return board->state == STATE_PLAYING; }));
        // F10, as the function keys have consecutive codes. The same key is pressed again further
        // down, after saving.
        Key(VK_F1 + 9);  // edit mode
        ASSERT_TRUE(board->editMode);
        Click(100, 100);  // a new ball
        const uint32_t window = game->MainWindow().Id();
        // Pressed by hand and not with Click, which would let go before the ball has been dragged.
        ASSERT_TRUE(EventInjector::MouseButton(window, 100, 100, 1, true));
        Pass();
        // Five steps of 10 and 6 pixels take the ball from (100, 100) to (150, 130), where the
        // button is released and where the saved map must have it.
        for (int step = 1; step <= 5; ++step) Move(100 + step * 10, 100 + step * 6);
        ASSERT_TRUE(EventInjector::MouseButton(window, 150, 130, 1, false));
        Pass();
        Key('3');
        Key(VK_TAB);
        Key(VK_F1 + 11);  // save the map
        std::vector<uint8_t> map;
        // Reads the map back to make sure that the edits took effect before they become a fixture.
        // The last two balls' numbers show the new ball after the drag, the key 3 and Tab.
        ASSERT_TRUE(FileSystem::ReadFile("levels/maps/map01.txt", map));
        EXPECT_EQ(std::string(map.begin(), map.end()),
                  "hero 313 300\nball 313 60 4 2 1\nball 150 130 3 3 0\n");
        Key(VK_F1 + 9);
        Wait(50);
    });
}

// The parameter is the name of a demo without its extension, so each demo shows up as a test of
// its own.
class DemoFixtureReplay : public DemoFixtureTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(DemoFixtureReplay, FastForwardEndsWhereTheRecordingEnded) {
    Replay(GetParam());
    Board* board = game->board;
    ASSERT_NE(board, nullptr);
    Expectation expect;
    ASSERT_TRUE(ReadExpectation(FixtureDir() / (GetParam() + ".expect"), expect));
    EXPECT_EQ(game->desyncUpdate, -1);
    // The replay has to stop at the very update the recording stopped at; one more or one less is
    // a failure even if the board looks the same.
    EXPECT_EQ(game->updateNumber, expect.finalUpdate);
    EXPECT_EQ(board->levelNumber, expect.level);
    EXPECT_EQ(board->ballsOutTotal, expect.ballsOut);
    EXPECT_EQ(board->state, expect.state);
    // A replay writes neither maps nor settings.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "levels" / "maps"));
    EndGame();
}

// Every demo in tests/game/data is a fixture.
std::vector<std::string> FixtureNames() {
    std::vector<std::string> names;
    // With an error code a missing directory gives an empty listing and not an exception, which
    // would end the program while the list of tests is being built.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FixtureDir(), error)) {
        if (entry.path().extension() == ".dmo") names.push_back(entry.path().stem().string());
    }
    // Directories are listed in no fixed order; sorting keeps the order of the tests the same
    // everywhere.
    std::sort(names.begin(), names.end());
    // An empty list would leave no test to fail. This name has no files, so its test fails and
    // shows the reason in its name.
    if (names.empty()) names.push_back("(no demo found in tests/game/data)");
    return names;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DemoFixtureReplay, ::testing::ValuesIn(FixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // GoogleTest allows letters, digits and underscores in these names,
                             // so any other character becomes an underscore. Two demos whose names
                             // differ just in such characters, like a-b and a_b, would clash.
                             std::string id;
                             for (char c : info.param)
                                 id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return id;
                         });

TEST_F(DemoFixtureTest, ReplayDialogsCloseWithEscapeOrTheirButtonAndTheReplayGoesOn) {
    struct Case {
        const char* what;
        char open;
        int dialogId;
        // False closes the dialog with Escape, true with a click on its button.
        bool byButton;
    };
    const Case cases[] = {
        {"marker list, Escape", 'L', DemoMarkerDialog::DIALOG_ID, false},
        {"marker list, Close", 'L', DemoMarkerDialog::DIALOG_ID, true},
        {"jump, Escape", 'J', DemoJumpDialog::DIALOG_ID, false},
        {"jump, Cancel", 'J', DemoJumpDialog::DIALOG_ID, true},
    };
    StartGame();
    game->playingDemo = true;
    game->demoPath = (FixtureDir() / "play.dmo").string();
    game->Init();
    StartLoop();
    // Well into the demo, so that the dialogs open over a board and not while loading.
    ASSERT_TRUE(RunUntil([&] { return game->board != nullptr && game->updateNumber > 200; }));
    for (const Case& c : cases) {
        game->WindowProc({WindowId::Main, WM_CHAR, static_cast<uint32_t>(c.open), 0});
        Pass();
        auto* dialog = dynamic_cast<Dialog*>(game->FindDialog(c.dialogId));
        ASSERT_NE(dialog, nullptr) << c.what;
        if (c.dialogId == DemoMarkerDialog::DIALOG_ID) {
            // The play fixture has no markers: the list says so.
            EXPECT_TRUE(dynamic_cast<DemoMarkerDialog*>(dialog)->list->items.empty());
        }
        // The demo must stand still while a dialog is open, so fifty passes may not add an update.
        const int frozen = game->updateNumber;
        for (int i = 0; i < 50; ++i) Pass();
        EXPECT_EQ(game->updateNumber, frozen) << c.what;
        if (c.byButton) {
            // A dialog with a button to decline is closed with that one, otherwise with its accept
            // button.
            DialogButton* button = dialog->declineButton != nullptr ? dialog->declineButton : dialog->acceptButton;
            ASSERT_NE(button, nullptr) << c.what;
            game->WindowProc({WindowId::Main, WM_MOUSEMOVE, 0, MakeLParam(button->x + 5, button->y + 5)});
            game->WindowProc({WindowId::Main, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(button->x + 5, button->y + 5)});
            game->WindowProc({WindowId::Main, WM_LBUTTONUP, 0, MakeLParam(button->x + 5, button->y + 5)});
        } else {
            game->WindowProc({WindowId::Main, WM_KEYDOWN, VK_ESCAPE, 0});
            game->WindowProc({WindowId::Main, WM_KEYUP, VK_ESCAPE, 0xC0000000u});
        }
        Pass();
        EXPECT_EQ(game->CountDialogs(), 0) << c.what;  // closed, and no options opened
        EXPECT_FALSE(game->OptionsOpen()) << c.what;
        // Once the dialog is closed the same demo has to go on by itself, here by more than 20
        // updates, before the next case opens another one.
        ASSERT_TRUE(RunUntil([&] { return game->updateNumber > frozen + 20; }, 100000)) << c.what;
    }
    RunUntil([&] { return false; });
    // The demo still matches its recording at the end, so none of the keys and clicks for the
    // dialogs got into the replayed input.
    EXPECT_EQ(game->desyncUpdate, -1);
    EndGame();
}

TEST_F(DemoFixtureTest, DigitsTypedIntoTheJumpBoxStayThere) {
    StartGame();
    game->playingDemo = true;
    game->demoPath = (FixtureDir() / "play.dmo").string();
    game->Init();
    StartLoop();
    ASSERT_TRUE(RunUntil([&] { return game->board != nullptr && game->updateNumber > 200; }));
    // As the window brings a typed key: its press, its character, its release.
    auto type = [&](int key, char c) {
        game->WindowProc({WindowId::Main, WM_KEYDOWN, static_cast<uint32_t>(key), 0});
        if (c != 0) game->WindowProc({WindowId::Main, WM_CHAR, static_cast<uint8_t>(c), 0});
        game->WindowProc({WindowId::Main, WM_KEYUP, static_cast<uint32_t>(key), 0xC0000000u});
        Pass();
    };
    // Tried with the replay running and paused, as the keys must reach the box in either state.
    for (bool paused : {false, true}) {
        if (paused) type('P', 'p');
        type('J', 'j');
        auto* dialog = dynamic_cast<DemoJumpDialog*>(game->FindDialog(DemoJumpDialog::DIALOG_ID));
        ASSERT_NE(dialog, nullptr);
        // The key codes of the digits are the same as their characters, so one value serves for
        // both.
        for (char c : std::string("0123456789")) type(c, c);
        for (int i = 0; i < 20; ++i) Pass();
        // A digit must not act on the replay behind the box: the game has not quit, the same
        // dialog is still open, it holds all ten digits in order, and no jump has been set.
        EXPECT_FALSE(game->quitting) << (paused ? "paused" : "playing");
        ASSERT_EQ(game->FindDialog(DemoJumpDialog::DIALOG_ID), dialog);
        EXPECT_EQ(dialog->field->GetText(), "0123456789");
        EXPECT_EQ(game->jumpTarget, 0);
        type(VK_ESCAPE, 27);
        EXPECT_EQ(game->FindDialog(DemoJumpDialog::DIALOG_ID), nullptr);
        // P switches the pause on and off, so this undoes the press before the box was opened.
        if (paused) type('P', 'p');
    }
    EndGame();
}

}  // namespace
}  // namespace Kesto
