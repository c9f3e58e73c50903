// The sound file readers and the cached WAV writer, against files written
// byte by byte and values decoded independently by sox.
#include "sound/SoundFile.h"

#include "platform/FileSystem.h"

#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

using namespace Kesto;
using namespace SoundTest;

namespace {

// G.711 mu-law decoded by sox ("sox -t ul in.raw -t s16 out.raw") for the
// bytes 0..255.
const int16_t kSoxMuLaw[256] = {
    -32124, -31100, -30076, -29052, -28028, -27004, -25980, -24956, -23932, -22908, -21884, -20860, -19836, -18812, -17788, -16764,
    -15996, -15484, -14972, -14460, -13948, -13436, -12924, -12412, -11900, -11388, -10876, -10364, -9852, -9340, -8828, -8316,
    -7932, -7676, -7420, -7164, -6908, -6652, -6396, -6140, -5884, -5628, -5372, -5116, -4860, -4604, -4348, -4092,
    -3900, -3772, -3644, -3516, -3388, -3260, -3132, -3004, -2876, -2748, -2620, -2492, -2364, -2236, -2108, -1980,
    -1884, -1820, -1756, -1692, -1628, -1564, -1500, -1436, -1372, -1308, -1244, -1180, -1116, -1052, -988, -924,
    -876, -844, -812, -780, -748, -716, -684, -652, -620, -588, -556, -524, -492, -460, -428, -396,
    -372, -356, -340, -324, -308, -292, -276, -260, -244, -228, -212, -196, -180, -164, -148, -132,
    -120, -112, -104, -96, -88, -80, -72, -64, -56, -48, -40, -32, -24, -16, -8, 0,
    32124, 31100, 30076, 29052, 28028, 27004, 25980, 24956, 23932, 22908, 21884, 20860, 19836, 18812, 17788, 16764,
    15996, 15484, 14972, 14460, 13948, 13436, 12924, 12412, 11900, 11388, 10876, 10364, 9852, 9340, 8828, 8316,
    7932, 7676, 7420, 7164, 6908, 6652, 6396, 6140, 5884, 5628, 5372, 5116, 4860, 4604, 4348, 4092,
    3900, 3772, 3644, 3516, 3388, 3260, 3132, 3004, 2876, 2748, 2620, 2492, 2364, 2236, 2108, 1980,
    1884, 1820, 1756, 1692, 1628, 1564, 1500, 1436, 1372, 1308, 1244, 1180, 1116, 1052, 988, 924,
    876, 844, 812, 780, 748, 716, 684, 652, 620, 588, 556, 524, 492, 460, 428, 396,
    372, 356, 340, 324, 308, 292, 276, 260, 244, 228, 212, 196, 180, 164, 148, 132,
    120, 112, 104, 96, 88, 80, 72, 64, 56, 48, 40, 32, 24, 16, 8, 0,
};

// Joins two little-endian bytes, and the cast restores the sign: F0 D8 becomes 0xD8F0, which is
// -10000. The index counts samples, not frames, so in stereo sound frame f starts at f * 2; it
// must stay below half the data size.
int16_t Sample16(const SoundBuffer& sound, size_t index) {
    return static_cast<int16_t>(sound.data[index * 2] | (sound.data[index * 2 + 1] << 8));
}

}  // namespace

TEST(SoundFileTest, MuLawFollowsTheSegmentTable) {
    // By hand from the segment formulas: m = b | 0x80, sample = magnitude * 4.
    const struct {
        uint8_t byte;
        int16_t sample;
    } cases[] = {
        {0xFF, 0},      {0x7F, 0},      {0xF0, 120},    {0x70, -120},  {0xEF, 128},
        {0xE0, 368},    {0xD0, 864},    {0xC0, 1856},   {0xB0, 3840},  {0xA0, 7808},
        {0x90, 15744},  {0x8F, 16256},  {0x81, 30592},
        // The loudest code continues its segment (40672 - 128 * 256) * 4.
        {0x80, 31616},  {0x00, -31616},
    };
    // The cast to int makes a failure print the code as a number; a uint8_t would be streamed as a
    // character.
    for (const auto& c : cases) EXPECT_EQ(SoundFile::MuLawToLinear(c.byte), c.sample) << int(c.byte);
}

