// The menu flow a player walks: the pause menu over a level (resume,
// restart, levels, options, back to the title), "Quit Zorbit?" on the title
// screen, the ending after the last level, and the level list held to the
// levels that exist.
#include "LiveGameTest.h"
#include "ScratchGame.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/LevelMenu.h"
#include "game/OptionsDialog.h"
#include "game/PauseMenu.h"
#include "game/TitleScreen.h"
#include "platform/EventInjector.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "platform/WindowMessage.h"
#include "widgets/Checkbox.h"
#include "widgets/Dialog.h"
#include "widgets/DialogButton.h"
#include "widgets/HyperlinkWidget.h"

#include <fstream>

namespace Kesto {
namespace {

class GameMenuTest : public LiveGameTest<ScratchGame> {
protected:
    void SetUp() override {
        LiveGameTest::SetUp();
        settingsFolder = UserFolders::Below(UserFolders::ConfigHome(), "Quillon\\Zorbit");
        std::filesystem::remove_all(settingsFolder);
        // Two levels of one ball each, straight above the hero.
        for (const char* number : {"01", "02"}) {
            std::ofstream(folder / "levels" / (std::string("lev") + number + ".txt"))
                << "name \"Level " << number << "\" desc \"x\"";
            std::ofstream(folder / "levels" / "maps" / (std::string("map") + number + ".txt"))
                << "hero 313 300\nball 313 60 4 2 1\n";
        }
    }
    void TearDown() override {
        std::filesystem::remove_all(settingsFolder);
        LiveGameTest::TearDown();
    }
    void Escape() {
        const uint32_t window = game->MainWindow().Id();
        ASSERT_TRUE(EventInjector::Key(window, VK_ESCAPE, true));
        ASSERT_TRUE(EventInjector::Key(window, VK_ESCAPE, false));
        Pass();
    }
    PauseMenu* OpenPause() {
        Escape();
        return dynamic_cast<PauseMenu*>(game->FindDialog(PauseMenu::kDialogId));
    }
    void Choose(PauseMenu* menu, int choice) {
        ClickOn(menu->buttons[static_cast<size_t>(choice - PauseMenu::kResume)]);
    }
    std::string settingsFolder;
};

TEST_F(GameMenuTest, ThePauseMenuStopsTheTableAndEachChoiceDoesWhatItSays) {
    StartLoaded();
    ContinueToBoard();
    Board* board = game->board;
    ASSERT_TRUE(RunUntil([&] { return board->stateTicks > 25; }, 10000));
    Click(400, 400);  // from the intro into play
    ASSERT_EQ(board->state, STATE_PLAYING);

    PauseMenu* menu = OpenPause();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(board->paused);
    const int ticks = board->stateTicks;
    Wait(30);
    EXPECT_EQ(board->stateTicks, ticks);
    // Escape closes it as Resume does.
    Escape();
    EXPECT_EQ(game->FindDialog(PauseMenu::kDialogId), nullptr);
    EXPECT_FALSE(board->paused);
    Wait(5);
    EXPECT_GT(board->stateTicks, ticks);

    // Restart: the level from its intro, its layout as the files give it.
    Click(313, 150);
    Wait(20);
    menu = OpenPause();
    ASSERT_NE(menu, nullptr);
    Choose(menu, PauseMenu::kRestart);
    EXPECT_EQ(game->FindDialog(PauseMenu::kDialogId), nullptr);
    EXPECT_FALSE(board->paused);
    EXPECT_EQ(board->state, STATE_INTRO);
    ASSERT_EQ(board->balls.size(), 1u);
    EXPECT_EQ(board->balls[0]->y, 60);

    // Levels: the level menu over the pause menu; a choice plays that level.
    menu = OpenPause();
    ASSERT_NE(menu, nullptr);
    Choose(menu, PauseMenu::kLevels);
    auto* levels = dynamic_cast<LevelMenu*>(game->FindDialog(LevelMenu::kDialogId));
    ASSERT_NE(levels, nullptr);
    EXPECT_TRUE(board->paused);
    levels->entries[1].open = true;
    ASSERT_TRUE(levels->Choose(1));
    Pass();
    EXPECT_EQ(game->CountDialogs(), 0);
    EXPECT_EQ(board->levelNumber, 2);
    EXPECT_EQ(board->state, STATE_INTRO);
    EXPECT_FALSE(board->paused);

    // Quit to title: the title screen again, with its links working.
    menu = OpenPause();
    ASSERT_NE(menu, nullptr);
    Choose(menu, PauseMenu::kQuitToTitle);
    Pass();
    EXPECT_EQ(game->board, nullptr);
    ASSERT_NE(game->titleScreen, nullptr);
    EXPECT_EQ(game->CountDialogs(), 0);
    ContinueToBoard();
    EXPECT_EQ(game->board->levelNumber, 1);
    Quit();
}

TEST_F(GameMenuTest, TheTitleAsksBeforeQuitting) {
    StartLoaded();
    // The window cannot be made smaller than half the picture.
    int w = 0, h = 0;
    ASSERT_TRUE(game->MainWindow().GetMinimumSize(w, h));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    struct Case {
        const char* what;
        bool byLink;
        bool yes;
    };
    const Case cases[] = {{"Escape, then No", false, false},
                          {"the quit link, then No", true, false},
                          {"Escape, then Yes", false, true}};
    for (const Case& c : cases) {
        if (c.byLink) {
            ClickOn(game->titleScreen->quitLink);
        } else {
            Escape();
        }
        Dialog* ask = game->FindDialog(GameApp::kQuitDialogId);
        ASSERT_NE(ask, nullptr) << c.what;
        EXPECT_EQ(ask->header, "Quit Zorbit?");
        ClickOn(c.yes ? ask->acceptButton : ask->declineButton);
        Pass();
        EXPECT_EQ(game->quitting.load() || game->shutdownRequested, c.yes) << c.what;
        if (!c.yes) {
            EXPECT_EQ(game->FindDialog(GameApp::kQuitDialogId), nullptr) << c.what;
        }
    }
    EndGame();
}

TEST_F(GameMenuTest, TheLastLevelWonEndsTheGameOnTheTitle) {
    StartLoaded();
    ContinueToBoard();
    WinOneBallLevel();
    Click(300, 300);
    ASSERT_EQ(game->board->levelNumber, 2);
    WinOneBallLevel();
    Click(300, 300);
    // No level 3: the ending, never "Level 3 <empty>".
    Dialog* ending = game->FindDialog(GameApp::kEndingDialogId);
    ASSERT_NE(ending, nullptr);
    EXPECT_EQ(ending->header, "All levels complete");
    EXPECT_EQ(ending->lines, "You have won all 2 levels.\nBest shots in all: 2\nStars: 6 of 6");
    EXPECT_EQ(game->board->levelNumber, 2);
    EXPECT_TRUE(game->board->paused);
    ClickOn(ending->acceptButton);
    Pass();
    EXPECT_EQ(game->board, nullptr);
    ASSERT_NE(game->titleScreen, nullptr);
    // Continue points at the last level there is, not past it.
    EXPECT_EQ(game->highestLevel, 3);
    EXPECT_EQ(game->ContinueLevel(), 2);
    EXPECT_EQ(game->titleScreen->continueLink->label, "Continue (Level 2)");
    // The level menu lists exactly the levels there are, all open, with their stars.
    ClickOn(game->titleScreen->levelsLink);
    auto* levels = dynamic_cast<LevelMenu*>(game->FindDialog(LevelMenu::kDialogId));
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->entries.size(), 2u);
    EXPECT_TRUE(levels->entries[1].open);
    EXPECT_EQ(levels->entries[1].stars, 3);
    Quit();
    // Kept in the settings, and read at the next start.
    StartLoaded();
    ASSERT_EQ(game->results.size(), 2u);
    EXPECT_EQ(game->results[2].shots, 1);
    EXPECT_EQ(game->results[2].stars, 3);
    Quit();
}

// "Ball symbols": ticked in the options, saved at once, and the balls carry
// shapes that differ colour by colour.
TEST_F(GameMenuTest, BallSymbolsAreAnOptionKeptLikeTheOthers) {
    for (int a = 1; a <= 7; ++a) {
        ASSERT_NE(Ball::SymbolOf(a), nullptr);
        for (int b = 1; b < a; ++b) {
            bool same = true;
            for (int row = 0; row < 7; ++row)
                same = same && std::string(Ball::SymbolOf(a)[row]) == Ball::SymbolOf(b)[row];
            EXPECT_FALSE(same) << a << " and " << b;
        }
    }
    EXPECT_EQ(Ball::SymbolOf(0), nullptr);
    EXPECT_EQ(Ball::SymbolOf(8), nullptr);

    StartLoaded();
    EXPECT_FALSE(game->ballSymbols);
    ContinueToBoard();
    PauseMenu* menu = OpenPause();
    ASSERT_NE(menu, nullptr);
    Choose(menu, PauseMenu::kOptions);
    auto* options = dynamic_cast<OptionsDialog*>(game->FindDialog(OptionsDialog::kDialogId));
    ASSERT_NE(options, nullptr);
    ClickOn(options->symbolsBox);
    EXPECT_TRUE(game->board->ballSymbols);
    ClickOn(options->acceptButton);
    Pass();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile(settingsFolder + "/settings.ini", bytes));
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("BallSymbols = int:1\n"), std::string::npos);
    Quit();
    StartLoaded();
    EXPECT_TRUE(game->ballSymbols);
    Quit();
}

