// The application's settings: the value table read at start and written at
// the end, the crash marker, the empty-key rule and settings during demos.
#include "app/KestoAppBase.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Kesto {
namespace {

// These tests drive real KestoAppBase objects against a real settings file. SetUp makes a key from
// the running test's name and deletes the folder it maps to, so a test starts with no stored
// values. Most tests then let one application write, give a second one the same registryKey and
// compare what it reads. Stored looks at a single number through a fresh reader, while FileText
// looks at the raw file. The key has to be set before the first settings call on an application.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        key = std::string("KestoTest\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Cleaning up before the test rather than after it means a run that was killed cannot pass
        // its values on. remove_all accepts a path that does not exist.
        std::filesystem::remove_all(UserFolders::Below(UserFolders::ConfigHome(), key));
    }
    std::string File() const { return UserFolders::Below(UserFolders::ConfigHome(), key) + "/settings.ini"; }
    std::string FileText() const {
        std::vector<uint8_t> bytes;
        if (!FileSystem::ReadFile(File(), bytes)) return "(none)";
        return std::string(bytes.begin(), bytes.end());
    }
    int Stored(const std::string& name) {
        KestoAppBase reader;
        reader.registryKey = key;
        // No test stores -12345, so a read that reports success without filling in the value shows
        // up as a mismatch.
        int value = -12345;
        EXPECT_TRUE(reader.SettingsReadInteger(name, value)) << name;
        return value;
    }
    std::string key;
};

TEST_F(AppSettingsTest, EmptyKeyTouchesNoFileAndKeepsDefaults) {
    const std::string home = UserFolders::ConfigHome();
    // Counts just the direct entries of the folder, so a change inside an existing subfolder would
    // not be noticed. The iterator throws if the folder does not exist.
    const auto before = std::distance(std::filesystem::directory_iterator(home), {});
    KestoAppBase app;
    app.ReadSettings();
    EXPECT_TRUE(app.settingsLoaded);
    EXPECT_EQ(app.musicVolume, 0.85);
    EXPECT_TRUE(app.wantWindowed);
    app.WriteSettings();
    EXPECT_FALSE(app.SettingsWriteInteger("MusicVolume", 1));
    int value = 0;
    EXPECT_FALSE(app.SettingsReadInteger("InProgress", value));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home), {}), before);
    EXPECT_EQ(app.SettingsFilePath(), "");
}

TEST_F(AppSettingsTest, AStringOfAnyLengthIsReadBackWhole) {
    // The lengths are the empty string, 4096, one character more, and one far beyond both, so a
    // fixed-size buffer would show as a cut text.
    for (const size_t length : {size_t{0}, size_t{4096}, size_t{4097}, size_t{200000}}) {
        std::string text(length, 'x');
        // Marks every 97th character with a changing letter (a at 0, t at 97, m at 194), so a lost
        // or shifted block differs from a plain run of x.
        for (size_t i = 0; i < length; i += 97) text[i] = static_cast<char>('a' + i % 26);
        {
            KestoAppBase writer;
            writer.registryKey = key;
            ASSERT_TRUE(writer.SettingsWriteString("Long", text)) << length;
        }
        KestoAppBase reader;
        reader.registryKey = key;
        // With length 0 this proves that reading an empty string overwrites the target instead of
        // leaving it alone.
        std::string got = "unchanged";
        ASSERT_TRUE(reader.SettingsReadString("Long", got)) << length;
        EXPECT_EQ(got, text) << length;
    }
}

TEST_F(AppSettingsTest, ScreenModeOtherThanZeroIsFullScreen) {
    // The values 2 and -1 show that the rule is "not zero", neither "equal to 1" nor "above zero".
    const struct {
        int stored;
        bool windowed;
    } cases[] = {{0, true}, {1, false}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        {
            KestoAppBase writer;
            writer.registryKey = key;
            ASSERT_TRUE(writer.SettingsWriteInteger("ScreenMode", c.stored));
        }
        KestoAppBase app;
        app.registryKey = key;
        app.ReadSettings();
        EXPECT_EQ(app.wantWindowed, c.windowed) << c.stored;
    }
}

