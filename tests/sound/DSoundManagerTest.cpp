// The sound manager on a mixer that the tests pull frames from: volume and
// pan mapping, pitch, the instance pool and its sweep, loading and caching.
#include "sound/DSoundManager.h"

#include "sound/DSoundInstance.h"
#include "sound/SoundFile.h"

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/PlatformWindow.h"

#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace Kesto;
using namespace SoundTest;

namespace {

// A clock that tests move by hand. Sleep adds to the time instead of waiting, and the manager's
// once-a-second sweep of its instances is timed by it, so a test decides when a sweep is due.
class FakeClock : public Clock {
public:
    uint32_t GetTickCount() override { return now; }
    double GetPreciseMs() override { return now; }
    void Sleep(uint32_t ms) override { now += ms; }
    uint32_t now = 5000;
};

// Fixture with a sound manager that plays into a mixer only the tests drain and reads time from
// the fake clock. Sounds end only as frames are pulled, and sweeps come due only as the clock is
// moved, so the two can be tested apart.
class DSoundManagerTest : public ::testing::Test {
protected:
    // The manager gets a pointer to the clock and a share of the mixer. Both are declared before
    // it, so they are built first and the clock outlives it.
    DSoundManagerTest() : mixer(std::make_shared<Mixer>()), manager(mixer, &clock) {}

    // Loads `bytes` as a WAV under `id`.
    void LoadWav(unsigned id, const std::vector<uint8_t>& bytes) {
        // LoadSound takes the name without extension and tries the candidates itself, so only the
        // file written gets ".wav".
        const std::string base = dir / ("sound" + std::to_string(id));
        WriteBytes(base + ".wav", bytes);
        ASSERT_TRUE(manager.LoadSound(id, base));
    }

    // The cast is unchecked and relies on the manager making DSoundInstance objects. A refused
    // instance stays null through it.
    DSoundInstance* Create(unsigned id) { return static_cast<DSoundInstance*>(manager.CreateInstance(id)); }

    ScratchDir dir;
    FakeClock clock;
    std::shared_ptr<Mixer> mixer;
    DSoundManager manager;
};

}  // namespace

// --- volume, pan, pitch ------------------------------------------------------

TEST_F(DSoundManagerTest, VolumeFactorsMapToHundredthsOfADecibel) {
    LoadWav(1, ConstantWav(1000, 16));
    DSoundInstance* instance = Create(1);
    ASSERT_NE(instance, nullptr);
    // trunc((log10(v * 9 + 1) - 1) * 2333), silent below -2000.
    const struct {
        double volume;
        int hundredths;
    } cases[] = {{1.0, 0},      {0.5, -605},     {0.3, -1007},      {0.1, -1682},  {0.06, -1895},
                 {0.05, -1956}, {0.0432, -2000}, {0.043, -10000},   {0.0, -10000}, {-1.0, -10000}};
    for (const auto& c : cases) {
        instance->SetVolume(c.volume);
        EXPECT_EQ(instance->GetDeviceVolume(), c.hundredths) << "volume " << c.volume;
    }
}

TEST_F(DSoundManagerTest, VolumeMultipliesManagerDefaultAndInstanceFactors) {
    LoadWav(1, ConstantWav(1000, 16));
    ASSERT_TRUE(manager.SetDefaultVolume(1, 0.6));
    DSoundInstance* instance = Create(1);
    ASSERT_NE(instance, nullptr);
    instance->SetVolume(0.5);
    // 1.0 * 0.6 * 0.5 = 0.3. The factors are multiplied before the logarithmic mapping, not added
    // as decibels afterwards.
    EXPECT_EQ(instance->GetDeviceVolume(), -1007);  // 0.3
    manager.SetVolume(0.5);                         // re-applied to live instances
    EXPECT_EQ(instance->GetDeviceVolume(), -1467);  // 0.15
    // GetVolume reports the instance's own factor, without the manager's and the default's.
    EXPECT_DOUBLE_EQ(instance->GetVolume(), 0.5);
    // Sound ids run from 0 to 255, so 256 is the first one refused.
    EXPECT_FALSE(manager.SetDefaultVolume(256, 1.0));
    EXPECT_FALSE(manager.SetDefaultPan(256, 0));
}