TEST(GameResultsText, ResultsReadBackAsWrittenAndDamagedEntriesAreLeftOut) {
    const std::map<int, GameApp::LevelResult> results = {{1, {2, 3}}, {12, {40, 1}}};
    EXPECT_EQ(GameApp::ResultsText(results), "1:2:3 12:40:1");
    const auto back = GameApp::ParseResults("1:2:3 12:40:1");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at(12).shots, 40);
    EXPECT_EQ(back.at(12).stars, 1);
    for (const char* damaged : {"0:1:1", "1:-1:2", "1:2:4", "1:2:0", "1:2", "x:1:1", "1:2:3:4", "1::3"}) {
        EXPECT_TRUE(GameApp::ParseResults(damaged).empty()) << damaged;
    }
    EXPECT_EQ(GameApp::ParseResults("bad 3:1:2").size(), 1u);
}

TEST_F(GameMenuTest, ALockedLevelSaysWhyAndTheKeysReachBothEnds) {
    for (int level = 3; level <= 30; ++level) {
        std::ofstream(folder / "levels" / ((level < 10 ? "lev0" : "lev") + std::to_string(level) + ".txt"))
            << "name \"More\" desc \"x\"";
    }
    StartLoaded();
    game->highestLevel = 20;
    ClickOn(game->titleScreen->levelsLink);
    auto* levels = dynamic_cast<LevelMenu*>(game->FindDialog(LevelMenu::kDialogId));
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->entries.size(), 30u);
    EXPECT_EQ(levels->selected, 19);
    levels->KeyDown(VK_HOME);
    EXPECT_EQ(levels->selected, 0);
    EXPECT_EQ(levels->topRow, 0);
    levels->KeyDown(VK_END);
    EXPECT_EQ(levels->selected, 19);  // the last open one: locked rows are not selected
    EXPECT_FALSE(levels->Choose(24));
    EXPECT_EQ(levels->lockedNote, "Level 25 is locked: win level 24 first");
    EXPECT_NE(game->FindDialog(LevelMenu::kDialogId), nullptr);
    levels->KeyDown(VK_UP);
    EXPECT_EQ(levels->lockedNote, "");
    Quit();
}

