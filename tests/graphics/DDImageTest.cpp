// Surface-backed images: which copy is authoritative, colour keys, read-back,
// the drawing dispatch, and surviving a re-initialisation of the display.
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/Surface.h"

#include "graphics/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

// Exercises images whose pixels can live in memory, on a display surface or in both, together with
// the display behind them. In the fixture's tests Start brings up a windowless display at a chosen
// depth, and Make then ties images to it. Drawing or MoveToSurface hands the pixels to the
// surface, GetPixels reads them back, and PixelsChanged makes the memory copy the one that counts.
// Checks read raw surface words, so expected values depend on the depth passed to Start. The
// remaining tests set up their own display, or need none, for result codes, format tables and the
// base image's drawing rules.
class DDImageTest : public ::testing::Test {
protected:
    DDInterface display;
    // Call this before Make. A failed ASSERT here leaves only Start, not the test that called it,
    // so the test body would still run on a display that is not ready.
    void Start(int bits) {
        display.SetScreenMode(64, 48, bits);
        ASSERT_EQ(display.Init(nullptr, true), DDInterface::RESULT_OK);
    }
    // The vector's length is not passed on, so it must hold at least w * h words. Images made here
    // are locals of the test body and die before the fixture's display does.
    std::unique_ptr<DDImage> Make(int w, int h, const std::vector<uint32_t>& pixels) {
        auto image = std::make_unique<DDImage>(&display);
        image->SetPixels(pixels.data(), w, h);
        return image;
    }
};

TEST_F(DDImageTest, OpaqueImageMovesToItsSurfaceOnFirstDraw) {
    Start(16);
    auto image = Make(2, 1, {0xFFFF0000, 0xFF00FF00});
    // The fill touches only the right pixel, yet the whole image moves: the red left pixel must
    // turn up on the surface too, and the memory copy is released.
    image->FillRect(Rect(1, 0, 1, 1), Color(0, 0, 255), 0);
    EXPECT_TRUE(image->HasSurface());
    EXPECT_EQ(image->bits, nullptr);
    EXPECT_EQ(image->GetSurface()->Get(0, 0), 0xF800u);
    EXPECT_EQ(image->GetSurface()->Get(1, 0), 0x001Fu);
    // Reading back creates a memory copy again, at the precision of the surface.
    const uint32_t* pixels = image->GetPixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0xFFF80000u);  // 255 -> 31 -> 248 on 5-6-5
    EXPECT_EQ(pixels[1], 0xFF0000F8u);
    EXPECT_TRUE(image->HasSurface());  // both copies until the next write
    // Declares the memory copy the newer one, so the surface is stale and must go.
    image->PixelsChanged();
    EXPECT_FALSE(image->HasSurface());
}

TEST_F(DDImageTest, ColourKeyAvoidsOpaqueColours) {
    Start(32);
    // The transparent pixel's colour equals the opaque red; black uses 0, so the key becomes 1.
    auto image = Make(3, 1, {0x00FF0000, 0xFFFF0000, 0xFF000000});
    ASSERT_TRUE(image->CreateSurfaceCopy());
    const Surface& surface = *image->GetSurface();
    EXPECT_TRUE(surface.hasColorKey);
    EXPECT_EQ(surface.colorKey, 1u);
    // The transparent pixel is stored as the key itself, not as its own colour 0x00FF0000, or the
    // opaque red beside it would vanish as well.
    EXPECT_EQ(surface.Get(0, 0), 1u);
    EXPECT_EQ(surface.Get(1, 0), 0x00FF0000u);

    auto plain = Make(2, 1, {0x00123456, 0xFF000000});
    ASSERT_TRUE(plain->CreateSurfaceCopy());
    EXPECT_EQ(plain->GetSurface()->colorKey, 0x00123456u);  // no clash: the first transparent pixel's colour
}

