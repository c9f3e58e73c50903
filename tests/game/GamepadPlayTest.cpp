// Zorbit played with a gamepad, a virtual one plugged in as a player plugs in
// theirs: the title's links walked with the d-pad, a level aimed with the
// stick, powered with the trigger and shot with A, the pause menu walked and
// chosen from; the recorded session replays to the same end.
#include "LiveGameTest.h"
#include "ScratchGame.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/PauseMenu.h"
#include "game/TitleScreen.h"
#include "platform/EventInjector.h"
#include "platform/UserFolders.h"
#include "platform/WindowMessage.h"
#include "widgets/DialogButton.h"
#include "widgets/HyperlinkWidget.h"
#include "widgets/WidgetManager.h"

#include <cmath>
#include <fstream>

namespace Kesto {
namespace {

class GamepadPlayTest : public LiveGameTest<ScratchGame> {
protected:
    void SetUp() override {
        LiveGameTest::SetUp();
        settingsFolder = UserFolders::Below(UserFolders::ConfigHome(), "Quillon\\Zorbit");
        std::filesystem::remove_all(settingsFolder);
        // One ball straight above the hero: a full shot up knocks it off the top.
        WriteLevel("name \"Pad\" desc \"x\"", "hero 313 300\nball 313 60 4 2 1\n");
    }
    void TearDown() override {
        for (int pad : pads) EventInjector::DetachGamepad(pad);
        std::filesystem::remove_all(settingsFolder);
        LiveGameTest::TearDown();
    }
    void PlugIn() {
        std::string error;
        const int pad = EventInjector::AttachGamepad(error);
        ASSERT_GE(pad, 0) << "a virtual gamepad could not be plugged in: " << error;
        pads.push_back(pad);
        ASSERT_TRUE(RunUntil([&] { return game->IsGamepadConnected(0); }, 20));
    }
    void Press(int button) {
        ASSERT_TRUE(EventInjector::GamepadButton(pads.back(), button, true));
        Pass();
        ASSERT_TRUE(EventInjector::GamepadButton(pads.back(), button, false));
        Pass();
    }
    void Axis(int axis, int value) {
        ASSERT_TRUE(EventInjector::GamepadAxis(pads.back(), axis, value));
        Pass();
    }
    const Widget* Ringed() const {
        const WidgetNavigator& walk = game->widgetManager->navigator;
        return walk.shown ? walk.current : nullptr;
    }
    std::string settingsFolder;
    std::vector<int> pads;
};

TEST_F(GamepadPlayTest, ALevelIsPlayedFromTheTitleToAWinAndReplays) {
    int wonAt = 0;
    {
        StartLoaded(true, false, "pad.dmo");
        PlugIn();
        // The title: the first press shows where the walk is, A takes the link.
        Press(GAMEPAD_DPAD_DOWN);
        EXPECT_EQ(Ringed(), game->titleScreen->continueLink);
        Press(GAMEPAD_A);
        ASSERT_TRUE(RunUntil([&] { return game->board != nullptr; }, 100));
        Board* board = game->board;
        ASSERT_TRUE(RunUntil([&] { return board->stateTicks > 25; }, 10000));
        Press(GAMEPAD_A);  // out of the intro
        ASSERT_EQ(board->state, STATE_PLAYING);
        // Straight up at a quarter of the power: the aim point 30 + 570 / 4
        // pixels above the hero (a full shot would send the hero off the top too).
        Axis(GAMEPAD_LEFTY, -32768);
        Axis(GAMEPAD_LEFTY, 0);  // let go: the direction stays
        Axis(GAMEPAD_TRIGGERRIGHT, 8192);
        EXPECT_FLOAT_EQ(board->aimX, 313.0f);
        EXPECT_FLOAT_EQ(board->aimY, static_cast<float>(300 - (30 + 8192 / 32767.0 * 570)));
        const double speed = board->hero->LaunchSpeed(313, static_cast<int>(std::lround(board->aimY)));
        Press(GAMEPAD_A);
        EXPECT_EQ(board->shots, 1);
        EXPECT_NEAR(std::hypot(board->hero->vx, board->hero->vy), speed,
                    0.3);  // one update of friction since
        ASSERT_TRUE(RunUntil([&] { return board->state != STATE_PLAYING; }, 100000));
        ASSERT_EQ(board->state, STATE_COMPLETED);
        wonAt = game->updateNumber;
        Quit();
    }
    ASSERT_TRUE(std::filesystem::exists("pad.dmo"));
    StartLoaded(false, true, "pad.dmo");
    ASSERT_TRUE(RunUntil([&] { return game->quitting.load(); }));
    ASSERT_NE(game->board, nullptr);
    EXPECT_EQ(game->board->state, STATE_COMPLETED);
    EXPECT_EQ(game->board->shots, 1);
    EXPECT_GE(game->updateNumber, wonAt);
    EndGame();
}

TEST_F(GamepadPlayTest, StartPausesAndTheMenuIsWalkedAndChosenFrom) {
    StartLoaded();
    PlugIn();
    ContinueToBoard();
    Board* board = game->board;
    ASSERT_TRUE(RunUntil([&] { return board->stateTicks > 25; }, 10000));
    Press(GAMEPAD_A);
    ASSERT_EQ(board->state, STATE_PLAYING);
    Press(GAMEPAD_START);
    auto* menu = dynamic_cast<PauseMenu*>(game->FindDialog(PauseMenu::kDialogId));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(board->paused);
    Press(GAMEPAD_DPAD_DOWN);  // the walk starts on the first button: Resume
    EXPECT_EQ(Ringed(), menu->buttons[0]);
    Press(GAMEPAD_DPAD_DOWN);
    EXPECT_EQ(Ringed(), menu->buttons[1]);
    Press(GAMEPAD_A);  // Restart level
    EXPECT_EQ(game->FindDialog(PauseMenu::kDialogId), nullptr);
    EXPECT_EQ(board->state, STATE_INTRO);
    EXPECT_FALSE(board->paused);
    // B closes the menu as Escape does.
    ASSERT_TRUE(RunUntil([&] { return board->stateTicks > 25; }, 10000));
    Press(GAMEPAD_A);
    Press(GAMEPAD_START);
    ASSERT_NE(game->FindDialog(PauseMenu::kDialogId), nullptr);
    Press(GAMEPAD_B);
    EXPECT_EQ(game->FindDialog(PauseMenu::kDialogId), nullptr);
    EXPECT_FALSE(board->paused);
    Quit();
}

}  // namespace
}  // namespace Kesto
