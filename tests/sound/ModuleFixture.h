// Tiny ProTracker modules (31 samples; "M.K." with 4 channels, "8CHN" with
// 8) written byte by byte, for the music tests and the mixer benchmark. Sample 1 is a looping
// square wave of 64 signed bytes at +-64.
#pragma once

#include <cstdint>
#include <vector>

namespace SoundTest {

struct ModNote {
    int pattern;
    int row;      // 0..63
    int channel;  // 0..channels-1
    int period;   // 428 is C-2; 0 for an effect alone
    int sample = 1;
    int effect = 0;
    int param = 0;
};

inline std::vector<uint8_t> BuildMod(const std::vector<uint8_t>& orders, const std::vector<ModNote>& notes,
                                     int channels = 4) {
    const size_t rowBytes = static_cast<size_t>(channels) * 4;
    const size_t patternBytes = 64 * rowBytes;
    std::vector<uint8_t> mod(20, 0);  // title
    const char title[] = "kesto test";
    for (size_t i = 0; i + 1 < sizeof title; ++i) mod[i] = static_cast<uint8_t>(title[i]);
    constexpr int kSampleBytes = 64;
    for (int s = 0; s < 31; ++s) {
        std::vector<uint8_t> header(30, 0);
        if (s == 0) {
            header[22] = 0;
            header[23] = kSampleBytes / 2;  // length in words, big-endian
            header[24] = 0;                 // finetune
            header[25] = 64;                // volume
            header[26] = 0;
            header[27] = 0;  // loop start
            header[28] = 0;
            header[29] = kSampleBytes / 2;  // loop length
        } else {
            header[29] = 1;  // no loop
        }
        mod.insert(mod.end(), header.begin(), header.end());
    }
    mod.push_back(static_cast<uint8_t>(orders.size()));
    mod.push_back(127);
    int patterns = 0;
    for (int i = 0; i < 128; ++i) {
        const uint8_t pattern = i < static_cast<int>(orders.size()) ? orders[static_cast<size_t>(i)] : 0;
        mod.push_back(pattern);
        if (pattern + 1 > patterns) patterns = pattern + 1;
    }
    if (channels == 8) {
        mod.insert(mod.end(), {'8', 'C', 'H', 'N'});
    } else {
        mod.insert(mod.end(), {'M', '.', 'K', '.'});
    }
    const size_t patternStart = mod.size();
    mod.resize(patternStart + static_cast<size_t>(patterns) * patternBytes, 0);
    for (const ModNote& note : notes) {
        uint8_t* cell = mod.data() + patternStart + static_cast<size_t>(note.pattern) * patternBytes +
                        static_cast<size_t>(note.row) * rowBytes + static_cast<size_t>(note.channel) * 4;
        const int sample = note.period != 0 ? note.sample : 0;
        cell[0] = static_cast<uint8_t>((sample & 0xF0) | ((note.period >> 8) & 0x0F));
        cell[1] = static_cast<uint8_t>(note.period & 0xFF);
        cell[2] = static_cast<uint8_t>(((sample & 0x0F) << 4) | (note.effect & 0x0F));
        cell[3] = static_cast<uint8_t>(note.param);
    }
    for (int i = 0; i < kSampleBytes; ++i) mod.push_back(static_cast<uint8_t>(i < kSampleBytes / 2 ? 64 : -64));
    return mod;
}

// Orders 0..8 play an empty pattern, order 9 a pattern whose first row
// starts a note: silent from the start for over a minute, sounding at once
// from order 9.
inline std::vector<uint8_t> NoteAtOrderNineMod() {
    return BuildMod({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {{1, 0, 0, 428}});
}

// One row at speed 1 with a note, then the song ends (pattern break into an
// order that does not exist): about 20 ms long.
inline std::vector<uint8_t> ShortMod() {
    return BuildMod({0}, {{0, 0, 0, 428, 1, 0xF, 1}, {0, 0, 1, 0, 1, 0xD, 0}});
}

// Every row of every channel starts a note: a busy module for the benchmark.
inline std::vector<uint8_t> BusyMod(int channels = 8) {
    std::vector<ModNote> notes;
    const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (int pattern = 0; pattern < 4; ++pattern) {
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < channels; ++channel) {
                notes.push_back({pattern, row, channel, periods[(row + channel * 3 + pattern) % 8]});
            }
        }
    }
    return BuildMod({0, 1, 2, 3}, notes, channels);
}

}  // namespace SoundTest
