// The game keeps its settings in the per-user settings file under
// "Quillon/Zorbit": the window mode chosen with Alt+Enter survives a restart.
#include "ScratchGame.h"
#include "game/GameApp.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "platform/WindowMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace Kesto {
namespace {

// Starts the game twice against one settings folder and checks that what the first run changed
// comes back in the second. SetUp builds a scratch working folder with links to the data folders
// and clears the settings folder, so the first launch sees defaults. The first game lives in an
// inner scope: its end must write the settings, since the test then reads the file's text before a
// second game loads it. TearDown puts the working folder back and deletes both folders.
class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("KESTO_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "KESTO_SOURCE_DIR must name the source tree (ctest sets it)";
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() / "zorbit_settings_test";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(source) / "data")) {
            if (entry.is_directory()) {
                std::filesystem::create_directory_symlink(entry.path(), folder / entry.path().filename());
            }
        }
        std::filesystem::current_path(folder);
        settingsFolder = UserFolders::Below(UserFolders::ConfigHome(), "Quillon\\Zorbit");
        std::filesystem::remove_all(settingsFolder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        // remove_all deletes the symbolic links themselves and does not follow them, so the source
        // tree's data stays.
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(settingsFolder);
    }
    std::filesystem::path previous, folder;
    std::string settingsFolder;
};

TEST_F(GameSettingsTest, AltEnterModeSurvivesARestart) {
    {
        ScratchGame game;
        game.SetCommandLine(0, nullptr);
        game.Init();
        EXPECT_EQ(game.SettingsFilePath(), settingsFolder + "/settings.ini");
        EXPECT_TRUE(game.wantWindowed);
        EXPECT_TRUE(game.windowedNow);
        game.WindowProc({WindowId::Main, WM_SYSKEYDOWN, VK_RETURN, 0});
        EXPECT_FALSE(game.wantWindowed);
        // Set after the last call on this game, so it can reach the file only when the game is
        // destroyed. 0.5 is stored as the whole number 50 and must read back as 0.5.
        game.musicVolume = 0.5;
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile(settingsFolder + "/settings.ini", bytes));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("ScreenMode = int:1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("InProgress = int:0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MusicVolume = int:50\n"), std::string::npos) << text;

    ScratchGame again;
    again.SetCommandLine(0, nullptr);
    again.Init();
    EXPECT_FALSE(again.wantWindowed);
    EXPECT_FALSE(again.windowedNow);
    EXPECT_DOUBLE_EQ(again.musicVolume, 0.5);
    EXPECT_TRUE(again.lastRunEndedCleanly);
}

}  // namespace
}  // namespace Kesto
