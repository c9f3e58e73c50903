// The board's sound effects: when each sounds, how loud and where, the limit
// of knocks per update, that sounds change nothing in the game, and that an
// effect played through the game really reaches the mixer on its side.
#include "GameTestSupport.h"
#include "app/MTRand.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "sound/BassMusicInterface.h"
#include "sound/DSoundManager.h"
#include "sound/Mixer.h"
#include "sound/MusicPlayer.h"

#include <cmath>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace Kesto {
namespace {

struct Played {
    int id;
    double volume;
    int pan;
};

class BoardSoundTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Art().soundShot = 1;
        Art().soundKnock = 2;
        Art().soundOut = 3;
        Art().soundComplete = 4;
        Art().soundFail = 5;
        board = std::make_unique<Board>(nullptr);
        board->LoadLevel();
        for (Ball* ball : board->balls) delete ball;
        board->balls.clear();
        board->SetState(STATE_PLAYING);
        board->stateTicks = 100;  // past the hero's grace
        board->playSound = [this](int id, double volume, int pan) { played.push_back({id, volume, pan}); };
    }
    Ball* AddBall(float x, float y, int colour) {
        Ball* ball = new Ball(board.get(), static_cast<int>(x), static_cast<int>(y), colour, 2, false);
        ball->alpha = 1.0;
        board->balls.push_back(ball);
        return ball;
    }
    std::vector<Played> Of(int id) const {
        std::vector<Played> out;
        for (const Played& p : played) {
            if (p.id == id) out.push_back(p);
        }
        return out;
    }
    std::unique_ptr<Board> board;
    std::vector<Played> played;
};

TEST(BoardSoundRulesTest, KnockVolumeShotVolumeAndPan) {
    const std::pair<double, double> knocks[] = {{0, 0},       {0.49, 0},  {0.5, 0.5 / 24}, {4, 4 / 24.0},
                                                {12, 0.5},    {24, 1.0},  {80, 1.0},       {std::nan(""), 0}};
    for (const auto& [impulse, volume] : knocks) EXPECT_DOUBLE_EQ(Board::KnockVolume(impulse), volume) << impulse;
    const std::pair<double, double> shots[] = {{0, 0.25}, {150, 0.5}, {450, 1.0}, {900, 1.0}};
    for (const auto& [distance, volume] : shots) EXPECT_DOUBLE_EQ(Board::ShotVolume(distance), volume) << distance;
    Board board(nullptr);
    board.Resize(0, 0, 626, 600);
    const std::pair<double, int> pans[] = {{-200, -3000}, {0, -3000}, {156.5, -1500}, {313, 0}, {626, 3000}, {900, 3000}};
    for (const auto& [x, pan] : pans) EXPECT_EQ(board.PanAt(x), pan) << x;
}

TEST_F(BoardSoundTest, AShotClicksLouderTheHarderItIs) {
    board->hero->x = 313;
    board->hero->y = 300;
    board->MouseDown(313, 150, 1);  // 150 pixels away
    board->MouseUp(313, 150, 1);
    ASSERT_EQ(Of(1).size(), 1u);
    EXPECT_DOUBLE_EQ(Of(1)[0].volume, 0.5);
    EXPECT_EQ(Of(1)[0].pan, 0);
}

TEST_F(BoardSoundTest, OnlyTheThreeLoudestKnocksOfAnUpdateSound) {
    board->hero->x = 313;
    board->hero->y = 560;
    // Four pairs closing at different speeds, touching in the same update.
    const float speeds[4] = {0.5f, 2.0f, 1.0f, 3.0f};
    for (int i = 0; i < 4; ++i) {
        const float y = 80.0f + 110.0f * i;
        Ball* left = AddBall(100, y, 1);
        Ball* right = AddBall(100, y, 4);
        right->x = 132.6f;  // just apart (the stand-in balls are 32 wide)
        left->vx = speeds[i];
        right->vx = -speeds[i];
    }
    board->Update();
    const std::vector<Played> knocks = Of(2);
    ASSERT_EQ(knocks.size(), 3u);
    // Loudest first: the closing speeds 3, 2 and 1 (impulse 4 x the approach).
    EXPECT_NEAR(knocks[0].volume, Board::KnockVolume(4 * 6.0), 1e-5);
    EXPECT_NEAR(knocks[1].volume, Board::KnockVolume(4 * 4.0), 1e-5);
    EXPECT_NEAR(knocks[2].volume, Board::KnockVolume(4 * 2.0), 1e-5);
    for (const Played& knock : knocks) EXPECT_EQ(knock.pan, board->PanAt(116.3));
}

