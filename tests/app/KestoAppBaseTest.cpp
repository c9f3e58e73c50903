// The application object: volumes reach the music back end and the sound
// manager, muting nests, and live images register with it.
#include "app/KestoAppBase.h"
#include "sound/MusicInterface.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

class RecordingMusic : public MusicInterface {
public:
    void SetVolume(double volume) override { lastVolume = volume; }
    void Update() override { ++updates; }
    double lastVolume = -1;
    int updates = 0;
};

TEST(VolumeTest, MutingNestsAndRestoresTheStoredVolume) {
    KestoAppBase app;
    auto* music = new RecordingMusic();
    app.music = music;
    app.SetMusicVolume(0.5);
    EXPECT_EQ(music->lastVolume, 0.5);
    app.Mute(true);
    app.Mute(false);
    EXPECT_EQ(music->lastVolume, 0.0);
    EXPECT_TRUE(app.IsMuted());
    EXPECT_EQ(app.autoSilenceDepth, 1);
    app.Unmute(false);
    EXPECT_EQ(music->lastVolume, 0.0);  // still one level deep
    app.Unmute(true);
    EXPECT_EQ(music->lastVolume, 0.5);
    app.Unmute(true);  // never below zero
    EXPECT_EQ(app.silenceDepth, 0);
    EXPECT_EQ(app.autoSilenceDepth, 0);
    EXPECT_EQ(app.GetMusicVolume(), 0.5);

    app.UpdateWidgets();  // music fades advance once per update, even minimised
    app.minimized = true;
    app.UpdateWidgets();
    EXPECT_EQ(music->updates, 2);
}

}  // namespace
}  // namespace Kesto

#include "graphics/MemoryImage.h"

namespace Kesto {
namespace {

TEST(ImageRegistryTest, LiveImagesRegisterWithTheApplication) {
    KestoAppBase app;
    {
        MemoryImage image;
        EXPECT_EQ(app.liveImages.count(&image), 1u);
    }
    EXPECT_TRUE(app.liveImages.empty());
}

}  // namespace
}  // namespace Kesto
