// Synthesises the game's sound effects and writes them as 16-bit mono WAV
// files: a soft click for a shot, a wooden knock for two balls touching, a
// whoosh for a ball leaving the table, a chime for a completed level, a low
// falling tone for a failed one and a tick for buttons. Everything is made
// from sines, noise and envelopes, the same on every run.
#include "platform/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Repeatable white noise in -1..1.
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed) {}
    double Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t state;
};

using Samples = std::vector<double>;

Samples Silence(double seconds) { return Samples(static_cast<size_t>(seconds * kRate), 0.0); }

// A decaying sine partial added into `out` from `start` seconds.
void AddPartial(Samples& out, double start, double frequency, double amplitude, double decay, double glide = 0) {
    const size_t first = static_cast<size_t>(start * kRate);
    double phase = 0;
    for (size_t i = first; i < out.size(); ++i) {
        const double t = static_cast<double>(i - first) / kRate;
        phase += 2 * kPi * frequency * std::exp(-glide * t) / kRate;
        out[i] += amplitude * std::exp(-decay * t) * std::sin(phase);
    }
}

// Noise through a one-pole low pass whose cut-off follows `cutoff(t)`, shaped by `envelope(t)`.
template <typename Cutoff, typename Envelope>
void AddFilteredNoise(Samples& out, uint32_t seed, Cutoff cutoff, Envelope envelope) {
    Noise noise(seed);
    double low = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double k = 1 - std::exp(-2 * kPi * cutoff(t) / kRate);
        low += k * (noise.Next() - low);
        out[i] += envelope(t) * low;
    }
}

// Scales the loudest sample to `peak` and fades the last few milliseconds out.
void Finish(Samples& s, double peak) {
    double loudest = 0;
    for (double v : s) loudest = std::max(loudest, std::fabs(v));
    if (loudest > 0) {
        for (double& v : s) v *= peak / loudest;
    }
    const size_t fade = std::min<size_t>(s.size(), kRate / 200);
    for (size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / fade;
}

bool WriteWav(const std::string& path, const Samples& s) {
    std::vector<uint8_t> bytes;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(s.size() * 2);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    u32(36 + dataBytes);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    for (double v : s) {
        const int sample = static_cast<int>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
        u16(static_cast<uint16_t>(static_cast<int16_t>(sample)));
    }
    if (!Kesto::FileSystem::WriteFileAtomically(path, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

Samples Shot() {
    Samples s = Silence(0.07);
    AddFilteredNoise(s, 7, [](double t) { return 5000 * std::exp(-60 * t) + 300; },
                     [](double t) { return std::exp(-90 * t); });
    AddPartial(s, 0, 180, 0.6, 70);
    Finish(s, 0.5);
    return s;
}

Samples Knock() {
    Samples s = Silence(0.14);
    AddPartial(s, 0, 820, 0.8, 38);
    AddPartial(s, 0, 1370, 0.45, 55);
    AddPartial(s, 0, 2450, 0.2, 90);
    AddFilteredNoise(s, 11, [](double) { return 3500.0; }, [](double t) { return 0.5 * std::exp(-250 * t); });
    Finish(s, 0.7);
    return s;
}

Samples Whoosh() {
    const double length = 0.38;
    Samples s = Silence(length);
    AddFilteredNoise(s, 23, [](double t) { return 400 + 2600 * std::sin(kPi * std::min(t / 0.38, 1.0)); },
                     [length](double t) {
                         const double x = t / length;
                         return std::sin(kPi * x) * std::sin(kPi * x);
                     });
    Finish(s, 0.45);
    return s;
}

Samples Chime() {
    Samples s = Silence(1.2);
    const double notes[3] = {1046.5, 1318.5, 1568.0};  // C6, E6, G6
    for (int i = 0; i < 3; ++i) {
        AddPartial(s, i * 0.09, notes[i], 0.5, 4.5);
        AddPartial(s, i * 0.09, notes[i] * 2.76, 0.12, 9);  // a bell's inharmonic overtone
    }
    Finish(s, 0.55);
    return s;
}

Samples LowTone() {
    Samples s = Silence(0.7);
    AddPartial(s, 0, 220, 0.7, 3.2, 1.0);
    AddPartial(s, 0, 330, 0.25, 4.5, 1.0);
    Finish(s, 0.55);
    return s;
}

Samples Tick() {
    Samples s = Silence(0.03);
    AddPartial(s, 0, 2200, 0.6, 220);
    AddFilteredNoise(s, 31, [](double) { return 6000.0; }, [](double t) { return 0.3 * std::exp(-400 * t); });
    Finish(s, 0.35);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/sounds/";
    if (!Kesto::FileSystem::MakeDirectories(folder)) {
        std::fprintf(stderr, "cannot make %s\n", folder.c_str());
        return 1;
    }
    bool ok = true;
    ok = WriteWav(folder + "shot.wav", Shot()) && ok;
    ok = WriteWav(folder + "knock.wav", Knock()) && ok;
    ok = WriteWav(folder + "out.wav", Whoosh()) && ok;
    ok = WriteWav(folder + "complete.wav", Chime()) && ok;
    ok = WriteWav(folder + "fail.wav", LowTone()) && ok;
    ok = WriteWav(folder + "tick.wav", Tick()) && ok;
    return ok ? 0 : 1;
}
