// Speed of the software renderer's main paths against a reference measured
// in the same process (memcpy, or pixman doing the nearest equivalent
// compositing on premultiplied copies). After the runs a table gives each
// case's ratio ours / reference; below 1.0 we are faster.
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/MemoryImage.h"
#include "graphics/SoftwareRenderer.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Kesto;

// The table heading in `main` spells this size out as text, and the stretch cases use a fixed 533
// x 400 source to get 1.5x, so a new size has to be carried to those places too.
constexpr int W = 800, H = 600;

// Kind 0 gives opaque pixels; any other kind gives alpha from 1 to 254, so no pixel is wholly
// clear or wholly opaque. The same seed and size give the same pixels, which is how our run and
// its reference come to draw the same picture.
std::vector<uint32_t> Pixels(int w, int h, int alphaKind, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (auto& p : out) {
        const uint32_t a = alphaKind == 0 ? 255u : 1u + rng() % 254u;
        p = (a << 24) | (rng() & 0x00FFFFFFu);
    }
    return out;
}

// Multiplies each colour channel by its alpha, as pixman's formats expect, rounding to the nearest
// value: 200 at alpha 128 is (25600 + 127) / 255 = 100. Opaque pixels come out unchanged.
std::vector<uint32_t> Premultiplied(const std::vector<uint32_t>& pixels) {
    std::vector<uint32_t> out(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i], a = p >> 24;
        auto c = [&](int shift) { return ((((p >> shift) & 0xFF) * a + 127) / 255) << shift; };
        out[i] = (a << 24) | c(16) | c(8) | c(0);
    }
    return out;
}

// Our images get the pixels as generated, with colour not multiplied by alpha; only the pixman
// side is handed premultiplied copies.
std::unique_ptr<MemoryImage> Image(const std::vector<uint32_t>& pixels, int w, int h) {
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetPixels(pixels.data(), w, h);
    return image;
}

// The reference's pixels start at a chosen offset within a 4 KiB page, so
// that source and destination never alias in the store buffer whatever the
// allocator hands out; the reference is measured at its best.
struct PixmanImage {
    // Owns the memory `bits` points into, so it must not be resized once `bits` is set. A copied
    // PixmanImage would still point into the first one's storage and unref the same image a second
    // time.
    std::vector<uint32_t> storage;
    uint32_t* bits = nullptr;
    pixman_image_t* image = nullptr;
    PixmanImage(pixman_format_code_t format, int w, int h, const std::vector<uint32_t>& data, size_t pageOffset) {
        // The 2048 extra pixels are 8192 bytes of room: rounding up to a page takes at most 4095
        // and the offsets used here at most 2048, 6143 together.
        storage.resize(data.size() + 2048);
        auto address = reinterpret_cast<uintptr_t>(storage.data());
        // Rounds up to the next page boundary, then adds the offset: an address ending in 010
        // moves to the next one ending in 000, and with an offset of 2048 to 800.
        const uintptr_t aligned = ((address + 4095) & ~uintptr_t{4095}) + pageOffset;
        bits = reinterpret_cast<uint32_t*>(aligned);
        std::memcpy(bits, data.data(), data.size() * 4);
        // The row stride is in bytes. pixman uses the caller's memory without taking it over, and
        // the destructor's body lets the image go before `storage` is freed.
        image = pixman_image_create_bits(format, w, h, bits, w * 4);
    }
    ~PixmanImage() { pixman_image_unref(image); }
};

// --- ours ---------------------------------------------------------------------

void OursOpaqueBlit(benchmark::State& state) {
    // Seed 1 makes the source and seed 2 the destination, here and in the references alike. Setup
    // stays outside the loop and so is not timed.
    auto src = Image(Pixels(W, H, 0, 1), W, H);
    auto dst = Image(Pixels(W, H, 0, 2), W, H);
    for (auto _ : state) dst->Blit(src.get(), 0, 0, Rect(0, 0, W, H), Color::White, 0);
    benchmark::DoNotOptimize(dst->bits[0]);
}

void OursNormalToOpaque(benchmark::State& state) {
    auto src = Image(Pixels(W, H, 1, 1), W, H);
    auto dst = Image(Pixels(W, H, 0, 2), W, H);
    for (auto _ : state) {
        // Cleared before each pass so that the blit meets a destination marked opaque, whatever
        // flags the pass before left behind.
        dst->hasAlpha = dst->hasTrans = false;
        dst->Blit(src.get(), 0, 0, Rect(0, 0, W, H), Color::White, 0);
    }
}

