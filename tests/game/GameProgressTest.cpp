// Progress kept in the settings: winning a level writes the highest level at
// once; the next start offers "Continue (Level N)" and the level menu with
// the reached levels open; a demo records the settings results and replays
// the same progress with nothing on disk.
#include "ScratchGame.h"
#include "LiveGameTest.h"
#include "app/FakeClock.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/LevelMenu.h"
#include "game/OptionsDialog.h"
#include "game/TitleScreen.h"
#include "platform/EventInjector.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "widgets/DialogButton.h"
#include "widgets/HyperlinkWidget.h"
#include "widgets/Slider.h"

#include <thread>

namespace Kesto {
namespace {

class GameProgressTest : public LiveGameTest<ScratchGame> {
protected:
    void SetUp() override {
        LiveGameTest::SetUp();
        WriteLevel("name \"First\" desc \"One ball\"", "hero 313 300\nball 313 60 4 2 1\n");
        std::ofstream(folder / "levels" / "lev02.txt") << "name \"Second\" desc \"x\"";
        std::ofstream(folder / "levels" / "lev03.txt") << "name \"Third\" desc \"x\"";
        settingsFolder = UserFolders::Below(UserFolders::ConfigHome(), "Quillon\\Zorbit");
        std::filesystem::remove_all(settingsFolder);
    }
    void TearDown() override {
        std::filesystem::remove_all(settingsFolder);
        LiveGameTest::TearDown();
    }
    std::string SettingsText() {
        std::vector<uint8_t> bytes;
        if (!FileSystem::ReadFile(settingsFolder + "/settings.ini", bytes)) return {};
        return std::string(bytes.begin(), bytes.end());
    }
    void WinLevelOne() {
        ContinueToBoard();
        WinOneBallLevel();
    }

