// The FMOD-style back end: library volume scales, sample songs with an intro
// and a looping part, the sample cache, modules at an order, fades.
#include "sound/FModMusicInterface.h"

#include "sound/SoundFile.h"

#include "ModuleFixture.h"
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace Kesto;
using namespace SoundTest;

namespace {

// These tests run the music back end without an audio device: a song is loaded from a scratch
// folder, started through the interface, and its output is taken from the shared mixer with Pull.
// Because Pull renders synchronously, the exact 16-bit samples can be compared, with the left
// channel of frame f at index f * 2. Playback moves only as frames are pulled and fades move only
// as Update is called, so the order of these calls decides what each expectation sees. Every test
// gets its own mixer, player and folder, so song ids can be reused between tests.
class FModMusicInterfaceTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so mixer has to stay declared above music: the
    // player built here takes the finished mixer pointer.
    FModMusicInterfaceTest()
        : mixer(std::make_shared<Mixer>()), music(nullptr, std::make_shared<MusicPlayer>(mixer)) {}

    // Sample songs are looked up as "cached_<name>.wav" first.
    std::string WriteCachedSample(const std::string& name, const std::vector<int16_t>& samples,
                                  uint32_t rate = 44100) {
        WriteBytes(dir / ("cached_" + name + ".wav"), MakeWav(1, 16, rate, Samples16(samples)));
        // The returned path has neither the "cached_" prefix nor an extension, since the loader
        // adds both: dir/theme leads to dir/cached_theme.wav.
        return dir / name;
    }

    ScratchDir dir;
    std::shared_ptr<Mixer> mixer;
    FModMusicInterface music;
};

int Peak(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

}  // namespace

TEST_F(FModMusicInterfaceTest, SampleSongPlaysAtOneHundredOf255) {
    ASSERT_TRUE(music.LoadSampleMusic(1, WriteCachedSample("theme", std::vector<int16_t>(100, 10000)), true));
    music.PlaySong(1, -1, false);
    EXPECT_TRUE(music.IsPlaying(1));
    // trunc(100 * master * volume) / 255 of full scale.
    const struct {
        double master, song;
        // With samples of 10000: 100 / 255 gives 3921.6, so 3922; 50 / 255 gives 1960.8, so 1961;
        // trunc(100 * 0.5 * 0.5) = 25 gives 980.4, so 980.
        int16_t expected;
    } cases[] = {{1.0, 1.0, 3922}, {0.5, 1.0, 1961}, {0.5, 0.5, 980}, {1.0, 0.0, 0}};
    for (const auto& c : cases) {
        music.SetVolume(c.master);
        music.SetSongLevel(1, c.song);
        // Each pull moves the song on by one frame, which doesn't matter here because all its
        // samples are equal.
        EXPECT_EQ(Pull(*mixer, 1)[0], c.expected) << c.master << " " << c.song;
    }
}

TEST_F(FModMusicInterfaceTest, IntroPlaysOnceThenTheSecondPartLoops) {
    const std::string intro = WriteCachedSample("intro", {100, 100, 100});
    const std::string body = WriteCachedSample("body", {200, 300});
    ASSERT_TRUE(music.LoadIntroLoopMusic(1, intro, body, true));
    music.SetVolume(2.6);  // 260, held at the full 255: exact levels
    music.PlaySong(1, -1, false);
    // Nine frames cover the three intro frames and three passes of the two-frame body.
    const std::vector<int16_t> out = Pull(*mixer, 9);
    const int16_t expected[] = {100, 100, 100, 200, 300, 200, 300, 200, 300};
    for (size_t f = 0; f < 9; ++f) EXPECT_EQ(out[f * 2], expected[f]) << f;

    // Without the loop flag both parts play once.
    ASSERT_TRUE(music.LoadIntroLoopMusic(2, intro, body, false));
    // Song 1 loops without end, so it must be stopped or the mixer would add it to song 2.
    music.StopSong(1);
    music.PlaySong(2, -1, false);
    // Two frames more than the five that exist: they show the silence after the end and let the
    // stream run out before IsPlaying is asked.
    const std::vector<int16_t> once = Pull(*mixer, 7);
    const int16_t expectedOnce[] = {100, 100, 100, 200, 300, 0, 0};
    for (size_t f = 0; f < 7; ++f) EXPECT_EQ(once[f * 2], expectedOnce[f]) << f;
    EXPECT_FALSE(music.IsPlaying(2));
}

