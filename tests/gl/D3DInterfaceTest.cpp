// The hardware drawing path on a real OpenGL (Mesa's llvmpipe under a
// virtual X server): piece rules, texture rebuilding, batching, and the same
// scene drawn by the card and by the software renderer.
#include "graphics/D3DInterface.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "imagelib/ImageLib.h"
#include "platform/GpuRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kesto {
namespace {

// A fresh accelerated renderer or a failure saying why there is none.
class GpuFixture : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests use gpu without checking
    // it again.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(gpu.CreateOffscreen(error)) << "no OpenGL context: " << error
                                                << " (the GL tests need an X server with Mesa, see tools/run-tests.sh)";
        ASSERT_TRUE(gpu.Query().accelerated) << "renderer is not accelerated: " << gpu.Query().driver;
    }
    // A fixture member outlives the D3DInterface objects local to a test, which are given its
    // address in Start.
    GpuRenderer gpu;
};

// Smooth in every channel, so that sampling a pixel further along changes
// the colour little (for stretched and rotated drawing).
std::unique_ptr<MemoryImage> Gradient(int w, int h) {
    // Both sides must be at least 2, as the ramps divide by w - 1 and h - 1. Blue is the mean of
    // red and green. At 40 by 30, neighbouring pixels differ by 6 or 7 in red across and 8 or 9 in
    // green down, well within kTolerance.
    auto image = std::make_unique<MemoryImage>(nullptr);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t r = static_cast<uint32_t>(x * 255 / (w - 1)), g = static_cast<uint32_t>(y * 255 / (h - 1));
            pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | ((r + g) / 2);
        }
    image->SetPixels(pixels.data(), w, h);
    return image;
}

// A picture in which a misplaced pixel shows: red jumps by 37 a column and 11 a row and wraps at
// 256, green alternates between 220 and 40 in blocks of four, blue climbs from top to bottom. With
// alpha set, opacity runs from 0 in the left column to 255 in the right one, so the first column
// is fully transparent but still carries colour. The max calls keep a side of one pixel from
// dividing by zero.
std::unique_ptr<MemoryImage> Pattern(int w, int h, bool alpha) {
    auto image = std::make_unique<MemoryImage>(nullptr);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = alpha ? static_cast<uint32_t>((x * 255) / std::max(1, w - 1)) : 255u;
            const uint32_t r = static_cast<uint32_t>((x * 37 + y * 11) & 0xFF);
            const uint32_t g = static_cast<uint32_t>(((x / 4 + y / 4) & 1) ? 220 : 40);
            const uint32_t b = static_cast<uint32_t>((y * 255) / std::max(1, h - 1));
            pixels[static_cast<size_t>(y) * w + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    image->SetPixels(pixels.data(), w, h);
    return image;
}

// The cases sit on both sides of the rule's limits. 960 still takes one piece of 1024 and wastes
// 64, but 959 would waste 65 and is cut into 128s, seven full ones and 63 left over. 300 takes 256
// and leaves 44, 600 takes 64s and leaves 24, and 640 takes 512 and leaves exactly 128.
TEST(D3DPieces, TableFollowsTheRule) {
    struct Case {
        int n, piece;
    } cases[] = {{1, 1},     {2, 2},     {64, 64},   {65, 128},  {100, 128}, {200, 256}, {300, 256},
                 {520, 512}, {600, 64},  {640, 512}, {700, 128}, {959, 128}, {960, 1024}, {1023, 1024}};
    for (const Case& c : cases) EXPECT_EQ(D3DInterface::PieceTable(c.n), c.piece) << "n = " << c.n;
}

TEST(D3DPieces, DeviceLimitsAtStart) {
    // A device that reports no sizes at all is held to square textures of 64.
    const D3DLimits none = D3DInterface::LimitsFromDevice(0, 0, 0, 0, 0, false);
    EXPECT_EQ(none.maxWidth, 64);
    EXPECT_EQ(none.minHeight, 64);
    EXPECT_EQ(none.maxAspect, 1);
    // Large devices are capped at 1024. The zeros for the smallest size and the aspect become 1
    // and 65536 here, so neither restricts a piece.
    const D3DLimits big = D3DInterface::LimitsFromDevice(16384, 16384, 0, 0, 0, false);
    EXPECT_EQ(big.maxWidth, 1024);
    EXPECT_EQ(big.minWidth, 1);
    EXPECT_EQ(big.maxAspect, 65536);
    // The long side stays and the short one grows until the aspect fits: 256 / 8 = 32, so 256 by 1
    // becomes 256 by 32.
    int w = 256, h = 1;
    D3DLimits narrow = big;
    narrow.maxAspect = 8;
    D3DInterface::FitPiece(w, h, narrow);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 32);
}

