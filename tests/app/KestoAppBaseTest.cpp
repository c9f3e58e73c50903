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

#include "app/FakeClock.h"
#include "platform/Clock.h"
#include "resources/ResourceManager.h"

#include <ctime>

namespace Kesto {
namespace {

TEST(AppLifecycleTest, ResourceManagerExistsFromConstruction) {
    KestoAppBase app;
    ASSERT_NE(app.resourceManager, nullptr);
    EXPECT_EQ(app.resourceManager->CountGroupResources(""), 0);
}

TEST(AppLifecycleTest, HidingTheWindowSilencesTheMusic) {
    KestoAppBase app;
    auto* music = new RecordingMusic();
    app.music = music;
    app.SetMusicVolume(0.7);
    app.HideAppWindow();
    EXPECT_EQ(music->lastVolume, 0.0);
    EXPECT_TRUE(app.hidden);
}

TEST(AppLifecycleTest, TheSeedIsMillisecondsSinceTheMachineStarted) {
    // The process clock starts near a few seconds; the seed must not.
    timespec boot{};
    ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &boot), 0);
    const uint64_t before = static_cast<uint64_t>(boot.tv_sec) * 1000 + static_cast<uint64_t>(boot.tv_nsec) / 1000000;
    const uint32_t seed = SystemClock::Instance().GetSystemTickCount();
    ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &boot), 0);
    const uint64_t after = static_cast<uint64_t>(boot.tv_sec) * 1000 + static_cast<uint64_t>(boot.tv_nsec) / 1000000;
    EXPECT_GE(seed, static_cast<uint32_t>(before));
    EXPECT_LE(seed, static_cast<uint32_t>(after));
    // A scripted clock that says nothing of the machine still seeds from it.
    FakeClock fake(5000);
    EXPECT_GE(fake.GetSystemTickCount(), static_cast<uint32_t>(before));
}

}  // namespace
}  // namespace Kesto
