// The developer diagnostics while the hardware path draws (Mesa's llvmpipe
// on a virtual X server): the screenshot is the frame the card drew, and the
// overlays show their white text there too.
#include "app/Diagnostics.h"
#include "app/KestoAppBase.h"
#include "app/PolicyApp.h"
#include "graphics/D3DInterface.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "imagelib/ImageLib.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Kesto {
namespace {

// Draws a striped widget through the hardware path, reads the frame back from the card, and
// compares it with the saved screenshot or searches it for overlay text. The fixture starts the
// app in a folder of its own and stops unless 3D is active, since a software frame would prove
// nothing here. Both tests take their pixels from Drawn, which forces a whole repaint first. Keys
// go straight to DebugKey, counted from this constant, so F10 is kF + 9.
constexpr int kF = 0x70;  // VK_F1

class Stripes : public Widget {
public:
    void Draw(Graphics* g) override {
        for (int y = 0; y < height; y += 20) {
            // Red climbs by 100 a stripe and wraps, so y = 60 gives 300 % 256 = 44. Green stays at
            // 90, neither zero nor above 0x80, so no stripe pixel counts as black or light in the
            // overlay test.
            g->SetColor(Color((y * 5) % 256, 90, 200 - y / 4));
            g->FillRect(0, y, width, 20);
        }
    }
};

class DiagnosticsHardwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("kesto_diag_gl_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id could already hold an image1, the
        // name the screenshot test reads.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        app.Verdict("", "");
        app.SetCommandLine(0, nullptr);
        app.Init();
        ASSERT_TRUE(app.display->Is3DActive()) << app.display->GetErrorText();
        stripes.Resize(0, 0, 320, 240);
        app.widgetManager->AddWidget(&stripes);
        app.inMainLoop = true;
        app.developerKeysOn = true;
    }
    void TearDown() override {
        // The manager holds a pointer to this member, which is destroyed before app because it is
        // declared after it.
        app.widgetManager->RemoveWidget(&stripes);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    std::vector<uint32_t> Drawn() {
        app.widgetManager->InvalidateAll();
        app.hadUpdateSinceDraw = true;
        app.forcePresent = true;
        EXPECT_TRUE(app.Redraw());
        std::vector<uint32_t> frame(320 * 240);
        EXPECT_TRUE(app.display->GetD3D()->ReadFrame(0, 0, 320, 240, frame.data()));
        // Drops the top byte, so that only the colours are compared.
        for (uint32_t& p : frame) p &= 0xFFFFFF;
        return frame;
    }

    std::filesystem::path previous, folder;
    PolicyApp app{"KestoTest\\DiagnosticsGl" + std::to_string(getpid())};
    Stripes stripes;
};

TEST_F(DiagnosticsHardwareTest, F10SavesTheFrameTheCardDrew) {
    const std::vector<uint32_t> frame = Drawn();
    EXPECT_TRUE(app.DebugKey(kF + 9));
    const auto picture = ImageLib::ReadPicture("_screenshots/image1");
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->width, 320);
    ASSERT_EQ(picture->height, 240);
    int differing = 0;
    for (size_t i = 0; i < frame.size(); ++i) differing += (picture->bits[i] & 0xFFFFFF) != frame[i];
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(picture->bits[5 * 320 + 5] & 0xFFFFFF, frame[5 * 320 + 5]);
    // Pixel (5, 5) lies in the first stripe, so it cannot be black; two empty pictures would
    // otherwise pass as equal.
    EXPECT_NE(frame[5 * 320 + 5], 0u) << "the stripes were not drawn";
}

TEST_F(DiagnosticsHardwareTest, OverlaysShowWhiteTextOnBlack) {
    // F3: the frame rate; F4 then: the mouse position.
    for (int key : {kF + 2, kF + 3}) {
        app.DebugKey(key);
        const std::vector<uint32_t> frame = Drawn();
        int light = 0, black = 0;
        // The bottom right corner, 50 by 20 pixels. The stripe beneath is (76, 90, 145), so both
        // light and black pixels there must come from the overlay.
        for (int y = 220; y < 240; ++y)
            for (int x = 270; x < 320; ++x) {
                const uint32_t p = frame[static_cast<size_t>(y) * 320 + x];
                light += ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) > 0x80 && (p & 0xFF) > 0x80;
                black += p == 0;
            }
        EXPECT_GT(light, 10) << "key " << key;
        EXPECT_GT(black, 100) << "key " << key;
    }
}

}  // namespace
}  // namespace Kesto