TEST(D3DPieces, FormatChoice) {
    auto opaque = Pattern(4, 4, false);
    auto alpha = Pattern(4, 4, true);
    opaque->CommitPixels();
    alpha->CommitPixels();
    const int all = D3DInterface::FORMAT_A8R8G8B8 | D3DInterface::FORMAT_A4R4G4B4 | D3DInterface::FORMAT_R5G6B5;
    // Without flags an opaque image takes the 16-bit format even where 32 bits are offered, since
    // it has no alpha to lose; the texture flag overrides that.
    EXPECT_EQ(D3DInterface::ChooseFormat(*opaque, all), D3DInterface::FORMAT_R5G6B5);
    opaque->textureFlags = D3DInterface::FLAG_A8R8G8B8;
    EXPECT_EQ(D3DInterface::ChooseFormat(*opaque, all), D3DInterface::FORMAT_A8R8G8B8);
    EXPECT_EQ(D3DInterface::ChooseFormat(*alpha, all), D3DInterface::FORMAT_A8R8G8B8);
    alpha->textureFlags = D3DInterface::FLAG_A4R4G4B4;
    EXPECT_EQ(D3DInterface::ChooseFormat(*alpha, all), D3DInterface::FORMAT_A4R4G4B4);
    alpha->textureFlags = 0;
    // With nothing else on offer, 4 bits a channel serve an image that set no flag.
    EXPECT_EQ(D3DInterface::ChooseFormat(*alpha, D3DInterface::FORMAT_A4R4G4B4), D3DInterface::FORMAT_A4R4G4B4);
}

TEST_F(GpuFixture, MissingFormatsAreReportedAtStart) {
    const int argb = D3DInterface::FORMAT_A8R8G8B8, argb4 = D3DInterface::FORMAT_A4R4G4B4,
              rgb = D3DInterface::FORMAT_R5G6B5;
    struct Case {
        int formats;
        bool starts;
        const char* error;
        const char* warning;
    } cases[] = {
        {argb | argb4 | rgb, true, "", ""},
        {argb, true, "", ""},
        {argb4 | rgb, true, "", "A8R8G8B8 texture format not supported."},
        {argb4, true, "", "A8R8G8B8 texture format not supported."},
        {rgb, false, "A4R4G4B4 and A8R8G8B8 texture formats not supported.", ""},
    };
    // Start fails only in the case without any alpha format. Losing A8R8G8B8 alone is a warning,
    // and losing R5G6B5 alone is not mentioned, because the other formats can hold opaque images
    // too.
    for (const Case& c : cases) {
        D3DInterface d3d;
        d3d.SetDeviceCaps(1024, 1024, 1, 1, 0, false, c.formats);
        EXPECT_EQ(d3d.Start(&gpu, 16, 16), c.starts) << c.formats;
        EXPECT_EQ(d3d.GetErrorText(), c.error) << c.formats;
        EXPECT_EQ(d3d.GetWarningText(), c.warning) << c.formats;
    }
    // Without A8R8G8B8 an image with alpha goes to the card in 4 bits a channel.
    D3DInterface d3d;
    d3d.SetDeviceCaps(1024, 1024, 1, 1, 0, false, argb4 | rgb);
    ASSERT_TRUE(d3d.Start(&gpu, 16, 16));
    auto soft = Pattern(8, 8, true);
    ASSERT_TRUE(d3d.Blit(soft.get(), 0, 0, Rect(0, 0, 8, 8), Color::White, 0, false)) << d3d.GetErrorText();
    EXPECT_EQ(static_cast<D3DTextureData*>(soft->textureData.get())->format, argb4);
}