TEST_F(DSoundManagerTest, PanIsDefaultPlusCallerPan) {
    LoadWav(2, ConstantWav(1000, 16));
    ASSERT_TRUE(manager.SetDefaultPan(2, -300));
    DSoundInstance* instance = Create(2);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetDevicePan(), -300);
    instance->SetPan(1000);
    EXPECT_EQ(instance->GetDevicePan(), 700);
    // Changing the default keeps the caller's pan of 1000, so the sum goes from 700 to 1000.
    instance->SetDefaultPan(0);
    EXPECT_EQ(instance->GetDevicePan(), 1000);
    instance->SetPan(2147483647);  // held to the full-side limit, no overflow
    EXPECT_EQ(instance->GetDevicePan(), 10000);
}

TEST_F(DSoundManagerTest, ShiftPitchSetsTruncatedClampedFrequency) {
    LoadWav(3, ConstantWav(1000, 16, 22050));
    DSoundInstance* instance = Create(3);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetFrequency(), 22050u);
    // 22050 * 1.0594630943592953^s, truncated, within 100..100000.
    const struct {
        double semitones;
        // Each shift counts from the loaded rate, not from the last result: -12 after +12 gives an
        // octave below 22050, and 0 restores it. That octave is 11024, not 11025, because the
        // rounded constant puts the product just under and the fraction is cut. A shift of -100
        // would give about 68 Hz and is held at 100.
        uint32_t hz;
    } cases[] = {{12, 44100}, {-12, 11024}, {1, 23361}, {7.5, 34005}, {0, 22050}, {-100, 100}, {100, 100000}};
    for (const auto& c : cases) {
        instance->ShiftPitch(c.semitones);
        EXPECT_EQ(instance->GetFrequency(), c.hz) << c.semitones;
        // The only voice on this fresh mixer has number 1. It must run at the same rate the
        // instance reports.
        EXPECT_EQ(mixer->GetVoiceFrequency(1), c.hz);
    }
}

// --- mixed output ------------------------------------------------------------

TEST_F(DSoundManagerTest, MixedLevelsFollowVolumeAndPan) {
    LoadWav(1, ConstantWav(10000, 4096));
    DSoundInstance* instance = Create(1);
    ASSERT_NE(instance, nullptr);
    // Expected: 10000 * 10^(hundredths / 2000), rounded.
    const struct {
        double volume;
        int pan;
        int16_t left, right;
    } cases[] = {
        {1.0, 0, 10000, 10000},     {0.5, 0, 4983, 4983},     {1.0, -605, 10000, 4983},
        {1.0, 2000, 1000, 10000},   {1.0, -10000, 10000, 0},  {1.0, 10000, 0, 10000},
        {0.5, 2000, 498, 4983},     {0.043, 0, 0, 0},
    };
    for (const auto& c : cases) {
        instance->SetVolume(c.volume);
        instance->SetPan(c.pan);
        ASSERT_TRUE(instance->Play(true, false));
        const std::vector<int16_t> out = Pull(*mixer, 8);
        // The sound is constant, so the gains have to hold from the first frame on, without a
        // ramp.
        for (size_t f = 0; f < 8; ++f) {
            EXPECT_EQ(out[f * 2], c.left) << c.volume << " " << c.pan;
            EXPECT_EQ(out[f * 2 + 1], c.right) << c.volume << " " << c.pan;
        }
    }
}

TEST_F(DSoundManagerTest, MasterVolumeScalesTheWholeOutput) {
    LoadWav(1, ConstantWav(10000, 64));
    EXPECT_DOUBLE_EQ(manager.GetMasterVolume(), 1.0);
    manager.SetMasterVolume(0.25);
    EXPECT_DOUBLE_EQ(manager.GetMasterVolume(), 0.25);
    // The master volume is a plain factor in the mixer, not passed through the logarithmic curve
    // of SetVolume. 0.25 therefore gives 2500 of 10000.
    EXPECT_DOUBLE_EQ(mixer->GetMasterGain(), 0.25);
    ASSERT_TRUE(Create(1)->Play(true, false));
    const std::vector<int16_t> out = Pull(*mixer, 4);
    EXPECT_EQ(out[0], 2500);
    EXPECT_EQ(out[1], 2500);
    // Values above 1 are held at 1.
    manager.SetMasterVolume(7.0);
    EXPECT_DOUBLE_EQ(manager.GetMasterVolume(), 1.0);
}