void OursNormalToAlpha(benchmark::State& state) {
    auto src = Image(Pixels(W, H, 1, 1), W, H);
    auto dst = Image(Pixels(W, H, 1, 2), W, H);
    // Nothing resets the destination between passes, so each pass draws onto the result of the
    // last; the pixman reference does the same.
    for (auto _ : state) dst->Blit(src.get(), 0, 0, Rect(0, 0, W, H), Color::White, 0);
}

void OursNormalToSurface(benchmark::State& state) {
    DDInterface display;
    display.SetScreenMode(W, H, 32);
    display.Init(nullptr, true);
    auto src = Image(Pixels(W, H, 1, 1), W, H);
    for (auto _ : state) display.GetScreenImage()->Blit(src.get(), 0, 0, Rect(0, 0, W, H), Color::White, 0);
}

// The last argument of Blit picks the mode: 1 adds, 0 blends normally. Two cases share this
// function, one compared with an x8r8g8b8 destination and one with a8r8g8b8.
void OursAdditive(benchmark::State& state) {
    auto src = Image(Pixels(W, H, 1, 1), W, H);
    auto dst = Image(Pixels(W, H, 0, 2), W, H);
    for (auto _ : state) dst->Blit(src.get(), 0, 0, Rect(0, 0, W, H), Color::White, 1);
}

void OursTinted(benchmark::State& state) {
    auto src = Image(Pixels(W, H, 1, 1), W, H);
    auto dst = Image(Pixels(W, H, 0, 2), W, H);
    // White leaves the colours alone and alpha 128 weakens the source by about half, which is what
    // the reference's solid mask of 128 does.
    for (auto _ : state) dst->Blit(src.get(), 0, 0, Rect(0, 0, W, H), Color(255, 255, 255, 128), 0);
}

void OursRotated(benchmark::State& state) {
    auto src = Image(Pixels(W, H, 1, 1), W, H);
    auto dst = Image(Pixels(W, H, 0, 2), W, H);
    // acos(-1) is pi, so this is 30 degrees in radians, about 0.524; RefComposite computes the
    // same angle.
    const double angle = 30.0 * std::acos(-1.0) / 180.0;
    for (auto _ : state)
        dst->BlitRotated(src.get(), 0.0f, 0.0f, Rect(0, 0, W, H), Rect(0, 0, W, H), Color::White, 0, angle, W / 2, H / 2);
}

void OursStretched(benchmark::State& state) {
    // 800 / 533 is about 1.501 and 600 / 400 is 1.5; RefComposite has the same source size written
    // into it.
    const int sw = 533, sh = 400;  // 1.5x onto 800 x 600
    auto src = Image(Pixels(sw, sh, 1, 1), sw, sh);
    auto dst = Image(Pixels(W, H, 0, 2), W, H);
    for (auto _ : state)
        dst->BlitStretched(src.get(), Rect(0, 0, W, H), Rect(0, 0, sw, sh), Rect(0, 0, W, H), Color::White, 0, false);
}

// The game draws onto the display's screen image: a surface of 32 (or 16) bits.
struct Screen {
    // Lives as long as the benchmark that declares it, since the pointer handed out by
    // `operator->` comes from this display.
    DDInterface display;
    explicit Screen(int bits) {
        display.SetScreenMode(W, H, bits);
        display.Init(nullptr, true);
    }
    DDImage* operator->() { return display.GetScreenImage(); }
};

void OursTintedToSurface(benchmark::State& state) {
    Screen screen(32);
    auto src = Image(Pixels(W, H, 1, 1), W, H);
    // The tint changes colour as well as alpha, while the reference's mask carries alpha only, so
    // our side has the extra work of scaling the channels.
    for (auto _ : state) screen->Blit(src.get(), 0, 0, Rect(0, 0, W, H), Color(200, 180, 120, 128), 0);
}

void OursAdditiveToSurface(benchmark::State& state) {
    Screen screen(32);
    auto src = Image(Pixels(W, H, 1, 1), W, H);
    for (auto _ : state) screen->Blit(src.get(), 0, 0, Rect(0, 0, W, H), Color(255, 200, 80, 128), 1);
}

void OursRotatedToSurface(benchmark::State& state) {
    Screen screen(32);
    auto src = Image(Pixels(W, H, 1, 1), W, H);
    const double angle = 30.0 * std::acos(-1.0) / 180.0;
    for (auto _ : state)
        screen->BlitRotated(src.get(), 0.0f, 0.0f, Rect(0, 0, W, H), Rect(0, 0, W, H), Color::White, 0, angle, W / 2,
                            H / 2);
}

