// Measuring and drawing Latin text, the path nearly all of a game's text
// takes: Zorbit's image font "nolt" and the system font. Watches that text
// read as UTF-8 costs the Latin path nothing measurable.
// Run from the repository root (it reads data/fonts).
#include "fonts/FontHost.h"
#include "fonts/ImageFont.h"
#include "fonts/SysFont.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace Kesto;

const std::string kLine = "Level 12: 4 balls left, 1520 points. Press Space to shoot!";

ImageFont& Nolt() {
    static FontHost host;
    static ImageFont font(&host, "data/fonts/nolt.txt");
    return font;
}

void ImageFontWidth(benchmark::State& state) {
    ImageFont& font = Nolt();
    for (auto _ : state) benchmark::DoNotOptimize(font.StringWidth(kLine));
}
BENCHMARK(ImageFontWidth);

void ImageFontDraw(benchmark::State& state) {
    ImageFont& font = Nolt();
    MemoryImage canvas(nullptr);
    canvas.Create(640, 40);
    Graphics g(&canvas);
    g.SetFont(&font);
    g.SetColor(Color(255, 255, 255));
    for (auto _ : state) g.DrawString(kLine, 4, 24);
}
BENCHMARK(ImageFontDraw);

void SystemFontWidth(benchmark::State& state) {
    SysFont font(nullptr, "DejaVu Sans", 10, 0, false, false, false, false);
    for (auto _ : state) benchmark::DoNotOptimize(font.StringWidth(kLine));
}
BENCHMARK(SystemFontWidth);

}  // namespace

BENCHMARK_MAIN();
