// Presenting only what changed: after a run of partial frames, the window
// shows exactly what one full present of the same frame shows, windowed and
// full screen (scaled), through the window's surface and through a texture.
#include "app/KestoAppBase.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "platform/SdlPresenter.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include "app/HeadlessApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace Kesto {
namespace {

// Compares two pictures read back from the presenter: one built up by thirty small repaints, the
// other by one forced full present of the same unchanged scene. Coloured patches move and change
// over a backdrop of tiles, and each repaint goes through the widget manager and the application's
// Redraw. The test runs for each way of presenting, both windowed and full screen. A stale or
// badly scaled area left by a partial present shows up as differing pixels.
class Patch : public Widget {
public:
    explicit Patch(Color c) : color(c) {}
    void Draw(Graphics* g) override {
        g->SetColor(color);
        g->FillRect(0, 0, width, height);
        g->SetColor(Color(255, 255, 255));
        g->DrawLine(0, 0, width - 1, height - 1);  // something that is not flat
    }
    Color color;
};

class PresentTest : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

std::vector<uint32_t> Shown(KestoAppBase& app) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    // The check does not stop the test, as a fatal one can't be used in a function that returns a
    // value; the caller's size checks follow.
    EXPECT_TRUE(app.display->GetPresenter()->ReadBack(pixels, w, h));
    return pixels;
}

TEST_P(PresentTest, PartialFramesShowWhatAFullFrameShows) {
    const auto [way, windowed] = GetParam();
    setenv("KESTO_PRESENT", way, 1);
    HeadlessApp app;
    app.wantWindowed = windowed;
    app.SetCommandLine(0, nullptr);
    app.Init();
    // Cleared as soon as the display is set up, so that later tests in this process don't inherit
    // the choice.
    unsetenv("KESTO_PRESENT");
    // Makes sure the requested way is really in use; otherwise two of the variants could test the
    // same path.
    ASSERT_EQ(app.display->GetPresenter()->UsesWindowSurface(), std::string(way) == "surface");
    ASSERT_EQ(app.windowedNow, windowed);

    // A backdrop of tiles, so that a change repaints only the tiles it touches.
    std::vector<std::unique_ptr<Patch>> tiles;
    for (int y = 0; y < 600; y += 100) {
        for (int x = 0; x < 800; x += 100) {
            tiles.push_back(std::make_unique<Patch>(Color(x / 4, y / 3, 90)));
            tiles.back()->Resize(x, y, 100, 100);
            app.widgetManager->AddWidget(tiles.back().get());
        }
    }
    std::vector<std::unique_ptr<Patch>> patches;
    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 6; ++i) {
        patches.push_back(std::make_unique<Patch>(Color(rng() % 256, rng() % 256, rng() % 256)));
        patches.back()->Resize(50 + 120 * i, 60 + 70 * i, 60, 40);
        app.widgetManager->AddWidget(patches.back().get());
    }
    app.inMainLoop = true;
    app.forcePresent = true;
    ASSERT_TRUE(app.Redraw());

    int partialFrames = 0;
    for (int step = 0; step < 30; ++step) {
        Patch& patch = *patches[rng() % patches.size()];
        patch.color = Color(rng() % 256, rng() % 256, rng() % 256);
        // Every third step moves the patch too, which means both its old and its new place need
        // repainting. The limits keep it inside the frame: at most 699 + 60 across and 539 + 40
        // down.
        if (step % 3 == 0) patch.Move(static_cast<int>(rng() % 700), static_cast<int>(rng() % 540));
        patch.Invalidate();
        // No frame pass runs here, so the flag is set by hand in place of an update.
        app.hadUpdateSinceDraw = true;
        ASSERT_TRUE(app.Redraw()) << step;
        partialFrames += app.widgetManager->paintedArea.width * app.widgetManager->paintedArea.height < 800 * 600;
    }
    // Without enough partial frames the test would compare one full present with another and prove
    // nothing.
    EXPECT_GT(partialFrames, 20);
    const std::vector<uint32_t> partial = Shown(app);
    app.forcePresent = true;
    ASSERT_TRUE(app.Redraw());
    const std::vector<uint32_t> full = Shown(app);
    ASSERT_EQ(partial.size(), full.size());
    // Two empty pictures would also be equal.
    ASSERT_FALSE(full.empty());
    size_t differing = 0;
    // Only the low 24 bits, the colour, are compared; the top byte is ignored.
    for (size_t i = 0; i < full.size(); ++i) differing += (partial[i] & 0xFFFFFF) != (full[i] & 0xFFFFFF);
    EXPECT_EQ(differing, 0u);

    // The tiles and patches are destroyed before the application, so the manager has to let go of
    // them first.
    for (auto& patch : patches) app.widgetManager->RemoveWidget(patch.get());
    for (auto& tile : tiles) app.widgetManager->RemoveWidget(tile.get());
}

INSTANTIATE_TEST_SUITE_P(Ways, PresentTest,
                         ::testing::Combine(::testing::Values("surface", "texture"), ::testing::Bool()),
                         [](const auto& info) {
                             // Gives readable names such as surfaceWindowed or textureFullScreen,
                             // made of letters only because test names may not hold spaces or
                             // punctuation.
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Windowed" : "FullScreen");
                         });

}  // namespace
}  // namespace Kesto