TEST_F(BoardSoundTest, LeavingTheTableAndTheOutcomes) {
    board->hero->x = 313;
    board->hero->y = 300;
    Ball* ball = AddBall(20, 300, 4);
    ball->vx = -40;  // off the left edge at once
    board->Update();
    ASSERT_EQ(Of(3).size(), 1u);
    EXPECT_EQ(Of(3)[0].pan, -3000);
    ASSERT_EQ(Of(4).size(), 1u);  // the last ball gone: completed
    EXPECT_EQ(board->state, STATE_COMPLETED);

    board->SetState(STATE_PLAYING);
    AddBall(313, 100, 4);
    board->hero->y = 590;
    board->hero->vy = 60;  // the hero falls off the bottom
    board->Update();
    EXPECT_EQ(board->state, STATE_FAILED);
    EXPECT_EQ(Of(5).size(), 1u);
    board->SetState(STATE_FAILED);  // no change, no second tone
    EXPECT_EQ(Of(5).size(), 1u);
}

TEST_F(BoardSoundTest, SoundsChangeNothingInTheGame) {
    // Two boards from the same seed, one with sound and one without, play the
    // same shot: every ball, and the random generator, end up the same.
    auto play = [&](bool withSound) {
        SeedRandom(1234);
        Board b(nullptr);
        b.LoadLevel();
        for (Ball* ball : b.balls) delete ball;
        b.balls.clear();
        b.SetState(STATE_PLAYING);
        for (int i = 0; i < 6; ++i) {
            Ball* ball = new Ball(&b, 200 + 40 * (i % 3), 150 + 45 * (i / 3), 1 + i, 2, true);
            b.balls.push_back(ball);
        }
        b.hero->x = 240;
        b.hero->y = 450;
        int sounds = 0;
        if (withSound) b.playSound = [&](int, double, int) { ++sounds; };
        for (int t = 0; t < 60; ++t) b.Update();
        b.MouseDown(240, 150, 1);
        for (int t = 0; t < 400; ++t) b.Update();
        std::vector<std::tuple<float, float, float, float>> state;
        for (const Ball* ball : b.balls) state.emplace_back(ball->x, ball->y, ball->vx, ball->vy);
        state.emplace_back(b.hero->x, b.hero->y, static_cast<float>(b.ballsOutTotal), static_cast<float>(b.state));
        return std::make_tuple(state, NextRandom(), sounds);
    };
    const auto quiet = play(false);
    const auto loud = play(true);
    EXPECT_EQ(std::get<0>(quiet), std::get<0>(loud));
    EXPECT_EQ(std::get<1>(quiet), std::get<1>(loud));
    EXPECT_GT(std::get<2>(loud), 2);  // the shot and some knocks were heard
}

// Loudness of each channel over the first `frames` frames.
std::pair<double, double> ChannelEnergy(Mixer& mixer, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    mixer.Mix(out.data(), frames);
    double left = 0, right = 0;
    for (size_t i = 0; i < frames; ++i) {
        left += std::abs(out[2 * i]);
        right += std::abs(out[2 * i + 1]);
    }
    return {left, right};
}

