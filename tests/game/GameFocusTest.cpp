// The player away: when the window loses the focus or is minimised the board
// stands still and the sound is muted, and both come back on return; a
// recorded focus change replays the same pause without desynchronising.
#include "ScratchGame.h"
#include "LiveGameTest.h"
#include "app/FakeClock.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/GameArt.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "game/TitleScreen.h"
#include "platform/EventInjector.h"
#include "widgets/HyperlinkWidget.h"
#include "widgets/WidgetManager.h"

#include <thread>

namespace Kesto {
namespace {

// Checks what the board, the sound and the pointer do when the window's state changes. Send hands
// window messages straight to the game and then runs one pass; Play brings a loaded game to the
// point where the hero is rolling. Most tests take a snapshot of the board, let time pass and
// compare. The demo test compares a recorded run with its replay, and the cursor test compares two
// drawings of the same board.
class GameFocusTest : public LiveGameTest<ScratchGame> {
protected:
    void SetUp() override {
        LiveGameTest::SetUp();
        WriteLevel("name \"Test\" desc \"One ball\"", "hero 313 300\nball 313 60 4 2 1\n");
    }
    void Send(uint32_t message, uint32_t wParam) {
        game->WindowProc({WindowId::Main, message, wParam, 0});
        Pass();
    }
    // Into play, with the hero shot and rolling.
    void Play() {
        ContinueToBoard();
        // Lets the intro run for a while, so that the click after it starts play.
        Wait(30);
        Click(400, 400);
        // A failure here leaves only Play; the calling test goes on.
        ASSERT_EQ(game->board->state, STATE_PLAYING);
        // The hero starts at (313, 300) and the ball is above it. This shot goes down and to the
        // left, away from the ball, so the level is not finished while a test waits.
        Click(100, 500);
        Wait(5);
    }
};

TEST_F(GameFocusTest, LosingTheFocusOrMinimisingPausesAndMutesUntilReturn) {
    StartLoaded();
    Play();
    Board* board = game->board;
    struct Case {
        const char* what;
        uint32_t awayMessage, awayParam, backMessage, backParam;
    };
    const Case cases[] = {
        {"another window", WM_ACTIVATEAPP, 0, WM_ACTIVATEAPP, 1},
        {"minimised", WM_SIZE, SIZE_MINIMIZED, WM_SIZE, SIZE_RESTORED},
    };
    for (const Case& c : cases) {
        // Also shows that the case before has been undone completely.
        ASSERT_FALSE(game->IsMuted()) << c.what;
        Send(c.awayMessage, c.awayParam);
        EXPECT_TRUE(board->away) << c.what;
        EXPECT_TRUE(game->IsMuted()) << c.what;
        // The snapshot is taken after the message, when the board must already be standing still.
        const int ticks = board->stateTicks;
        const float heroX = board->hero->x, heroY = board->hero->y;
        const size_t sparks = board->particles.size();
        // Calls the widgets directly, so the board itself has to refuse to move; it is not enough
        // that the game's loop skips its updates.
        game->widgetManager->UpdateAllWidgets();  // even an update that runs changes nothing
        Wait(200);
        EXPECT_EQ(board->stateTicks, ticks) << c.what;
        EXPECT_EQ(board->hero->x, heroX) << c.what;
        EXPECT_EQ(board->hero->y, heroY) << c.what;
        EXPECT_EQ(board->particles.size(), sparks) << c.what;
        Send(c.backMessage, c.backParam);
        EXPECT_FALSE(board->away) << c.what;
        EXPECT_FALSE(game->IsMuted()) << c.what;
        Wait(10);
        EXPECT_GT(board->stateTicks, ticks) << c.what;
    }
    Quit();
}

TEST_F(GameFocusTest, ASecondLaunchRestoresTheWindowAndTheBoardTakesKeysAgain) {
    StartLoaded();
    Play();
    Board* board = game->board;
    Send(WM_ACTIVATEAPP, 0);
    // Now the game is away for two reasons at once, and returning has to clear both.
    Send(WM_SIZE, SIZE_MINIMIZED);
    ASSERT_TRUE(game->minimized);
    // What a second launch sends; the desktop may report no restore of its own.
    Send(WM_APP_NOTIFY, 0);
    Send(WM_ACTIVATEAPP, 1);
    // No SIZE_RESTORED was sent, so one of the two messages above must have cleared this.
    EXPECT_FALSE(game->minimized);
    EXPECT_FALSE(board->away);
    EXPECT_EQ(game->widgetManager->keyboardFocus, board);
    game->WindowProc({WindowId::Main, WM_KEYDOWN, VK_F1 + 9, 0});
    // The top two bits are what Windows sets on a key release: the key was down before, and it is
    // now going up.
    game->WindowProc({WindowId::Main, WM_KEYUP, VK_F1 + 9, 0xC0000000u});
    Pass();
    // The key is F10, nine after F1. Edit mode shows that it really reached the board.
    EXPECT_TRUE(board->editMode);
    Quit();
}

TEST_F(GameFocusTest, ARecordedFocusChangeReplaysTheSamePause) {
    const std::string demo = (folder / "focus.dmo").string();
    StartLoaded(true, false, demo);
    Play();
    Send(WM_ACTIVATEAPP, 0);
    Wait(150);
    Send(WM_ACTIVATEAPP, 1);
    Wait(150);
    // Read before Quit, while the board still exists.
    const int ticks = game->board->stateTicks;
    const float heroX = game->board->hero->x;
    const int updates = game->updateNumber;
    Quit();

    StartLoaded(false, true, demo);
    // The replaying window's own focus plays no part.
    game->WindowProc({WindowId::Main, WM_ACTIVATEAPP, 0, 0});
    game->jumpToEnd = true;
    // Stops at the update where the snapshot was taken. Quitting is tested too, so a replay that
    // ends early does not wait for a board or an update that never comes.
    RunUntil([&] { return game->quitting.load() || (game->board != nullptr && game->updateNumber >= updates); });
    EXPECT_EQ(game->desyncUpdate, -1);
    ASSERT_NE(game->board, nullptr);
    // Must be exact: at any later update the tick count and position would no longer be
    // comparable.
    EXPECT_EQ(game->updateNumber, updates);
    EXPECT_EQ(game->board->stateTicks, ticks);
    // Compared without tolerance, since the replay has to repeat the same arithmetic.
    EXPECT_EQ(game->board->hero->x, heroX);
    RunUntil([&] { return game->quitting.load(); });
    // Checked again after the rest of the demo, as a difference could also appear after the
    // snapshot.
    EXPECT_EQ(game->desyncUpdate, -1);
    // The replay is already quitting, so there is no window to close first.
    EndGame();
}

TEST_F(GameFocusTest, CustomCursorsAreDrawnAndTheSightTakesTheCrosshairsPlace) {
    StartLoaded();
    ASSERT_NE(game->cursorImages[GameApp::CURSOR_ARROW], nullptr);
    ASSERT_NE(game->cursorImages[GameApp::CURSOR_HAND], nullptr);
    ASSERT_NE(game->cursorImages[GameApp::CURSOR_AIM], nullptr);
    Play();
    ASSERT_TRUE(EventInjector::MouseMove(game->MainWindow().Id(), 200, 150));
    Pass();
    ASSERT_TRUE(game->mouseInWindow);
    EXPECT_EQ(game->cursorKind, GameApp::CURSOR_AIM);
    Board* board = game->board;
    // The crosshair's ring, 10 pixels from the aim point.
    auto crosshairDrawn = [&] {
        MemoryImage screen(nullptr);
        screen.Create(626, 600);
        Graphics g(&screen);
        board->Draw(&g);
        MemoryImage without(nullptr);
        without.Create(626, 600);
        Graphics h(&without);
        Image* aim = Art().imageAim;
        Art().imageAim = nullptr;
        board->Draw(&h);
        // The art is shared with the running game, so the image is put back before anything else
        // uses it.
        Art().imageAim = aim;
        return !std::equal(screen.GetPixels(), screen.GetPixels() + 626 * 600, without.GetPixels());
    };
    struct Case {
        bool custom;
        bool pointerImage, crosshair;
    };
    // Off, on and off again, so that switching back is tested as well.
    for (const Case& c : {Case{false, false, true}, Case{true, true, false}, Case{false, false, true}}) {
        game->customCursors = c.custom;
        // Setting the field alone changes nothing on the display, so the cursor is applied by
        // hand.
        game->ApplyCursor();
        EXPECT_EQ(game->display->GetPointerImage() == game->cursorImages[GameApp::CURSOR_AIM], c.pointerImage)
            << c.custom;
        EXPECT_EQ(crosshairDrawn(), c.crosshair) << c.custom;
    }
    // Out of play the pointer is the arrow again.
    game->customCursors = true;
    board->KeyDown(VK_F1 + 9);  // F10: edit mode
    EXPECT_EQ(game->cursorKind, GameApp::CURSOR_ARROW);
    EXPECT_EQ(game->display->GetPointerImage(), game->cursorImages[GameApp::CURSOR_ARROW]);
    Quit();
}

}  // namespace
}  // namespace Kesto
