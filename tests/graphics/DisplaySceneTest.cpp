// A whole scene drawn through Graphics into the display's screen image and
// presented through SDL, at 32 and 16 bits per pixel. Headless (SDL's dummy
// driver) the picture is read back from the renderer; with
// KESTO_SHOW_SCENE=1 in a desktop session the window stays up for a while.
#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/Surface.h"
#include "platform/Desktop.h"
#include "platform/PlatformWindow.h"
#include "platform/SdlPresenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace Kesto {
namespace {

// A soft-edged ball: opaque centre, partial alpha at the rim, transparent corners.
MemoryImage Ball(int size, uint32_t rgb) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distances are taken from pixel centres, hence the 0.5, which keeps the ball
            // symmetric for even sizes.
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            // Alpha climbs from 0 at the rim to 255 three pixels inside it. With size 64 the
            // radius is 32: a distance of 30.5 gives 1.5 * 85 = 127, while a corner, at about
            // 44.5, is clamped to 0.
            const double a = std::clamp((r - d) * 255.0 / 3.0, 0.0, 255.0);
            // The alpha is OR-ed in, so rgb must come with a zero top byte.
            pixels[static_cast<size_t>(y) * size + x] = (static_cast<uint32_t>(a) << 24) | rgb;
        }
    MemoryImage image(nullptr);
    image.SetPixels(pixels.data(), size, size);
    return image;
}

MemoryImage Checker(int size) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    // Squares are 4 pixels wide, and the colour follows the parity of column plus row of squares.
    // All pixels are opaque, so this is the case without alpha next to the soft balls.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) pixels[static_cast<size_t>(y) * size + x] = ((x / 4 + y / 4) % 2) ? 0xFFE0C020 : 0xFF203060;
    MemoryImage image(nullptr);
    image.SetPixels(pixels.data(), size, size);
    return image;
}

// The bands repaint the full 800 x 600 first, so the scene can be drawn again over an older
// picture. PresentsTheDrawnScene expects plain band 0 at (5, 5), (305, 5) and (705, 5); keep other
// drawing away from there.
void DrawScene(DDInterface& display, SysFont& font) {
    Graphics g(display.GetScreenImage());
    for (int band = 0; band < 6; ++band) {
        g.SetColor(Color(20 + band * 20, 30, 60 + band * 25));
        g.FillRect(0, band * 100, 800, 100);
    }
    MemoryImage ball = Ball(64, 0x00FF4020);
    MemoryImage glow = Ball(64, 0x002080FF);
    MemoryImage checker = Checker(48);
    g.DrawImage(&ball, 40, 40);
    g.SetDrawMode(BLEND_ADDITIVE);
    g.DrawImage(&glow, 70, 50);
    // The mode stays set on the Graphics object, so it must go back before the checkers, or they
    // would be added to the bands.
    g.SetDrawMode(BLEND_NORMAL);
    for (int i = 0; i < 6; ++i) g.DrawRotatedImage(&checker, 200 + i * 90, 60, i * 0.35, nullptr);
    g.DrawImage(&checker, Rect(40, 200, 150, 100), Rect(0, 0, 48, 48), true);
    g.DrawImage(&ball, Rect(220, 200, 150, 150), Rect(0, 0, 64, 64), false);
    g.SetColor(Color(255, 255, 255));
    for (int i = 0; i < 10; ++i) g.DrawLine(420, 200 + i * 10, 780, 380 - i * 15);
    // Half-transparent black lets the bands show through, so the panel and the text on it exercise
    // blending on the surface.
    g.SetColor(Color(0, 0, 0, 128));
    g.FillRect(40, 400, 720, 160);
    g.SetFont(&font);
    g.SetColor(Color(255, 255, 255));
    g.DrawTextRun("Kesto renders ^FFD040^yellow^FFFFFF^ and ^60FF60^green^FFFFFF^ text, ^^ escaped.", 60, 440, 680, -1);
    // The same colour as ^C8DCFF^ below, which is how the wrapped text returns to its starting
    // colour after the coloured words.
    g.SetColor(Color(200, 220, 255));
    g.DrawWordWrapped(Rect(60, 460, 680, 100),
                      "Word wrapping keeps whole words together on each line and breaks where the area ends; "
                      "colour codes ^FF8080^change the colour^C8DCFF^ mid-line.",
                      -1, -1);
}

uint32_t Expand(const Surface& surface, int x, int y) {
    const uint32_t p = surface.Get(x, y);
    // Some drawing leaves FF in the unused top byte, so it is cleared before comparing.
    if (surface.format.bitsPerPixel == 32) return p & 0x00FFFFFFu;
    const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    // SDL widens 5-6-5 channels as c * 255 / max.
    return ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
}

