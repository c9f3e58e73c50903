// The real game, headless: title screen and loading, the continue link, the
// level intro, a shot that knocks the only ball off the table, "Level
// completed" and the next level's intro. Input goes through the desktop's
// event queue, exactly the path real clicks take.
#include "GameTestSupport.h"
#include "LiveGameTest.h"
#include "ScratchGame.h"
#include "app/FakeClock.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/OptionsDialog.h"
#include "game/Panel.h"
#include "game/PauseMenu.h"
#include "game/TitleScreen.h"
#include "platform/EventInjector.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Checkbox.h"
#include "widgets/DialogButton.h"
#include "widgets/HyperlinkWidget.h"
#include "widgets/Slider.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace Kesto {
namespace {

// Drives a whole game object through injected mouse, keyboard and window events, with RunUntil
// running the game until a condition on its state holds. The fixture writes two small levels, so
// finishing the first has a second to lead to. A test sets the clock and the command line, calls
// Init, starts the loading thread and waits for it before touching the board. At the end the game
// must be quitting and the loading thread awaited before the game is deleted.
class GameEndToEndTest : public LiveGameTest<ScratchGame> {
protected:
    void SetUp() override {
        // The base SetUp has to come first, because the lines below write into its folder.
        LiveGameTest::SetUp();
        // A ball close to the top edge, straight above the hero.
        WriteLevel("name \"Test\" desc \"One ball\"", "hero 313 300\nball 313 60 4 2 1\n");
        // The second level needs only a name, since the test stops at its intro. The temporary
        // stream closes at the end of the statement, so the file is complete before a game reads
        // it.
        std::ofstream(folder / "levels" / "lev02.txt") << "name \"Next\" desc \"x\"";
    }
};

TEST_F(GameEndToEndTest, TitleToLevelCompletedToNextIntro) {
    game = new ScratchGame();
    // The clock and an empty command line are set before Init, so start-up already runs on the
    // test's clock and without options.
    game->SetClock(&clock);
    game->SetCommandLine(0, nullptr);
    game->Init();
    ASSERT_NE(game->titleScreen, nullptr);
    HyperlinkWidget* link = game->titleScreen->continueLink;
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->visible);

    // The test sets this itself, as it runs the game step by step through RunUntil.
    game->inMainLoop = true;
    game->LaunchLoadingThread();
    ASSERT_TRUE(RunUntil([&] { return game->loadingCompleted; }, 1000000));
    EXPECT_TRUE(link->visible);
    EXPECT_EQ(game->GetLoadingProgress(), 1.0);

    // The middle of the link. In a window the widget's coordinates are used as they are; full
    // screen needs the conversion shown further down.
    Click(link->x + link->width / 2, link->y + link->height / 2);
    ASSERT_TRUE(RunUntil([&] { return game->board != nullptr; }, 100));
    // The pointer is kept across the level change below, so the test relies on the same board
    // object serving both levels.
    Board* board = game->board;
    EXPECT_EQ(board->state, STATE_INTRO);
    EXPECT_EQ(board->levelName, "Test");

    ASSERT_TRUE(RunUntil([&] { return board->stateTicks > 25; }, 10000));
    Click(400, 400);
    ASSERT_TRUE(RunUntil([&] { return board->state == STATE_PLAYING; }, 100));

    // Hero, ball and click share x = 313, so the shot has no sideways part. The click at y = 150
    // lies between the hero at 300 and the ball at 60.
    Click(313, 150);  // vy = -3: up into the ball
    // Checked without waiting: the shot must have been taken by the time Click returns.
    EXPECT_FALSE(board->hero->atRest);
    // Waits for any other state, not for completion, so a lost level shows up as a wrong state in
    // the next check instead of as a timeout.
    ASSERT_TRUE(RunUntil([&] { return board->state != STATE_PLAYING; }, 100000));
    EXPECT_EQ(board->state, STATE_COMPLETED);
    EXPECT_EQ(board->ballsOutTotal, 1);

    Click(400, 300);
    ASSERT_TRUE(RunUntil([&] { return board->levelNumber == 2; }, 100));
    EXPECT_EQ(board->state, STATE_INTRO);

    const uint32_t window = game->MainWindow().Id();
    ASSERT_TRUE(EventInjector::CloseWindow(window));
    ASSERT_TRUE(RunUntil([&] { return game->quitting.load(); }, 100));
    // The loading thread is awaited before the delete, so it cannot go on using a game that is
    // gone.
    game->AwaitLoadingThread();
    delete game;
}