TEST_F(DDImageTest, KeyedSurfaceReadsBackTransparent) {
    Start(32);
    auto image = Make(2, 1, {0x00000000, 0xFF102030});
    image->MoveToSurface();
    EXPECT_TRUE(image->surfaceOnly);
    EXPECT_EQ(image->bits, nullptr);
    const uint32_t* pixels = image->GetPixels();
    // The word equal to the key comes back with alpha 0, and every other word gets alpha 255
    // again, since the surface itself holds no alpha.
    EXPECT_EQ(pixels[0], 0x00000000u);
    EXPECT_EQ(pixels[1], 0xFF102030u);
}

TEST_F(DDImageTest, ASurfaceOnlyImageCountsItsSurface) {
    Start(32);
    auto image = Make(3, 2, {0xFF000000, 0xFF102030, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
    // Six pixels of 4 bytes make 24 in both places; counting only the memory copy would give 0
    // after the move.
    EXPECT_EQ(image->MemoryUsage(), 3 * 2 * 4);  // the memory copy
    image->MoveToSurface();
    ASSERT_EQ(image->bits, nullptr);
    EXPECT_EQ(image->MemoryUsage(), 3 * 2 * 4);  // now the surface
}

TEST_F(DDImageTest, ImagesWithAlphaStayInMemory) {
    Start(32);
    // A colour key can only say drawn or not drawn, so alpha 0x80 has no surface form: the copy is
    // refused and the move leaves the pixels where they are.
    auto image = Make(2, 1, {0x80FFFFFF, 0xFF000000});
    EXPECT_FALSE(image->CreateSurfaceCopy());
    image->MoveToSurface();
    EXPECT_FALSE(image->HasSurface());
    ASSERT_NE(image->bits, nullptr);
    MemoryImage dot = Testing::Filled(1, 1, 0xFFFF0000);
    image->Blit(&dot, 1, 0, Rect(0, 0, 1, 1), Color::White, 0);
    EXPECT_FALSE(image->HasSurface());
    EXPECT_EQ(image->bits[1], 0xFFFE0000u);  // composited by the memory rule (destination has alpha)
}

TEST_F(DDImageTest, LinesOnlyOnSurfaces) {
    Start(32);
    auto transparent = Make(4, 1, {0, 0, 0, 0});
    // On an image with transparent pixels the line is dropped silently: no pixel changes and no
    // surface is made.
    transparent->DrawLine(0, 0, 3, 0, Color::White, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(transparent->bits[i], 0u);
    EXPECT_FALSE(transparent->HasSurface());

    auto opaque = Make(4, 1, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
    // Both end points belong to the line, so pixels 1 and 2 turn white and pixel 0 stays black.
    opaque->DrawLine(1, 0, 2, 0, Color::White, 0);
    EXPECT_EQ(opaque->GetSurface()->Get(0, 0), 0u);
    EXPECT_EQ(opaque->GetSurface()->Get(1, 0), 0x00FFFFFFu);
    EXPECT_EQ(opaque->GetSurface()->Get(2, 0), 0x00FFFFFFu);
}

TEST_F(DDImageTest, MirroredBlitOnSurface) {
    Start(32);
    auto dest = Make(3, 1, {0xFF000000, 0xFF000000, 0xFF000000});
    MemoryImage src = Testing::ImageOf(3, 1, {0xFF000001, 0xFF000002, 0xFF000003});
    dest->BlitMirrored(&src, 0, 0, Rect(0, 0, 3, 1), Color::White, 0);
    // These words arrive with the source's FF top byte, while fills and surface copies elsewhere
    // in these tests leave it 0. Compare the low 24 bits if only the colour matters.
    EXPECT_EQ(dest->GetSurface()->Get(0, 0), 0xFF000003u);
    EXPECT_EQ(dest->GetSurface()->Get(2, 0), 0xFF000001u);
    MemoryImage memoryDest = Testing::Filled(3, 1, 0xFF000000);
    memoryDest.BlitMirrored(&src, 0, 0, Rect(0, 0, 3, 1), Color::White, 0);  // memory images do not mirror
    EXPECT_EQ(memoryDest.bits[0], 0xFF000000u);
}

TEST_F(DDImageTest, SurfaceToSurfaceStretchHonoursKey) {
    Start(32);
    auto src = Make(2, 1, {0x00000000, 0xFF00FF00});
    src->MoveToSurface();
    auto dest = Make(4, 1, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF});
    // Each source pixel covers two destination pixels. The left one is the key, so 0 and 1 keep
    // their blue; the right one turns 2 and 3 green.
    dest->BlitStretched(src.get(), Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Color::White, 0, true);
    EXPECT_EQ(dest->GetSurface()->Get(0, 0), 0x000000FFu);
    EXPECT_EQ(dest->GetSurface()->Get(1, 0), 0x000000FFu);
    EXPECT_EQ(dest->GetSurface()->Get(2, 0), 0x0000FF00u);
    EXPECT_EQ(dest->GetSurface()->Get(3, 0), 0x0000FF00u);
}

TEST_F(DDImageTest, ReinitialisationRestoresSurfaces) {
    Start(32);
    // Two kinds of image must survive: one whose only pixels are on the surface, including a keyed
    // one, and one that still has its memory copy.
    auto moved = Make(2, 2, {0xFF010203, 0xFF040506, 0x00000000, 0xFF070809});
    moved->MoveToSurface();
    auto generated = Make(1, 1, {0xFFABCDEF});
    ASSERT_TRUE(generated->CreateSurfaceCopy());
    std::vector<uint32_t> before;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) before.push_back(moved->GetSurface()->Get(x, y));
    const uint32_t key = moved->GetSurface()->colorKey;

    // The second Init runs while both images are alive, so what existed only on the old surface
    // has to be carried over. Raw words and key are compared, which shows that the transparent
    // pixel kept its meaning.
    ASSERT_EQ(display.Init(nullptr, true), DDInterface::RESULT_OK);
    EXPECT_EQ(display.GetInitCount(), 2);
    ASSERT_TRUE(moved->HasSurface());
    EXPECT_EQ(moved->bits, nullptr);  // surface only, as before
    std::vector<uint32_t> after;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) after.push_back(moved->GetSurface()->Get(x, y));
    EXPECT_EQ(after, before);
    EXPECT_EQ(moved->GetSurface()->colorKey, key);
    ASSERT_TRUE(generated->HasSurface());
    ASSERT_NE(generated->bits, nullptr);  // the memory copy stays for a generated surface
    EXPECT_EQ(generated->GetSurface()->Get(0, 0), 0x00ABCDEFu);
}

TEST_F(DDImageTest, PalletizeReleasesTheSurface) {
    Start(32);
    auto image = Make(2, 1, {0xFF000000, 0xFFFFFFFF});
    image->MoveToSurface();
    // The pixels were only on the surface, so they have to be read back before it is released; the
    // palette entry for white proves they were.
    ASSERT_TRUE(image->Palletize());
    EXPECT_TRUE(image->palletized);
    EXPECT_FALSE(image->HasSurface());
    EXPECT_EQ(image->paletteColors[1], 0xFFFFFFFFu);
}

TEST_F(DDImageTest, ScreenImageDrawsOnTheDrawSurface) {
    Start(32);
    DDImage* screen = display.GetScreenImage();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->width, 64);
    Graphics g(screen);
    g.SetColor(Color(10, 20, 30));
    g.FillRect(0, 0, 64, 48);
    MemoryImage sprite = Testing::Filled(2, 2, 0x80FF0000);
    g.DrawImage(&sprite, 5, 5);
    const Surface& surface = *display.GetDrawSurface();
    EXPECT_EQ(surface.Get(0, 0), 0x000A141Eu);
    // Premultiplied 0x80800000 over (10, 20, 30): red 0x80 + (10*128 >> 8) = 0x85, green 10, blue 15.
    EXPECT_EQ(surface.Get(5, 5), 0x00850A0Fu);
    EXPECT_TRUE(screen->HasSurface());
    // A read-back and a memory write go back into the adopted surface.
    uint32_t* pixels = screen->GetPixels();
    pixels[0] = 0xFF0000FF;
    screen->PixelsChanged();
    EXPECT_EQ(display.GetDrawSurface()->Get(0, 0), 0x000000FFu);
    // The same object, not just the same colour: an ordinary image drops its surface on
    // PixelsChanged, but the screen image must stay on the display's own, or later drawing would
    // miss what is presented.
    EXPECT_EQ(screen->GetSurface(), display.GetDrawSurface().get());
}