TEST(SoundFileTest, MuLawMatchesSoxUpToTheSegmentBias) {
    // Our segments start 4 * (2^segment - 1) below G.711's, since they count
    // from a bias of 128 where G.711 uses 132; sign and step sizes agree.
    for (int byte = 0; byte < 256; ++byte) {
        // Codes are stored inverted, so the segment is read from bits 4 to 6 of the complement:
        // byte 0x80 gives 7, byte 0xFF gives 0.
        const int segment = ((~byte) >> 4) & 7;
        const int bias = 4 * ((1 << segment) - 1);
        const int sox = kSoxMuLaw[byte];
        // The offset always pulls towards zero, hence the split by sign. For 0x80 it is 4 * 127 =
        // 508, and 32124 - 508 = 31616; for 0x00 the same offset is added to -32124. The two zero
        // codes stay zero.
        const int expected = sox > 0 ? sox - bias : sox < 0 ? sox + bias : 0;
        EXPECT_EQ(SoundFile::MuLawToLinear(static_cast<uint8_t>(byte)), expected) << byte;
    }
}

TEST(SoundFileTest, SunAudioMuLawAndLinear) {
    ScratchDir dir;
    WriteBytes(dir / "mu.au", MakeSunAudio(1, 8000, 1, {0x00, 0x80, 0xFF, 0xE0}, 4));
    std::shared_ptr<SoundBuffer> sound;
    ASSERT_TRUE(SoundFile::ReadSunAudio(dir / "mu.au", sound));
    EXPECT_EQ(sound->bitsPerSample, 16);
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->samplesPerSecond, 8000u);
    // Each mu-law byte grows into a 16-bit sample, so four bytes of input make eight.
    ASSERT_EQ(sound->data.size(), 8u);
    EXPECT_EQ(Sample16(*sound, 0), -31616);
    EXPECT_EQ(Sample16(*sound, 1), 31616);
    EXPECT_EQ(Sample16(*sound, 2), 0);
    EXPECT_EQ(Sample16(*sound, 3), 368);

    // Signed 8-bit becomes unsigned 8-bit, as sox converts s8 to u8.
    WriteBytes(dir / "lin.au", MakeSunAudio(2, 11025, 2, {0x00, 0x7F, 0x80, 0xFF, 0x01, 0xC0}, 6));
    ASSERT_TRUE(SoundFile::ReadSunAudio(dir / "lin.au", sound));
    EXPECT_EQ(sound->bitsPerSample, 8);
    EXPECT_EQ(sound->channels, 2);
    // Moving from signed to unsigned adds 128 modulo 256, which flips the top bit: 0x00 becomes
    // 0x80, 0x80 becomes 0x00 and 0xC0 becomes 0x40.
    EXPECT_EQ(sound->data, (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x7F, 0x81, 0x40}));
}

TEST(SoundFileTest, SunAudioRejectsWhatItCannotPlay) {
    ScratchDir dir;
    std::shared_ptr<SoundBuffer> sound;
    // Each entry is refused for its own reason: a wrong magic, a header that stops after eight
    // bytes, encoding 3, six channels and a rate of zero.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"magic", {'.', 's', 'n', 'x', 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x1f, 0x40, 0, 0, 0, 1}},
        {"short", {'.', 's', 'n', 'd', 0, 0, 0, 24}},
        {"16bit", MakeSunAudio(3, 8000, 1, {1, 2}, 2)},
        {"channels", MakeSunAudio(1, 8000, 6, {1, 2}, 2)},
        {"rate", MakeSunAudio(1, 0, 1, {1, 2}, 2)},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        EXPECT_FALSE(SoundFile::ReadSunAudio(dir / c.name, sound)) << c.name;
        // A refused header hands out no buffer at all, unlike the cut file below, where false
        // comes with a partial sound.
        EXPECT_EQ(sound, nullptr) << c.name;
    }
    // Data cut short: what there is comes back with the failure, and a huge
    // claimed size allocates nothing beyond the file.
    WriteBytes(dir / "cut.au", MakeSunAudio(2, 8000, 1, {1, 2, 3}, 0xFFFFFFFFu));
    EXPECT_FALSE(SoundFile::ReadSunAudio(dir / "cut.au", sound));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->data.size(), 3u);
}