TEST(GameSoundTest, AnEffectReachesTheMixerOnItsSide) {
    const char* source = std::getenv("KESTO_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run through ctest, which says where the data is";
    GameApp game;
    auto mixer = std::make_shared<Mixer>();
    game.soundManager = new DSoundManager(mixer, nullptr);
    ASSERT_TRUE(game.soundManager->LoadSound(0, std::string(source) + "/data/sounds/out"));
    EXPECT_EQ(ChannelEnergy(*mixer, 4096), std::make_pair(0.0, 0.0));
    game.PlaySoundEffect(0, -3000, 1.0);
    const auto [leftOfLeft, rightOfLeft] = ChannelEnergy(*mixer, 8192);
    EXPECT_GT(leftOfLeft, 4 * rightOfLeft);
    ChannelEnergy(*mixer, 44100);  // let it end
    game.PlaySoundEffect(0, 3000, 1.0);
    const auto [leftOfRight, rightOfRight] = ChannelEnergy(*mixer, 8192);
    EXPECT_GT(rightOfRight, 4 * leftOfRight);
    // A lower volume is quieter.
    ChannelEnergy(*mixer, 44100);
    game.PlaySoundEffect(0, 0, 1.0);
    const auto [fullLeft, fullRight] = ChannelEnergy(*mixer, 8192);
    ChannelEnergy(*mixer, 44100);
    game.PlaySoundEffect(0, 0, 0.3);
    const auto [quietLeft, quietRight] = ChannelEnergy(*mixer, 8192);
    EXPECT_LT(quietLeft + quietRight, 0.6 * (fullLeft + fullRight));
    EXPECT_GT(quietLeft + quietRight, 0);
}

// Level in dB below full scale of interleaved stereo samples.
double Dbfs(const std::vector<int16_t>& samples, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return 10 * std::log10(std::max(sum / static_cast<double>(count), 1e-9) / (32768.0 * 32768.0));
}

TEST(GameSoundTest, EveryEffectSoundsClearlyOverTheLevelMusic) {
    const char* source = std::getenv("KESTO_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run through ctest, which says where the data is";
    const std::string data = std::string(source) + "/data/";
    // An effect's loudest 50 ms stand at least this far over the music.
    constexpr double kMarginDb = 6.0;
    // Each effect of a level at the loudest the board plays it (a hard shot,
    // a hard knock); the menus' tick sounds where no music plays under it.
    const struct {
        const char* name;
        double volume;
    } effects[] = {{"shot", 1.0}, {"knock", 1.0}, {"out", 0.8}, {"complete", 0.9}, {"fail", 0.9}};
    struct Setting {
        const char* what;
        double music, sfx;
    };
    GameApp defaults;
    for (const Setting& setting :
         {Setting{"default", defaults.musicVolume, defaults.sfxVolume}, Setting{"maximum", 1.0, 1.0}}) {
        GameApp game;
        auto mixer = std::make_shared<Mixer>();
        game.soundManager = new DSoundManager(mixer, nullptr);
        game.music = new BassMusicInterface(nullptr, std::make_shared<MusicPlayer>(mixer));
        game.SetMusicVolume(setting.music);
        game.SetSfxVolume(setting.sfx);
        ASSERT_TRUE(game.music->LoadSong(1, data + "music/music.mo3"));
        // The level's music, as the board starts it, once its fade is done.
        game.music->PlaySong(1, 9, false);
        const size_t musicFrames = 20 * Mixer::kOutputRate;
        std::vector<int16_t> music(musicFrames * 2);
        mixer->Mix(music.data(), musicFrames);
        const double musicDb = Dbfs(music, 0, music.size());
        game.music->StopAllSongs();
        std::vector<int16_t> silence(4096 * 2);
        mixer->Mix(silence.data(), 4096);

        for (size_t i = 0; i < std::size(effects); ++i) {
            const auto& effect = effects[i];
            ASSERT_TRUE(
                game.soundManager->LoadSound(static_cast<unsigned>(i), data + "sounds/" + effect.name))
                << effect.name;
            game.PlaySoundEffect(static_cast<int>(i), 0, effect.volume);
            const size_t frames = 3 * Mixer::kOutputRate;
            std::vector<int16_t> out(frames * 2);
            mixer->Mix(out.data(), frames);
            const size_t window = 2 * Mixer::kOutputRate / 20;  // 50 ms of both channels
            double loudest = -1000;
            for (size_t from = 0; from + window <= out.size(); from += window / 5)
                loudest = std::max(loudest, Dbfs(out, from, window));
            EXPECT_GE(loudest - musicDb, kMarginDb) << setting.what << ": " << effect.name << " at "
                                                    << loudest << " dBFS, the music at " << musicDb;
        }
    }
}

}  // namespace
}  // namespace Kesto
