// A busy frame (background, 300 sprites with partial alpha in both modes,
// a few rotated and stretched ones, translucent fills) drawn onto an 800 x
// 600 screen through the hardware drawing path and, in the same run,
// through the software renderer. The hardware figure includes waiting for
// the card to finish (one pixel read back per frame), not presenting.
// After the runs it prints the draw calls per busy frame against the runs of
// one blend state its draw order has (no batching can go below those), and
// the hardware frame's time against the software one's.
// Needs an OpenGL display: run it under xvfb-run (see bench/README.md).
#include "graphics/D3DInterface.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/MemoryImage.h"
#include "platform/GpuRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Kesto;

constexpr int W = 800, H = 600;

std::unique_ptr<MemoryImage> Sprite(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (auto& p : pixels) p = ((64u + rng() % 191u) << 24) | (rng() & 0x00FFFFFFu);
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetPixels(pixels.data(), w, h);
    return image;
}

struct Frame {
    std::unique_ptr<MemoryImage> background = Sprite(W, H, 1);
    std::vector<std::unique_ptr<MemoryImage>> sprites;
    Frame() {
        std::vector<uint32_t> opaque(static_cast<size_t>(W) * H);
        for (size_t i = 0; i < opaque.size(); ++i) opaque[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        background->SetPixels(opaque.data(), W, H);
        for (unsigned i = 0; i < 8; ++i) sprites.push_back(Sprite(48, 48, 10 + i));
    }
    void Draw(Image& screen) {
        screen.Blit(background.get(), 0, 0, Rect(0, 0, W, H), Color::White, 0);
        for (int i = 0; i < 300; ++i) {
            MemoryImage* s = sprites[static_cast<size_t>(i) % sprites.size()].get();
            screen.Blit(s, (i * 37) % (W - 48), (i * 53) % (H - 48), Rect(0, 0, 48, 48), Color::White, i % 5 == 0);
        }
        for (int i = 0; i < 10; ++i) {
            screen.BlitRotated(sprites[i % 8].get(), 100.0f + i * 60, 300.0f, Rect(0, 0, 48, 48), Rect(0, 0, W, H),
                               Color::White, 0, 0.3 * i, 24.0, 24.0);
            screen.BlitStretched(sprites[i % 8].get(), Rect(50 + i * 70, 450, 64, 96), Rect(0, 0, 48, 48),
                                 Rect(0, 0, W, H), Color::White, 0, false);
        }
        for (int i = 0; i < 5; ++i) screen.FillRect(Rect(i * 150, 20, 120, 80), Color(255, 128, 0, 96), 0);
    }
};

std::string gRenderer;
double gCalls = 0, gBlendRuns = 0;

void BusyFrame(benchmark::State& state, bool hardware) {
    DDInterface display;
    display.SetScreenMode(W, H, 32);
    display.Set3DRequested(hardware);
    if (display.Init(nullptr, true) != DDInterface::RESULT_OK) {
        state.SkipWithError(("display: " + display.GetErrorText()).c_str());
        return;
    }
    if (hardware) {
        const GpuRenderer::Info info = display.GetD3D()->Gpu()->Query();
        gRenderer = info.glRenderer + " / " + info.glVersion;
    }
    Frame frame;
    uint32_t pixel = 0;
    for (auto _ : state) {
        frame.Draw(*display.GetScreenImage());
        if (hardware) {
            display.GetD3D()->EndScene();
            display.GetD3D()->ReadFrame(0, 0, 1, 1, &pixel);
        }
        benchmark::DoNotOptimize(pixel);
    }
    if (hardware) {
        const double frames = static_cast<double>(state.iterations());
        gCalls = display.GetD3D()->DrawCalls() / frames;
        gBlendRuns = display.GetD3D()->BlendRuns() / frames;
        state.counters["draw calls"] = gCalls;
        state.counters["blend runs"] = gBlendRuns;
    }
}

BENCHMARK_CAPTURE(BusyFrame, software, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BusyFrame, hardware, true)->Unit(benchmark::kMillisecond);

// With --benchmark_repetitions the fastest repetition counts: the machine
// may be shared, and interference only ever adds time.
class BestTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.str();
            const double t = run.GetAdjustedRealTime();
            auto it = times.find(name);
            if (it == times.end() || t < it->second) times[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BestTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("hardware path renderer: %s\n", gRenderer.c_str());
    const int calls = static_cast<int>(gCalls + 0.5), runs = static_cast<int>(gBlendRuns + 0.5);
    std::printf("draw calls per busy frame: %d; runs of one blend state in its draw order: %d; goal calls <= %d: %s\n",
                calls, runs, std::max(12, runs), calls <= std::max(12, runs) ? "met" : "missed");
    const auto software = reporter.times.find("BusyFrame/software"), hardware = reporter.times.find("BusyFrame/hardware");
    if (software != reporter.times.end() && hardware != reporter.times.end()) {
        const double ratio = hardware->second / software->second;
        std::printf("busy frame: hardware %.2f ms, software %.2f ms, ratio %.2f (goal 2.00): %s\n", hardware->second,
                    software->second, ratio, ratio <= 2.0 ? "met" : "missed");
    }
    benchmark::Shutdown();
    return 0;
}
