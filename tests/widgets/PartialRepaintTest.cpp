// Widgets that repaint only where their drawing changed: after any run of
// changes (sprites moved, tinted, turned, a line crossing them, a
// see-through widget above, something drawn over the screen) the screen is
// exactly what painting everything anew gives, and the frames really are
// partial.
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/Surface.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace Kesto {
namespace {

MemoryImage Gradient(int w, int h) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * w + x] = 0xFF000000u | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | 0x40;
    MemoryImage image(nullptr);
    image.SetPixels(pixels.data(), w, h);
    return image;
}

// A soft ball: partial alpha at the rim, so blending twice would show.
MemoryImage Ball(int size) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            const auto a = static_cast<uint32_t>(std::clamp((r - d) * 255.0 / 4.0, 0.0, 255.0));
            pixels[static_cast<size_t>(y) * size + x] = (a << 24) | 0x00E0A060u;
        }
    MemoryImage image(nullptr);
    image.SetPixels(pixels.data(), size, size);
    return image;
}

struct Thing {
    float x, y;
    int kind;  // 0 tinted, 1 additive, 2 turned, 3 at a fractional place
    Color color;
    double angle;
};

// A board-like widget: an opaque background and things moving over it.
class Table : public Widget {
public:
    Table(MemoryImage& back, MemoryImage& ball) : background(back), sprite(ball) { partialRepaint = true; }
    void Draw(Graphics* g) override {
        g->DrawImage(&background, 0, 0);
        for (const Thing& t : things) {
            g->SetColor(t.color);
            g->SetTintImages(true);
            g->SetDrawMode(t.kind == 1 ? 1 : 0);
            const int x = static_cast<int>(t.x), y = static_cast<int>(t.y);
            if (t.kind == 2) {
                g->DrawRotatedImageFloat(&sprite, t.x, t.y, t.angle, nullptr);
            } else if (t.kind == 3) {
                g->DrawImageF(&sprite, t.x, t.y);
            } else {
                g->DrawImage(&sprite, x, y);
            }
        }
        g->SetDrawMode(0);
        g->SetTintImages(false);
        g->SetColor(lineColor);
        g->DrawLine(line[0], line[1], line[2], line[3]);
    }
    MemoryImage& background;
    MemoryImage& sprite;
    std::vector<Thing> things;
    int line[4] = {-30, 20, 90, 70};
    Color lineColor = Color(255, 255, 255, 140);
};

class PartialRepaintTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        display.SetScreenMode(320, 240, GetParam());
        ASSERT_EQ(display.Init(nullptr, true), DDInterface::RESULT_OK);
        manager.SetSize(320, 240);
        manager.screenImage = display.GetScreenImage();
    }

    // The screen's colour bits, row by row.
    std::vector<uint32_t> Screen() {
        const Surface& s = *display.GetDrawSurface();
        const uint32_t mask = s.format.redMask | s.format.greenMask | s.format.blueMask;
        std::vector<uint32_t> out;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) out.push_back(s.Get(x, y) & mask);
        return out;
    }

    // Paints as a frame does, then everything anew; the two must agree.
    // Returns the share of the table the frame painted.
    double PaintAndCompare(const std::string& step) {
        manager.PaintScreen();
        int64_t painted = 0;
        for (const Rect& r : manager.paintedRects) {
            const Rect t = r.Intersection(Rect(table->x, table->y, table->width, table->height));
            if (t.width > 0 && t.height > 0) painted += static_cast<int64_t>(t.width) * t.height;
        }
        const std::vector<uint32_t> frame = Screen();
        manager.InvalidateAll();
        manager.PaintScreen();
        const std::vector<uint32_t> anew = Screen();
        for (size_t i = 0; i < frame.size(); ++i) {
            if (frame[i] != anew[i]) {
                ADD_FAILURE() << step << ": pixel (" << i % 320 << ", " << i / 320 << ") is " << std::hex << frame[i]
                              << " after the frame, " << anew[i] << " painted anew";
                break;
            }
        }
        return static_cast<double>(painted) / (table->width * table->height);
    }

    DDInterface display;
    WidgetManager manager;
    MemoryImage background = Gradient(260, 200);
    MemoryImage ball = Ball(20);
    Table* table = nullptr;
};

