// The push button stepped through press, hold, release and fade with input
// given to the manager, and its looks drawn into a memory image.
#include "WidgetTestSupport.h"
#include "widgets/ButtonWidget.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

using Testing::ButtonLog;
using Testing::CoordImage;
using Testing::Painter;
using Testing::Pixel;
using Testing::SolidImage;
using Testing::TestManager;
using Testing::TextDraw;
using Events = std::vector<std::string>;

// The button covers x 10 to 49 and y 10 to 29, so the tests use (20, 15) as a point on it and
// (100, 80) as one off it. Members are destroyed in reverse order, so the manager and the listener
// outlive the button that uses them.
class ButtonFixture : public ::testing::Test {
protected:
    void SetUp() override {
        button.Resize(10, 10, 40, 20);
        manager.AddWidget(&button);
    }
    // The manager was handed a bare pointer to the button, so it is taken out while both still
    // exist.
    void TearDown() override { manager.RemoveWidget(&button); }
    TestManager manager;
    ButtonLog listener;
    ButtonWidget button{1, &listener};
};

// Moves are logged in the button's own coordinates: (20, 15) less its corner at (10, 10) is 10,5.
// A press is logged as the widget id, then the mouse code.
TEST_F(ButtonFixture, ClickIsAReleaseOverTheButton) {
    manager.MouseMove(20, 15);
    manager.MouseDown(20, 15, 1);
    EXPECT_TRUE(button.IsHeldDown());
    manager.MouseUp(20, 15, 1);
    EXPECT_EQ(listener.events, (Events{"enter1", "move1@10,5", "press1/1", "click1"}));
    EXPECT_FALSE(button.isDown);
}

TEST_F(ButtonFixture, ReleaseOutsideIsNoClickButComingBackIs) {
    manager.MouseMove(20, 15);
    manager.MouseDown(20, 15, -1);
    manager.MouseMove(100, 80);
    EXPECT_FALSE(button.IsHeldDown());
    manager.MouseUp(100, 80, -1);
    EXPECT_EQ(listener.events, (Events{"enter1", "move1@10,5", "press1/-1", "leave1"}));

    // The mouse ended off the button, so the second round starts with a fresh enter.
    listener.events.clear();
    manager.MouseMove(20, 15);
    manager.MouseDown(20, 15, 3);
    manager.MouseMove(100, 80);
    manager.MouseMove(21, 15);  // dragged back over it
    manager.MouseUp(21, 15, 3);
    // Coming back with the mouse still held logs an enter but no move. The press has survived the
    // trip, so the release at (21, 15) counts as a click.
    EXPECT_EQ(listener.events, (Events{"enter1", "move1@10,5", "press1/3", "leave1", "enter1", "click1"}));
}

TEST_F(ButtonFixture, NoClickWhileTheApplicationIsInactive) {
    manager.MouseMove(20, 15);
    manager.MouseDown(20, 15, 1);
    // Losing the focus between press and release costs the click, although the release is over the
    // button. No leave is logged for it either.
    manager.AppLostFocus();
    manager.MouseUp(20, 15, 1);
    EXPECT_EQ(listener.events, (Events{"enter1", "move1@10,5", "press1/1"}));
}

TEST_F(ButtonFixture, HeldFiresEveryUpdateWhileOver) {
    manager.MouseMove(20, 15);
    manager.MouseDown(20, 15, 1);
    listener.events.clear();
    manager.UpdateAllWidgets();
    manager.UpdateAllWidgets();
    manager.MouseMove(100, 80);  // dragged off: no holds
    manager.UpdateAllWidgets();
    manager.MouseMove(20, 15);
    manager.UpdateAllWidgets();
    // Two updates over the button give two holds and the one off it gives none. The holds resume
    // after the enter without a new press.
    EXPECT_EQ(listener.events, (Events{"held1", "held1", "leave1", "enter1", "held1"}));
    // Released after the check, so that nothing it logs belongs to the expected list and no press
    // is pending at teardown.
    manager.MouseUp(20, 15, 1);
}

TEST_F(ButtonFixture, DisabledWhileHeldLosesThePressAndHearsNothingMore) {
    manager.MouseMove(20, 15);
    manager.MouseDown(20, 15, 1);
    // Cleared before the button is disabled, so the empty log at the end also covers what
    // disabling itself might have told the listener.
    listener.events.clear();
    button.SetDisabled(true);
    EXPECT_FALSE(button.isDown);  // the pending release was delivered
    EXPECT_FALSE(button.IsHeldDown());
    EXPECT_EQ(manager.pressedWidget, nullptr);
    manager.MouseUp(20, 15, 1);
    manager.MouseMove(100, 80);
    manager.MouseMove(20, 15);
    manager.MouseDown(20, 15, 1);
    manager.MouseUp(20, 15, 1);
    manager.UpdateAllWidgets();
    EXPECT_TRUE(listener.events.empty());
}

