// Helpers shared by the sound tests: a scratch folder, hand-written WAV and
// Sun audio files, pulling frames from a mixer, and the committed fixtures.
#pragma once

#include "sound/Mixer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace SoundTest {

// A fresh folder removed again at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("kesto-sound-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

inline void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}
inline void PutBE32(std::vector<uint8_t>& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
// Byte by byte: GCC 12's optimiser misreads a four-byte range insert into a
// fresh vector as an overflow and warns.
inline void PutTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

// A plain PCM WAV file, written byte by byte.
inline std::vector<uint8_t> MakeWav(int channels, int bits, uint32_t rate, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b;
    PutTag(b, "RIFF");
    Put32(b, static_cast<uint32_t>(4 + 24 + 8 + data.size()));
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(channels));
    Put32(b, rate);
    Put32(b, rate * static_cast<uint32_t>(channels * bits / 8));
    Put16(b, static_cast<uint32_t>(channels * bits / 8));
    Put16(b, static_cast<uint32_t>(bits));
    PutTag(b, "data");
    Put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
    return b;
}

// A 16-bit mono WAV of `frames` frames all holding `value`.
inline std::vector<uint8_t> ConstantWav(int16_t value, size_t frames, uint32_t rate = 44100) {
    return MakeWav(1, 16, rate, Samples16(std::vector<int16_t>(frames, value)));
}

// A Sun audio file: 24-byte header, then the data.
inline std::vector<uint8_t> MakeSunAudio(uint32_t encoding, uint32_t rate, uint32_t channels,
                                         const std::vector<uint8_t>& data, uint32_t claimedSize) {
    std::vector<uint8_t> b = {'.', 's', 'n', 'd'};
    PutBE32(b, 24);
    PutBE32(b, claimedSize);
    PutBE32(b, encoding);
    PutBE32(b, rate);
    PutBE32(b, channels);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline std::vector<int16_t> Pull(Kesto::Mixer& mixer, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    mixer.Mix(out.data(), frames);
    return out;
}

inline bool AllZero(const std::vector<int16_t>& samples) {
    for (int16_t s : samples) {
        if (s != 0) return false;
    }
    return true;
}

// Fixtures made with sox and committed (see tests/sound/data/README).
inline std::string FixturePath(const std::string& name) {
    const char* root = std::getenv("KESTO_SOURCE_DIR");
    if (root != nullptr) return (std::filesystem::path(root) / "tests" / "sound" / "data" / name).string();
    return (std::filesystem::path(__FILE__).parent_path() / "data" / name).string();
}

}  // namespace SoundTest