// Puts a changed copy of the resource manifest in the working folder and lets loading run into the
// broken path. No window is closed here: the game has to set quitting by itself.
TEST_F(GameEndToEndTest, AFailedGameGroupEndsTheProgramWithStatusOne) {
    // The shipped manifest with one picture of the "Game" group missing.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile((SourceDir() / "data" / "properties" / "resources.xml").string(), bytes));
    std::string manifest(bytes.begin(), bytes.end());
    const size_t group = manifest.find("<Resources id=\"Game\">");
    ASSERT_NE(group, std::string::npos);
    // The search starts at the group's tag, so it skips the paths of the groups before it.
    const size_t path = manifest.find("path=\"", group);
    // Needed before the insert: npos + 6 wraps round to 5, and the text would land near the start
    // of the file.
    ASSERT_NE(path, std::string::npos);
    // path=" is six characters long, so the insert lands just behind the quote: path="a/b" becomes
    // path="missing/a/b".
    manifest.insert(path + 6, "missing/");
    // This removes a link without touching what it points to, and throws on a folder that is not
    // empty. It therefore cannot wipe a real properties folder.
    std::filesystem::remove("properties");
    std::filesystem::create_directory("properties");
    ASSERT_TRUE(FileSystem::WriteFileAtomically("properties/resources.xml", manifest.data(), manifest.size()));

    game = new ScratchGame();
    game->SetClock(&clock);
    game->SetCommandLine(0, nullptr);
    game->Init();
    game->inMainLoop = true;
    // Capturing starts before the loading thread does and ends after that thread has been awaited,
    // so no line of the error is missed.
    testing::internal::CaptureStderr();
    game->LaunchLoadingThread();
    ASSERT_TRUE(RunUntil([&] { return game->quitting.load(); }, 1000000));
    game->AwaitLoadingThread();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[FATAL ERROR] Failed to load image: "), std::string::npos) << said;
    EXPECT_NE(said.find("missing/"), std::string::npos) << said;
    EXPECT_EQ(game->exitStatus, 1);
    delete game;
}

