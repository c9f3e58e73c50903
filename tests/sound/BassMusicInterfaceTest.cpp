// The BASS-style back end on a mixer the tests pull from: song kinds, fades,
// level limits, volumes in the mixed output, modules started at an order.
#include "sound/BassMusicInterface.h"

#include "sound/DSoundManager.h"

#include "ModuleFixture.h"
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace Kesto;
using namespace SoundTest;

namespace {

// Fixture for the music back end on a mixer no device drains. Playback moves on only when a test
// pulls frames, and fades only when it calls Update, so a test decides exactly how much of each
// has passed before it looks at a level.
class BassMusicInterfaceTest : public ::testing::Test {
protected:
    // The mixer is declared before the back end, so it already exists when the player is built on
    // it. The directory comes first of all and so is destroyed last, after the back end that
    // loaded from it.
    BassMusicInterfaceTest()
        : mixer(std::make_shared<Mixer>()), music(nullptr, std::make_shared<MusicPlayer>(mixer)) {}

    // A looping WAV stream of constant 16-bit `value`, loaded as `id`.
    void LoadConstantStream(int id, int16_t value) {
        // The name is built from the id, and the reload test relies on it to find the file again.
        // A constant signal makes any pulled sample show the level directly, wherever playback
        // stands.
        const std::string file = dir / ("stream" + std::to_string(id) + ".wav");
        WriteBytes(file, ConstantWav(value, 1000));
        ASSERT_TRUE(music.LoadSong(id, file));
    }
    void LoadModule(int id, const std::vector<uint8_t>& bytes, const std::string& name = "song.mod") {
        // Each module gets the same default name, so a second load in one test overwrites the
        // first file unless a name is passed.
        WriteBytes(dir / name, bytes);
        ASSERT_TRUE(music.LoadSong(id, dir / name));
    }
    // The id must be loaded: GetSongInfo gives null for an unknown one, and the result is
    // dereferenced here unchecked.
    double Volume(int id) { return music.GetSongInfo(id)->volume; }