TEST(SoundFileTest, WavChunksAreWalkedAsWritten) {
    ScratchDir dir;
    // "data" before any "fmt ": 16-bit mono 22050 Hz. An odd-sized unknown
    // chunk is not padded: the next chunk follows at once.
    std::vector<uint8_t> b;
    PutTag(b, "RIFF");
    // The RIFF size is left at zero and the file must load all the same, so the reader can't
    // depend on this field.
    Put32(b, 0);
    PutTag(b, "WAVE");
    PutTag(b, "junk");
    // Standard RIFF would add a pad byte after three bytes of content. A reader that skipped one
    // here would start a byte late and miss the "data" tag.
    Put32(b, 3);
    b.insert(b.end(), {9, 9, 9});
    PutTag(b, "data");
    Put32(b, 4);
    // Little-endian 0x2710 and 0xD8F0, that is 10000 and -10000.
    b.insert(b.end(), {0x10, 0x27, 0xF0, 0xD8});
    WriteBytes(dir / "plain.wav", b);
    std::shared_ptr<SoundBuffer> sound;
    ASSERT_TRUE(SoundFile::ReadWav(dir / "plain.wav", sound));
    // No "fmt " chunk was read, so these three values are the reader's defaults.
    EXPECT_EQ(sound->bitsPerSample, 16);
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->samplesPerSecond, 22050u);
    EXPECT_EQ(Sample16(*sound, 0), 10000);
    EXPECT_EQ(Sample16(*sound, 1), -10000);
}