TEST(DDInterfaceTest, ResultCodes) {
    struct Case {
        int bits;
        int result;
    } cases[] = {{24, DDInterface::RESULT_INVALID_COLORDEPTH}, {8, DDInterface::RESULT_INVALID_COLORDEPTH},
                 {16, DDInterface::RESULT_OK}, {32, DDInterface::RESULT_OK}};
    for (const Case& c : cases) {
        DDInterface display;
        display.SetScreenMode(32, 32, c.bits);
        EXPECT_EQ(display.Init(nullptr, true), c.result) << c.bits;
        EXPECT_EQ(display.IsInitialized(), c.result == DDInterface::RESULT_OK);
        // rfind with position 0 is a test for the start of the text; what follows the prefix is
        // left open.
        if (c.result != DDInterface::RESULT_OK)
            EXPECT_EQ(display.GetErrorText().rfind("CreateSurface Windowed Primary: ", 0), 0u) << display.GetErrorText();
        else
            EXPECT_EQ(display.GetPixelFormat().bitsPerPixel, c.bits);
    }
    EXPECT_STREQ(DDInterface::ResultName(6), "RESULT_INVALID_COLORDEPTH");
    EXPECT_STREQ(DDInterface::ResultName(0), "RESULT_OK");
    EXPECT_STREQ(DDInterface::ResultName(7), "RESULT_UNKNOWN");
    DDInterface uninitialised;
    // Without an Init there is nothing to present, and Redraw reports that by returning false.
    EXPECT_FALSE(uninitialised.Redraw());
}

