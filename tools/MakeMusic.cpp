// Composes Zorbit's music and writes it as a four-channel tracker module:
// synthesised instruments (a mallet lead, a bass, a soft pad and three drums)
// and patterns generated from a chord progression. Orders 0 to 8 are the
// calm title music; from order 9 on (where the game starts its song) the
// groove with drums and bass plays, and the module loops back there.
//
// Usage: MakeMusic <output file>
#include "platform/FileSystem.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Samples hold middle C at the rate the player uses for the C of octave 3.
constexpr double kRate = 16574.0;
constexpr double kMiddleC = 261.6256;

struct Sample {
    std::string name;
    std::vector<int8_t> data;
    int volume = 64;
    int loopStart = 0;   // in bytes; even
    int loopLength = 0;  // in bytes; 0 = no loop
};

int8_t Quantise(double v) { return static_cast<int8_t>(std::lround(std::max(-1.0, std::min(1.0, v)) * 127)); }

uint32_t gNoise = 0x12345678;
double NoiseValue() {
    gNoise = gNoise * 1664525u + 1013904223u;
    return static_cast<double>(gNoise >> 8) / 8388608.0 - 1.0;
}

Sample Mallet() {
    Sample s{"mallet", {}, 50};
    const int n = static_cast<int>(kRate * 0.9);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double w = 2 * M_PI * kMiddleC * t;
        const double v = std::sin(w) * std::exp(-t * 4.0) + 0.35 * std::sin(4 * w) * std::exp(-t * 14.0) +
                         0.12 * std::sin(10 * w) * std::exp(-t * 30.0);
        s.data.push_back(Quantise(v * 0.8));
    }
    return s;
}

// A waveform looped whole periods, so it sustains cleanly.
Sample Looped(const std::string& name, int volume, double (*wave)(double)) {
    Sample s{name, {}, volume};
    const int periods = 32;
    const int n = static_cast<int>(std::lround(kRate / kMiddleC * periods));
    for (int i = 0; i < n; ++i) s.data.push_back(Quantise(wave(2 * M_PI * kMiddleC * i / kRate)));
    if (s.data.size() % 2 != 0) s.data.pop_back();
    s.loopStart = 0;
    s.loopLength = static_cast<int>(s.data.size());
    return s;
}

double BassWave(double w) { return 0.75 * std::sin(w) + 0.25 * std::sin(2 * w) + 0.12 * std::sin(3 * w); }
double PadWave(double w) {
    return 0.45 * std::sin(w) + 0.25 * std::sin(2 * w + 0.3) + 0.15 * std::sin(3 * w + 1.1) + 0.1 * std::sin(5 * w);
}

Sample Kick() {
    Sample s{"kick", {}, 64};
    const int n = static_cast<int>(kRate * 0.3);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        phase += 2 * M_PI * (45 + 120 * std::exp(-t * 30)) / kRate;
        s.data.push_back(Quantise(std::sin(phase) * std::exp(-t * 9)));
    }
    return s;
}

Sample Snare() {
    Sample s{"snare", {}, 48};
    const int n = static_cast<int>(kRate * 0.25);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double v = 0.6 * NoiseValue() * std::exp(-t * 16) + 0.4 * std::sin(2 * M_PI * 190 * t) * std::exp(-t * 25);
        s.data.push_back(Quantise(v));
    }
    return s;
}

Sample Hat() {
    Sample s{"hat", {}, 28};
    const int n = static_cast<int>(kRate * 0.08);
    double last = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double noise = NoiseValue();
        const double high = noise - last;  // a crude high-pass keeps it bright
        last = noise;
        s.data.push_back(Quantise(0.7 * high * std::exp(-t * 45)));
    }
    return s;
}

// --- notes and patterns ------------------------------------------------------

// Periods of the three module octaves, C to B.
constexpr int kPeriods[3][12] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
    {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
};

struct Cell {
    int sample = 0;  // 1-based; 0 = none
    int period = 0;
    int effect = 0;
    int param = 0;
};

using Pattern = std::array<std::array<Cell, 4>, 64>;

// A note as semitones above C of octave 1 (0..35).
Cell Note(int sample, int semitone, int volume = -1) {
    Cell c;
    c.sample = sample;
    c.period = kPeriods[semitone / 12][semitone % 12];
    if (volume >= 0) {
        c.effect = 0xC;
        c.param = volume;
    }
    return c;
}

enum { kMallet = 1, kBass = 2, kPad = 3, kKick = 4, kSnare = 5, kHat = 6 };

// A minor: i - VI - III - VII, chord tones as semitones above C.
struct Chord {
    int root;
    std::array<int, 3> tones;
};
constexpr Chord kProgression[4] = {
    {9, {9, 12, 16}},   // A minor: A C E
    {5, {5, 9, 12}},    // F major: F A C
    {0, {0, 4, 7}},     // C major: C E G
    {7, {7, 11, 14}},   // G major: G B D
};
constexpr int kScale[7] = {0, 2, 4, 5, 7, 9, 11};

uint32_t gSeed = 7;
int Random(int n) {
    gSeed = gSeed * 1103515245u + 12345u;
    return static_cast<int>((gSeed >> 16) % static_cast<uint32_t>(n));
}

