// The mixer's streams and the music streams that feed it: rate conversion,
// loops, endings, pause and gains.
#include "sound/Mixer.h"

#include "sound/PcmStream.h"
#include "sound/SoundFile.h"

#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kesto;
using namespace SoundTest;

namespace {

// A stream of `length` frames of constant `value` (-1..1).
class ConstantStream : public MixerStream {
public:
    ConstantStream(float value, size_t length) : value(value), left(length) {}
    size_t Render(float* stereo, size_t frames) override {
        const size_t count = std::min(frames, left);
        std::fill_n(stereo, count * 2, value);
        left -= count;
        return count;
    }
    float value;
    size_t left;
};

}  // namespace

TEST(MixerTest, StreamsAddWithGainUntilTheyEnd) {
    Mixer mixer;
    const Mixer::StreamId a = mixer.AddStream(std::make_shared<ConstantStream>(0.25f, 3));
    const Mixer::StreamId b = mixer.AddStream(std::make_shared<ConstantStream>(0.5f, 1000));
    EXPECT_TRUE(AllZero(Pull(mixer, 4)));  // added streams wait for Play
    mixer.PlayStream(a);
    mixer.PlayStream(b);
    mixer.SetStreamGain(b, 0.5f);
    std::vector<int16_t> out = Pull(mixer, 5);
    const int16_t expected[] = {16384, 16384, 16384, 8192, 8192};
    for (size_t f = 0; f < 5; ++f) EXPECT_EQ(out[f * 2], expected[f]) << f;
    EXPECT_FALSE(mixer.IsStreamPlaying(a));
    EXPECT_TRUE(mixer.IsStreamPlaying(b));
    mixer.SetStreamPaused(b, true);
    EXPECT_TRUE(mixer.IsStreamPaused(b));
    EXPECT_TRUE(AllZero(Pull(mixer, 4)));
    mixer.SetStreamPaused(b, false);
    mixer.SetMasterGain(0.5);
    EXPECT_EQ(Pull(mixer, 1)[0], 4096);
    mixer.RemoveStream(b);
    EXPECT_FALSE(mixer.IsStreamPlaying(b));
    EXPECT_TRUE(AllZero(Pull(mixer, 4)));
}

TEST(MixerTest, LongPullsCrossChunksAndAreLimited) {
    Mixer mixer;
    const Mixer::StreamId id = mixer.AddStream(std::make_shared<ConstantStream>(2.0f, 5000));
    mixer.PlayStream(id);
    const std::vector<int16_t> out = Pull(mixer, 3000);
    // 24576 + 7424 tanh((65536 - 24576) / 7424) = 31999.7
    EXPECT_EQ(out[0], 32000);
    EXPECT_EQ(out[5999], 32000);
    EXPECT_TRUE(mixer.IsStreamPlaying(id));
}

TEST(MixerTest, ASumThatWouldClipIsBentBelowFullScale) {
    // Two streams of the same level, each fine alone; the sum by hand:
    // up to the knee (24576) unchanged, above it 24576 + 7424 tanh(excess / 7424).
    struct Case {
        float each;
        int16_t expected;
    };
    const Case cases[] = {
        {0.25f, 16384},    // 16384: below the knee, exact
        {0.375f, 24576},   // exactly the knee
        {0.4f, 26188},     // 26214.4: 24576 + 7424 tanh(0.22069) = 26188.3
        {0.6f, 31726},     // 39321.6: 24576 + 7424 tanh(1.98621) = 31725.6
        {1.0f, 32000},     // 65536
        {-0.6f, -31726},   // the same bend below zero
        {-4.0f, -32000},   // never -32768: no wrap, no flat top
    };
    for (const Case& c : cases) {
        Mixer mixer;
        for (int i = 0; i < 2; ++i) mixer.PlayStream(mixer.AddStream(std::make_shared<ConstantStream>(c.each, 100)));
        const std::vector<int16_t> out = Pull(mixer, 64);
        EXPECT_EQ(out[0], c.expected) << c.each;
        EXPECT_EQ(out[127], c.expected) << c.each;
    }
}

TEST(MixerTest, VoiceLoopPointsPlayIntroThenLoop) {
    Mixer mixer;
    auto sound = std::make_shared<SoundBuffer>();
    sound->samplesPerSecond = 44100;
    sound->data = Samples16({1, 2, 3, 4, 5});
    const Mixer::VoiceId voice = mixer.CreateVoice(sound);
    ASSERT_NE(voice, 0u);
    mixer.SetVoiceLoopPoints(voice, 2, 4);
    ASSERT_TRUE(mixer.PlayVoice(voice, true));
    const std::vector<int16_t> out = Pull(mixer, 8);
    const int16_t expected[] = {1, 2, 3, 4, 3, 4, 3, 4};
    for (size_t f = 0; f < 8; ++f) EXPECT_EQ(out[f * 2], expected[f]) << f;
    // An unplayable format gets no voice.
    auto odd = std::make_shared<SoundBuffer>();
    odd->channels = 4;
    EXPECT_EQ(mixer.CreateVoice(odd), 0u);
    EXPECT_FALSE(mixer.PlayVoice(12345, false));
}

TEST(PcmStreamTest, HalfRateWavIsInterpolatedAndLoopsSmoothly) {
    ScratchDir dir;
    WriteBytes(dir / "ramp.wav", MakeWav(1, 16, 22050, Samples16({0, 8192, 16384, 8192})));
    std::shared_ptr<PcmStream> stream = PcmStream::Open(dir / "ramp.wav");
    ASSERT_NE(stream, nullptr);
    stream->SetLooping(true);
    std::vector<float> out(12 * 2);
    ASSERT_EQ(stream->Render(out.data(), 12), 12u);
    // 22050 Hz doubles: every second frame lies halfway; the last frame
    // leads back into the first.
    const float expected[] = {0, 4096, 8192, 12288, 16384, 12288, 8192, 4096, 0, 4096, 8192, 12288};
    for (size_t f = 0; f < 12; ++f) {
        EXPECT_FLOAT_EQ(out[f * 2] * 32768.0f, expected[f]) << f;
        EXPECT_FLOAT_EQ(out[f * 2 + 1], out[f * 2]) << f;
    }
    // Played once it ends after its last frame (held for the half step).
    stream->Rewind();
    stream->SetLooping(false);
    EXPECT_EQ(stream->Render(out.data(), 12), 8u);
    EXPECT_TRUE(stream->Ended());
    EXPECT_EQ(stream->Render(out.data(), 12), 0u);
}

TEST(PcmStreamTest, OggStreamMatchesTheDecodedSound) {
    std::shared_ptr<SoundBuffer> decoded;
    ASSERT_TRUE(SoundFile::ReadOgg(FixturePath("chord.ogg"), decoded));
    std::shared_ptr<PcmStream> stream = PcmStream::Open(FixturePath("chord.ogg"));
    ASSERT_NE(stream, nullptr);
    std::vector<float> out(20000 * 2);
    ASSERT_EQ(stream->Render(out.data(), 20000), 11025u);  // 44100 Hz: frame for frame
    EXPECT_TRUE(stream->Ended());
    for (size_t i = 0; i < 11025 * 2; i += 97) {
        const int16_t sample = static_cast<int16_t>(decoded->data[i * 2] | (decoded->data[i * 2 + 1] << 8));
        EXPECT_NEAR(out[i] * 32768.0f, sample, 1.0f) << i;
    }
    EXPECT_EQ(PcmStream::Open(FixturePath("missing.ogg")), nullptr);
}