    ScratchDir dir;
    std::shared_ptr<Mixer> mixer;
    BassMusicInterface music;
};

double PeakOf(const std::vector<int16_t>& samples) {
    int peak = 0;
    // Widened to int before abs, because 32768 does not fit in 16 bits. An empty vector gives 0.
    for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

}  // namespace

TEST_F(BassMusicInterfaceTest, ExtensionChoosesStreamOrModule) {
    // The upper-case extension shows that the choice ignores case.
    std::filesystem::copy_file(FixturePath("tone.ogg"), dir / "a.OGG");
    ASSERT_TRUE(music.LoadSong(1, dir / "a.OGG"));
    EXPECT_NE(music.GetSongInfo(1)->streamHandle, 0u);
    EXPECT_EQ(music.GetSongInfo(1)->musicHandle, 0u);

    WriteBytes(dir / "b.Wav", ConstantWav(1, 10));
    ASSERT_TRUE(music.LoadSong(2, dir / "b.Wav"));
    EXPECT_NE(music.GetSongInfo(2)->streamHandle, 0u);

    for (const char* name : {"c.it", "c.xm", "c.mod", "music.mo3"}) {
        WriteBytes(dir / name, NoteAtOrderNineMod());  // libopenmpt reads by content
        ASSERT_TRUE(music.LoadSong(3, dir / name)) << name;
        EXPECT_NE(music.GetSongInfo(3)->musicHandle, 0u) << name;
        EXPECT_EQ(music.GetSongInfo(3)->streamHandle, 0u) << name;
        // Without this unload the next name would prove nothing: LoadSong on an id in use returns
        // true and keeps the song it has.
        music.UnloadSong(3);
        EXPECT_EQ(music.GetSongInfo(3), nullptr);
    }

    // A stream extension on module bytes, a module name on noise, no file,
    // and MP3, which this build cannot decode: nothing is stored.
    WriteBytes(dir / "d.ogg", NoteAtOrderNineMod());
    WriteBytes(dir / "e.xm", std::vector<uint8_t>(2000, 0x11));
    WriteBytes(dir / "f.mp3", std::vector<uint8_t>(100, 0xFF));
    for (const char* name : {"d.ogg", "e.xm", "missing.it", "f.mp3"}) {
        EXPECT_FALSE(music.LoadSong(4, dir / name)) << name;
        EXPECT_EQ(music.GetSongInfo(4), nullptr) << name;
    }
}

TEST_F(BassMusicInterfaceTest, LoadedIdKeepsItsSong) {
    LoadConstantStream(1, 1000);
    const MusicPlayer::Handle first = music.GetSongInfo(1)->streamHandle;
    WriteBytes(dir / "other.wav", ConstantWav(2000, 10));
    // Success here means that the id has a song, not that this file became it. The unchanged
    // handle and the level of 1000, not 2000, both show that.
    EXPECT_TRUE(music.LoadSong(1, dir / "other.wav"));
    EXPECT_EQ(music.GetSongInfo(1)->streamHandle, first);
    music.PlaySong(1, -1, false);
    EXPECT_EQ(Pull(*mixer, 1)[0], 1000);
}

TEST_F(BassMusicInterfaceTest, FadeInReachesTheLimitAfterOneHundredUpdates) {
    LoadConstantStream(1, 10000);
    // A song is silent after loading until PlaySong, a fade or SetSongLevel raises it.
    EXPECT_EQ(Volume(1), 0.0);
    music.FadeSongIn(1, -1, 0.01, false);
    EXPECT_TRUE(music.IsPlaying(1));
    // 99 steps of 0.01 come to about 0.99, still short of the limit.
    for (int update = 1; update <= 99; ++update) music.Update();
    EXPECT_LT(Volume(1), 1.0);
    music.Update();
    // Exact equality holds because the volume is set to the limit when a step reaches it. Adding
    // 0.01 a hundred times in doubles gives slightly more than 1.
    EXPECT_EQ(Volume(1), 1.0);
    // The cleared step is what ends the fade, so the further update below changes nothing.
    EXPECT_EQ(music.GetSongInfo(1)->fadeStep, 0.0);
    music.Update();
    EXPECT_EQ(Volume(1), 1.0);
    EXPECT_EQ(Pull(*mixer, 1)[0], 10000);
}

TEST_F(BassMusicInterfaceTest, FadeOutWithStopStopsAndPlaySongRestartsAtTheLimit) {
    LoadConstantStream(1, 10000);
    music.PlaySong(1, -1, false);
    EXPECT_EQ(Volume(1), 1.0);
    music.FadeSongOut(1, true, 0.01);
    int updates = 0;
    // The cap of 200 turns a fade that never stops the song into a failed check, not an endless
    // loop.
    while (music.IsPlaying(1) && updates < 200) {
        music.Update();
        ++updates;
    }
    // 100 steps of 0.01 leave a rounding residue just above 0; the next one stops.
    EXPECT_GE(updates, 100);
    EXPECT_LE(updates, 101);
    EXPECT_EQ(Volume(1), 0.0);
    EXPECT_TRUE(AllZero(Pull(*mixer, 16)));
    // The fade left the volume at 0, so PlaySong has to raise it again or the restarted song would
    // be inaudible.
    music.PlaySong(1, -1, false);
    EXPECT_TRUE(music.IsPlaying(1));
    EXPECT_EQ(Volume(1), 1.0);
    EXPECT_EQ(Pull(*mixer, 1)[0], 10000);
}

TEST_F(BassMusicInterfaceTest, FadeOutWithoutStopKeepsPlayingSilently) {
    LoadConstantStream(1, 10000);
    music.PlaySong(1, -1, false);
    music.FadeSongOut(1, false, 0.25);
    // Four steps of 0.25 go from 1 to 0. The two extra updates show that the volume does not fall
    // below 0 and that the song is not stopped.
    for (int i = 0; i < 6; ++i) music.Update();
    EXPECT_EQ(Volume(1), 0.0);
    EXPECT_TRUE(music.IsPlaying(1));
    EXPECT_TRUE(AllZero(Pull(*mixer, 16)));
}

TEST_F(BassMusicInterfaceTest, FadeOutOfASilentSongDoesNotStart) {
    LoadConstantStream(1, 10000);
    // The song was never played, so its volume is already 0 and no fade step is set.
    music.FadeSongOut(1, true, 0.1);
    EXPECT_EQ(music.GetSongInfo(1)->fadeStep, 0.0);
    // FadeAllSongsOut makes no such test.
    music.FadeAllSongsOut(true, 0.1);
    // A fade out is stored as a negative step, a fade in as a positive one.
    EXPECT_EQ(music.GetSongInfo(1)->fadeStep, -0.1);
}

TEST_F(BassMusicInterfaceTest, FadeAllSongsOutFadesEverySong) {
    LoadConstantStream(1, 1000);
    LoadConstantStream(2, 2000);
    music.PlaySong(1, -1, false);
    music.PlaySong(2, -1, false);
    music.FadeAllSongsOut(true, 0.5);
    music.Update();
    EXPECT_EQ(Volume(1), 0.5);
    EXPECT_EQ(Volume(2), 0.5);
    // The volumes go 1, 0.5, 0. The third update allows for a stop that comes one update after 0
    // is reached, so the test does not fix which of the last two stops the songs.
    music.Update();
    music.Update();
    EXPECT_FALSE(music.IsPlaying(1));
    EXPECT_FALSE(music.IsPlaying(2));
}

TEST_F(BassMusicInterfaceTest, LevelLimitLowersAtOnceAndCapsFades) {
    LoadConstantStream(1, 10000);
    music.PlaySong(1, -1, false);
    music.SetSongLevel(1, 0.8);
    EXPECT_EQ(Pull(*mixer, 1)[0], 8000);
    // The limit is below the current 0.8, so the volume drops to it without waiting for an Update.
    music.SetSongLevelLimit(1, 0.5);
    EXPECT_EQ(Volume(1), 0.5);
    EXPECT_EQ(Pull(*mixer, 1)[0], 5000);
    // Stopping also resets the volume to 0, which is why the fade below counts from the bottom.
    music.StopSong(1);
    EXPECT_EQ(Volume(1), 0.0);
    music.FadeSongIn(1, -1, 0.01, false);
    // 49 steps reach about 0.49, and the fiftieth arrives at the limit of 0.5, half the updates a
    // full fade needs.
    for (int i = 0; i < 49; ++i) music.Update();
    EXPECT_LT(Volume(1), 0.5);
    music.Update();
    EXPECT_EQ(Volume(1), 0.5);
    for (int i = 0; i < 10; ++i) music.Update();
    EXPECT_EQ(Volume(1), 0.5);
    music.PlaySong(1, -1, false);  // plays at the limit
    EXPECT_EQ(Volume(1), 0.5);
}

TEST_F(BassMusicInterfaceTest, MixedLevelsFollowSongAndGlobalVolumeInWholePercents) {
    LoadConstantStream(1, 10000);
    music.PlaySong(1, -1, false);
    EXPECT_EQ(Pull(*mixer, 1)[0], 10000);
    const struct {
        double song, global;
        // Fractions of a percent are cut off, not rounded. A song level of 0.505 counts as 50
        // percent and gives 5000, not 5050; a global 0.259 counts as 25 percent and gives 2500,
        // not 2590. The two volumes multiply: 0.5 times 0.5 gives 2500.
        int16_t expected;
    } cases[] = {{0.5, 1.0, 5000}, {0.505, 1.0, 5000}, {0.5, 0.5, 2500}, {1.0, 0.259, 2500}, {0.0, 1.0, 0}};
    for (const auto& c : cases) {
        music.SetSongLevel(1, c.song);
        music.SetVolume(c.global);
        const std::vector<int16_t> out = Pull(*mixer, 1);
        EXPECT_EQ(out[0], c.expected) << c.song << " " << c.global;
        // Samples are interleaved left and right, and a mono stream must reach both sides alike.
        EXPECT_EQ(out[1], c.expected) << c.song << " " << c.global;
    }
}

TEST_F(BassMusicInterfaceTest, PauseAndResume) {
    LoadConstantStream(1, 3000);
    LoadConstantStream(2, 4000);
    music.PlaySong(1, -1, false);
    music.PlaySong(2, -1, false);
    // 3000 + 4000. The sum stays well under the level where the mixer's limiter begins to bend it,
    // so it is exact.
    EXPECT_EQ(Pull(*mixer, 1)[0], 7000);
    music.PauseSong(1);
    EXPECT_FALSE(music.IsPlaying(1));
    EXPECT_EQ(Pull(*mixer, 1)[0], 4000);
    music.PauseAllSongs();
    EXPECT_TRUE(AllZero(Pull(*mixer, 4)));
    music.ResumeSong(2);
    EXPECT_EQ(Pull(*mixer, 1)[0], 4000);
    // Song 2 already plays and is not doubled. Song 1 was paused twice, by itself and with the
    // rest, yet one resume is enough, so pauses do not nest.
    music.ResumeAllSongs();
    EXPECT_EQ(Pull(*mixer, 1)[0], 7000);
    music.StopAllSongs();
    EXPECT_TRUE(AllZero(Pull(*mixer, 4)));
}

TEST_F(BassMusicInterfaceTest, AReloadedSongPlaysTheNewFileAndABrokenOneKeepsTheOld) {
    LoadConstantStream(1, 3000);
    music.PlaySong(1, -1, false);
    EXPECT_EQ(Pull(*mixer, 1)[0], 3000);
    const std::string file = dir / "stream1.wav";
    WriteBytes(file, ConstantWav(5000, 1000));
    std::vector<std::string> problems;
    // The path has to match the one the song was loaded from, and the result is the number of
    // songs reloaded. The song was playing and goes on doing so with the new data.
    EXPECT_EQ(music.ReloadSongFile(file, problems), 1);
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(music.IsPlaying(1));
    EXPECT_EQ(Pull(*mixer, 1)[0], 5000);
    // Four bytes of header are no complete WAV. The reload then counts 0 songs, adds one message
    // and leaves the 5000 stream sounding.
    WriteBytes(file, {'R', 'I', 'F', 'F'});
    EXPECT_EQ(music.ReloadSongFile(file, problems), 0);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], file + ":1: Failed to load music: " + file);
    EXPECT_EQ(Pull(*mixer, 1)[0], 5000);
    // A module goes on at the order it had reached.
    LoadModule(2, NoteAtOrderNineMod());
    music.PlaySong(2, 9, false);
    EXPECT_EQ(music.ReloadSongFile(dir / "song.mod", problems), 1);
    EXPECT_TRUE(music.IsPlaying(2));
    // The handle is looked up again after the reload, so the check does not depend on it staying
    // the same.
    EXPECT_EQ(music.GetPlayer().GetOrder(music.GetSongInfo(2)->musicHandle), 9);
}