TEST_F(GpuFixture, ImageOnA256DeviceIsTiledTwoByOne) {
    D3DInterface d3d;
    // The caps are set before Start so that they decide how images are cut. With A8R8G8B8 as the
    // one format, the colours reach the card with all their bits.
    d3d.SetDeviceCaps(256, 256, 1, 1, 0, false, D3DInterface::FORMAT_A8R8G8B8);
    ASSERT_TRUE(d3d.Start(&gpu, 320, 240)) << d3d.GetErrorText();
    auto image = Pattern(300, 200, true);
    D3DTextureData* data = d3d.PrepareTexture(image.get());
    ASSERT_NE(data, nullptr) << d3d.GetErrorText();
    // 300 columns on a limit of 256 make pieces of 256 and 44, the second in a texture 64 wide.
    // 200 rows fit one texture, hence a single row of pieces.
    EXPECT_EQ(data->columns, 2);
    EXPECT_EQ(data->rows, 1);
    for (const auto& piece : data->pieces) {
        EXPECT_LE(piece.textureWidth, 256);
        EXPECT_LE(piece.textureHeight, 256);
    }
    EXPECT_EQ(data->pieces[0].usedWidth, 256);
    EXPECT_EQ(data->pieces[1].usedWidth, 44);
    EXPECT_EQ(data->pieces[1].textureWidth, 64);
    // The picture comes out whole across the seam.
    ASSERT_TRUE(d3d.Blit(image.get(), 10, 20, Rect(0, 0, 300, 200), Color(255, 255, 255, 255), 0, false));
    std::vector<uint32_t> shown(300 * 200);
    ASSERT_TRUE(d3d.ReadFrame(10, 20, 300, 200, shown.data())) << d3d.GetErrorText();
    // Mismatches are counted rather than asserted one by one, so a broken seam gives one number
    // instead of thousands of messages.
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const uint32_t p = image->PixelAt(x, y);
            const int a = static_cast<int>(p >> 24);
            const uint32_t s = shown[static_cast<size_t>(y) * 300 + x];
            for (int shift : {16, 8, 0}) {
                // Over the black frame the blend leaves colour times alpha, rounded: 220 at alpha
                // 128 gives (28160 + 127) / 255 = 110. A difference of 2 is allowed for the card's
                // own rounding.
                const int expected = ((static_cast<int>((p >> shift) & 0xFF)) * a + 127) / 255;
                if (std::abs(static_cast<int>((s >> shift) & 0xFF) - expected) > 2) ++wrong;
            }
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GpuFixture, PolygonOfTwoPointsDrawsNothing) {
    D3DInterface d3d;
    ASSERT_TRUE(d3d.Start(&gpu, 64, 64)) << d3d.GetErrorText();
    const Point two[2] = {Point(0, 0), Point(63, 63)};
    // Two points enclose no area, so the call succeeds without drawing.
    EXPECT_TRUE(d3d.FillPolygon(two, 2, Rect(0, 0, 64, 64), Color(255, 0, 0, 255), 0, 0, 0));
    std::vector<uint32_t> shown(64 * 64);
    ASSERT_TRUE(d3d.ReadFrame(0, 0, 64, 64, shown.data()));
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0; }));
    // Checked after ReadFrame, so a polygon still waiting in the batch would have been sent and
    // counted.
    EXPECT_EQ(d3d.DrawCalls(), 0);
    // A triangle fan of four points fills its square, clipped.
    const Point square[4] = {Point(0, 0), Point(40, 0), Point(40, 40), Point(0, 40)};
    // The last two arguments move the square by 4, to 4..44 both ways, and the clip ends at column
    // 20. So (10, 10) is filled, (30, 10) is inside the square but clipped, and (10, 2) lies above
    // its new top edge.
    EXPECT_TRUE(d3d.FillPolygon(square, 4, Rect(0, 0, 20, 64), Color(255, 0, 0, 255), 0, 4, 4));
    ASSERT_TRUE(d3d.ReadFrame(0, 0, 64, 64, shown.data()));
    EXPECT_EQ(shown[10 * 64 + 10] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown[10 * 64 + 30] & 0xFFFFFF, 0u);  // clipped away
    EXPECT_EQ(shown[2 * 64 + 10] & 0xFFFFFF, 0u);   // translated down
}

TEST_F(GpuFixture, NewPixelsRebuildTheTextures) {
    D3DInterface d3d;
    ASSERT_TRUE(d3d.Start(&gpu, 16, 16)) << d3d.GetErrorText();
    std::vector<uint32_t> red(16 * 16, 0xFFFF0000), blue(16 * 16, 0xFF0000FF), shown(16 * 16);
    MemoryImage image(nullptr);
    image.SetPixels(red.data(), 16, 16);
    ASSERT_TRUE(d3d.Blit(&image, 0, 0, Rect(0, 0, 16, 16), Color::White, 0, false));
    ASSERT_TRUE(d3d.ReadFrame(0, 0, 16, 16, shown.data()));
    EXPECT_EQ(shown[5] & 0xFFFFFF, 0xFF0000u);
    // The same texture pointer after a second blit of unchanged pixels shows that nothing was
    // rebuilt in between.
    const SDL_Texture* before = static_cast<D3DTextureData*>(image.textureData.get())->pieces[0].texture;
    ASSERT_TRUE(d3d.Blit(&image, 0, 0, Rect(0, 0, 16, 16), Color::White, 0, false));
    EXPECT_EQ(static_cast<D3DTextureData*>(image.textureData.get())->pieces[0].texture, before);
    // Writing through GetPixels goes straight into the image's memory; PixelsChanged is what tells
    // the next Blit to upload again.
    std::copy(blue.begin(), blue.end(), image.GetPixels());
    image.PixelsChanged();
    ASSERT_TRUE(d3d.Blit(&image, 0, 0, Rect(0, 0, 16, 16), Color::White, 0, false));
    ASSERT_TRUE(d3d.ReadFrame(0, 0, 16, 16, shown.data()));
    EXPECT_EQ(shown[5] & 0xFFFFFF, 0x0000FFu);
    // Dropping the texture data forgets the image.
    EXPECT_EQ(d3d.TexturedImageCount(), 1u);
    // The interface keeps count of the images it has textures for, and an image that drops its
    // data must leave that count.
    image.DeleteTextureData();
    EXPECT_EQ(d3d.TexturedImageCount(), 0u);
}

TEST_F(GpuFixture, ManySpritesAreFewDrawCalls) {
    D3DInterface d3d;
    ASSERT_TRUE(d3d.Start(&gpu, 320, 240)) << d3d.GetErrorText();
    auto sprite = Pattern(16, 16, true);
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(d3d.Blit(sprite.get(), (i * 7) % 300, (i * 13) % 220, Rect(0, 0, 16, 16), Color::White, 0, false));
    // The batch has to be closed before counting, because blits of one image and one blend are
    // gathered rather than sent singly.
    ASSERT_TRUE(d3d.EndScene());
    EXPECT_EQ(d3d.DrawCalls(), 1);
}