// The wheel scrolls the list as soon as the menu is open, and its scrollbar
// follows the list and moves it.
TEST_F(GameMenuTest, TheLevelMenuScrollsByWheelAndScrollbarAtOnce) {
    for (int level = 3; level <= 40; ++level) {
        std::ofstream(folder / "levels" / ((level < 10 ? "lev0" : "lev") + std::to_string(level) + ".txt"))
            << "name \"More\" desc \"x\"";
    }
    StartLoaded();
    ClickOn(game->titleScreen->levelsLink);
    auto* levels = dynamic_cast<LevelMenu*>(game->FindDialog(LevelMenu::kDialogId));
    ASSERT_NE(levels, nullptr);
    ASSERT_TRUE(levels->HasScrollbar());
    EXPECT_EQ(levels->topRow, 0);
    const uint32_t window = game->MainWindow().Id();
    ASSERT_TRUE(EventInjector::MouseMove(window, levels->x + levels->width / 2, levels->y + 150));
    ASSERT_TRUE(EventInjector::MouseWheel(window, -2));
    Pass();
    EXPECT_EQ(levels->topRow, 6);
    const Rect thumb = levels->ScrollThumb();
    EXPECT_GT(thumb.y, levels->ScrollTrack().y);
    // A click at the track's foot shows the end of the list, at its head the start.
    const Rect track = levels->ScrollTrack();
    const int most = static_cast<int>(levels->entries.size()) - levels->VisibleRows();
    Click(levels->x + track.x + track.width / 2, levels->y + track.y + track.height - 1);
    EXPECT_EQ(levels->topRow, most);
    Click(levels->x + track.x + track.width / 2, levels->y + track.y);
    EXPECT_EQ(levels->topRow, 0);
    EXPECT_NE(game->FindDialog(LevelMenu::kDialogId), nullptr);  // no level chosen by the bar
    Quit();
}

}  // namespace
}  // namespace Kesto