TEST_P(PartialRepaintTest, EveryFrameEqualsARepaintOfEverything) {
    Table board(background, ball);
    board.Resize(10, 10, 260, 200);
    table = &board;
    // Half-transparent glass over a corner of the table, redrawn whole.
    Testing::Painter glass(0x5A0000FFu);
    glass.seeThrough = true;
    glass.Resize(180, 150, 80, 50);
    Table side(background, ball);  // opaque, beside the table, rarely changing
    side.Resize(275, 0, 45, 240);
    manager.AddWidget(&board);
    manager.AddWidget(&side);
    manager.AddWidget(&glass);

    std::mt19937 random(11);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    for (int i = 0; i < 14; ++i) {
        board.things.push_back(Thing{uniform(-10, 250), uniform(-10, 190), i % 4,
                                     Color(static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                                           static_cast<int>(random() % 256), 60 + static_cast<int>(random() % 196)),
                                     uniform(0, 6.3f)});
    }
    PaintAndCompare("first");

    int partialFrames = 0;
    for (int step = 0; step < 240; ++step) {
        // A few things move a little, now and then one jumps, turns or fades.
        for (int k = 0; k < 3; ++k) {
            Thing& t = board.things[random() % board.things.size()];
            t.x += uniform(-3, 3);
            t.y += uniform(-3, 3);
            t.angle += uniform(-0.2f, 0.2f);
        }
        if (step % 9 == 0) board.things[random() % board.things.size()].x = uniform(-10, 250);
        if (step % 13 == 0) board.things[random() % board.things.size()].color.alpha = static_cast<int>(random() % 256);
        if (step % 17 == 0) board.line[2] = 60 + static_cast<int>(random() % 60);
        if (step % 23 == 0) {
            glass.color.alpha = 40 + static_cast<int>(random() % 150);
            glass.Invalidate();
        }
        if (step % 31 == 0) {
            // Drawn over the screen outside the widgets, as an overlay is.
            Graphics g(display.GetScreenImage());
            g.SetColor(Color(255, 0, 0, 100));
            g.FillRect(60, 60, 30, 30);
            manager.InvalidateArea(Rect(60, 60, 30, 30));
        }
        if (step % 37 == 0) side.MarkChanged();
        board.MarkChanged();
        const double share = PaintAndCompare("step " + std::to_string(step));
        if (HasFailure()) return;
        partialFrames += share < 0.5 ? 1 : 0;
    }
    // Most frames paint a small part of the table.
    EXPECT_GT(partialFrames, 150);
}

TEST_P(PartialRepaintTest, AnUnchangedDrawingPaintsNothing) {
    Table board(background, ball);
    board.Resize(10, 10, 260, 200);
    table = &board;
    board.things.push_back(Thing{40, 40, 0, Color::White, 0});
    board.line[0] = board.line[2] = 200;  // a short line far from the thing
    board.line[1] = 150;
    board.line[3] = 160;
    manager.AddWidget(&board);
    EXPECT_TRUE(manager.PaintScreen());
    board.MarkChanged();
    EXPECT_FALSE(manager.PaintScreen());
    EXPECT_TRUE(manager.paintedRects.empty());

    // One thing moved: only around its old and new place is painted and shown.
    board.things[0].x = 44;
    board.MarkChanged();
    EXPECT_TRUE(manager.PaintScreen());
    ASSERT_FALSE(manager.paintedRects.empty());
    for (const Rect& r : manager.paintedRects) {
        EXPECT_LE(r.width, 64);
        EXPECT_LE(r.height, 64);
        EXPECT_TRUE(r.Contains(10 + 44, 10 + 40));
    }

    // Without partial repainting a change invalidates the whole widget.
    board.partialRepaint = false;
    board.MarkChanged();
    EXPECT_TRUE(board.dirty);
    EXPECT_TRUE(manager.PaintScreen());
    EXPECT_EQ(manager.paintedRects, std::vector<Rect>{Rect(10, 10, 260, 200)});
}

INSTANTIATE_TEST_SUITE_P(Depths, PartialRepaintTest, ::testing::Values(32, 16),
                         [](const ::testing::TestParamInfo<int>& info) { return "bits" + std::to_string(info.param); });

}  // namespace
}  // namespace Kesto