TEST_F(DSoundManagerTest, InstancesAddUpAndAreLimitedBelowFullScale) {
    LoadWav(1, ConstantWav(20000, 64));
    LoadWav(2, ConstantWav(-5000, 64));
    ASSERT_TRUE(Create(1)->Play(true, false));
    ASSERT_TRUE(Create(2)->Play(true, false));
    EXPECT_EQ(Pull(*mixer, 1)[0], 15000);
    // A second instance of sound 1 brings the sum to 20000 + 20000 - 5000 = 35000, more than 16
    // bits can hold.
    ASSERT_TRUE(Create(1)->Play(true, false));
    // 35000 through the limiter: 24576 + 7424 tanh(10424 / 7424) = 31154.6
    EXPECT_EQ(Pull(*mixer, 1)[0], 31155);
}

TEST_F(DSoundManagerTest, EightBitAndStereoSoundsPlayOnTheirSides) {
    // 8-bit unsigned stereo: left 0xC0 -> +16384, right 0x60 -> -8192.
    LoadWav(1, MakeWav(2, 8, 44100, {0xC0, 0x60, 0xC0, 0x60, 0xC0, 0x60}));
    ASSERT_TRUE(Create(1)->Play(true, false));
    const std::vector<int16_t> out = Pull(*mixer, 2);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[1], -8192);
}

TEST_F(DSoundManagerTest, HalfRateSoundIsInterpolated) {
    LoadWav(1, MakeWav(1, 16, 22050, Samples16({0, 1000, 3000, 3000})));
    DSoundInstance* instance = Create(1);
    ASSERT_TRUE(instance->Play(false, false));
    const std::vector<int16_t> out = Pull(*mixer, 10);
    // At half the output rate each source frame lasts two output frames, and the second lies
    // midway to the next: 500 between 0 and 1000, 2000 between 1000 and 3000. The last frame is
    // held, not blended towards 0, so four source frames fill exactly eight before silence.
    const int16_t expected[] = {0, 500, 1000, 2000, 3000, 3000, 3000, 3000, 0, 0};
    for (size_t f = 0; f < 10; ++f) EXPECT_EQ(out[f * 2], expected[f]) << f;
    EXPECT_FALSE(instance->IsPlaying());
}

TEST_F(DSoundManagerTest, OncePlaysToTheEndLoopingWrapsAround) {
    LoadWav(1, MakeWav(1, 16, 44100, Samples16({100, 200, 300})));
    DSoundInstance* instance = Create(1);
    ASSERT_TRUE(instance->Play(true, false));
    // Seven frames are two turns of the loop and one frame more, so the wrap is crossed twice and
    // no gap may show.
    std::vector<int16_t> out = Pull(*mixer, 7);
    const int16_t looped[] = {100, 200, 300, 100, 200, 300, 100};
    for (size_t f = 0; f < 7; ++f) EXPECT_EQ(out[f * 2], looped[f]) << f;
    EXPECT_TRUE(instance->IsPlaying());
    // The loop would have gone on with 200. Play on a sounding instance goes back to the start and
    // also replaces the loop setting.
    ASSERT_TRUE(instance->Play(false, false));  // restarts from the top
    out = Pull(*mixer, 5);
    const int16_t once[] = {100, 200, 300, 0, 0};
    for (size_t f = 0; f < 5; ++f) EXPECT_EQ(out[f * 2], once[f]) << f;
    EXPECT_FALSE(instance->IsPlaying());
}

// --- the instance pool -------------------------------------------------------