// One step of a fade case, with the hoverFade value wanted straight after the action.
struct FadeStep {
    const char* action;  // "enter", "leave" or "update"
    double expected;
};

// Each update adds the in step while the mouse is over the button, up to 1, and takes off the out
// step once it has left, down to 0. Steps of 0.25 and 0.5 need four updates to full strength and
// two back; one more update each way shows that the value stays at its limit. With no fade-in the
// value stays 0 while over, jumps to 1 on leaving and drops to 0 on entering again.
TEST_F(ButtonFixture, HoverFadesInAndOut) {
    button.hoverImage = nullptr;
    const struct {
        double in, out;
        std::vector<FadeStep> steps;
    } cases[] = {
        {0.25,
         0.5,
         {{"enter", 0},
          {"update", 0.25},
          {"update", 0.5},
          {"update", 0.75},
          {"update", 1},
          {"update", 1},
          {"leave", 1},
          {"update", 0.5},
          {"update", 0},
          {"update", 0}}},
        // Without a fade-in the over look fades out from full strength.
        {0, 0.5, {{"enter", 0}, {"update", 0}, {"leave", 1}, {"update", 0.5}, {"enter", 0}}},
        // Without a fade-out the fade ends at once on leaving.
        {0.5, 0, {{"enter", 0}, {"update", 0.5}, {"leave", 0}, {"update", 0}}},
        // Leaving part-way fades out from where it was.
        {0.25, 0.1, {{"enter", 0}, {"update", 0.25}, {"leave", 0.25}, {"update", 0.15}}},
    };
    for (const auto& c : cases) {
        button.hoverFade = 0;
        button.hoverFadeInStep = c.in;
        button.hoverFadeOutStep = c.out;
        // The second case ends with the mouse over the button, so before the third this move is a
        // real leave. The new steps must be in place by then: the third case's zero fade-out keeps
        // the value at 0, while the second's steps would send it to 1.
        manager.MouseMove(150, 80);
        for (const FadeStep& step : c.steps) {
            const std::string action = step.action;
            if (action == "enter") manager.MouseMove(20, 15);
            if (action == "leave") manager.MouseMove(150, 80);
            if (action == "update") manager.UpdateAllWidgets();
            // 0.25 less 0.1 is not exactly 0.15 in binary floating point, hence the tolerance.
            EXPECT_NEAR(button.hoverFade, step.expected, 1e-9) << c.in << "/" << c.out << " " << action;
        }
    }
}

// After each update the screen is painted twice, first from what the widgets marked for redraw and
// then from scratch, and both must give the same pixel. A half-transparent look blended over its
// own earlier pixels would build up from frame to frame and differ from the full repaint.
TEST(ButtonWidgetTest, AFadingTranslucentLookIsRepaintedOverWhatLiesBelow) {
    TestManager manager;
    manager.SetSize(40, 30);
    auto screen = SolidImage(40, 30, 0xFF000000u);
    manager.screenImage = screen.get();
    Painter ground(0xFF0000C8u);  // opaque
    ground.Resize(0, 0, 40, 30);
    auto face = SolidImage(20, 10, 0x80FF0000u);
    auto over = SolidImage(20, 10, 0x8000FF00u);
    ButtonWidget button(1, nullptr);
    button.label.clear();
    button.faceImage = face.get();
    button.hoverImage = over.get();
    button.hoverFadeInStep = 0.25;
    button.hoverFadeOutStep = 0.25;
    button.Resize(10, 10, 20, 10);
    manager.AddWidget(&ground);
    manager.AddWidget(&button);
    manager.PaintScreen();
    manager.MouseMove(15, 15);
    for (int i = 0; i < 12; ++i) {
        // Steps of 0.25 reach full strength by update 3, and updates 4 and 5 hold it there.
        // Leaving at 6 starts the way down, which reaches 0 at update 9, so the loop covers both
        // fades and both resting states.
        if (i == 6) manager.MouseMove(2, 2);
        manager.UpdateAllWidgets();
        manager.PaintScreen();
        const uint32_t seen = Pixel(*screen, 15, 15);
        manager.InvalidateAll();
        manager.PaintScreen();
        EXPECT_EQ(seen, Pixel(*screen, 15, 15)) << "update " << i;
    }
    manager.RemoveWidget(&button);
    manager.RemoveWidget(&ground);
}

// --- drawing -------------------------------------------------------------------

constexpr uint32_t W = 0xFFFFFFFFu, K = 0xFF000000u, G = 0xFF848484u, L = 0xFFD4D4D4u;

// Takes rows[y][x] as the colour wanted at column x of row y, from the top left. Pixels beyond the
// given rows are not checked.
void ExpectGrid(MemoryImage& image, const std::vector<std::vector<uint32_t>>& rows) {
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            EXPECT_EQ(Pixel(image, static_cast<int>(x), static_cast<int>(y)), rows[y][x]) << x << "," << y;
}

