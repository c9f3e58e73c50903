// Randomised comparison of every fast routine with the plain routine of the
// same (operation, mode, destination kind): same inputs, same pixels, for a
// source drawn once after its pixels changed and for one drawn again. Each
// case is seeded by its number; KESTO_RENDER_CASE=n replays one case alone.
#include "graphics/MemoryImage.h"
#include "graphics/SoftwareRenderer.h"

#include "graphics/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Kesto {
namespace {

struct SourceRecipe {
    int width = 1, height = 1;
    std::vector<uint32_t> pixels;
    bool palettise = false;
    int forced = -1;  // -1 none, else bit 0 trans, bit 1 alpha
    bool isVolatile = false;

    std::unique_ptr<MemoryImage> Make() const {
        auto image = std::make_unique<MemoryImage>(nullptr);
        image->SetPixels(pixels.data(), width, height);
        if (palettise) (void)image->Palletize();
        if (forced >= 0) image->ForceTransparencyFlags((forced & 1) != 0, (forced & 2) != 0);
        image->MarkVolatile(isVolatile);
        return image;
    }
};

uint32_t RandomPixel(std::mt19937& rng, int& previousClass, int palette) {
    std::uniform_int_distribution<int> percent(0, 99);
    int cls = previousClass;
    if (cls < 0 || percent(rng) < 25) cls = percent(rng) % 3;
    previousClass = cls;
    uint32_t rgb = rng() & 0x00FFFFFFu;
    if (palette > 0) rgb = (rng() % palette) * 0x00030507u & 0x00FFFFFFu;
    const uint32_t a = cls == 0 ? 0u : cls == 1 ? 255u : 1u + rng() % 254u;
    return (a << 24) | rgb;
}

SourceRecipe RandomSource(std::mt19937& rng) {
    SourceRecipe s;
    s.width = 1 + static_cast<int>(rng() % 70);
    s.height = 1 + static_cast<int>(rng() % 30);
    const int palette = rng() % 4 == 0 ? 20 : 0;
    int cls = -1;
    const int mostly = static_cast<int>(rng() % 4);  // 0 mixed, 1 opaque, 2 partial, 3 transparent-heavy
    for (int i = 0; i < s.width * s.height; ++i) {
        uint32_t p = RandomPixel(rng, cls, palette);
        if (mostly == 1) p |= 0xFF000000u;
        if (mostly == 2) p = (p & 0x00FFFFFFu) | ((1u + rng() % 254u) << 24);  // long partial runs
        s.pixels.push_back(p);
    }
    s.palettise = palette > 0 && rng() % 2 == 0;
    if (rng() % 8 == 0) s.forced = static_cast<int>(rng() % 4);
    s.isVolatile = rng() % 8 == 0;
    return s;
}

Color RandomTint(std::mt19937& rng) {
    switch (rng() % 5) {
        case 0:
        case 1: return Color::White;
        case 2: return Color(rng() % 256, rng() % 256, rng() % 256, 128);
        case 3: return Color(rng() % 256, rng() % 256, rng() % 256, 255);  // opaque tints take their own rule
        default: return Color(rng() % 256, rng() % 256, rng() % 256, rng() % 256);
    }
}

struct Outcome {
    std::vector<uint32_t> memory;
    std::vector<uint8_t> surface;
    bool sourceTrans = false, sourceAlpha = false;  // as SetPixels scanned them
};

// Runs one randomised request with fast paths on or off.
Outcome RunCase(unsigned seed, bool fast, std::string& description) {
    std::mt19937 rng(seed);
    // Blits, the busiest routines, come up more often.
    const RenderOp ops[] = {RenderOp::Blit,        RenderOp::Blit,                RenderOp::Blit,
                            RenderOp::BlitMirrored, RenderOp::BlitRotated,        RenderOp::BlitRotated,
                            RenderOp::StretchFast, RenderOp::StretchFastMirrored, RenderOp::StretchSmooth,
                            RenderOp::FillRect,    RenderOp::DrawLine};
    const RenderOp op = ops[rng() % 11];
    const auto kind = static_cast<DestKind>(rng() % 3);
    const int mode = static_cast<int>(rng() % 2);
    const SourceRecipe recipe = RandomSource(rng);
    const int dw = 1 + static_cast<int>(rng() % 80), dh = 1 + static_cast<int>(rng() % 40);

    Outcome out;
    std::unique_ptr<Testing::TestSurface> surface;
    MemoryView view;
    if (kind == DestKind::Memory) {
        int cls = -1;
        const bool opaque = rng() % 2 == 0;
        for (int i = 0; i < dw * dh; ++i) out.memory.push_back(opaque ? (rng() | 0xFF000000u) : RandomPixel(rng, cls, 0));
        view.bits = out.memory.data();
        view.width = dw;
        view.height = dh;
        view.hasAlpha = !opaque && rng() % 4 != 0;
        view.hasTrans = !opaque && rng() % 4 != 0;
    } else {
        const PixelFormat format = kind == DestKind::Surface16 ? PixelFormat::R5G6B5() : PixelFormat::X8R8G8B8();
        surface = std::make_unique<Testing::TestSurface>(format, dw, dh, 0);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) surface->Set(x, y, rng());
    }
    // The source's pixels are copied and scanned with the fast routines on
    // or off too.
    SoftwareRenderer::SetFastPathsEnabled(fast);
    auto source = recipe.Make();
    SoftwareRenderer::SetFastPathsEnabled(true);
    out.sourceTrans = source->hasTrans;
    out.sourceAlpha = source->hasAlpha;
    RenderRequest q;
    if (surface) q = surface->Request();
    q.kind = kind;
    q.memory = view;
    q.source = source.get();
    q.mode = mode;
    q.color = op == RenderOp::FillRect || op == RenderOp::DrawLine ? Color(rng() % 256, rng() % 256, rng() % 256,
                                                                           rng() % 3 == 0 ? 255 : rng() % 256)
                                                                   : RandomTint(rng);
    auto coord = [&](int limit) { return static_cast<int>(rng() % (limit + 20)) - 10; };
    q.x = coord(dw);
    q.y = coord(dh);
    const int sx = static_cast<int>(rng() % recipe.width), sy = static_cast<int>(rng() % recipe.height);
    q.sourceRect = Rect(sx, sy, 1 + static_cast<int>(rng() % (recipe.width - sx)), 1 + static_cast<int>(rng() % (recipe.height - sy)));
    if (rng() % 3 == 0) q.sourceRect = Rect(0, 0, recipe.width, recipe.height);
    q.fx = coord(dw) + (rng() % 100) / 100.0;
    q.fy = coord(dh) + (rng() % 100) / 100.0;
    q.angle = (rng() % 4 == 0) ? 0.0 : (static_cast<int>(rng() % 1000) - 500) / 80.0;
    q.centerX = rng() % (recipe.width + 1);
    q.centerY = rng() % (recipe.height + 1);
    q.destRect = Rect(coord(dw), coord(dh), 1 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 50));
    q.clip = rng() % 2 == 0 ? Rect(0, 0, dw, dh) : Rect(coord(dw), coord(dh), static_cast<int>(rng() % dw) + 1, static_cast<int>(rng() % dh) + 1);
    q.rect = Rect(coord(dw), coord(dh), static_cast<int>(rng() % dw) + 1, static_cast<int>(rng() % dh) + 1);
    q.x1 = coord(dw), q.y1 = coord(dh), q.x2 = coord(dw), q.y2 = coord(dh);
    if (op == RenderOp::DrawLine) {  // lines arrive clipped to the image
        q.x1 = std::clamp(q.x1, 0.0, dw - 1.0), q.x2 = std::clamp(q.x2, 0.0, dw - 1.0);
        q.y1 = std::clamp(q.y1, 0.0, dh - 1.0), q.y2 = std::clamp(q.y2, 0.0, dh - 1.0);
    }
    description = "op " + std::to_string(static_cast<int>(op)) + " kind " + std::to_string(static_cast<int>(kind)) +
                  " mode " + std::to_string(mode);

    // A source drawn a second time with the same pixels takes the cached
    // path where the first draw converted as it went.
    const bool twice = rng() % 3 == 0;
    description += twice ? " drawn twice" : "";

    SoftwareRenderer::SetFastPathsEnabled(fast);
    SoftwareRenderer::Run(op, q);
    if (twice) {
        // One pixel down and right of the first, so that a second draw
        // leaving a pixel out cannot hide behind the first draw's pixel.
        RenderRequest again = q;
        again.x += 1;
        again.y += 1;
        SoftwareRenderer::Run(op, again);
    }
    SoftwareRenderer::SetFastPathsEnabled(true);
    if (surface) out.surface = surface->bytes;
    return out;
}