TEST(SoundFileTest, WavFailures) {
    ScratchDir dir;
    std::shared_ptr<SoundBuffer> sound;
    std::vector<uint8_t> adpcm = MakeWav(1, 16, 44100, {0, 0});
    // The RIFF header takes 12 bytes and the "fmt " chunk header 8, so the format tag begins at
    // byte 20.
    adpcm[20] = 2;  // format tag
    std::vector<uint8_t> threeChannels = MakeWav(3, 16, 44100, {0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> noData = MakeWav(1, 16, 44100, {});
    // Cuts off the eight-byte header of the empty data chunk, so the file ends right after "fmt ".
    noData.resize(noData.size() - 8);
    std::vector<uint8_t> notWave = MakeWav(1, 16, 44100, {0, 0});
    // Byte 8 is the first letter of "WAVE".
    notWave[8] = 'X';
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"adpcm", adpcm}, {"three", threeChannels}, {"nodata", noData}, {"notwave", notWave}, {"empty", {}}};
    for (const auto& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        EXPECT_FALSE(SoundFile::ReadWav(dir / c.name, sound)) << c.name;
        EXPECT_EQ(sound, nullptr) << c.name;
    }
    EXPECT_FALSE(SoundFile::ReadWav(dir / "missing.wav", sound));

    // A data chunk longer than the file: what is there, and false.
    std::vector<uint8_t> cut = MakeWav(1, 8, 8000, {1, 2, 3, 4});
    // Bytes 40 to 43 hold the data size, low byte first. They now claim 0x7FFFFFFF bytes, the
    // largest positive 32-bit signed value, while four are present.
    cut[40] = 0xFF;
    cut[41] = 0xFF;
    cut[42] = 0xFF;
    cut[43] = 0x7F;
    WriteBytes(dir / "cut.wav", cut);
    EXPECT_FALSE(SoundFile::ReadWav(dir / "cut.wav", sound));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->data, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(SoundFileTest, CachedWavLayoutAndDependencyCheck) {
    ScratchDir dir;
    const std::string source = dir / "src.ogg";
    // The content is never decoded; the cached file records just this file's path and modification
    // time.
    WriteBytes(source, {1, 2, 3});
    SoundBuffer sound;
    sound.channels = 2;
    sound.bitsPerSample = 16;
    sound.samplesPerSecond = 44100;
    sound.data = {1, 0, 2, 0};
    const std::vector<uint8_t> bytes = SoundFile::EncodeWav(sound, &source);
    const size_t n = source.size();
    // The plain 44-byte header, then the "dep " chunk with its 8-byte header and n + 10 bytes (a
    // 2-byte length, the path, an 8-byte time), then four bytes of samples.
    ASSERT_EQ(bytes.size(), 44 + 8 + n + 10 + 4);
    std::vector<uint8_t> expected;
    PutTag(expected, "RIFF");
    // In order: "WAVE", the whole "fmt " chunk, the "dep " header and content, the data header and
    // the samples. That is the file size less the first eight bytes.
    Put32(expected, static_cast<uint32_t>(4 + 24 + 8 + n + 10 + 8 + 4));
    PutTag(expected, "WAVE");
    PutTag(expected, "fmt ");
    Put32(expected, 16);
    Put16(expected, 1);
    Put16(expected, 2);
    Put32(expected, 44100);
    // Bytes per second: 44100 frames of two channels at two bytes each. The block size of 4
    // follows.
    Put32(expected, 176400);
    Put16(expected, 4);
    Put16(expected, 16);
    PutTag(expected, "dep ");
    Put32(expected, static_cast<uint32_t>(n + 10));
    // The path is written with a 16-bit length in front and no terminator, and no pad byte follows
    // the chunk even when n is odd.
    Put16(expected, static_cast<uint32_t>(n));
    expected.insert(expected.end(), source.begin(), source.end());
    const uint64_t time = FileSystem::ModificationTime(source);
    // The 64-bit time is stored low half first.
    Put32(expected, static_cast<uint32_t>(time));
    Put32(expected, static_cast<uint32_t>(time >> 32));
    PutTag(expected, "data");
    Put32(expected, 4);
    expected.insert(expected.end(), {1, 0, 2, 0});
    EXPECT_EQ(bytes, expected);

    // The time is the 100 ns count since 1601: after 2020 and before 2100.
    EXPECT_GT(time, 132223104000000000ULL);
    EXPECT_LT(time, 157469184000000000ULL);

    ASSERT_TRUE(SoundFile::WriteWav(dir / "cache.wav", sound, &source));
    std::shared_ptr<SoundBuffer> reread;
    ASSERT_TRUE(SoundFile::ReadWav(dir / "cache.wav", reread));
    EXPECT_EQ(reread->data, sound.data);
    // The source is made older, not newer, and the cache must still be refused: the recorded time
    // has to match, and a check for newer sources alone would miss this.
    std::filesystem::last_write_time(source, std::filesystem::last_write_time(source) - std::chrono::seconds(3));
    EXPECT_FALSE(SoundFile::ReadWav(dir / "cache.wav", reread));
    std::filesystem::remove(source);
    // A source that can't be found also makes the cache invalid.
    EXPECT_FALSE(SoundFile::ReadWav(dir / "cache.wav", reread));
}

TEST(SoundFileTest, OggDecodesLikeSox) {
    std::shared_ptr<SoundBuffer> sound;
    ASSERT_TRUE(SoundFile::ReadOgg(FixturePath("tone.ogg"), sound));
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->bitsPerSample, 16);
    EXPECT_EQ(sound->samplesPerSecond, 22050u);
    ASSERT_EQ(sound->Frames(), 2205u);
    // sox -D tone.ogg -t s16: frames 0, 1, 100, 1000, 2204.
    const struct {
        size_t index;
        int value;
    } tone[] = {{0, 287}, {1, 2113}, {100, -529}, {1000, -4458}, {2204, -1975}};
    // The file is mono, so the sample index equals the frame number. One unit of tolerance allows
    // for a different rounding from sox.
    for (const auto& c : tone) EXPECT_NEAR(Sample16(*sound, c.index), c.value, 1) << c.index;

    ASSERT_TRUE(SoundFile::ReadOgg(FixturePath("chord.ogg"), sound));
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->samplesPerSecond, 44100u);
    ASSERT_EQ(sound->Frames(), 11025u);
    const struct {
        size_t index;
        // Indexes count interleaved samples: 201 is the right channel of frame 100, 5000 the left
        // of frame 2500, and 22049 the right of frame 11024, the very last sample.
        int value;
    } chord[] = {{0, -202}, {1, -195}, {201, 16453}, {5000, -15800}, {22049, 1178}};
    for (const auto& c : chord) EXPECT_NEAR(Sample16(*sound, c.index), c.value, 1) << c.index;

    ScratchDir dir;
    // Only the first byte agrees with the "OggS" mark that opens an Ogg page.
    WriteBytes(dir / "bad.ogg", std::vector<uint8_t>(500, 'O'));
    EXPECT_FALSE(SoundFile::ReadOgg(dir / "bad.ogg", sound));
    EXPECT_FALSE(SoundFile::ReadOgg(dir / "missing.ogg", sound));
}