// A checkerboard of single black and white pixels: point sampling keeps
// only those two, filtering makes greys between them.
std::unique_ptr<MemoryImage> Checkerboard(int w, int h) {
    // Neighbours differ by the full range here, so even slight filtering leaves values between
    // black and white.
    auto image = std::make_unique<MemoryImage>(nullptr);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
    image->SetPixels(pixels.data(), w, h);
    return image;
}

// Looks at green alone, which is enough for a picture without colour. Values up to 16 and from 239
// up still pass as black and white, which leaves room for rounding. The area must lie inside the
// frame, since nothing clips it.
int GreysIn(const std::vector<uint32_t>& frame, int frameWidth, const Rect& area) {
    int greys = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const uint32_t g = (frame[static_cast<size_t>(y) * frameWidth + x] >> 8) & 0xFF;
            greys += g > 16 && g < 239;
        }
    return greys;
}

TEST_F(GpuFixture, EachDrawKeepsItsOwnFilter) {
    D3DInterface d3d;
    ASSERT_TRUE(d3d.Start(&gpu, 128, 64)) << d3d.GetErrorText();
    auto board = Checkerboard(8, 8);
    const Rect all(0, 0, 8, 8), screen(0, 0, 128, 64);
    // Point-sampled, then filtered, then rotated (filtered), then a plain
    // blit: all of the same image in one frame.
    ASSERT_TRUE(d3d.BlitStretched(board.get(), Rect(0, 0, 24, 24), all, screen, Color::White, 0, true, false));
    ASSERT_TRUE(d3d.BlitStretched(board.get(), Rect(30, 0, 24, 24), all, screen, Color::White, 0, false, false));
    ASSERT_TRUE(d3d.BlitRotated(board.get(), 70.0f, 10.0f, screen, Color::White, 0, 0.4, 4.0, 4.0, all));
    ASSERT_TRUE(d3d.Blit(board.get(), 100, 10, all, Color::White, 0, false));
    ASSERT_TRUE(d3d.EndScene());
    std::vector<uint32_t> shown(128 * 64);
    ASSERT_TRUE(d3d.ReadFrame(0, 0, 128, 64, shown.data())) << d3d.GetErrorText();
    EXPECT_EQ(GreysIn(shown, 128, Rect(0, 0, 24, 24)), 0) << "the fast stretch was filtered";
    // The stretched square has 576 pixels, so 100 greys are a cautious lower bound.
    EXPECT_GT(GreysIn(shown, 128, Rect(30, 0, 24, 24)), 100) << "the smooth stretch was point-sampled";
    // The 8 by 8 board turns about its middle, (74, 14) on screen; this 12 by 12 window is centred
    // there and holds the turned board.
    EXPECT_GT(GreysIn(shown, 128, Rect(68, 8, 12, 12)), 20) << "the rotated image lost its smoothing";
    // Drawn after two filtered calls, so it also shows that point sampling comes back.
    EXPECT_EQ(GreysIn(shown, 128, Rect(100, 10, 8, 8)), 0) << "the plain blit was filtered";
}

TEST_F(GpuFixture, DifferentImagesShareAnAtlasAndBatchUpToTheBlendChanges) {
    D3DInterface d3d;
    ASSERT_TRUE(d3d.Start(&gpu, 320, 240)) << d3d.GetErrorText();
    std::vector<std::unique_ptr<MemoryImage>> sprites;
    // Widths run from 12 to 19, and the odd ones have alpha. Opaque and translucent sprites must
    // still share one batch.
    for (int i = 0; i < 8; ++i) sprites.push_back(Pattern(12 + i, 16, i % 2 == 1));
    // One blend: sprites of eight images, fills among them, one call.
    for (int i = 0; i < 100; ++i) {
        // The source rectangle is larger than each of the sprites, so Blit has to cut it down to
        // the image, or neighbouring atlas cells would show.
        ASSERT_TRUE(d3d.Blit(sprites[i % 8].get(), (i * 7) % 300, (i * 13) % 220, Rect(0, 0, 30, 30), Color::White, 0,
                             false));
        if (i % 10 == 0) {
            // A fill needs no picture, yet it must not break the batch: ten of them lie among the
            // sprites and the total stays at one call.
            ASSERT_TRUE(d3d.FillRect(Rect(i, 5, 20, 8), Color(255, 128, 0, 96), 0));
        }
    }
    ASSERT_TRUE(d3d.EndScene());
    EXPECT_EQ(d3d.AtlasPageCount(), 1u);
    EXPECT_EQ(d3d.BlendRuns(), 1);
    EXPECT_EQ(d3d.DrawCalls(), 1);
    // Every fifth additive: as many calls as runs of one blend.
    d3d.ResetDrawCalls();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(d3d.Blit(sprites[i % 8].get(), (i * 7) % 300, (i * 13) % 220, Rect(0, 0, 30, 30), Color::White,
                             i % 5 == 0, false));
    ASSERT_TRUE(d3d.EndScene());
    // Each additive sprite (0, 5, 10 and so on) stands alone and is followed by four normal ones:
    // 20 additive runs and 20 normal ones make 40.
    EXPECT_EQ(d3d.BlendRuns(), 40);
    EXPECT_EQ(d3d.DrawCalls(), 40);
    // An opaque image from the atlas shows its pixels exactly, a changed one
    // its new pixels from the same cell.
    ASSERT_TRUE(d3d.FillRect(Rect(0, 0, 320, 240), Color(0, 0, 0, 255), 0));
    MemoryImage& opaque = *sprites[0];
    ASSERT_TRUE(d3d.Blit(&opaque, 100, 100, Rect(0, 0, 12, 16), Color::White, 0, false));
    std::vector<uint32_t> shown(12 * 16);
    ASSERT_TRUE(d3d.ReadFrame(100, 100, 12, 16, shown.data()));
    for (int i = 0; i < 12 * 16; ++i) ASSERT_EQ(shown[i] & 0xFFFFFF, opaque.PixelAt(i % 12, i / 12) & 0xFFFFFF) << i;
    const auto* data = static_cast<D3DTextureData*>(opaque.textureData.get());
    ASSERT_EQ(data->atlasPage, 0);
    // Copied by value, because data keeps pointing at the live record, which the next upload may
    // rewrite.
    const D3DTextureData::Piece cell = data->pieces[0];
    std::fill_n(opaque.GetPixels(), 12 * 16, 0xFF123456u);
    opaque.PixelsChanged();
    ASSERT_TRUE(d3d.Blit(&opaque, 100, 100, Rect(0, 0, 12, 16), Color::White, 0, false));
    ASSERT_TRUE(d3d.ReadFrame(100, 100, 12, 16, shown.data()));
    for (uint32_t p : shown) ASSERT_EQ(p & 0xFFFFFF, 0x123456u);
    // New pixels of the same size must go into the old cell; taking another one at each change
    // would use up the page.
    EXPECT_EQ(data->pieces[0].offsetX, cell.offsetX);
    EXPECT_EQ(data->pieces[0].offsetY, cell.offsetY);
}