void CompareCase(unsigned seed) {
    std::string description;
    const Outcome plain = RunCase(seed, false, description);
    const Outcome fast = RunCase(seed, true, description);
    ASSERT_EQ(plain.memory, fast.memory) << "case " << seed << ": " << description;
    ASSERT_EQ(plain.surface, fast.surface) << "case " << seed << ": " << description;
    ASSERT_EQ(plain.sourceTrans, fast.sourceTrans) << "case " << seed << ": " << description;
    ASSERT_EQ(plain.sourceAlpha, fast.sourceAlpha) << "case " << seed << ": " << description;
}

// Where the processor has AVX-512 its kernels run, and the AVX2 ones only
// with it switched off: every comparison is made at both widths.
class FastPathWidthTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Said, not passed: without AVX-512 these kernels are never taken here.
        if (GetParam() && !FastRoutines::Avx512Available())
            GTEST_SKIP() << "this processor has no AVX-512: its kernels do not run on it (the Avx2 cases cover what does)";
        FastRoutines::SetAvx512Enabled(GetParam());
    }
    void TearDown() override { FastRoutines::SetAvx512Enabled(true); }
};

TEST_P(FastPathWidthTest, FastRoutinesMatchPlainRoutines) {
    if (const char* one = std::getenv("KESTO_RENDER_CASE")) {
        CompareCase(static_cast<unsigned>(std::strtoul(one, nullptr, 10)));
        return;
    }
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        CompareCase(seed);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST_P(FastPathWidthTest, WideSpansMatch) {
    // Long rows exercise the vector bodies and their tails on every path.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + static_cast<int>(rng() % 300);
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * 3);
        for (auto& p : pixels) {
            const uint32_t cls = rng() % 4;
            p = (rng() & 0xFFFFFF) | ((cls == 0 ? 0u : cls == 1 ? 255u : 1u + rng() % 254u) << 24);
        }
        const Color tints[] = {Color::White, Color(200, 100, 50, 128), Color(255, 255, 255, 77)};
        for (const Color& tint : tints) {
            for (int mode = 0; mode < 2; ++mode) {
                for (int opaqueDest = 0; opaqueDest < 2; ++opaqueDest) {
                    std::vector<uint32_t> results[2];
                    std::vector<uint32_t> start(static_cast<size_t>(w) * 3);
                    for (auto& d : start) d = opaqueDest ? (rng() | 0xFF000000u) : rng();
                    for (int fast = 0; fast < 2; ++fast) {
                        MemoryImage src(nullptr);
                        src.SetPixels(pixels.data(), w, 3);
                        std::vector<uint32_t> dest = start;
                        RenderRequest q;
                        q.memory.bits = dest.data();
                        q.memory.width = w;
                        q.memory.height = 3;
                        q.memory.hasAlpha = q.memory.hasTrans = !opaqueDest;
                        q.source = &src;
                        q.sourceRect = Rect(0, 0, w, 3);
                        q.color = tint;
                        q.mode = mode;
                        SoftwareRenderer::SetFastPathsEnabled(fast == 1);
                        SoftwareRenderer::Run(RenderOp::Blit, q);
                        SoftwareRenderer::SetFastPathsEnabled(true);
                        results[fast] = dest;
                    }
                    ASSERT_EQ(results[0], results[1]) << "round " << round << " mode " << mode;
                }
            }
        }
    }
}