// The nearest scale tone to `target` within octave 3's range for the lead.
int Melody(int previous, const Chord& chord, bool strong) {
    if (strong) {
        // On strong beats land on a chord tone close to the previous note.
        int best = 24 + chord.tones[0] % 12;
        for (int octave = 1; octave <= 2; ++octave) {
            for (int tone : chord.tones) {
                const int candidate = octave * 12 + tone % 12 + 12;
                if (candidate > 35 || candidate < 19) continue;
                if (std::abs(candidate - previous) < std::abs(best - previous)) best = candidate;
            }
        }
        return best;
    }
    // Otherwise step along the scale.
    const int step = Random(3) - 1 + (previous > 30 ? -1 : 0) + (previous < 22 ? 1 : 0);
    int degree = 0;
    for (int i = 0; i < 7; ++i) {
        if (kScale[i] == previous % 12) degree = i;
    }
    int octave = previous / 12;
    degree += step == 0 ? 1 : step;
    if (degree >= 7) {
        degree -= 7;
        ++octave;
    }
    if (degree < 0) {
        degree += 7;
        --octave;
    }
    return std::min(35, std::max(12, octave * 12 + kScale[degree]));
}

Pattern Compose(bool title, int variation) {
    Pattern p{};
    int lead = 28;  // E of octave 3
    for (int bar = 0; bar < 4; ++bar) {
        const Chord& chord = kProgression[bar];
        for (int step = 0; step < 16; ++step) {
            auto& row = p[bar * 16 + step];
            // Lead: sparse in the title, busier in the game.
            const bool strong = step % 4 == 0;
            const bool play = title ? (step % 4 == 0 || (step == 10 && variation % 2 == 1))
                                    : (step % 2 == 0 || (variation >= 2 && step % 4 == 3 && Random(2) == 0));
            if (play && !(title && variation == 0 && bar == 0 && step == 0)) {
                lead = Melody(lead, chord, strong);
                row[0] = Note(kMallet, lead, title ? 40 : 48);
            }
            // Bass: roots on the beat in the game, long notes in the title.
            if (!title) {
                if (step % 4 == 0 || step == 14) row[1] = Note(kBass, chord.root % 12 + (step == 14 ? 12 : 0), 52);
                if (step == 6 && variation % 2 == 1) row[1] = Note(kBass, chord.tones[2] % 12, 44);
            } else if (step == 0) {
                row[1] = Note(kBass, chord.root % 12, 36);
            }
            // Pad arpeggio: chord tones rippling in octave 2.
            if (title ? step % 2 == 0 : step % 4 == 2) {
                const int tone = chord.tones[(step / 2) % 3] % 12 + 12;
                row[2] = Note(kPad, tone, title ? 30 : 22);
            }
            // Drums in the game: kick, snare on the backbeat, hats between.
            if (!title) {
                if (step % 8 == 0 || (step == 10 && variation >= 1)) {
                    row[3] = Note(kKick, 12);
                } else if (step % 8 == 4) {
                    row[3] = Note(kSnare, 12);
                } else if (step % 2 == 0) {
                    row[3] = Note(kHat, 24);
                } else if (variation == 3 && step == 15) {
                    row[3] = Note(kSnare, 12, 32);
                }
            }
        }
    }
    if (title && variation == 0) {
        // Start slowly: speed 7 at the very first row.
        p[0][3].effect = 0xF;
        p[0][3].param = 7;
    }
    if (!title && variation == 0) {
        // The game section runs a little faster.
        p[0][3].effect = 0xF;
        p[0][3].param = 6;
    }
    return p;
}

void Put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::vector<Sample> samples = {Mallet(), Looped("bass", 56, BassWave), Looped("pad", 40, PadWave),
                                         Kick(), Snare(), Hat()};
    std::vector<Pattern> patterns;
    for (int v = 0; v < 3; ++v) patterns.push_back(Compose(true, v));   // 0..2: title
    for (int v = 0; v < 4; ++v) patterns.push_back(Compose(false, v));  // 3..6: game
    const std::vector<int> order = {0, 1, 0, 2, 1, 0, 2, 1, 2,   // title, orders 0..8
                                    3, 4, 3, 5, 4, 6, 5, 6};     // game, from order 9
    const int restart = 9;

    std::vector<uint8_t> out;
    const std::string title = "zorbit";
    for (int i = 0; i < 20; ++i) out.push_back(i < static_cast<int>(title.size()) ? title[i] : 0);
    for (int i = 0; i < 31; ++i) {
        const Sample* s = i < static_cast<int>(samples.size()) ? &samples[i] : nullptr;
        for (int c = 0; c < 22; ++c) {
            out.push_back(s != nullptr && c < static_cast<int>(s->name.size()) ? s->name[c] : 0);
        }
        Put16(out, s != nullptr ? static_cast<int>(s->data.size() / 2) : 0);
        out.push_back(0);  // finetune
        out.push_back(static_cast<uint8_t>(s != nullptr ? s->volume : 0));
        Put16(out, s != nullptr ? s->loopStart / 2 : 0);
        Put16(out, s != nullptr && s->loopLength > 0 ? s->loopLength / 2 : 1);
    }
    out.push_back(static_cast<uint8_t>(order.size()));
    out.push_back(static_cast<uint8_t>(restart));
    for (int i = 0; i < 128; ++i) out.push_back(static_cast<uint8_t>(i < static_cast<int>(order.size()) ? order[i] : 0));
    for (char c : std::string("M.K.")) out.push_back(static_cast<uint8_t>(c));
    for (const Pattern& p : patterns) {
        for (const auto& row : p) {
            for (const Cell& cell : row) {
                out.push_back(static_cast<uint8_t>((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F)));
                out.push_back(static_cast<uint8_t>(cell.period & 0xFF));
                out.push_back(static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F)));
                out.push_back(static_cast<uint8_t>(cell.param));
            }
        }
    }
    for (const Sample& s : samples) {
        for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
    }
    const std::string path = argv[1];
    if (!Kesto::FileSystem::MakeDirectories(path.substr(0, path.rfind('/'))) ||
        !Kesto::FileSystem::WriteFileAtomically(path, out.data(), out.size())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