TEST(SoundFileTest, CachedNameSplitsAtTheLastSeparator) {
    // Slash and backslash both separate folders, and whichever comes last decides where the prefix
    // goes. An extension is kept as part of the name, so "c.x" turns into "cached_c.x.wav".
    const struct {
        const char* name;
        const char* cached;
    } cases[] = {{"boom", "cached_boom.wav"},
                 {"sounds/boom", "sounds/cached_boom.wav"},
                 {"sounds\\boom", "sounds\\cached_boom.wav"},
                 {"a\\b/c", "a\\b/cached_c.wav"},
                 {"a/b\\c.x", "a/b\\cached_c.x.wav"}};
    for (const auto& c : cases) EXPECT_EQ(SoundFile::CachedName(c.name), c.cached);
}

// Damaged files of every kind load or fail cleanly (the sanitizers watch the
// reads). Each case is seeded by its number so a failure replays alone.
TEST(SoundFileTest, DamagedFilesFailCleanly) {
    ScratchDir dir;
    const std::string dependency = dir / "dep.ogg";
    // The source has to exist when the WAV seed is encoded, so that its recorded time can match; a
    // cached WAV whose source is missing is refused before its samples matter.
    WriteBytes(dependency, {1});
    SoundBuffer sound;
    sound.channels = 2;
    sound.data = Samples16({1, -1, 300, -300, 5, 6});
    // One valid file per format; c % 3 chooses among them, so this order must agree with the
    // branches at the end of the loop.
    const std::vector<uint8_t> seeds[] = {
        SoundFile::EncodeWav(sound, &dependency),
        MakeSunAudio(1, 8000, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 8),
        ReadBytes(FixturePath("tone.ogg")),
    };
    for (int c = 0; c < 600; ++c) {
        // The C++ standard fixes the sequence of mt19937, and the raw values are used without a
        // distribution, so a case number makes the same choices on every platform.
        std::mt19937 random(static_cast<uint32_t>(c));
        std::vector<uint8_t> bytes = seeds[c % 3];
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            // The buffer can't become empty, as truncation below keeps at least one byte, so this
            // never divides by zero.
            const size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0: bytes[at] = static_cast<uint8_t>(random()); break;
                case 1: bytes[at] ^= 0xFF; break;
                // As at is a valid index, this can only shorten the file or leave it as it is,
                // never extend it.
                default: bytes.resize(at + 1); break;
            }
        }
        std::shared_ptr<SoundBuffer> out;
        if (c % 3 == 2) {
            // Keeps cases 2, 32, 62 and so on up to 572: 20 of the 200 Ogg cases.
            if (c % 30 != 2) continue;  // decoding is slow: a few Ogg cases
            WriteBytes(dir / "damaged.ogg", bytes);
            (void)SoundFile::ReadOgg(dir / "damaged.ogg", out);
        } else {
            (void)SoundFile::ParseWav(bytes, out);
            (void)SoundFile::ParseSunAudio(bytes, out);
        }
        // The result is judged by the buffer and not by the return value, because a reader may
        // return false and still hand back the part it could read. Whatever comes back must have a
        // format that can be played.
        if (out) {
            EXPECT_TRUE(out->IsPlayableFormat()) << "case " << c;
        }
    }
}