TEST(DDInterfaceTest, RefreshRateClamp) {
    struct Case {
        int reported, rate, ms;
    } cases[] = {{50, 60, 16}, {120, 100, 10}, {0, 60, 16}, {75, 75, 13}, {100, 100, 10}};
    // Rates are held within 60 to 100, so a reported 0 becomes 60 and the division below cannot be
    // by zero. The milliseconds are cut, not rounded: 1000 / 60 gives 16 and 1000 / 75 gives 13.
    for (const Case& c : cases) {
        EXPECT_EQ(DDInterface::ClampRefreshRate(c.reported), c.rate) << c.reported;
        EXPECT_EQ(1000 / DDInterface::ClampRefreshRate(c.reported), c.ms);
    }
}

TEST(DDInterfaceTest, TablesFollowTheFormat) {
    DDInterface display;
    display.SetScreenMode(8, 8, 16);
    ASSERT_EQ(display.Init(nullptr, true), DDInterface::RESULT_OK);
    const DisplayTables& t = display.Tables();
    EXPECT_EQ(t.format.greenMask, 0x07E0u);
    // Two 6-bit greens add up to at most 63 + 63 = 126, so 127 entries cover every sum. Sums above
    // 63, such as 70, stop at 63.
    EXPECT_EQ(t.saturation[1].size(), 127u);
    EXPECT_EQ(t.saturation[1][70], 63);
    EXPECT_EQ(t.saturation[0][20], 20);
    EXPECT_EQ(t.conversion[0][255], 0xF800u);
    // Scaling gives 0x7C7C, and the mask cuts that to 0x7800, which is red 15 of 31. Without the
    // mask the low bits would spill into green and blue.
    EXPECT_EQ(t.conversion[0][128], (0xF800u * 128 / 255) & 0xF800u);
}