void OursNearestStretch(benchmark::State& state) {
    const int sw = 533, sh = 400;
    auto src = Image(Pixels(sw, sh, 1, 1), sw, sh);
    auto dst = Image(Pixels(W, H, 0, 2), W, H);
    // The final `true` asks for nearest sampling, where the smooth stretch passes `false`; its
    // reference is transform 3.
    for (auto _ : state)
        dst->BlitStretched(src.get(), Rect(0, 0, W, H), Rect(0, 0, sw, sh), Rect(0, 0, W, H), Color::White, 0, true);
}

void OursNormalTo16BitSurface(benchmark::State& state) {
    Screen screen(16);
    auto src = Image(Pixels(W, H, 1, 1), W, H);
    for (auto _ : state) screen->Blit(src.get(), 0, 0, Rect(0, 0, W, H), Color::White, 0);
}

// A source drawn once after its pixels changed: its derived data is built
// inside the timing.
void OursFreshSource(benchmark::State& state) {
    Screen screen(32);
    const auto pixels = Pixels(W, H, 1, 1);
    auto src = Image(pixels, W, H);
    for (auto _ : state) {
        // The cost of SetPixels is timed together with the blit, whereas the reference only
        // composites a source that stays the same.
        src->SetPixels(pixels.data(), W, H);
        screen->Blit(src.get(), 0, 0, Rect(0, 0, W, H), Color::White, 0);
    }
}

// x runs from 0 to 735 and y from 0 to 535, so a 64 x 64 sprite lies wholly on the screen and is
// not clipped. The fixed seed gives our run and the reference the same positions.
std::vector<std::pair<int, int>> SpritePositions() {
    std::mt19937 rng(5);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < 1000; ++i) out.emplace_back(static_cast<int>(rng() % (W - 64)), static_cast<int>(rng() % (H - 64)));
    return out;
}

void OursSprites(benchmark::State& state) {
    auto src = Image(Pixels(64, 64, 1, 1), 64, 64);
    auto dst = Image(Pixels(W, H, 0, 2), W, H);
    const auto positions = SpritePositions();
    for (auto _ : state) {
        for (const auto& [x, y] : positions) {
            // Reset before each sprite, not once per pass, so that the later ones also meet a
            // destination marked opaque. One iteration is 1000 blits, about 4.1 million pixels or
            // eight and a half screens.
            dst->hasAlpha = dst->hasTrans = false;
            dst->Blit(src.get(), x, y, Rect(0, 0, 64, 64), Color::White, 0);
        }
    }
}

// --- references -------------------------------------------------------------------

void RefMemcpy(benchmark::State& state) {
    const auto src = Pixels(W, H, 0, 1);
    auto dst = Pixels(W, H, 0, 2);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        // Makes the compiler treat the copied bytes as read, so it cannot drop the copies.
        benchmark::ClobberMemory();
    }
}