TEST_F(FModMusicInterfaceTest, IntroLoopNeedsBothPartsInOneFormat) {
    const std::string intro = WriteCachedSample("intro", {1, 2});
    const std::string slow = WriteCachedSample("slow", {1, 2}, 22050);
    // One stereo frame at the same rate and width as the intro, so only the channel count differs;
    // the "slow" file above differs only in rate.
    WriteBytes(dir / "cached_stereo.wav", MakeWav(2, 16, 44100, Samples16({1, 2})));
    EXPECT_FALSE(music.LoadIntroLoopMusic(1, intro, slow, true));
    EXPECT_FALSE(music.LoadIntroLoopMusic(1, intro, dir / "stereo", true));
    EXPECT_FALSE(music.LoadIntroLoopMusic(1, intro, dir / "missing", true));
    // A failed load leaves no entry behind under its id.
    EXPECT_EQ(music.GetSongInfo(1), nullptr);
}

TEST_F(FModMusicInterfaceTest, OggSampleWritesAPlainCachedWav) {
    std::filesystem::copy_file(FixturePath("tone.ogg"), dir / "tune.ogg");
    ASSERT_TRUE(music.LoadSampleMusic(1, dir / "tune", false));
    const std::vector<uint8_t> cached = ReadBytes(dir / "cached_tune.wav");
    // A 44-byte header, then 2205 mono frames of two bytes: 4454 bytes in all.
    ASSERT_EQ(cached.size(), 44u + 2205 * 2);
    EXPECT_EQ(std::string(cached.begin(), cached.begin() + 4), "RIFF");
    // The RIFF size counts everything after its own eight bytes, 4446 here, so the low three bytes
    // of the field are enough.
    EXPECT_EQ(cached[4] | (cached[5] << 8) | (cached[6] << 16), 36 + 2205 * 2);
    EXPECT_EQ(std::string(cached.begin() + 36, cached.begin() + 40), "data");  // no "dep " chunk
    // Later loads read the cache, even with the Ogg file gone.
    std::filesystem::remove(dir / "tune.ogg");
    // This works because the cached file names no source; a "dep " chunk would make the reader
    // refuse it once the Ogg file is gone.
    EXPECT_TRUE(music.LoadSampleMusic(2, dir / "tune", false));
    EXPECT_FALSE(music.LoadSampleMusic(3, dir / "nothing", false));
}

TEST_F(FModMusicInterfaceTest, ModuleStartsAtOrderNineAndScalesTo256) {
    // The bytes are a ProTracker module despite the .xm name, and the load must still succeed.
    WriteBytes(dir / "song.xm", NoteAtOrderNineMod());
    ASSERT_TRUE(music.LoadSong(1, dir / "song.xm"));
    EXPECT_NE(music.GetSongInfo(1)->streamHandle, 0u);
    music.PlaySong(1, 9, false);
    EXPECT_EQ(music.GetPlayer().GetOrder(music.GetSongInfo(1)->streamHandle), 9);
    const std::vector<int16_t> full = Pull(*mixer, 2000);
    // Also guards the comparison below, which two silent pulls would pass.
    EXPECT_GT(Peak(full), 300);
    music.SetVolume(0.5);  // 50 of 256 instead of 100
    // Playing from order 9 again restarts the note, so both pulls cover the same stretch and can
    // be compared sample by sample.
    music.PlaySong(1, 9, false);
    const std::vector<int16_t> half = Pull(*mixer, 2000);
    for (size_t i = 0; i < full.size(); ++i) EXPECT_NEAR(half[i], full[i] / 2.0, 1.0) << i;
    // Order -1 begins at order 0, where the pattern is empty: 4410 frames are 100 ms of the long
    // silent lead-in.
    music.PlaySong(1, -1, false);
    EXPECT_TRUE(AllZero(Pull(*mixer, 4410)));
    EXPECT_FALSE(music.LoadSong(2, dir / "missing.xm"));
}