TEST_F(GpuFixture, OnlyAnOpaquePictureDrawnPlainlyReplacesWhatIsUnder) {
    // A picture too wide for the atlas (520 columns: pieces of 512) has
    // textures of its own; drawn opaque, untinted and at whole pixels it is
    // written without blending, which must give the blend's pixels exactly.
    // Translucent pictures and tints still blend with the fill under them.
    struct Case {
        bool alpha;
        Color tint;
        int mode;
    } cases[] = {{false, Color::White, 0},
                 {false, Color(255, 255, 255, 128), 0},
                 {true, Color::White, 0},
                 {false, Color::White, 1}};
    // Must stay the same colour as the FillRect in the loop, as the expected blend is worked out
    // from it.
    const uint32_t fill = 0x0AC81E;  // the colour under the picture
    for (const Case& c : cases) {
        D3DInterface d3d;
        ASSERT_TRUE(d3d.Start(&gpu, 320, 240)) << d3d.GetErrorText();
        auto image = Pattern(520, 100, c.alpha);
        if (c.alpha) {
            // Partial alpha alone (no pixel fully transparent) must keep the blend.
            for (int i = 0; i < 520 * 100; ++i) image->GetPixels()[i] |= 0x01000000u;
            image->PixelsChanged();
            image->CommitPixels();
            ASSERT_TRUE(image->hasAlpha && !image->hasTrans);
        }
        ASSERT_TRUE(d3d.FillRect(Rect(0, 0, 320, 240), Color(0x0A, 0xC8, 0x1E, 255), 0));
        // At x = -100 the frame's column 0 shows the picture's column 100, hence the 100 added in
        // PixelAt below.
        ASSERT_TRUE(d3d.Blit(image.get(), -100, 20, Rect(0, 0, 520, 100), c.tint, c.mode, false));
        const auto* data = static_cast<D3DTextureData*>(image->textureData.get());
        // -1 marks an image with textures of its own, outside the atlas pages.
        ASSERT_EQ(data->atlasPage, -1);
        std::vector<uint32_t> shown(320 * 100);
        ASSERT_TRUE(d3d.ReadFrame(0, 20, 320, 100, shown.data()));
        for (int i = 0; i < 320 * 100; ++i) {
            const uint32_t source = image->PixelAt(100 + i % 320, i / 320), a = source >> 24;
            for (int shift : {16, 8, 0}) {
                const int s = static_cast<int>((source >> shift) & 0xFF),
                          d = static_cast<int>((fill >> shift) & 0xFF);
                const int got = static_cast<int>((shown[static_cast<size_t>(i)] >> shift) & 0xFF);
                // GL's blend in 8 bits rounds: within one of the exact mix.
                const double weight = a / 255.0 * c.tint.alpha / 255.0;
                const double want =
                    c.mode == 1 ? std::min(255.0, d + s * weight) : s * weight + d * (1 - weight);
                ASSERT_NEAR(got, want, 1.0) << "pixel " << i << " shift " << shift << " alpha " << c.alpha
                                            << " tint " << c.tint.alpha << " mode " << c.mode;
            }
            if (!c.alpha && c.tint.alpha == 255 && c.mode == 0) {
                // Without blending there is no rounding to forgive, so all 32 bits must match, the
                // alpha byte included.
                ASSERT_EQ(shown[static_cast<size_t>(i)], source) << i;
            }
        }
    }
}