TEST_F(AppSettingsTest, VolumesAreWholePercentages) {
    {
        KestoAppBase app;
        app.registryKey = key;
        // This is 85.5 percent and must be stored as 85, where rounding to the nearest would give
        // 86. Together with the next value it rules out both plain rounding and plain truncation.
        app.musicVolume = 0.855;
        app.sfxVolume = 0.29;  // 28.999... x 100: must not become 28
        app.WriteSettings();
    }
    EXPECT_EQ(Stored("MusicVolume"), 85);
    EXPECT_EQ(Stored("SfxVolume"), 29);
    KestoAppBase app;
    app.registryKey = key;
    app.ReadSettings();
    EXPECT_DOUBLE_EQ(app.musicVolume, 0.85);
    EXPECT_DOUBLE_EQ(app.sfxVolume, 0.29);
}

TEST_F(AppSettingsTest, TableFieldsSurviveARestartAndSubKeysGetTheirSection) {
    {
        KestoAppBase app;
        app.registryKey = key;
        app.ReadSettings();
        app.wantWindowed = false;
        app.preferredX = 120;
        app.preferredY = -7;
        app.customCursors = true;
        app.waitForVSync = true;
        app.Mute(false);
        app.Mute(true);  // automatic muting is not the user's and is not stored
        app.WriteSettings();
        // The part before the backslash becomes the section and the rest the name, as the search
        // at the end of the test spells out.
        ASSERT_TRUE(app.SettingsWriteString("Test3D\\RuntimeError", "x"));
    }
    KestoAppBase app;
    app.registryKey = key;
    app.ReadSettings();
    EXPECT_FALSE(app.wantWindowed);
    EXPECT_EQ(app.preferredX, 120);
    EXPECT_EQ(app.preferredY, -7);
    EXPECT_TRUE(app.customCursors);
    EXPECT_TRUE(app.waitForVSync);
    EXPECT_EQ(app.silenceDepth, 1);
    EXPECT_NE(FileText().find("[Test3D]\nRuntimeError = string:\"x\"\n"), std::string::npos) << FileText();
}

TEST_F(AppSettingsTest, CrashMarkerTellsTheNextRunThatThisOneDidNotEnd) {
    {
        KestoAppBase first;
        first.registryKey = key;
        first.ReadSettings();
        EXPECT_TRUE(first.lastRunEndedCleanly);
        // The marker must already be in the file while the first run is still going, because a
        // killed run gets no later chance to write it.
        EXPECT_EQ(Stored("InProgress"), 1);
        // Killed here: neither Shutdown nor the end of Start writes the settings.
        first.settingsLoaded = false;
    }
    KestoAppBase second;
    second.registryKey = key;
    second.ReadSettings();
    // The old marker has to be examined before this run sets its own, or a run would take itself
    // for the crashed one.
    EXPECT_FALSE(second.lastRunEndedCleanly);
    second.WriteSettings();
    EXPECT_EQ(Stored("InProgress"), 0);
    KestoAppBase third;
    third.registryKey = key;
    third.ReadSettings();
    EXPECT_TRUE(third.lastRunEndedCleanly);
}

TEST_F(AppSettingsTest, DamagedFileIsReadPastTheDamageKeptAsideAndReplaced) {
    std::filesystem::create_directories(UserFolders::Below(UserFolders::ConfigHome(), key));
    // Damage of three kinds, an empty section name, a line of control bytes and an int without
    // digits, stands between good lines that must still be read.
    const std::string damaged = "[]\nMusicVolume = int:40\n\x01\x02 garbage\nScreenMode = int:1\nSfxVolume = int:\n";
    ASSERT_TRUE(FileSystem::WriteFileAtomically(File(), damaged.data(), damaged.size()));
    KestoAppBase app;
    app.registryKey = key;
    app.ReadSettings();
    EXPECT_DOUBLE_EQ(app.musicVolume, 0.40);
    EXPECT_FALSE(app.wantWindowed);
    EXPECT_DOUBLE_EQ(app.sfxVolume, 0.85);  // the damaged value leaves the default
    std::vector<uint8_t> kept;
    ASSERT_TRUE(FileSystem::ReadFile(File() + ".damaged", kept));
    // The copy is compared before WriteSettings is called, so reading alone must have set the
    // damaged bytes aside.
    EXPECT_EQ(std::string(kept.begin(), kept.end()), damaged);
    app.WriteSettings();
    EXPECT_EQ(FileText().find("garbage"), std::string::npos);
    EXPECT_NE(FileText().find("SfxVolume = int:85\n"), std::string::npos) << FileText();
    EXPECT_NE(FileText().find("ScreenMode = int:1\n"), std::string::npos) << FileText();
}