TEST_F(FModMusicInterfaceTest, FadeInDoesNotRestartAPlayingSong) {
    WriteBytes(dir / "song.mod", NoteAtOrderNineMod());
    ASSERT_TRUE(music.LoadSong(1, dir / "song.mod"));
    music.PlaySong(1, 9, false);
    // With the song already playing, order -1 leaves the position alone, so it stays at 9.
    music.FadeSongIn(1, -1, 0.01, false);
    EXPECT_EQ(music.GetPlayer().GetOrder(music.GetSongInfo(1)->streamHandle), 9);
    music.StopSong(1);
    music.FadeSongIn(1, -1, 0.01, false);  // stopped: starts over from order 0
    EXPECT_EQ(music.GetPlayer().GetOrder(music.GetSongInfo(1)->streamHandle), 0);
    music.FadeSongIn(1, 9, 0.01, false);  // playing: only jumps
    EXPECT_EQ(music.GetPlayer().GetOrder(music.GetSongInfo(1)->streamHandle), 9);
    for (int i = 0; i < 100; ++i) music.Update();
    // A hundred steps of 0.01 span the whole range. Summing 0.01 in doubles doesn't land exactly
    // on 1.0, so this exact comparison relies on the volume being held at the top.
    EXPECT_EQ(music.GetSongInfo(1)->volume, 1.0);
}

TEST_F(FModMusicInterfaceTest, FadesAndStops) {
    // Both songs loop, so neither can end by itself and only the fade can make IsPlaying false
    // below.
    ASSERT_TRUE(music.LoadSampleMusic(1, WriteCachedSample("a", std::vector<int16_t>(64, 10000)), true));
    ASSERT_TRUE(music.LoadSampleMusic(2, WriteCachedSample("b", std::vector<int16_t>(64, 10000)), true));
    // FMOD starts a fade-out whatever the volume.
    music.FadeSongOut(1, true, 0.1);
    EXPECT_EQ(music.GetSongInfo(1)->fadeStep, -0.1);
    music.PlaySong(1, -1, false);
    music.PlaySong(2, -1, false);
    music.FadeAllSongsOut(true, 0.5);
    // From full volume, two steps of 0.5 reach zero; the third update is spare.
    for (int i = 0; i < 3; ++i) music.Update();
    EXPECT_FALSE(music.IsPlaying(1));
    EXPECT_FALSE(music.IsPlaying(2));
    EXPECT_TRUE(AllZero(Pull(*mixer, 8)));
}

TEST_F(FModMusicInterfaceTest, PauseResumeAndWhatThisBackEndIgnores) {
    ASSERT_TRUE(music.LoadSampleMusic(1, WriteCachedSample("a", std::vector<int16_t>(64, 10000)), true));
    music.PlaySong(1, -1, false);
    music.PauseSong(1);
    EXPECT_TRUE(AllZero(Pull(*mixer, 8)));
    music.ResumeSong(1);
    EXPECT_EQ(Pull(*mixer, 1)[0], 3922);
    // None of the next four calls may change anything: the limit stays 1.0 and the song plays on
    // at 3922, where a factor of 0.1 would give about 392.
    music.SetSongLevelLimit(1, 0.1);
    music.SetSongAmplification(1, 0.1);
    music.PauseAllSongs();
    music.UnloadSong(1);
    EXPECT_EQ(music.GetSongInfo(1)->levelLimit, 1.0);
    EXPECT_EQ(Pull(*mixer, 1)[0], 3922);
    music.StopAllSongs();
    EXPECT_TRUE(AllZero(Pull(*mixer, 8)));
}
