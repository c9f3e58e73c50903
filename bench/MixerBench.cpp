// CPU cost of the mixer per second of audio: 32 playing sound instances plus
// a module, mixed the way the audio device pulls (1024 frames at a time).
// Each iteration mixes one second (44100 frames), so the CPU time per
// iteration is the mixer's cost per second of audio: 10 ms is 1% of a core. The empty
// mixer, the 32 instances alone and the module alone are measured as
// references in the same run.
#include "sound/BassMusicInterface.h"
#include "sound/DSoundManager.h"
#include "sound/MusicPlayer.h"

#include "tests/sound/ModuleFixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace Kesto;

namespace {

constexpr size_t kDeviceFrames = 1024;

void MixOneSecond(Mixer& mixer, std::vector<int16_t>& buffer) {
    size_t done = 0;
    while (done < Mixer::kOutputRate) {
        const size_t count = std::min(kDeviceFrames, Mixer::kOutputRate - done);
        mixer.Mix(buffer.data(), count);
        done += count;
    }
    benchmark::DoNotOptimize(buffer.data());
}

// Sounds of every format the loaders produce, each a second long.
std::shared_ptr<SoundBuffer> MakeSound(int variant) {
    auto sound = std::make_shared<SoundBuffer>();
    sound->channels = variant % 2 == 0 ? 1 : 2;
    sound->bitsPerSample = variant % 4 < 2 ? 16 : 8;
    sound->samplesPerSecond = variant % 3 == 0 ? 22050 : 44100;
    const size_t frames = sound->samplesPerSecond;
    sound->data.resize(frames * static_cast<size_t>(sound->BlockAlign()));
    for (size_t i = 0; i < sound->data.size(); ++i) sound->data[i] = static_cast<uint8_t>((i * 37 + variant) & 0xFF);
    return sound;
}

struct Scene {
    explicit Scene(bool instances, bool module) : mixer(std::make_shared<Mixer>()), sounds(mixer) {
        buffer.resize(kDeviceFrames * 2);
        if (instances) {
            // The voices an instance makes, on buffers like the loaders'.
            for (int i = 0; i < 32; ++i) {
                const Mixer::VoiceId voice = mixer->CreateVoice(MakeSound(i % 8));
                mixer->SetVoiceGain(voice, 0.1f, 0.05f);
                // Half of them pitch-shifted, as games do for variety.
                if (i % 2 == 1) {
                    const double shifted = mixer->GetVoiceFrequency(voice) * 1.0594630943592953;
                    mixer->SetVoiceFrequency(voice, static_cast<uint32_t>(shifted));
                }
                mixer->PlayVoice(voice, true);
            }
        }
        if (module) {
            const std::filesystem::path file = std::filesystem::temp_directory_path() / "kesto-mixer-bench.mod";
            const std::vector<uint8_t> bytes = SoundTest::BusyMod(8);
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
            music = std::make_unique<BassMusicInterface>(nullptr, std::make_shared<MusicPlayer>(mixer));
            if (!music->LoadSong(0, file.string())) std::abort();
            std::filesystem::remove(file);
            music->PlaySong(0, -1, false);
        }
    }

    std::shared_ptr<Mixer> mixer;
    DSoundManager sounds;
    std::unique_ptr<BassMusicInterface> music;
    std::vector<int16_t> buffer;
};

void Run(benchmark::State& state, bool instances, bool module) {
    Scene scene(instances, module);
    for (auto _ : state) MixOneSecond(*scene.mixer, scene.buffer);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Mixer::kOutputRate);
}

void BM_MixEmpty(benchmark::State& state) { Run(state, false, false); }
void BM_Mix32Instances(benchmark::State& state) { Run(state, true, false); }
void BM_MixModule(benchmark::State& state) { Run(state, false, true); }
void BM_Mix32InstancesAndModule(benchmark::State& state) { Run(state, true, true); }

}  // namespace

BENCHMARK(BM_MixEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix32Instances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixModule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix32InstancesAndModule)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