// Times one pixman operation over the whole screen. `maskAlpha` below 0 means no mask; `transform`
// is 0 for none, 1 for a 30 degree rotation, 2 for a bilinear stretch and 3 for a nearest one.
void RefComposite(benchmark::State& state, pixman_op_t op, pixman_format_code_t destFormat, int maskAlpha,
                  int transform) {
    const int sw = transform >= 2 ? 533 : W, sh = transform >= 2 ? 400 : H;
    PixmanImage src(PIXMAN_a8r8g8b8, sw, sh, Premultiplied(Pixels(sw, sh, 1, 1)), 0);
    // Only the a8r8g8b8 destination gets partial alpha. For r5g6b5 the rows keep the 4-byte
    // stride, so pixels fill the first 1600 of each 3200 bytes, and the 32-bit data is simply read
    // as 16-bit pixels. The offset of 2048 puts it half a page away from the source.
    PixmanImage dst(destFormat, W, H, Premultiplied(Pixels(W, H, destFormat == PIXMAN_a8r8g8b8 ? 1 : 0, 2)), 2048);
    pixman_image_t* mask = nullptr;
    if (maskAlpha >= 0) {
        // pixman colours have 16 bits a channel; times 257 spreads 8 bits over them exactly: 128
        // becomes 0x8080 and 255 becomes 0xFFFF.
        const pixman_color_t colour{0, 0, 0, static_cast<uint16_t>(maskAlpha * 257)};
        mask = pixman_image_create_solid_fill(&colour);
    }
    if (transform == 1) {
        pixman_f_transform_t f;
        pixman_f_transform_init_identity(&f);
        // Each call is applied after those before it: move the centre to the origin, turn, move
        // back. Thus (400, 300) maps to itself and (800, 300) to about (746, 500). In another
        // order the picture would turn about its corner.
        pixman_f_transform_translate(&f, nullptr, -W / 2.0, -H / 2.0);
        const double angle = 30.0 * std::acos(-1.0) / 180.0;
        pixman_f_transform_rotate(&f, nullptr, std::cos(angle), std::sin(angle));
        pixman_f_transform_translate(&f, nullptr, W / 2.0, H / 2.0);
        pixman_transform_t t;
        pixman_transform_from_pixman_f_transform(&t, &f);
        // pixman's transform leads from destination to source. Points that land outside the source
        // read as transparent, so OVER leaves the destination there as it was.
        pixman_image_set_transform(src.image, &t);
        pixman_image_set_filter(src.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    } else if (transform >= 2) {
        pixman_transform_t t;
        // The scale is source over destination, hence below 1 to enlarge: 533 / 800 = 0.666, so
        // destination x 400 reads the source near 266.
        pixman_transform_init_scale(&t, pixman_double_to_fixed(sw / static_cast<double>(W)),
                                    pixman_double_to_fixed(sh / static_cast<double>(H)));
        pixman_image_set_transform(src.image, &t);
        pixman_image_set_filter(src.image, transform == 3 ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    for (auto _ : state) pixman_image_composite32(op, src.image, mask, dst.image, 0, 0, 0, 0, 0, 0, W, H);
    // Only the mask needs an explicit unref; `src` and `dst` release theirs in their destructors.
    if (mask != nullptr) pixman_image_unref(mask);
}

// These wrappers fix the arguments because the case table holds plain functions that take nothing
// but the state.
void RefOverOpaque(benchmark::State& s) { RefComposite(s, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, -1, 0); }
void RefOverAlpha(benchmark::State& s) { RefComposite(s, PIXMAN_OP_OVER, PIXMAN_a8r8g8b8, -1, 0); }
void RefAdd(benchmark::State& s) { RefComposite(s, PIXMAN_OP_ADD, PIXMAN_x8r8g8b8, -1, 0); }
void RefOverMask(benchmark::State& s) { RefComposite(s, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, 128, 0); }
void RefRotated(benchmark::State& s) { RefComposite(s, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, -1, 1); }
void RefStretched(benchmark::State& s) { RefComposite(s, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, -1, 2); }
void RefNearest(benchmark::State& s) { RefComposite(s, PIXMAN_OP_OVER, PIXMAN_x8r8g8b8, -1, 3); }
void RefAddMask(benchmark::State& s) { RefComposite(s, PIXMAN_OP_ADD, PIXMAN_x8r8g8b8, 128, 0); }
void RefAddAlpha(benchmark::State& s) { RefComposite(s, PIXMAN_OP_ADD, PIXMAN_a8r8g8b8, -1, 0); }
void RefOver565(benchmark::State& s) { RefComposite(s, PIXMAN_OP_OVER, PIXMAN_r5g6b5, -1, 0); }

void RefSprites(benchmark::State& state) {
    PixmanImage src(PIXMAN_a8r8g8b8, 64, 64, Premultiplied(Pixels(64, 64, 1, 1)), 0);
    // Not premultiplied, since these pixels are opaque and would not change.
    PixmanImage dst(PIXMAN_x8r8g8b8, W, H, Pixels(W, H, 0, 2), 2048);
    const auto positions = SpritePositions();
    for (auto _ : state)
        for (const auto& [x, y] : positions)
            pixman_image_composite32(PIXMAN_OP_OVER, src.image, nullptr, dst.image, 0, 0, 0, 0, x, y, 64, 64);
}

struct Case {
    const char* name;
    void (*ours)(benchmark::State&);
    void (*reference)(benchmark::State&);
    const char* referenceName;
    // The highest ratio of ours to reference that counts as met; 0 or less means there is no goal.
    double goal;
};

// An entry's index becomes part of both benchmark names. That keeps the two "additive Blit" rows
// apart and lets a shared reference be measured anew beside each case. Inserting an entry
// renumbers those after it, and with them any name used in a filter.
const Case cases[] = {
    {"opaque Blit", OursOpaqueBlit, RefMemcpy, "memcpy", 1.2},
    {"normal Blit, partial alpha -> opaque", OursNormalToOpaque, RefOverOpaque, "pixman OVER -> x8r8g8b8", 0.6},
    {"normal Blit, partial alpha -> alpha", OursNormalToAlpha, RefOverAlpha, "pixman OVER -> a8r8g8b8", 0.8},
    {"normal Blit, partial alpha -> 32-bit surface", OursNormalToSurface, RefOverOpaque, "pixman OVER -> x8r8g8b8", 0.6},
    {"additive Blit", OursAdditive, RefAdd, "pixman ADD -> x8r8g8b8", 1.0},
    {"tinted normal Blit (alpha 128)", OursTinted, RefOverMask, "pixman OVER, solid mask", 0.5},
    {"BlitRotated 30 degrees", OursRotated, RefRotated, "pixman OVER, bilinear rotation", 0.5},
    {"smooth BlitStretched 1.5x", OursStretched, RefStretched, "pixman OVER, bilinear scale", 1.0},
    {"1000 sprites 64 x 64", OursSprites, RefSprites, "pixman OVER per sprite", 0.6},
    {"tinted normal Blit -> 32-bit surface", OursTintedToSurface, RefOverMask, "pixman OVER, solid mask", 0.6},
    {"tinted additive Blit -> 32-bit surface", OursAdditiveToSurface, RefAddMask, "pixman ADD, solid mask", 0.6},
    {"additive Blit", OursAdditive, RefAddAlpha, "pixman ADD -> a8r8g8b8", 1.0},
    {"BlitRotated 30 degrees -> 32-bit surface", OursRotatedToSurface, RefRotated, "pixman OVER, bilinear rotation", 0.5},
    {"nearest BlitStretched 1.5x", OursNearestStretch, RefNearest, "pixman OVER, nearest scale", 0.0},
    {"normal Blit -> 16-bit surface", OursNormalTo16BitSurface, RefOver565, "pixman OVER -> r5g6b5", 1.0},
    {"normal Blit of a fresh source -> 32-bit surface", OursFreshSource, RefOverOpaque, "pixman OVER -> x8r8g8b8", 1.0},
};

// Prints as the console reporter does, and on the way keeps the lowest time per benchmark name for
// the table in `main`.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the fastest repetition counts: the
        // machine may be shared, and interference only ever adds time.
        for (const Run& run : runs) {
            // Skips aggregate rows such as mean or standard deviation, which are not times of a
            // single run.
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.str();
            // Time per iteration in the unit the benchmark was registered with. Both sides
            // register microseconds, which the ratio and the "us" headings rely on.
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
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const std::string id = std::to_string(i);
        // The table later looks this name up letter for letter. A registration option that adds to
        // the name, as UseRealTime does, would make the lookup fail and the row vanish.
        benchmark::RegisterBenchmark(("ours/" + id + " " + cases[i].name).c_str(), cases[i].ours)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("reference/" + id + " " + cases[i].referenceName).c_str(), cases[i].reference)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-46s %-34s %10s %10s %8s %6s\n", "case (800 x 600)", "reference", "ours us", "ref us", "ratio",
                "goal");
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const std::string id = std::to_string(i);
        const auto ours = reporter.times.find(std::string("ours/") + id + " " + cases[i].name);
        const auto ref = reporter.times.find(std::string("reference/") + id + " " + cases[i].referenceName);
        // With --benchmark_filter one side may not have run; a ratio needs both, so the row is
        // left out.
        if (ours == reporter.times.end() || ref == reporter.times.end()) continue;
        const double ratio = ours->second / ref->second;
        if (cases[i].goal <= 0) {
            // Measured to be seen, with no goal set.
            std::printf("%-46s %-34s %10.1f %10.1f %8.2f %6s\n", cases[i].name, cases[i].referenceName, ours->second,
                        ref->second, ratio, "-");
            continue;
        }
        // The verdict uses the unrounded ratio: 0.604 against a goal of 0.6 prints as 0.60 and
        // still says missed. A miss changes only the text, not the exit code.
        std::printf("%-46s %-34s %10.1f %10.1f %8.2f %6.2f %s\n", cases[i].name, cases[i].referenceName, ours->second,
                    ref->second, ratio, cases[i].goal, ratio <= cases[i].goal ? "met" : "missed");
    }
    benchmark::Shutdown();
    return 0;
}