TEST_F(BassMusicInterfaceTest, ModuleStartedAtOrderNinePlaysFromThere) {
    LoadModule(1, NoteAtOrderNineMod());
    music.PlaySong(1, 9, false);
    EXPECT_EQ(music.GetPlayer().GetOrder(music.GetSongInfo(1)->musicHandle), 9);
    // 4410 frames are a tenth of a second at the mixer's 44100 Hz.
    EXPECT_GT(PeakOf(Pull(*mixer, 4410)), 1000);
    // From the start, or from another empty order, the first tenth of a
    // second is silent.
    for (int offset : {-1, 0, 5}) {
        music.PlaySong(1, offset, false);
        EXPECT_TRUE(AllZero(Pull(*mixer, 4410))) << offset;
    }
    // A fade-in from -1 goes on where the song was stopped.
    music.PlaySong(1, 9, false);
    Pull(*mixer, 100);
    music.StopSong(1);
    music.FadeSongIn(1, -1, 0.5, false);
    // One step of 0.5 brings the volume to half, hence the lower threshold of 300 below where full
    // volume was checked against 1000.
    music.Update();
    EXPECT_GT(PeakOf(Pull(*mixer, 4410)), 300);
}

TEST_F(BassMusicInterfaceTest, NoLoopModuleEndsLoopingOneGoesOn) {
    LoadModule(1, ShortMod());
    music.PlaySong(1, -1, true);
    // One second of output is longer than the module, so with looping off it has ended by now.
    Pull(*mixer, 44100);
    EXPECT_FALSE(music.IsPlaying(1));
    EXPECT_TRUE(AllZero(Pull(*mixer, 100)));
    music.PlaySong(1, -1, false);
    Pull(*mixer, 44100);
    // The same second with looping on wraps around, and the peak check shows that it is still
    // heard, not merely marked as playing.
    EXPECT_TRUE(music.IsPlaying(1));
    EXPECT_GT(PeakOf(Pull(*mixer, 4410)), 1000);
}