TEST(FastPathTest, AlphaScanFindsALonePixelAnywhere) {
    // SetPixels copies and scans in blocks of 4,096 words, eight at a time,
    // and a scan alone (CommitPixels after writing through the pointer) stops
    // once both answers are known: one pixel unlike the rest is found at either
    // end of a vector, a block and the image, by the fast loop as by the plain.
    struct Case {
        uint32_t background;  // every pixel but one
        uint32_t lone;
    } kinds[] = {{0xFF102030u, 0x00102030u}, {0xFF102030u, 0x80102030u}, {0x00000000u, 0x01FFFFFFu},
                 {0x00000000u, 0xFEFFFFFFu}, {0x7F102030u, 0x00102030u}, {0xFF000000u, 0xFF000000u}};
    const int sizes[] = {1, 7, 8, 9, 4095, 4096, 4097, 8200};
    for (const Case& kind : kinds) {
        for (const int size : sizes) {
            for (const int at : {0, 7, 8, 4095, 4096, 8191, size - 1}) {
                if (at >= size) continue;
                std::vector<uint32_t> pixels(static_cast<size_t>(size), kind.background);
                pixels[static_cast<size_t>(at)] = kind.lone;
                // Expected from the definitions, independently of either loop.
                bool trans = false, partial = false;
                for (uint32_t p : pixels) {
                    trans = trans || (p >> 24) == 0;
                    partial = partial || ((p >> 24) != 0 && (p >> 24) != 255);
                }
                for (int fast = 0; fast < 2; ++fast) {
                    SoftwareRenderer::SetFastPathsEnabled(fast == 1);
                    MemoryImage copied(nullptr);
                    copied.SetPixels(pixels.data(), size, 1);
                    MemoryImage written(nullptr);
                    written.SetPixels(nullptr, size, 1);
                    std::copy(pixels.begin(), pixels.end(), written.GetPixels());
                    written.PixelsChanged();
                    written.CommitPixels();
                    SoftwareRenderer::SetFastPathsEnabled(true);
                    const std::string where = "size " + std::to_string(size) + " at " + std::to_string(at) +
                                              " lone " + std::to_string(kind.lone) + " fast " +
                                              std::to_string(fast);
                    EXPECT_EQ(copied.hasTrans, trans) << where;
                    EXPECT_EQ(copied.hasAlpha, partial) << where;
                    EXPECT_EQ(written.hasTrans, trans) << where;
                    EXPECT_EQ(written.hasAlpha, partial) << where;
                    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), copied.bits.get())) << where;
                }
            }
        }
    }
}