TEST_F(DSoundManagerTest, ThirtyThirdInstanceIsRefused) {
    LoadWav(1, ConstantWav(100, 32));
    std::vector<SoundInstance*> playing;
    // All 32 loop, so none can finish and free its slot during the test.
    for (int i = 0; i < 32; ++i) {
        SoundInstance* instance = manager.CreateInstance(1);
        ASSERT_NE(instance, nullptr) << i;
        ASSERT_TRUE(instance->Play(true, false));
        playing.push_back(instance);
    }
    EXPECT_EQ(manager.CreateInstance(1), nullptr);
    // Far more than a second has passed, so a sweep is due, but it may take only freed instances
    // and all of these still play.
    clock.now += 5000;  // the sweep finds nothing to take either
    EXPECT_EQ(manager.CreateInstance(1), nullptr);
    playing[7]->Release();
    EXPECT_NE(manager.CreateInstance(1), nullptr);
    // The new instance took the released slot, so the count stays at the limit of 32.
    EXPECT_EQ(manager.GetInstanceCount(), 32);
}

TEST_F(DSoundManagerTest, FinishedAutoReleaseInstanceIsReusedBeforeTheSweep) {
    LoadWav(1, ConstantWav(100, 10));
    LoadWav(2, ConstantWav(100, 10));
    SoundInstance* once = manager.CreateInstance(1);
    ASSERT_TRUE(once->Play(false, true));
    // Looping sounds fill the other 31 slots, which leaves the once-played one as the only slot
    // that can come free.
    for (int i = 1; i < 32; ++i) ASSERT_TRUE(manager.CreateInstance(2)->Play(true, false));
    EXPECT_EQ(manager.CreateInstance(2), nullptr);  // still playing
    Pull(*mixer, 64);                               // the once-played sound ends
    // The clock has not moved since the refusal, so no new sweep has come due. The slot must be
    // found because its instance has ended and was marked to be freed.
    SoundInstance* reused = manager.CreateInstance(2);
    EXPECT_NE(reused, nullptr);
    EXPECT_EQ(manager.GetInstanceCount(), 32);
}

TEST_F(DSoundManagerTest, UnstartedAutoReleaseIsNotFreedAndSweepRunsOncePerSecond) {
    LoadWav(1, ConstantWav(100, 10));
    SoundInstance* a = manager.CreateInstance(1);
    SoundInstance* b = manager.CreateInstance(1);
    SoundInstance* c = manager.CreateInstance(1);
    // An instance that never played is not playing either, but that must not count as finished, or
    // it could be taken away between CreateInstance and Play.
    EXPECT_FALSE(a->IsFreed());
    a->Release();
    b->Release();
    c->Release();
    // Within the second only the first free slot is taken.
    ASSERT_NE(manager.CreateInstance(1), nullptr);
    // One of the three freed slots was refilled and the other two stay, as the clock has not
    // moved.
    EXPECT_EQ(manager.GetInstanceCount(), 3);
    clock.now += 1001;
    ASSERT_NE(manager.CreateInstance(1), nullptr);
    // Three less the two deleted plus the one just made. The pointers b and c are dead from here
    // on and must not be used.
    EXPECT_EQ(manager.GetInstanceCount(), 2);  // the sweep deleted b and c
}

TEST_F(DSoundManagerTest, StopAllSoundsKeepsAutoReleaseSoItIsCollected) {
    LoadWav(1, ConstantWav(100, 1000));
    SoundInstance* autoRelease = manager.CreateInstance(1);
    SoundInstance* looping = manager.CreateInstance(1);
    ASSERT_TRUE(autoRelease->Play(false, true));
    ASSERT_TRUE(looping->Play(true, false));
    // Stops both without clearing their flag to be freed when done, which is where it differs from
    // calling Stop on each.
    manager.StopAllSounds();
    EXPECT_FALSE(autoRelease->IsPlaying());
    EXPECT_FALSE(looping->IsPlaying());
    EXPECT_TRUE(AllZero(Pull(*mixer, 16)));
    // Stopped with the flag still set, so the slot can be reused. The looping one was played
    // without the flag and stays with its holder.
    EXPECT_TRUE(autoRelease->IsFreed());
    EXPECT_FALSE(looping->IsFreed());
    // A plain Stop clears freeWhenDone: that instance is kept.
    ASSERT_TRUE(looping->Play(false, true));
    looping->Stop();
    EXPECT_FALSE(looping->IsFreed());
}