TEST_F(BassMusicInterfaceTest, StreamOffsetRestartsAndMinusOneGoesOn) {
    // A 4-frame ramp played once.
    WriteBytes(dir / "ramp.wav", MakeWav(1, 16, 44100, Samples16({100, 200, 300, 400})));
    ASSERT_TRUE(music.LoadSong(1, dir / "ramp.wav"));
    music.PlaySong(1, -1, true);
    // Index 2 is the left sample of the second frame. Two frames are now used up, so the next one
    // due is 300.
    EXPECT_EQ(Pull(*mixer, 2)[2], 200);
    music.PlaySong(1, -1, true);  // no flush: goes on
    EXPECT_EQ(Pull(*mixer, 1)[0], 300);
    music.PlaySong(1, 0, true);  // any offset starts over
    EXPECT_EQ(Pull(*mixer, 1)[0], 100);
    // Only 200, 300 and 400 remain, so ten frames run past the end and the stream finishes.
    Pull(*mixer, 10);
    EXPECT_FALSE(music.IsPlaying(1));
    music.PlaySong(1, -1, false);  // a finished stream starts over, then loops
    const std::vector<int16_t> out = Pull(*mixer, 6);
    EXPECT_EQ(out[0], 100);
    // Six frames of the looping ramp are 100, 200, 300, 400, 100, 200. Indices 8 and 10 are the
    // left samples of the fifth and sixth.
    EXPECT_EQ(out[8], 100);
    EXPECT_EQ(out[10], 200);
}