// Raised, the outer edge is white at the top and left and black at the bottom and right, with a
// grey line inside the black. Held, light and dark change places. In both looks the corners shared
// by two colours go to the bottom and right edges.
TEST(ButtonWidgetTest, DefaultBevelledLooks) {
    ButtonLog listener;
    ButtonWidget button(1, &listener);
    button.Resize(0, 0, 6, 5);
    auto screen = SolidImage(6, 5, 0xFF123456u);
    Graphics g(screen.get());
    button.Draw(&g);
    ExpectGrid(
        *screen,
        {{W, W, W, W, W, K}, {W, L, L, L, G, K}, {W, L, L, L, G, K}, {W, G, G, G, G, K}, {K, K, K, K, K, K}});
    button.isDown = true;
    button.isOver = true;
    button.Draw(&g);
    ExpectGrid(
        *screen,
        {{K, K, K, K, K, W}, {K, G, G, G, L, W}, {K, G, L, L, L, W}, {K, L, L, L, L, W}, {W, W, W, W, W, W}});
    // Inverted: held draws raised.
    button.inverted = true;
    // The button is still down and over from above, so the inversion alone turns the corner from
    // black back to white.
    button.Draw(&g);
    EXPECT_EQ(Pixel(*screen, 0, 0), W);
    // No frame: nothing but the label.
    auto blank = SolidImage(6, 5, 0xFF123456u);
    // The first image already carries a bevel, which would hide whether a frame was drawn, so this
    // check needs a fresh one.
    Graphics gb(blank.get());
    button.noFrame = true;
    button.Draw(&gb);
    EXPECT_EQ(Pixel(*blank, 0, 0), 0xFF123456u);
}

