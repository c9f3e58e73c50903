// System-font text while the hardware path draws (Mesa's llvmpipe on a
// virtual X server): the screen has no pixels of its own to blend into, so
// the text goes to the card as a picture, and must land where the software
// path puts it, in its colour.
#include "app/PolicyApp.h"
#include "fonts/SysFont.h"
#include "graphics/D3DInterface.h"
#include "graphics/DDInterface.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/Surface.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace Kesto {
namespace {

constexpr int kWidth = 320, kHeight = 240;

class Label : public Widget {
public:
    explicit Label(SysFont& font) : font(font) {}
    void Draw(Graphics* g) override {
        g->SetColor(Color(255, 255, 255));
        g->FillRect(0, 0, width, height);
        g->SetFont(&font);
        g->SetColor(Color(200, 0, 0));
        // Pictures tinted and added must not change how text looks.
        g->SetDrawMode(1);  // additive
        g->SetTintImages(true);
        g->DrawString("Hello, card", 40, 100);
    }
    SysFont& font;
};

struct Ink {
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    bool solid = false;  // a pixel in the text's own colour
};

Ink InkOf(const std::vector<uint32_t>& frame) {
    Ink ink;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = frame[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFFu;
            if (p == 0xFFFFFFu) continue;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            ink.solid = ink.solid || p == 0xC80000u;
        }
    return ink;
}

class SysFontHardwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() / ("kesto_sysfont_gl_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path previous, folder;
};

TEST_F(SysFontHardwareTest, TextReachesTheCardWhereSoftwareDrawsIt) {
    SysFont font(nullptr, "SansSerif", 14, 0, true, false, false, false);
    ASSERT_TRUE(font.IsValid()) << "no font installed";
    Label label(font);
    label.Resize(0, 0, kWidth, kHeight);

    // The software path's frame: the draw surface.
    std::vector<uint32_t> software(kWidth * kHeight);
    {
        DDInterface display;
        display.SetScreenMode(kWidth, kHeight, 32);
        ASSERT_EQ(display.Init(nullptr, true), DDInterface::RESULT_OK);
        Graphics g(display.GetScreenImage());
        label.Draw(&g);
        const auto surface = display.GetDrawSurface();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) software[static_cast<size_t>(y) * kWidth + x] = surface->Get(x, y);
    }

    PolicyApp app{"KestoTest\\SysFontGl" + std::to_string(getpid())};
    app.Verdict("", "");
    app.SetCommandLine(0, nullptr);
    app.Init();
    ASSERT_TRUE(app.display->Is3DActive()) << app.display->GetErrorText();
    app.widgetManager->AddWidget(&label);
    app.inMainLoop = true;
    app.widgetManager->InvalidateAll();
    app.hadUpdateSinceDraw = true;
    app.forcePresent = true;
    ASSERT_TRUE(app.Redraw());
    std::vector<uint32_t> hardware(kWidth * kHeight);
    ASSERT_TRUE(app.display->GetD3D()->ReadFrame(0, 0, kWidth, kHeight, hardware.data()));
    app.widgetManager->RemoveWidget(&label);

    const Ink soft = InkOf(software), hard = InkOf(hardware);
    ASSERT_GE(soft.right, 0) << "the software path drew no text";
    ASSERT_GE(hard.right, 0) << "the hardware path drew no text";
    // The same place to the pixel; full coverage is the colour itself.
    EXPECT_EQ(hard.left, soft.left);
    EXPECT_EQ(hard.top, soft.top);
    EXPECT_EQ(hard.right, soft.right);
    EXPECT_EQ(hard.bottom, soft.bottom);
    EXPECT_TRUE(soft.solid);
    EXPECT_TRUE(hard.solid);
    // Edges blend toward the white: no channel moves the other way.
    for (size_t i = 0; i < hardware.size(); ++i) {
        const uint32_t p = hardware[i] & 0xFFFFFFu;
        ASSERT_EQ(p & 0xFFFFu, ((p >> 8) & 0xFFu) * 0x101u) << "green and blue differ at " << i;
        ASSERT_GE((p >> 16) & 0xFFu, (p >> 8) & 0xFFu) << "not a blend of red into white at " << i;
    }
}

}  // namespace
}  // namespace Kesto