TEST_F(BassMusicInterfaceTest, AmplificationScalesModules) {
    LoadModule(1, NoteAtOrderNineMod());
    music.PlaySong(1, 9, false);
    const std::vector<int16_t> normal = Pull(*mixer, 2000);
    music.SetSongAmplification(1, 0.25);  // 25 of the library's 50
    // Starting at order nine again makes both recordings cover the same music, so they can be
    // compared sample by sample.
    music.PlaySong(1, 9, false);
    const std::vector<int16_t> half = Pull(*mixer, 2000);
    // Two silent recordings would also pass the comparison, so the first must be audible.
    ASSERT_GT(PeakOf(normal), 1000);
    for (size_t i = 0; i < normal.size(); ++i) EXPECT_NEAR(half[i], normal[i] / 2.0, 1.0) << i;
}

TEST_F(BassMusicInterfaceTest, EffectsAndMusicMixTogetherUnderOneMasterVolume) {
    LoadModule(1, NoteAtOrderNineMod());
    music.PlaySong(1, 9, false);
    const std::vector<int16_t> alone = Pull(*mixer, 2000);
    ASSERT_GT(PeakOf(alone), 1000);

    DSoundManager sounds(mixer);
    WriteBytes(dir / "hum.wav", ConstantWav(1000, 100));
    ASSERT_TRUE(sounds.LoadSound(0, dir / "hum"));
    SoundInstance* effect = sounds.CreateInstance(0);
    ASSERT_TRUE(effect->Play(true, false));
    // The music restarts to line up with the first recording. The effect need not, since it is a
    // looping constant that adds 1000 at any position.
    music.PlaySong(1, 9, false);
    const std::vector<int16_t> together = Pull(*mixer, 2000);
    for (size_t i = 0; i < alone.size(); ++i) EXPECT_NEAR(together[i], alone[i] + 1000, 1.0) << i;

    // Set through the sound manager, yet it halves the music too, because the gain belongs to the
    // mixer both share.
    sounds.SetMasterVolume(0.5);
    music.PlaySong(1, 9, false);
    const std::vector<int16_t> halved = Pull(*mixer, 2000);
    for (size_t i = 0; i < alone.size(); ++i) EXPECT_NEAR(halved[i], (alone[i] + 1000) / 2.0, 1.0) << i;
}

TEST_F(BassMusicInterfaceTest, UnknownIdsAreIgnored) {
    // Nothing is loaded under 7. Each call has to return without touching a song, and the null
    // info at the end shows that none of them created an entry.
    music.PlaySong(7, -1, false);
    music.FadeSongIn(7, 3, 0.1, false);
    music.FadeSongOut(7, true, 0.1);
    music.SetSongLevel(7, 1.0);
    music.SetSongLevelLimit(7, 1.0);
    music.SetSongAmplification(7, 1.0);
    music.PauseSong(7);
    music.ResumeSong(7);
    music.StopSong(7);
    music.UnloadSong(7);
    music.Update();
    EXPECT_FALSE(music.IsPlaying(7));
    EXPECT_EQ(music.GetSongInfo(7), nullptr);
}

TEST(BassMusicInterfaceSharedTest, BackEndsShareTheOutput) {
    BassMusicInterface first(nullptr);
    BassMusicInterface second(nullptr);
    // Without a player of their own, both back ends use one and the same object, so the addresses
    // are compared.
    EXPECT_EQ(&first.GetPlayer(), &second.GetPlayer());
    EXPECT_NE(first.GetPlayer().GetMixer(), nullptr);
}

TEST(MusicInterfaceTest, PlainInterfaceIsSilent) {
    MusicInterface music;
    // The base class loads nothing and says so. The other calls are accepted without effect, so a
    // caller can use it in place of a real back end.
    EXPECT_FALSE(music.LoadSong(1, "music/music.mo3"));
    music.PlaySong(1, -1, false);
    music.FadeSongIn(1, 0, 0.1, false);
    music.FadeAllSongsOut(true, 0.1);
    music.SetVolume(0.5);
    music.Update();
    EXPECT_FALSE(music.IsPlaying(1));
}