// 32-bit words are shown as they are; SDL widens 5-6-5 channels with its own
// tables, which may differ from any one formula by a step.
bool SameShown(uint32_t shown, uint32_t expected, int bits) {
    // Only the shown word is masked, so expected must already have a zero top byte, as Expand
    // returns it.
    if (bits == 32) return (shown & 0x00FFFFFFu) == expected;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((shown >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
        // Neighbouring 5-bit levels lie about 8 apart and 6-bit ones about 4, so a slack of 2
        // accepts rounding but still catches a channel that is one level off.
        if (std::abs(a - b) > 2) return false;
    }
    return true;
}

// The parameter is the display's bits per pixel.
class DisplaySceneTest : public ::testing::TestWithParam<int> {};

TEST_P(DisplaySceneTest, PresentsTheDrawnScene) {
    std::string error;
    ASSERT_TRUE(Desktop::InitVideo(error)) << error;
    PlatformWindow window;
    ASSERT_TRUE(window.Create("Kesto scene", 40, 40, 800, 600, false, error)) << error;
    DDInterface display;
    display.SetScreenMode(800, 600, GetParam());
    // Init gets a real window here, and the picture is later read back through the presenter.
    // Video must be up before the window is created, and the window before this call.
    ASSERT_EQ(display.Init(window.Native(), true), DDInterface::RESULT_OK) << display.GetErrorText();
    EXPECT_GE(display.GetRefreshRate(), 60);
    EXPECT_LE(display.GetRefreshRate(), 100);

    SysFont font(nullptr, "SansSerif", 12, 0, false, false, false, false);
    DrawScene(display, font);
    // This refers to the display's own surface, so do not call Init again before its last use
    // below.
    const Surface& surface = *display.GetDrawSurface();
    // Band colours where nothing else is drawn.
    const uint32_t band0 = GetParam() == 32 ? 0x00141E3Cu : ((20u >> 3) << 11 | (30u >> 2) << 5 | (60u >> 3));
    EXPECT_EQ(surface.Get(5, 5), band0);
    // Kept as the presented colour of the empty band for the later checks. At 16 bits (20, 30, 60)
    // is stored as 2, 7, 7 and widens to (16, 28, 57), so the original colour could not be used.
    const uint32_t band0Shown = Expand(surface, 5, 5);

    ASSERT_TRUE(display.Redraw()) << display.GetErrorText();
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(display.GetPresenter()->ReadBack(shown, w, h));
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    int mismatches = 0;
    // Samples every 7th row and 5th column, 86 * 160 = 13760 points, instead of all 480000.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 5)
            if (!SameShown(shown[static_cast<size_t>(y) * 800 + x], Expand(surface, x, y), GetParam())) {
                // Every mismatch is counted, but only the first three are spelled out, so a wholly
                // wrong picture does not flood the log.
                if (mismatches++ < 3)
                    ADD_FAILURE() << x << "," << y << " shown " << std::hex << shown[static_cast<size_t>(y) * 800 + x]
                                  << " drawn " << surface.Get(x, y);
            }
    EXPECT_EQ(mismatches, 0);
    if (const char* dump = std::getenv("KESTO_SCENE_DUMP")) {
        // The presented picture as a binary PPM, for looking at it.
        const std::string path = std::string(dump) + "-" + std::to_string(GetParam()) + ".ppm";
        // The dump is only an aid: if the file cannot be opened, the test carries on without it.
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fprintf(file, "P6\n%d %d\n255\n", w, h);
            for (uint32_t p : shown) {
                // PPM wants the bytes in the order red, green, blue; the casts keep the low 8 bits
                // of each shift.
                const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                              static_cast<unsigned char>(p)};
                std::fwrite(rgb, 1, 3, file);
            }
            std::fclose(file);
        }
    }

    // Windowed at the picture's own size, window and screen positions agree.
    int mx = 123, my = 45;
    display.WindowToScreen(mx, my);
    EXPECT_EQ(mx, 123);
    EXPECT_EQ(my, 45);

    // Partial presentation: only the rectangle is uploaded.
    Graphics g(display.GetScreenImage());
    g.SetColor(Color(255, 0, 0));
    g.FillRect(0, 0, 20, 20);
    // Both squares are now on the draw surface, but only the left one lies inside the part
    // presented next.
    g.FillRect(700, 0, 20, 20);
    const Rect part(0, 0, 50, 50);
    ASSERT_TRUE(display.Redraw(&part));
    ASSERT_TRUE(display.GetPresenter()->ReadBack(shown, w, h));
    EXPECT_EQ(shown[5 * 800 + 5] & 0x00FFFFFFu, 0x00FF0000u);
    EXPECT_TRUE(SameShown(shown[5 * 800 + 705], band0Shown, GetParam()));  // not yet presented

    // Several parts in one present: what lies between them is not shown.
    g.FillRect(300, 0, 20, 20);
    const Rect around(0, 0, 750, 50);
    // The square at 300 is within the outer rectangle but in neither part, so the window must
    // still show the band there, although the surface is already red.
    ASSERT_TRUE(display.Redraw(&around, {Rect(0, 0, 50, 50), Rect(700, 0, 50, 50)}));
    ASSERT_TRUE(display.GetPresenter()->ReadBack(shown, w, h));
    EXPECT_EQ(shown[5 * 800 + 705] & 0x00FFFFFFu, 0x00FF0000u);
    EXPECT_TRUE(SameShown(shown[5 * 800 + 305], band0Shown, GetParam()));

    if (std::getenv("KESTO_SHOW_SCENE") != nullptr) {
        // Paints over the red squares left by the checks above, so the window shows the proper
        // scene.
        DrawScene(display, font);
        window.Show(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            // The events are thrown away, but they must be fetched for the window to stay
            // responsive during the three seconds.
            window.PumpEvents([](const WindowMessage&) {});
            display.Redraw();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, DisplaySceneTest, ::testing::Values(32, 16));

TEST(DisplayCursorTest, CursorIsDrawnIntoTheFrameAndRemoved) {
    std::string error;
    ASSERT_TRUE(Desktop::InitVideo(error)) << error;
    PlatformWindow window;
    ASSERT_TRUE(window.Create("Kesto cursor", 40, 40, 200, 100, false, error)) << error;
    DDInterface display;
    display.SetScreenMode(200, 100, 32);
    ASSERT_EQ(display.Init(window.Native(), true), DDInterface::RESULT_OK) << display.GetErrorText();
    Graphics g(display.GetScreenImage());
    g.SetColor(Color(0, 0, 255));
    g.FillRect(0, 0, 200, 100);
    std::vector<uint32_t> arrow(9 * 9, 0xFFFFFF00);
    MemoryImage cursor(nullptr);
    cursor.SetPixels(arrow.data(), 9, 9);
    display.SetPointerImage(&cursor);
    // Sets the pointer position, not the image's corner, and needs no real mouse.
    display.MoveSoftCursor(50, 40);
    ASSERT_TRUE(display.Redraw());
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(display.GetPresenter()->ReadBack(shown, w, h));
    // The picture is checked only if the display itself drew the cursor into the frame; the checks
    // after this block must hold either way.
    if (display.CursorDrawnInFrame()) {
        // Centred on the pointer: the 9 x 9 image covers 46..54 by 36..44.
        EXPECT_EQ(shown[40 * 200 + 50] & 0x00FFFFFFu, 0x00FFFF00u);
        EXPECT_EQ(shown[36 * 200 + 46] & 0x00FFFFFFu, 0x00FFFF00u);
        // Row 35 is just above the image, so the blue background must still be there.
        EXPECT_EQ(shown[35 * 200 + 46] & 0x00FFFFFFu, 0x000000FFu);
    }
    // The draw surface itself never keeps the cursor.
    EXPECT_EQ(display.GetDrawSurface()->Get(50, 40), 0x000000FFu);
    int x = 0, y = 0;
    // Reports the pointer position as it was set, not the image's corner at (46, 36).
    display.GetCursorPosition(x, y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 40);
}

}  // namespace
}  // namespace Kesto