// Alignment 0 centres the label, x = (40 - 14) / 2 = 13; 1 sets it at the right, 40 - 14 = 26; 2
// at the left, 0. Colour 0 is the label's normal colour and colour 1 the one with the mouse over
// it.
TEST(ButtonWidgetTest, LabelPlacementColoursAndDefaultFont) {
    TestManager manager;
    ButtonLog listener;
    ButtonWidget button(1, &listener);
    button.Resize(0, 0, 40, 20);
    button.label = "ab";  // 14 pixels; ascent 10: y = (20 - 1 + 10 - 1) / 2 = 14
    button.SetColor(0, Color(1, 1, 1));
    button.SetColor(1, Color(2, 2, 2));
    manager.AddWidget(&button);
    Graphics g;
    const struct {
        bool down, over;
        int align;
        TextDraw expected;
    } cases[] = {
        {false, false, 0, {13, 14, "ab", Color(1, 1, 1)}}, {false, true, 0, {13, 14, "ab", Color(2, 2, 2)}},
        {true, true, 0, {14, 15, "ab", Color(0, 0, 0)}},  // pressed: shifted, black
        {false, false, 1, {26, 14, "ab", Color(1, 1, 1)}}, {false, false, 2, {0, 14, "ab", Color(1, 1, 1)}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the size check shows that one Draw writes the label once.
        manager.text->clear();
        button.isDown = c.down;
        button.isOver = c.over;
        button.labelAlign = c.align;
        button.Draw(&g);
        ASSERT_EQ(manager.text->size(), 1u);
        EXPECT_EQ(manager.text->front(), c.expected) << c.align << c.down << c.over;
    }
    // Five draws leave a single entry: the font is made once and then kept.
    EXPECT_EQ(manager.fontsMade, (std::vector<std::string>{"SansSerif/10/0"}));
    button.isDown = button.isOver = false;
    manager.RemoveWidget(&button);
}

// Screen column 1 tells both which look was drawn and whether it was shifted. The over look starts
// at source column 4, so drawn at (0, 0) it shows 5 there, and moved to (1, 1) it shows 4. The
// shift appears where a pressed button has no down look of its own. The disabled look wins whether
// or not the mouse is over.
TEST(ButtonWidgetTest, ImageLooksFromRectanglesOfOneImage) {
    // Columns 0-3 normal, 4-7 over, 8-11 down, 12-15 disabled: red tells which.
    auto sheet = CoordImage(16, 4);
    ButtonLog listener;
    ButtonWidget button(1, &listener);
    button.Resize(0, 0, 4, 4);
    button.faceImage = sheet.get();
    button.faceRect = {0, 0, 4, 4};
    button.hoverRect = {4, 0, 4, 4};
    button.pressRect = {8, 0, 4, 4};
    button.inactiveRect = {12, 0, 4, 4};
    const struct {
        bool down, over, disabled, hasPress, hasHover;
        int atX, sourceColumn;  // the screen column checked at row 1, and the source column expected there
    } cases[] = {
        {false, false, false, true, true, 1, 1}, {false, true, false, true, true, 1, 5},
        {true, false, false, true, true, 1, 5},   // held but off it: the over look
        {true, true, false, true, true, 1, 9},    // the down look at (0, 0)
        {true, true, false, false, true, 1, 4},   // no down look: the over look at (1, 1)
        {true, true, false, false, false, 1, 0},  // nor an over look: the normal look at (1, 1)
        {false, false, true, true, true, 1, 13}, {false, true, true, true, true, 1, 13},
    };
    for (const auto& c : cases) {
        auto screen = SolidImage(6, 6, K);
        Graphics g(screen.get());
        button.isDown = c.down;
        button.isOver = c.over;
        button.disabled = c.disabled;
        // An empty rectangle means that the button lacks this look.
        button.pressRect = c.hasPress ? Rect(8, 0, 4, 4) : Rect();
        button.hoverRect = c.hasHover ? Rect(4, 0, 4, 4) : Rect();
        button.Draw(&g);
        // The shift binds tighter than the mask, so this is the red byte, which holds the source
        // column.
        EXPECT_EQ(Pixel(*screen, c.atX, 1) >> 16 & 0xFF, static_cast<uint32_t>(c.sourceColumn))
            << c.down << c.over << c.disabled << c.hasPress << c.hasHover;
    }
}

// The fade is set by hand with no mouse input, so hoverFade alone brings in the over look.
TEST(ButtonWidgetTest, SeparateImagesAndTheFadingOverLook) {
    auto face = SolidImage(4, 4, 0xFFFF0000u);
    auto over = SolidImage(4, 4, 0xFF00FF00u);
    ButtonLog listener;
    ButtonWidget button(1, &listener);
    button.Resize(0, 0, 4, 4);
    button.faceImage = face.get();
    button.hoverImage = over.get();
    auto screen = SolidImage(4, 4, K);
    Graphics g(screen.get());
    button.Draw(&g);
    EXPECT_EQ(Pixel(*screen, 0, 0), 0xFFFF0000u);
    button.hoverFade = 1.0;  // full strength: the over look covers the normal one
    button.Draw(&g);
    EXPECT_EQ(Pixel(*screen, 0, 0), 0xFF00FF00u);
    button.hoverFade = 0.5;  // half: a mix of the two
    button.Draw(&g);
    const uint32_t mixed = Pixel(*screen, 0, 0);
    // Red comes only from the normal look and green only from the over look. The screen was pure
    // green before this draw, so red also shows that the normal look was painted again underneath.
    EXPECT_GT(mixed >> 16 & 0xFF, 0u);
    EXPECT_GT(mixed >> 8 & 0xFF, 0u);
}

TEST(ButtonWidgetTest, NoDrawDrawsNothing) {
    ButtonLog listener;
    ButtonWidget button(1, &listener);
    button.Resize(0, 0, 4, 4);
    // Without this flag the default raised look would turn pixel (0, 0) white.
    button.noDraw = true;
    auto screen = SolidImage(4, 4, K);
    Graphics g(screen.get());
    button.Draw(&g);
    EXPECT_EQ(Pixel(*screen, 0, 0), K);
}

}  // namespace
}  // namespace Kesto

namespace Kesto {
namespace {

// A redraw on entering must also mark the widget below, so both dirty flags are expected to agree
// in each case.
TEST(ButtonWidgetTest, EnteringRedrawsOnlyWhenTheLookChanges) {
    auto over = Testing::SolidImage(2, 2, 0xFF00FF00u);
    const struct {
        const char* name;
        bool overLook, coloursDiffer;
        bool redrawn;
    } cases[] = {
        {"same look", false, false, false},
        {"over image", true, false, true},
        {"label colours differ", false, true, true},
    };
    // Manager, listener and widgets are made anew for each case, so no image, colour or mouse
    // position carries over.
    for (const auto& c : cases) {
        Testing::TestManager manager;
        Testing::ButtonLog listener;
        Widget below;
        below.Resize(0, 0, 100, 100);
        ButtonWidget button(1, &listener);
        button.Resize(10, 10, 20, 20);
        if (c.overLook) button.hoverImage = over.get();
        if (c.coloursDiffer) button.SetColor(1, Color(9, 9, 9));
        manager.AddWidget(&below);
        manager.AddWidget(&button);
        // Cleared after the setup, so that a flag found set later comes from the mouse entering.
        below.dirty = button.dirty = false;
        manager.MouseMove(15, 15);
        EXPECT_EQ(button.dirty, c.redrawn) << c.name;
        EXPECT_EQ(below.dirty, c.redrawn) << c.name;  // redrawn with what lies below
        manager.RemoveWidget(&button);
        manager.RemoveWidget(&below);
    }
}

}  // namespace
}  // namespace Kesto