TEST_F(DSoundManagerTest, FreedSoundKeepsPlayingInstancesAndRefusesNewOnes) {
    LoadWav(1, ConstantWav(1234, 64));
    SoundInstance* instance = manager.CreateInstance(1);
    ASSERT_TRUE(instance->Play(true, false));
    manager.FreeSound(1);
    EXPECT_FALSE(manager.HasSound(1));
    // The instance keeps the sample data in use after the manager has let go of the sound. Only
    // new instances are refused.
    EXPECT_EQ(Pull(*mixer, 1)[0], 1234);
    EXPECT_EQ(manager.CreateInstance(1), nullptr);
    EXPECT_EQ(manager.CreateInstance(256), nullptr);
}

// --- without a device --------------------------------------------------------

TEST(DSoundManagerSilentTest, WorksWithoutADevice) {
    ScratchDir dir;
    // Two ways to end up without a device: no window, or a null mixer. Both managers exist before
    // the first pass, and each is deleted at the end of its own.
    for (auto* manager : {new DSoundManager(nullptr, false), new DSoundManager(std::shared_ptr<Mixer>())}) {
        std::unique_ptr<DSoundManager> owner(manager);
        EXPECT_FALSE(manager->Initialized());
        // Without a device a missing file still counts as loaded, so a program can run silently.
        // The range of ids is checked all the same.
        EXPECT_TRUE(manager->LoadSound(3, dir / "missing"));
        EXPECT_FALSE(manager->LoadSound(300, dir / "missing"));
        SoundInstance* instance = manager->CreateInstance(3);
        ASSERT_NE(instance, nullptr);
        // Callers get a real instance and need no special case for silence. Only the result of
        // Play tells them that nothing sounds.
        EXPECT_FALSE(instance->Play(false, true));
        EXPECT_FALSE(instance->IsPlaying());
        instance->SetVolume(0.5);
        instance->ShiftPitch(3);
        manager->SetMasterVolume(0.5);
        // The level is remembered even though there is no mixer to hold it.
        EXPECT_DOUBLE_EQ(manager->GetMasterVolume(), 0.5);
        manager->StopAllSounds();
        manager->AttachToWindow(nullptr, true);
    }
}

// --- loading and the cache ---------------------------------------------------

TEST_F(DSoundManagerTest, LoadOrderPrefersCacheThenWav) {
    const std::string name = dir / "boom";
    WriteBytes(name + ".wav", ConstantWav(1, 10));
    // The two files differ in length so that the size tells which was read: 20 frames of 2 bytes
    // are 40, against 20 bytes for the plain WAV.
    WriteBytes(dir / "cached_boom.wav", ConstantWav(1, 20));
    ASSERT_TRUE(manager.LoadSound(5, name));
    EXPECT_EQ(manager.GetSourceDataSize(5), 40);
    std::filesystem::remove(dir / "cached_boom.wav");
    // Loading an id again replaces its sound, unlike a music song, which stays until it is
    // unloaded.
    ASSERT_TRUE(manager.LoadSound(5, name));
    EXPECT_EQ(manager.GetSourceDataSize(5), 20);
    EXPECT_FALSE(std::filesystem::exists(dir / "cached_boom.wav"));  // WAV sources are not cached
    EXPECT_FALSE(manager.LoadSound(6, dir / "nothing"));
    EXPECT_FALSE(manager.HasSound(6));
    EXPECT_FALSE(manager.LoadSound(256, name));
}