TEST_F(GpuFixture, PiecesOfALargerImageAreAtlasCellsAndShowItWhole) {
    D3DInterface d3d;
    ASSERT_TRUE(d3d.Start(&gpu, 320, 240)) << d3d.GetErrorText();
    auto image = Pattern(300, 200, false);
    ASSERT_TRUE(d3d.Blit(image.get(), 10, 20, Rect(0, 0, 300, 200), Color::White, 0, false));
    const auto* data = static_cast<D3DTextureData*>(image->textureData.get());
    // Both pieces lie on the first page, which is why the whole picture can go out in the single
    // call checked at the end.
    EXPECT_EQ(data->atlasPage, 0);
    EXPECT_EQ(data->columns, 2);  // the piece table's 256, then 44
    EXPECT_EQ(data->pieces[1].usedWidth, 44);
    std::vector<uint32_t> shown(300 * 200);
    ASSERT_TRUE(d3d.ReadFrame(10, 20, 300, 200, shown.data()));
    int wrong = 0;
    // The frame is read row by row, so i % 300 is the column and i / 300 the row. No tolerance: a
    // sample taken across a cell's edge would count as wrong.
    for (int i = 0; i < 300 * 200; ++i) wrong += (shown[i] & 0xFFFFFF) != (image->PixelAt(i % 300, i / 300) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(d3d.DrawCalls(), 1);
}

TEST_F(GpuFixture, AtlasCellsOfGoneImagesAreUsedAgain) {
    D3DInterface d3d;
    ASSERT_TRUE(d3d.Start(&gpu, 320, 240)) << d3d.GetErrorText();
    // Each round fills most of a page; the images go, and the page with them.
    for (int round = 0; round < 12; ++round) {
        // The images die at the end of each round, after EndScene has sent the draws that use
        // their cells. The height grows by one each round, so freed space has to serve cells of
        // another size.
        std::vector<std::unique_ptr<MemoryImage>> images;
        for (int i = 0; i < 70; ++i) {
            images.push_back(Pattern(110, 100 + round, true));
            ASSERT_TRUE(d3d.Blit(images.back().get(), 0, 0, Rect(0, 0, 110, 100), Color::White, 0, false))
                << d3d.GetErrorText();
        }
        ASSERT_TRUE(d3d.EndScene());
    }
    // 840 images pass through in all, more than the 450 that overfill the atlas below, so the
    // bound holds only if cells are given back.
    EXPECT_LE(d3d.AtlasPageCount(), 2u);
    // Past the last page images get textures of their own.
    std::vector<std::unique_ptr<MemoryImage>> many;
    // All 450 images stay alive in the vector, so no cell comes free. Blit must go on succeeding
    // once the pages run out.
    for (int i = 0; i < 5 * 90; ++i) {
        many.push_back(Pattern(110, 100, true));
        ASSERT_TRUE(d3d.Blit(many.back().get(), 0, 0, Rect(0, 0, 110, 100), Color::White, 0, false));
    }
    EXPECT_EQ(d3d.AtlasPageCount(), static_cast<size_t>(D3DInterface::kAtlasPages));
    EXPECT_EQ(static_cast<D3DTextureData*>(many.back()->textureData.get())->atlasPage, -1);
}

TEST_F(GpuFixture, ReducedFormatsUploadTheirBits) {
    D3DInterface d3d;
    d3d.SetDeviceCaps(1024, 1024, 1, 1, 0, false,
                      D3DInterface::FORMAT_A8R8G8B8 | D3DInterface::FORMAT_A4R4G4B4 | D3DInterface::FORMAT_R5G6B5);
    ASSERT_TRUE(d3d.Start(&gpu, 8, 8)) << d3d.GetErrorText();
    std::vector<uint32_t> pixels(8 * 8, 0xFFFFFFFF), shown(8 * 8);
    MemoryImage opaque(nullptr);
    // An opaque colour whose low bits are set in each channel, so that their loss in 5-6-5 can be
    // seen.
    pixels.assign(pixels.size(), 0xFF8F4F2F);
    opaque.SetPixels(pixels.data(), 8, 8);
    ASSERT_TRUE(d3d.Blit(&opaque, 0, 0, Rect(0, 0, 8, 8), Color::White, 0, false));
    EXPECT_EQ(static_cast<D3DTextureData*>(opaque.textureData.get())->format, D3DInterface::FORMAT_R5G6B5);
    ASSERT_TRUE(d3d.ReadFrame(0, 0, 8, 8, shown.data()));
    // 5-6-5 keeps the top bits; the card widens them again by repeating them.
    const uint32_t p = shown[0];
    // The masks leave out the bits that widening fills in: 0x8F keeps 0x88, 0x4F keeps 0x4C in its
    // six bits, and 0x2F keeps 0x28.
    EXPECT_EQ((p >> 16) & 0xF8, 0x88u);
    EXPECT_EQ((p >> 8) & 0xFC, 0x4Cu);
    EXPECT_EQ(p & 0xF8, 0x28u);
}

// --- the same scene in hardware and in software ---------------------------------

struct Scene {
    std::unique_ptr<MemoryImage> opaque = Pattern(40, 30, false);
    std::unique_ptr<MemoryImage> soft = Pattern(32, 32, true);
    // Stretched and rotated draws use gradients, since the two paths may sample slightly different
    // spots; a sharp pattern would turn that into large differences.
    std::unique_ptr<MemoryImage> big = Gradient(90, 70);
    std::unique_ptr<MemoryImage> smooth = Gradient(40, 30);

    void Draw(Image& screen) {
        // Covers the whole frame first, so both paths blend onto the same known ground.
        screen.FillRect(Rect(0, 0, 240, 180), Color(30, 60, 90, 255), 0);
        screen.Blit(opaque.get(), 5, 5, Rect(0, 0, 40, 30), Color::White, 0);
        screen.Blit(soft.get(), 50, 5, Rect(0, 0, 32, 32), Color::White, 0);
        screen.Blit(soft.get(), 90, 5, Rect(0, 0, 32, 32), Color::White, 1);
        screen.Blit(soft.get(), 130, 5, Rect(4, 4, 24, 20), Color(255, 128, 64, 200), 0);
        screen.Blit(opaque.get(), 170, 5, Rect(0, 0, 40, 30), Color(100, 255, 180, 128), 1);
        screen.BlitMirrored(opaque.get(), 5, 45, Rect(0, 0, 40, 30), Color::White, 0);
        screen.BlitStretched(big.get(), Rect(50, 45, 60, 45), Rect(0, 0, 90, 70), Rect(0, 0, 240, 180),
                             Color::White, 0, true);
        screen.BlitStretchedMirrored(big.get(), Rect(115, 45, 60, 45), Rect(0, 0, 90, 70), Rect(0, 0, 240, 180),
                                     Color::White, 0, true);
        // The pivot (20, 15) is the middle of the 40 by 30 picture, and the clip rectangle is the
        // lower left part of the frame.
        screen.BlitRotated(smooth.get(), 20.0f, 110.0f, Rect(0, 0, 40, 30), Rect(0, 100, 100, 80), Color::White, 0,
                           0.5, 20.0, 15.0);
        // The position is given as floats but falls on whole pixels, so the patterned sprite can
        // still agree. The clip keeps 125..144 of its 120..151 in both directions.
        screen.BlitAtFloat(soft.get(), 120.0f, 120.0f, Rect(0, 0, 32, 32), Rect(125, 125, 20, 20), Color::White, 0);
        screen.FillRect(Rect(160, 100, 60, 30), Color(255, 255, 0, 100), 0);
        screen.FillRect(Rect(180, 120, 50, 40), Color(0, 80, 255, 160), 1);
        screen.DrawLine(0.0, 175.0, 239.0, 175.0, Color(255, 255, 255, 255), 0);
    }
};

struct Comparison {
    int worstDifference = 0;
    int pixelsOver = 0;
};

// Shapes through Graphics, plain and smooth, opaque and translucent, normal
// and additive: on the hardware path they arrive as fills of runs and pixels.
void DrawShapes(Image& screen) {
    // Works on whichever Image it is given, so the same calls exercise both paths.
    Graphics g(&screen);
    g.SetColor(Color(30, 60, 90));
    g.FillRect(0, 0, 240, 180);
    // The plain pass fills the left half and the smooth pass the right half, moved by 120 of the
    // frame's 240 columns.
    for (bool smooth : {false, true}) {
        g.SetAntiAlias(smooth);
        const double dx = smooth ? 120 : 0;
        g.SetColor(Color(255, 200, 40));
        g.FillCircle(dx + 30, 30, 22.5);
        g.SetColor(Color(40, 220, 255, 160));
        g.FillEllipse(dx + 80, 35, 30, 14.3);
        g.SetColor(Color(255, 255, 255));
        g.DrawCircle(dx + 30, 90, 20, 3);
        g.SetColor(Color(255, 80, 80, 200));
        g.DrawEllipse(dx + 80, 90, 28, 16, 2.5);
        // The outline crosses itself, so both paths must also agree on which parts of the star are
        // inside.
        const PointF star[] = {{dx + 20, 120}, {dx + 50, 175}, {dx + 5, 140}, {dx + 55, 140}, {dx + 10, 175}};
        g.SetColor(Color(120, 255, 120));
        g.FillPolygon(star, 5);
        const PointF triangle[] = {{dx + 65, 125}, {dx + 110, 130}, {dx + 80, 165}};
        g.SetDrawMode(1);
        g.SetColor(Color(90, 90, 200));
        g.DrawPolygon(triangle, 3, 4);
        // Back to normal blending before the line and the next pass, because the mode stays set on
        // g.
        g.SetDrawMode(0);
        g.SetColor(Color(250, 250, 250, 220));
        g.DrawThickLine(dx + 5, 115, dx + 115, 105.5, 3.5);
    }
}

// Makes a display, draws once and returns a copy of the 240 by 180 frame. Failures are reported
// through error, which is left alone on success, so the caller must pass it in empty and check it
// before using the pixels: a failed Init returns an empty vector.
std::vector<uint32_t> DrawWith(bool hardware, int bits, const std::function<void(Image&)>& draw,
                               std::string& error) {
    DDInterface display;
    // Mode and path have to be chosen before Init, which builds the display from them.
    display.SetScreenMode(240, 180, bits);
    display.Set3DRequested(hardware);
    const int result = display.Init(nullptr, true);
    if (result != DDInterface::RESULT_OK) {
        error = DDInterface::ResultName(result) + std::string(" ") + display.GetErrorText();
        return {};
    }
    draw(*display.GetScreenImage());
    std::vector<uint32_t> out(240 * 180);
    if (hardware) {
        if (!display.GetD3D()->ReadFrame(0, 0, 240, 180, out.data())) error = display.GetD3D()->GetErrorText();
        if (bits == 16) {
            // What a 5-6-5 frame would hold.
            for (uint32_t& p : out) p &= 0xFFF8FCF8;
        }
    } else {
        // The pixels belong to the display, which is gone when this function returns, so they are
        // copied out here.
        const uint32_t* pixels = display.GetScreenImage()->GetPixels();
        if (pixels == nullptr) error = "no software pixels";
        else std::copy_n(pixels, out.size(), out.begin());
    }
    return out;
}

// Does nothing unless the environment names a folder. Both vectors must hold a full 240 by 180
// frame, because a's size drives the loops that read b and write the picture.
void SaveArtefacts(const std::string& name, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    const char* folder = std::getenv("KESTO_ARTEFACTS");
    if (folder == nullptr) return;
    std::filesystem::create_directories(folder);
    ImageLib::Image picture(240, 180);
    auto save = [&](const std::string& suffix, auto pixel) {
        // Alpha is forced to opaque, as the 16-bit hardware frame comes with its alpha cleared.
        // Each save overwrites all of picture, so one buffer serves all three files.
        for (size_t i = 0; i < a.size(); ++i) picture.bits[i] = 0xFF000000 | pixel(i);
        (void)ImageLib::WritePng(std::string(folder) + "/" + name + suffix + ".png", picture);
    };
    save("-hardware", [&](size_t i) { return a[i]; });
    save("-software", [&](size_t i) { return b[i]; });
    save("-difference", [&](size_t i) {
        uint32_t d = 0;
        for (int shift : {16, 8, 0}) {
            const int diff = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
            // Differences are made four times brighter to be visible: 24 shows as 96, and 64 or
            // more is full brightness.
            d |= static_cast<uint32_t>(std::min(255, diff * 4)) << shift;
        }
        return d;
    });
}

// Per channel within kTolerance on all but kShare of the pixels: filtering
// and edge coverage of rotated and stretched quads differ by a pixel at edges.
constexpr int kTolerance = 24;
// Of the 43200 pixels in a frame, 432 may be beyond the tolerance.
constexpr double kShare = 0.01;

// The parameter is the colour depth of the screen. These tests draw through displays of their own
// and not through gpu, but the fixture's SetUp still stops them early when there is no accelerated
// renderer.
class SceneTest : public GpuFixture, public ::testing::WithParamInterface<int> {};

// Draws with both paths and counts the pixels beyond kTolerance; the
// pictures are saved when too many are.
void ExpectAgreement(const std::string& name, int bits, const std::function<void(Image&)>& draw) {
    std::string error;
    const std::vector<uint32_t> hardware = DrawWith(true, bits, draw, error);
    // Also guards the loop below, which takes both frames to be of the same size.
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<uint32_t> software = DrawWith(false, bits, draw, error);
    ASSERT_TRUE(error.empty()) << error;
    int over = 0;
    for (size_t i = 0; i < hardware.size(); ++i) {
        for (int shift : {16, 8, 0}) {
            const int diff = std::abs(static_cast<int>((hardware[i] >> shift) & 0xFF) -
                                      static_cast<int>((software[i] >> shift) & 0xFF));
            if (diff > kTolerance) {
                ++over;
                // A pixel counts once, however many of its channels are off.
                break;
            }
        }
    }
    const double share = static_cast<double>(over) / static_cast<double>(hardware.size());
    if (share > kShare) SaveArtefacts(name + std::to_string(bits), hardware, software);
    EXPECT_LE(share, kShare) << over << " pixels differ by more than " << kTolerance
                             << "; images saved under $KESTO_ARTEFACTS";
    // Printed on success as well, so a slow drift towards the limit can be seen before the test
    // fails.
    std::printf("[ %s %d bits ] %d of %zu pixels beyond %d\n", name.c_str(), bits, over, hardware.size(),
                kTolerance);
}

TEST_P(SceneTest, HardwareAgreesWithSoftware) {
    Scene scene;
    // The hardware display is destroyed before the software one draws, while the scene's images
    // live on and are used by both.
    ExpectAgreement("scene", GetParam(), [&](Image& screen) { scene.Draw(screen); });
}

TEST_P(SceneTest, ShapesAgreeWithSoftware) {
    ExpectAgreement("shapes", GetParam(), DrawShapes);
}

// Two test bodies at two depths make four tests.
INSTANTIATE_TEST_SUITE_P(Depths, SceneTest, ::testing::Values(32, 16));

}  // namespace
}  // namespace Kesto