namespace Kesto {
namespace {

TEST(DisplayFullScreenTest, DesktopFullScreenScalesThePicture) {
    std::string error;
    ASSERT_TRUE(Desktop::InitVideo(error)) << error;
    PlatformWindow window;
    ASSERT_TRUE(window.Create("Kesto full screen", 0, 0, 800, 600, true, error)) << error;
    DDInterface display;
    display.SetScreenMode(800, 600, 32);
    ASSERT_EQ(display.Init(window.Native(), false), DDInterface::RESULT_OK) << display.GetErrorText();
    EXPECT_FALSE(display.IsWindowed());
    // The screen keeps the size that was asked for, whatever the desktop measures.
    EXPECT_EQ(display.GetWidth(), 800);
    ASSERT_TRUE(display.Redraw());
    // The picture keeps its size and aspect: the desktop's centre is the picture's centre.
    const DesktopArea desktop = Desktop::DisplayBounds();
    // The centre is used because it maps to (400, 300) on any desktop size, with or without bars
    // at the sides. On 1920 x 1080 the picture is 1440 wide and starts at 240, so 960 becomes 720
    // / 1.8 = 400. The slack of 1 allows for odd sizes and rounding.
    int x = desktop.width / 2, y = desktop.height / 2;
    display.WindowToScreen(x, y);
    EXPECT_NEAR(x, 400, 1);
    EXPECT_NEAR(y, 300, 1);
    // Back to a window keeps working on the same device.
    ASSERT_EQ(display.Init(window.Native(), true), DDInterface::RESULT_OK) << display.GetErrorText();
    EXPECT_TRUE(display.IsWindowed());
}

}  // namespace
}  // namespace Kesto