TEST_F(DSoundManagerTest, OggIsCachedAndTheCacheRefreshedWhenTheSourceChanges) {
    const std::string name = dir / "boom";
    std::filesystem::copy_file(FixturePath("tone.ogg"), name + ".ogg");
    ASSERT_TRUE(manager.LoadSound(1, name));
    // 2205 mono frames of 2 bytes each, counted after decoding.
    EXPECT_EQ(manager.GetSourceDataSize(1), 2205 * 2);
    const std::string cached = dir / "cached_boom.wav";
    ASSERT_TRUE(std::filesystem::exists(cached));

    // The cache names its source and records the source's time.
    const std::vector<uint8_t> bytes = ReadBytes(cached);
    ASSERT_GT(bytes.size(), 48u + name.size());
    // The 12-byte RIFF header and the 24-byte format chunk end at 36, where this chunk begins. Its
    // id and size take 8 bytes, so its contents start at 44: a 2-byte length, the path at 46, then
    // an 8-byte time.
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "dep ");
    const std::string source = name + ".ogg";
    EXPECT_EQ(bytes[44] | (bytes[45] << 8), static_cast<int>(source.size()));
    EXPECT_EQ(std::string(bytes.begin() + 46, bytes.begin() + 46 + static_cast<long>(source.size())), source);
    uint64_t stored = 0;
    // The time is stored with its lowest byte first, so it is put together from the last byte
    // down.
    for (int i = 7; i >= 0; --i) stored = (stored << 8) | bytes[46 + source.size() + static_cast<size_t>(i)];
    EXPECT_EQ(stored, FileSystem::ModificationTime(source));

    // An unchanged source: the next load reads the cache, here swapped for a
    // recognisable one with the same dependency.
    SoundBuffer marker;
    marker.samplesPerSecond = 44100;
    marker.data = Samples16({1, 2, 3});
    ASSERT_TRUE(SoundFile::WriteWav(cached, marker, &source));
    ASSERT_TRUE(manager.LoadSound(1, name));
    // Three samples of 2 bytes. Decoding the Ogg file again would have given 4410.
    EXPECT_EQ(manager.GetSourceDataSize(1), 6);

    // A changed source: the stale cache falls back to the Ogg file and is rewritten.
    std::filesystem::copy_file(FixturePath("chord.ogg"), source, std::filesystem::copy_options::overwrite_existing);
    // The copy may land in the same tick of the file time as the original. Moving it five seconds
    // ahead makes the change visible however coarse that time is.
    std::filesystem::last_write_time(source, std::filesystem::last_write_time(source) + std::chrono::seconds(5));
    ASSERT_TRUE(manager.LoadSound(1, name));
    // 11025 stereo frames of 4 bytes. Reading the cache back from disk below shows that it was
    // rewritten, not only passed over.
    EXPECT_EQ(manager.GetSourceDataSize(1), 11025 * 4);
    std::shared_ptr<SoundBuffer> reread;
    ASSERT_TRUE(SoundFile::ReadWav(cached, reread));
    EXPECT_EQ(reread->data.size(), 11025u * 4);
    EXPECT_EQ(reread->channels, 2);
}

TEST_F(DSoundManagerTest, SunAudioIsCachedAndRefreshed) {
    const std::string name = dir / "blip";
    WriteBytes(name + ".au", MakeSunAudio(1, 8000, 1, {0x80, 0xFF, 0x00}, 3));
    ASSERT_TRUE(manager.LoadSound(2, name));
    // Each mu-law byte expands to a 16-bit sample, so 3 bytes become 6 and the cache is a 16-bit
    // WAV.
    EXPECT_EQ(manager.GetSourceDataSize(2), 6);
    std::shared_ptr<SoundBuffer> cached;
    ASSERT_TRUE(SoundFile::ReadWav(dir / "cached_blip.wav", cached));
    EXPECT_EQ(cached->samplesPerSecond, 8000u);
    EXPECT_EQ(cached->bitsPerSample, 16);

    WriteBytes(name + ".au", MakeSunAudio(2, 8000, 1, {0x00, 0x7F, 0x80, 0xFF}, 4));
    std::filesystem::last_write_time(name + ".au",
                                     std::filesystem::last_write_time(name + ".au") + std::chrono::seconds(5));
    ASSERT_TRUE(manager.LoadSound(2, name));
    EXPECT_EQ(manager.GetSourceDataSize(2), 4);
    ASSERT_TRUE(SoundFile::ReadWav(dir / "cached_blip.wav", cached));
    EXPECT_EQ(cached->bitsPerSample, 8);
    // Encoding 2 is signed 8-bit, while a WAV holds 8-bit samples unsigned. Each value moves up by
    // 0x80: 0x00 becomes 0x80, 0x7F becomes 0xFF, 0x80 wraps to 0x00 and 0xFF to 0x7F.
    EXPECT_EQ(cached->data, (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x7F}));
}