TEST(FastPathTest, StretchesOntoMemoryDrawEveryModeAsNormal) {
    // Shrinking vertically and a palettised source take the plain routine from
    // inside the fast one; enlarging stays in the fast one.
    struct Case {
        int sw, sh, dw, dh;
        bool palettise;
    } cases[] = {{20, 16, 13, 9, false}, {20, 16, 40, 30, false}, {20, 16, 40, 30, true}, {9, 30, 27, 7, false}};
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels(static_cast<size_t>(c.sw) * c.sh);
        int cls = -1;
        for (auto& p : pixels) p = RandomPixel(rng, cls, c.palettise ? 20 : 0);
        std::vector<uint32_t> start(48 * 36);
        for (auto& d : start) d = RandomPixel(rng, cls, 0);
        for (RenderOp op : {RenderOp::StretchSmooth, RenderOp::StretchFast}) {
            std::vector<uint32_t> normal;
            for (int mode : {0, 2, 3, 7, -1}) {
                for (int fast = 0; fast < 2; ++fast) {
                    MemoryImage src(nullptr);
                    src.SetPixels(pixels.data(), c.sw, c.sh);
                    if (c.palettise) {
                        ASSERT_TRUE(src.Palletize());
                    }
                    std::vector<uint32_t> dest = start;
                    RenderRequest q;
                    q.memory.bits = dest.data();
                    q.memory.width = 48;
                    q.memory.height = 36;
                    q.memory.hasAlpha = q.memory.hasTrans = true;
                    q.SetStretched(&src, Rect(3, 2, c.dw, c.dh), Rect(0, 0, c.sw, c.sh), Rect(0, 0, 48, 36),
                                   Color(200, 180, 90, 160), mode);
                    SoftwareRenderer::SetFastPathsEnabled(fast == 1);
                    SoftwareRenderer::Run(op, q);
                    SoftwareRenderer::SetFastPathsEnabled(true);
                    if (mode == 0 && fast == 0) {
                        normal = dest;
                        ASSERT_NE(normal, start) << "the stretch drew nothing";
                    }
                    EXPECT_EQ(dest, normal) << "op " << static_cast<int>(op) << " mode " << mode << " fast " << fast
                                            << " case " << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
                }
            }
        }
    }
}

TEST_P(FastPathWidthTest, EverySourceAndDestinationAlphaPairOntoMemoryWithAlpha) {
    // Row y, column x: source alpha x over destination alpha y, so one blit
    // meets all 65,536 pairs, each with its own colours; the weight
    // a * 255 / outA comes from a reciprocal in the vector kernels.
    std::mt19937 rng(3);
    std::vector<uint32_t> pixels(256 * 256), start(256 * 256);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            pixels[y * 256 + x] = (x << 24) | (rng() & 0xFFFFFFu);
            start[y * 256 + x] = (y << 24) | (rng() & 0xFFFFFFu);
        }
    for (const Color& tint : {Color::White, Color(200, 100, 50, 255), Color(255, 255, 255, 128)}) {
        std::vector<uint32_t> results[2];
        for (int fast = 0; fast < 2; ++fast) {
            MemoryImage src(nullptr);
            src.SetPixels(pixels.data(), 256, 256);
            results[fast] = start;
            RenderRequest q;
            q.memory.bits = results[fast].data();
            q.memory.width = q.memory.height = 256;
            q.memory.hasAlpha = q.memory.hasTrans = true;
            q.SetBlit(&src, 0, 0, Rect(0, 0, 256, 256), tint, 0);
            SoftwareRenderer::SetFastPathsEnabled(fast == 1);
            SoftwareRenderer::Run(RenderOp::Blit, q);
            SoftwareRenderer::SetFastPathsEnabled(true);
        }
        int differing = 0;
        for (size_t i = 0; i < results[0].size(); ++i) differing += results[0][i] != results[1][i];
        EXPECT_EQ(differing, 0) << "tint " << tint.red << "," << tint.green << "," << tint.blue << "," << tint.alpha;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, FastPathWidthTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Avx512" : "Avx2";
                         });

}  // namespace
}  // namespace Kesto