TEST_F(AppSettingsTest, StringTableEntryReplacesTheKey) {
    KestoAppBase app;
    app.registryKey = key;
    // The entry takes effect inside ReadSettings, so it must be in the table before that call.
    app.SetString("RegistryKey", key + "\\Other");
    app.ReadSettings();
    EXPECT_EQ(app.registryKey, key + "\\Other");
    EXPECT_EQ(app.SettingsFilePath(),
              UserFolders::Below(UserFolders::ConfigHome(), key) + "/Other/settings.ini");
}

TEST_F(AppSettingsTest, PlaybackReplaysRecordedResultsAndWritesNothing) {
    {
        KestoAppBase setup;
        setup.registryKey = key;
        ASSERT_TRUE(setup.SettingsWriteInteger("MusicVolume", 40));
        ASSERT_TRUE(setup.SettingsWriteInteger("ScreenMode", 1));
    }
    KestoAppBase recorder;
    recorder.registryKey = key;
    recorder.recordingDemo = true;
    recorder.ReadSettings();
    ASSERT_TRUE(recorder.SettingsWriteString("DemoJumpTime", "0:10"));
    recorder.WriteSettings();
    ASSERT_GT(recorder.demo.stream.GetByteLength(), 0);

    // The user changes the settings between recording and playback.
    {
        KestoAppBase changer;
        changer.registryKey = key;
        ASSERT_TRUE(changer.SettingsWriteInteger("MusicVolume", 90));
        ASSERT_TRUE(changer.SettingsWriteInteger("ScreenMode", 0));
        // A marker of 1 would tell a live run that the last one crashed. The player must still
        // report the clean end that the recorder found.
        ASSERT_TRUE(changer.SettingsWriteInteger("InProgress", 1));
    }
    const std::string before = FileText();

    KestoAppBase player;
    player.registryKey = key;
    player.playingDemo = true;
    // The player gets the recorder's stream directly, without a demo file, and StartReading must
    // come before the first replayed call.
    player.demo.stream = recorder.demo.stream;
    player.demo.StartReading();
    player.ReadSettings();
    EXPECT_DOUBLE_EQ(player.musicVolume, 0.40);
    EXPECT_FALSE(player.wantWindowed);
    EXPECT_TRUE(player.lastRunEndedCleanly);  // as the recorded run found it
    // The result comes from the recording even though the text differs, and the file comparison
    // below shows that 9:99 was not stored.
    EXPECT_TRUE(player.SettingsWriteString("DemoJumpTime", "9:99"));
    // A volume unlike the stored 90 makes a real write visible in the file text.
    player.musicVolume = 0.1;
    player.WriteSettings();
    EXPECT_TRUE(player.demo.Finished() || !player.demo.IsDue(0));
    EXPECT_EQ(FileText(), before);
    // Past the end of the recording there is nothing to replay: reads fail.
    int value = 0;
    EXPECT_FALSE(player.SettingsReadInteger("MusicVolume", value));
}

TEST_F(AppSettingsTest, TheWindowSizeIsRemembered) {
    {
        KestoAppBase writer;
        writer.registryKey = key;
        writer.ReadSettings();
        writer.windowWidth = 1200;
        writer.windowHeight = 900;
        writer.WriteSettings();
    }
    KestoAppBase reader;
    reader.registryKey = key;
    reader.ReadSettings();
    EXPECT_EQ(reader.windowWidth, 1200);
    EXPECT_EQ(reader.windowHeight, 900);
    EXPECT_NE(FileText().find("WindowWidth"), std::string::npos);
    // A size no screen has is not taken.
    ASSERT_TRUE(reader.SettingsWriteInteger("WindowWidth", 5));
    KestoAppBase again;
    again.registryKey = key;
    again.ReadSettings();
    // The refused 5 leaves the width at 0 and is not raised to some smallest allowed size.
    EXPECT_EQ(again.windowWidth, 0);
}

}  // namespace
}  // namespace Kesto