TEST(DDInterfaceTest, ImagesOutlivingTheDisplayKeepTheirPixels) {
    auto display = std::make_unique<DDInterface>();
    display->SetScreenMode(8, 8, 32);
    ASSERT_EQ(display->Init(nullptr, true), DDInterface::RESULT_OK);
    DDImage image(display.get());
    const uint32_t pixel = 0xFF445566;
    image.SetPixels(&pixel, 1, 1);
    image.MoveToSurface();
    // The display goes first here: on its way out it must give the image its pixels back and clear
    // the image's pointer to it.
    display.reset();
    EXPECT_EQ(image.display, nullptr);
    ASSERT_NE(image.bits, nullptr);
    EXPECT_EQ(image.bits[0], 0xFF445566u);
}

}  // namespace
}  // namespace Kesto

namespace Kesto {
namespace {

// Overrides only FillRect and notes each rectangle, so the base class's outline and span drawing
// can be checked as a list of fills, without any pixels.
class OutlineRecorder : public Image {
public:
    void FillRect(const Rect& r, const Color&, int) override { fills.push_back(r); }
    std::vector<Rect> fills;
};

TEST(ImageTest, OutlineAndSpansAreFills) {
    OutlineRecorder image;
    image.DrawRect(Rect(2, 3, 4, 5), Color::White, 0);
    // The outline reaches one pixel past the width and height: columns 2 to 6, rows 3 to 8. The
    // sides start at row 4 and end at row 7, so no corner is filled twice, which would show with a
    // translucent colour.
    EXPECT_EQ(image.fills, (std::vector<Rect>{Rect(2, 3, 5, 1), Rect(2, 8, 5, 1), Rect(2, 4, 1, 4), Rect(6, 4, 1, 4)}));
    image.fills.clear();
    // A span is given as row, start column, width: {1, 2, 3} becomes Rect(2, 1, 3, 1).
    const Span spans[] = {{1, 2, 3}, {4, 0, 7}};
    image.FillSpans(spans, 2, Color::White, 0);
    EXPECT_EQ(image.fills, (std::vector<Rect>{Rect(2, 1, 3, 1), Rect(0, 4, 7, 1)}));
    EXPECT_FALSE(image.FillPolygon(nullptr, 0, Rect(), Color::White, 0, 0, 0, false));
}

TEST_F(DDImageTest, VideoOnlyScreenSkipsSoftwareDrawing) {
    Start(32);
    // The mode can be switched on a live display. While it is on, fills on the screen image are
    // ignored and its surface stays 0.
    display.UseVideoOnlySurface(true);
    DDImage* screen = display.GetScreenImage();
    EXPECT_TRUE(screen->noLock);
    screen->FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0), 0);
    EXPECT_EQ(screen->GetSurface()->Get(0, 0), 0u);
    EXPECT_EQ(screen->GetPixels(), nullptr);  // never read back
    display.UseVideoOnlySurface(false);
    EXPECT_FALSE(screen->noLock);
    // The same screen pointer draws again once the mode is off; it need not be fetched anew.
    screen->FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0), 0);
    EXPECT_EQ(display.GetDrawSurface()->Get(0, 0), 0x00FF0000u);
}

TEST_F(DDImageTest, PurgeAndMemoryKind) {
    Start(16);
    auto image = Make(1, 1, {0xFF00FF00});
    image->MoveToSurface();
    ASSERT_TRUE(image->HasSurface());
    image->UseVideoMemory(true);  // made again in the other memory: read back first
    EXPECT_FALSE(image->HasSurface());
    ASSERT_NE(image->bits, nullptr);
    EXPECT_EQ(image->bits[0], 0xFF00FC00u);  // green 63 -> 252 on 5-6-5
    // The change of memory kind only dropped the surface; the new kind takes effect when the next
    // one is made.
    ASSERT_TRUE(image->CreateSurfaceCopy());
    EXPECT_TRUE(image->GetSurface()->videoMemory);
    // Purging gives up the surface but must leave the pixels in memory.
    image->PurgeSurface();
    EXPECT_FALSE(image->HasSurface());
    ASSERT_NE(image->bits, nullptr);
}

}  // namespace
}  // namespace Kesto