TEST_F(DSoundManagerTest, CacheWhoseSourceIsGoneFallsToTheNextCandidate) {
    const std::string name = dir / "gone";
    const std::string source = name + ".ogg";
    std::filesystem::copy_file(FixturePath("tone.ogg"), source);
    ASSERT_TRUE(manager.LoadSound(1, name));
    std::filesystem::remove(source);
    // The cache still holds the samples, but with its source gone it cannot be checked for age and
    // is not used.
    EXPECT_FALSE(manager.LoadSound(1, name));  // no other candidate
    WriteBytes(name + ".wav", ConstantWav(7, 3));
    ASSERT_TRUE(manager.LoadSound(1, name));
    // Three frames of 2 bytes, so the WAV was read and not the leftover cache.
    EXPECT_EQ(manager.GetSourceDataSize(1), 6);
}

TEST_F(DSoundManagerTest, NameWithoutDirectoryUsesCacheInWorkingDirectory) {
    // The working directory belongs to the whole process. The results are kept in variables and
    // checked only after it is restored, so a failed check cannot leave later tests in the scratch
    // directory.
    const std::string previous = FileSystem::WorkingDirectory();
    ASSERT_TRUE(FileSystem::SetWorkingDirectory(dir.path.string()));
    std::filesystem::copy_file(FixturePath("tone.ogg"), "boom.ogg");
    const bool loaded = manager.LoadSound(1, "boom");
    const bool cached = std::filesystem::exists("cached_boom.wav");
    ASSERT_TRUE(FileSystem::SetWorkingDirectory(previous));
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(cached);
}

TEST_F(DSoundManagerTest, FailedLoadWritesNoCacheButKeepsWhatWasRead) {
    const std::string name = dir / "short";
    // Claims 10 mu-law bytes, holds 4.
    WriteBytes(name + ".au", MakeSunAudio(1, 8000, 1, {1, 2, 3, 4}, 10));
    EXPECT_FALSE(manager.LoadSound(4, name));
    EXPECT_FALSE(std::filesystem::exists(dir / "cached_short.wav"));
    EXPECT_TRUE(manager.HasSound(4));
    // The 4 bytes present were decoded to 8 and stored under the id, even though the load reports
    // failure. A false result therefore does not mean that the id is empty.
    EXPECT_EQ(manager.GetSourceDataSize(4), 8);
}

TEST(DSoundManagerWindowTest, WindowedManagerPlaysThroughTheSharedOutput) {
    // SDL's dummy drivers stand in for a desktop and a card under test.
    std::string error;
    ASSERT_TRUE(Desktop::InitVideo(error)) << error;
    PlatformWindow platformWindow;
    ASSERT_TRUE(platformWindow.Create("sound", 0, 0, 64, 64, false, error)) << error;
    PlatformWindow* window = &platformWindow;
    DSoundManager manager(window, true);
    EXPECT_TRUE(manager.Initialized());
    EXPECT_FALSE(manager.HaveFMod());
    ASSERT_NE(manager.GetMixer(), nullptr);
    manager.SetMasterVolume(0.5);
    DSoundManager second(window, false);
    // Managers made with a window share one mixer, so the second sees the 0.5 set through the
    // first.
    EXPECT_EQ(second.GetMixer(), manager.GetMixer());
    EXPECT_DOUBLE_EQ(second.GetMasterVolume(), 0.5);
    // Put back because the level lives in the shared output, where it would carry over to whatever
    // uses that output next.
    manager.SetMasterVolume(1.0);
}