TEST_F(GameEndToEndTest, OptionsOpenWithTheButtonOrEscapeAndPauseTheBoard) {
    game = new ScratchGame();
    game->SetClock(&clock);
    game->SetCommandLine(0, nullptr);
    game->Init();
    game->inMainLoop = true;
    game->LaunchLoadingThread();
    ASSERT_TRUE(RunUntil([&] { return game->loadingCompleted; }, 1000000));
    ContinueToBoard();
    Board* board = game->board;
    const uint32_t window = game->MainWindow().Id();

    // Escape opens the pause menu, its Options button the dialog; the board
    // stands still while they are open.
    ASSERT_TRUE(EventInjector::Key(window, VK_ESCAPE, true));
    ASSERT_TRUE(EventInjector::Key(window, VK_ESCAPE, false));
    ASSERT_TRUE(RunUntil([&] { return game->FindDialog(PauseMenu::kDialogId) != nullptr; }, 10));
    // The cast gives null if the dialog with this id is of another class.
    auto* pause = dynamic_cast<PauseMenu*>(game->FindDialog(PauseMenu::kDialogId));
    ASSERT_NE(pause, nullptr);
    // The buttons are stored in the order of their ids, starting with Resume, so the difference of
    // two ids is the index. Resume itself is 0.
    ClickOn(pause->buttons[PauseMenu::kOptions - PauseMenu::kResume]);
    ASSERT_TRUE(RunUntil([&] { return game->OptionsOpen(); }, 10));
    auto* options = dynamic_cast<OptionsDialog*>(game->FindDialog(OptionsDialog::kDialogId));
    ASSERT_NE(options, nullptr);
    const int ticks = board->stateTicks;
    const int updates = game->updateNumber;
    // More than 50 updates of the game must pass while the board's own tick count stays the same.
    // This tells a paused board from a game that has stopped altogether.
    ASSERT_TRUE(RunUntil([&] { return game->updateNumber > updates + 50; }, 100000));
    EXPECT_EQ(board->stateTicks, ticks);

    // The music slider dragged to its left end silences the music at once.
    Slider* music = options->musicSlider;
    const int thumbY = music->y + music->height / 2;
    // Two pixels inside the thumb's left edge, so the press takes hold of the thumb and not of the
    // bar beside it.
    ASSERT_TRUE(EventInjector::MouseMove(window, music->x + music->ThumbX() + 2, thumbY));
    ASSERT_TRUE(EventInjector::MouseButton(window, music->x + music->ThumbX() + 2, thumbY, 1, true));
    // The drag ends 40 pixels left of the slider, and the button is released there. The slider has
    // to follow the mouse outside its own area and stop at its lowest value.
    ASSERT_TRUE(EventInjector::MouseMove(window, music->x - 40, thumbY));
    ASSERT_TRUE(EventInjector::MouseButton(window, music->x - 40, thumbY, 1, false));
    Pass();
    Pass();
    EXPECT_EQ(game->GetMusicVolume(), 0.0);

    // The full-screen box switches the mode, and back.
    Checkbox* fullScreen = options->fullScreenBox;
    EXPECT_FALSE(fullScreen->IsChecked());
    Click(fullScreen->x + fullScreen->width / 2, fullScreen->y + fullScreen->height / 2);
    EXPECT_FALSE(game->windowedNow);
    {
        // Full screen scales the picture into the desktop: click where the box is shown now.
        int w = 0, h = 0;
        ASSERT_TRUE(game->MainWindow().GetClientSize(w, h));
        // The smaller ratio makes the whole picture fit, with bars on the other axis. On a 1920 by
        // 1080 desktop it is min(2.4, 1.8) = 1.8, the picture is 1440 wide and vx is 240, so the
        // point (400, 300) is shown at (960, 540).
        const double scale = std::min(w / 800.0, h / 600.0);
        const int vx = (w - static_cast<int>(800 * scale)) / 2, vy = (h - static_cast<int>(600 * scale)) / 2;
        Click(vx + static_cast<int>((fullScreen->x + fullScreen->width / 2) * scale),
              vy + static_cast<int>((fullScreen->y + fullScreen->height / 2) * scale));
    }
    EXPECT_TRUE(game->windowedNow);
    Checkbox* cursors = options->cursorsBox;
    // Plain coordinates work again because the game is back in its window.
    Click(cursors->x + cursors->width / 2, cursors->y + cursors->height / 2);
    EXPECT_TRUE(game->customCursors);

    // "Done" closes it, the pause menu's Resume lets the board go on; the
    // panel's button opens the menu again, and Escape closes the newest box first.
    DialogButton* done = options->acceptButton;
    ASSERT_NE(done, nullptr);
    Click(done->x + done->width / 2, done->y + done->height / 2);
    ASSERT_TRUE(RunUntil([&] { return !game->OptionsOpen(); }, 10));
    // Closing the options is not enough to let the board go on: the pause menu beneath is still
    // open.
    EXPECT_TRUE(board->paused);
    ClickOn(pause->buttons[PauseMenu::kResume - PauseMenu::kResume]);
    ASSERT_TRUE(RunUntil([&] { return game->FindDialog(PauseMenu::kDialogId) == nullptr; }, 10));
    ASSERT_TRUE(RunUntil([&] { return board->stateTicks > ticks + 20; }, 100000));
    ButtonWidget* button = game->panel->optionsButton;
    Click(button->x + button->width / 2, button->y + button->height / 2);
    // Looked up afresh, because the menu that pause pointed to has been closed.
    pause = dynamic_cast<PauseMenu*>(game->FindDialog(PauseMenu::kDialogId));
    ASSERT_NE(pause, nullptr);
    ClickOn(pause->buttons[PauseMenu::kOptions - PauseMenu::kResume]);
    EXPECT_TRUE(game->OptionsOpen());
    // Two boxes are open, so two presses are needed. The check at the top of the second turn shows
    // that the board stays paused while only the menu is left.
    for (int escape = 0; escape < 2; ++escape) {
        EXPECT_TRUE(board->paused);
        ASSERT_TRUE(EventInjector::Key(window, VK_ESCAPE, true));
        ASSERT_TRUE(EventInjector::Key(window, VK_ESCAPE, false));
        Pass();
    }
    ASSERT_TRUE(RunUntil([&] { return !game->OptionsOpen() && game->CountDialogs() == 0; }, 10));
    EXPECT_FALSE(board->paused);

    ASSERT_TRUE(EventInjector::CloseWindow(window));
    ASSERT_TRUE(RunUntil([&] { return game->quitting.load(); }, 100));
    game->AwaitLoadingThread();
    delete game;
}

}  // namespace
}  // namespace Kesto