    std::string settingsFolder;
};

TEST_F(GameProgressTest, AWonLevelIsKeptAtOnceAndOfferedAtTheNextStart) {
    StartLoaded();
    EXPECT_EQ(game->titleScreen->continueLink->label, "click to continue");
    WinLevelOne();
    // Written at once: a kill now keeps it.
    EXPECT_NE(SettingsText().find("HighestLevel = int:2\n"), std::string::npos) << SettingsText();
    EXPECT_NE(SettingsText().find("LastLevel = int:2\n"), std::string::npos) << SettingsText();
    Quit();

    StartLoaded();
    EXPECT_EQ(game->titleScreen->continueLink->label, "Continue (Level 2)");
    ClickOn(game->titleScreen->levelsLink);
    auto* menu = dynamic_cast<LevelMenu*>(game->FindDialog(LevelMenu::kDialogId));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->entries.size(), 3u);
    const std::pair<const char*, bool> expected[] = {{"First", true}, {"Second", true}, {"Third", false}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(menu->entries[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(menu->entries[i].name, expected[i].first);
        EXPECT_EQ(menu->entries[i].open, expected[i].second);
    }
    // A locked level cannot be chosen; an open one starts the board there.
    const int rowY = menu->y + LevelMenu::kListTop + LevelMenu::kRowHeight / 2;
    Click(menu->x + menu->width / 2, rowY + 2 * LevelMenu::kRowHeight);
    EXPECT_EQ(game->board, nullptr);
    ASSERT_NE(game->FindDialog(LevelMenu::kDialogId), nullptr);
    Click(menu->x + menu->width / 2, rowY);
    ASSERT_TRUE(RunUntil([&] { return game->board != nullptr; }, 100));
    EXPECT_EQ(game->board->levelNumber, 1);
    EXPECT_EQ(game->FindDialog(LevelMenu::kDialogId), nullptr);
    Quit();
}

// A ball that starts off the table (or is pushed off by a huge hero picture)
// empties the board before the player has shot: no level was won.
TEST_F(GameProgressTest, ALevelThatEndsBeforeTheFirstShotIsNotCredited) {
    WriteLevel("name \"Off\" desc \"Its ball starts off the table\"", "hero 313 300\nball 2000 60 4 2 1\n");
    StartLoaded();
    ContinueToBoard();
    Board* board = game->board;
    ASSERT_TRUE(RunUntil([&] { return board->stateTicks > 25; }, 10000));
    Click(400, 400);
    ASSERT_TRUE(RunUntil([&] { return board->state != STATE_PLAYING; }, 100000));
    ASSERT_EQ(board->state, STATE_COMPLETED);
    EXPECT_EQ(game->highestLevel, 1);
    EXPECT_EQ(SettingsText().find("HighestLevel"), std::string::npos) << SettingsText();
    Quit();
}

TEST_F(GameProgressTest, ADemoReplaysTheProgressItRecordedWithoutTheDisk) {
    StartLoaded();
    WinLevelOne();
    Quit();

    const std::string demo = (folder / "progress.dmo").string();
    StartLoaded(true, false, demo);
    ClickOn(game->titleScreen->continueLink);
    ASSERT_TRUE(RunUntil([&] { return game->board != nullptr; }, 100));
    EXPECT_EQ(game->board->levelNumber, 2);
    Quit();

    // The replay reads the recorded progress, not the (now empty) settings.
    std::filesystem::remove_all(settingsFolder);
    StartLoaded(false, true, demo);
    EXPECT_EQ(game->highestLevel, 2);
    game->jumpToEnd = true;
    RunUntil([&] { return game->quitting.load(); });
    EXPECT_EQ(game->desyncUpdate, -1);
    ASSERT_NE(game->board, nullptr);
    EXPECT_EQ(game->board->levelNumber, 2);
    EndGame();
    EXPECT_EQ(SettingsText().find("HighestLevel"), std::string::npos) << SettingsText();
}

TEST_F(GameProgressTest, ChangedOptionsAreWrittenWhenTheDialogCloses) {
    StartLoaded();
    ClickOn(game->titleScreen->continueLink);
    ASSERT_TRUE(RunUntil([&] { return game->board != nullptr; }, 100));
    const uint32_t window = game->MainWindow().Id();
    struct Case {
        const char* what;
        double music;
        bool byEscape;
        const char* expected;  // null: nothing written
    };
    const Case cases[] = {
        {"unchanged, Done", -1, false, nullptr},
        {"music 40, Done", 0.4, false, "MusicVolume = int:40\n"},
        {"music 70, Escape", 0.7, true, "MusicVolume = int:70\n"},
    };
    for (const Case& c : cases) {
        const std::string before = SettingsText();
        game->ToggleOptions();
        auto* options = dynamic_cast<OptionsDialog*>(game->FindDialog(OptionsDialog::kDialogId));
        ASSERT_NE(options, nullptr);
        if (c.music >= 0) {
            options->musicSlider->SetValue(c.music);
            options->OnSliderMoved(OptionsDialog::kMusicSlider, c.music);
        }
        if (c.byEscape) {
            ASSERT_TRUE(EventInjector::Key(window, VK_ESCAPE, true));
            ASSERT_TRUE(EventInjector::Key(window, VK_ESCAPE, false));
            Pass();
        } else {
            DialogButton* done = options->acceptButton;
            Click(done->x + done->width / 2, done->y + done->height / 2);
        }
        ASSERT_FALSE(game->OptionsOpen()) << c.what;
        EXPECT_FALSE(game->board->paused) << c.what;
        // On disk now, before any exit: a kill keeps it. The run is still in progress.
        const std::string after = SettingsText();
        if (c.expected == nullptr) {
            EXPECT_EQ(after, before) << c.what;
        } else {
            EXPECT_NE(after.find(c.expected), std::string::npos) << c.what << "\n" << after;
            EXPECT_NE(after.find("InProgress = int:1\n"), std::string::npos) << c.what << "\n" << after;
        }
    }
    Quit();
}

}  // namespace
}  // namespace Kesto
