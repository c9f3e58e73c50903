// The widget base: placement flags, colour tables, the text helpers, digit
// strips, the click-code mapping and the rectangle queries.
#include "WidgetTestSupport.h"
#include "widgets/Widget.h"

#include "fonts/SysFont.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

using Testing::CoordImage;
using Testing::Pixel;
using Testing::RecordingFont;
using Testing::SolidImage;
using Testing::TextDraw;

// Checks the widget base on bare widgets with no manager behind them, comparing results with
// figures worked out by hand. Placement and click codes run from tables of cases, with new widgets
// for each row so that nothing carries over. Text is checked through a font that logs its draws,
// where a character is 7 pixels wide, and digits through an image whose pixels tell their source
// column and row. Tests share no state, so they can run in any order.
struct PlaceCase {
    int flags, dx, dy, dw, dh;
    Rect expected;
};

// The four numbers are offsets for most flags, but the values themselves for the SET flags.
// PLACE_ABOVE with dy -2 gives y = 50 - 10 - 2 = 38. The GROW flags keep the position and stretch
// the size to the reference's edge, so PLACE_GROW_TO_RIGHT with dw 5 gives 140 - 10 + 5 = 135.
TEST(WidgetTest, PlaceRelativeAppliesFlagsFromLowestBit) {
    // Reference (100, 50, 40, 20); the widget starts at (10, 20, 30, 10).
    const PlaceCase cases[] = {
        {PLACE_SAME_WIDTH | PLACE_SAME_HEIGHT, 0, 0, 2, 3, {10, 20, 42, 23}},
        {PLACE_SET_X | PLACE_SET_Y | PLACE_SET_WIDTH | PLACE_SET_HEIGHT, 5, 6, 7, 8, {5, 6, 7, 8}},
        {PLACE_ABOVE, 0, -2, 0, 0, {10, 38, 30, 10}},
        {PLACE_BELOW, 0, 4, 0, 0, {10, 74, 30, 10}},
        {PLACE_RIGHT_OF, 3, 0, 0, 0, {143, 20, 30, 10}},
        {PLACE_LEFT_OF, -1, 0, 0, 0, {69, 20, 30, 10}},
        {PLACE_ALIGN_LEFT, 2, 0, 0, 0, {102, 20, 30, 10}},
        {PLACE_ALIGN_RIGHT, 0, 0, 0, 0, {110, 20, 30, 10}},
        {PLACE_ALIGN_TOP, 0, 1, 0, 0, {10, 51, 30, 10}},
        {PLACE_ALIGN_BOTTOM, 0, 0, 0, 0, {10, 60, 30, 10}},
        {PLACE_GROW_TO_RIGHT, 0, 0, 5, 0, {10, 20, 135, 10}},
        {PLACE_GROW_TO_LEFT, 0, 0, 0, 0, {10, 20, 90, 10}},
        {PLACE_GROW_TO_TOP, 0, 0, 0, 0, {10, 20, 30, 30}},
        {PLACE_GROW_TO_BOTTOM, 0, 0, 0, 1, {10, 20, 30, 51}},
        {PLACE_CENTER_X | PLACE_CENTER_Y, 0, 0, 0, 0, {105, 55, 30, 10}},
        // A later bit sees the size or position an earlier bit set.
        {PLACE_SET_WIDTH | PLACE_CENTER_X, 0, 0, 20, 0, {110, 20, 20, 10}},
        {PLACE_SET_X | PLACE_GROW_TO_RIGHT, 120, 0, 0, 0, {120, 20, 20, 10}},
        // (40 - 45) / 2 truncates towards zero.
        {PLACE_SET_WIDTH | PLACE_CENTER_X, 0, 0, 45, 0, {98, 20, 45, 10}},
        // Bits 2 and 3 do nothing.
        {1 << 2 | 1 << 3, 9, 9, 9, 9, {10, 20, 30, 10}},
    };
    for (const PlaceCase& c : cases) {
        // PlaceRelative changes w in place, so a reused widget would start the next row from the
        // last result.
        Widget ref, w;
        ref.Resize(100, 50, 40, 20);
        w.Resize(10, 20, 30, 10);
        w.PlaceRelative(c.flags, &ref, c.dx, c.dy, c.dw, c.dh);
        EXPECT_EQ(w.GetRect(), c.expected) << "flags " << c.flags;
    }
}

// Zero still takes one digit, and the minus sign of -5 adds none.
TEST(WidgetTest, CountDigits) {
    const std::pair<int, int> cases[] = {{0, 1},   {9, 1},           {10, 2}, {99, 2},
                                         {100, 3}, {2147483647, 10}, {-5, 1}};
    Widget w;
    for (auto [n, digits] : cases) EXPECT_EQ(w.CountDigits(n), digits) << n;
}

TEST(WidgetTest, ColorTablesAndGrowth) {
    Widget w;
    // Cleared first, so the check below passes only if SetColorTable marks the widget for
    // redrawing.
    w.dirty = false;
    const int rgba[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    w.SetColorTable(rgba, 2);
    ASSERT_EQ(w.colors.size(), 2u);
    EXPECT_EQ(w.colors[1], Color(5, 6, 7, 8));
    EXPECT_TRUE(w.dirty);

    // Rows of three get alpha 255, and a new table replaces the old one: the size drops from 2 to
    // 1.
    const int rgb[1][3] = {{9, 10, 11}};
    w.SetColorTable(rgb, 1);
    ASSERT_EQ(w.colors.size(), 1u);
    EXPECT_EQ(w.colors[0], Color(9, 10, 11, 255));

    // Reading past the end grows the table with opaque black.
    EXPECT_EQ(w.GetColor(3), Color(0, 0, 0, 255));
    EXPECT_EQ(w.colors.size(), 4u);
    // Writing past the end grows the table too: index 5 makes six entries, and the skipped index 4
    // is filled in.
    w.SetColor(5, Color(1, 1, 1, 1));
    ASSERT_EQ(w.colors.size(), 6u);
    EXPECT_EQ(w.colors[4], Color(0, 0, 0, 255));
    EXPECT_EQ(w.colors[5], Color(1, 1, 1, 1));
}

// The insets shrink only the hit rectangle: width 20 - 1 - 3 = 16, height 10 - 2 - 4 = 4. Contains
// uses the full area, so (29, 19) is inside although the hit rectangle ends at (26, 15).
TEST(WidgetTest, RectanglesAndOverlap) {
    Widget a, b;
    a.Resize(10, 10, 20, 10);
    a.insetLeft = 1;
    a.insetTop = 2;
    a.insetRight = 3;
    a.insetBottom = 4;
    EXPECT_EQ(a.GetHitRect(), Rect(11, 12, 16, 4));
    EXPECT_TRUE(a.Contains(29, 19));
    EXPECT_FALSE(a.Contains(30, 19));
    b.Resize(Rect(30, 10, 5, 5));  // touches a's right edge
    EXPECT_FALSE(a.Intersects(&b));
    // Now the two share exactly one pixel, a's last at (29, 19).
    b.Move(29, 19);
    EXPECT_TRUE(a.Intersects(&b));
}

// Overrides only the button-and-count forms, so the base MouseDown and MouseUp still run,
// translate the code and set isDown.
struct ButtonForm : Widget {
    void MouseDownButton(int, int, int button, int count) override { downs.push_back({button, count}); }
    void MouseUpButton(int, int, int button, int count) override { ups.push_back({button, count}); }
    std::vector<std::pair<int, int>> downs, ups;
};

// The sign picks button 0 or 1 and the magnitude is the click count, except that 3 means a single
// click of button 2, not a triple click.
TEST(WidgetTest, ClickCodesMapToButtonAndCount) {
    const struct {
        int code, button, count;
    } cases[] = {{1, 0, 1}, {2, 0, 2}, {-1, 1, 1}, {-2, 1, 2}, {3, 2, 1}};
    for (const auto& c : cases) {
        ButtonForm w;
        w.MouseDown(0, 0, c.code);
        EXPECT_TRUE(w.isDown);
        w.MouseUp(0, 0, c.code);
        EXPECT_FALSE(w.isDown);
        ASSERT_EQ(w.downs.size(), 1u);
        EXPECT_EQ(w.downs[0], std::make_pair(c.button, c.count)) << c.code;
        EXPECT_EQ(w.ups[0], std::make_pair(c.button, c.count)) << c.code;
    }
}

TEST(WidgetTest, CenteredTextAndShadow) {
    auto log = std::make_shared<std::vector<TextDraw>>();
    RecordingFont font(log);
    Graphics g;
    g.SetFont(&font);
    Widget w;
    w.Resize(0, 0, 100, 30);

    g.SetColor(Color(1, 2, 3));
    // 20 is the base line, so the returned top is 20 - 10 = 10. The text is 21 wide and (100 - 21)
    // / 2 truncates to 39.
    EXPECT_EQ(w.DrawCenteredText(&g, 20, "abc"), Rect(39, 10, 21, 14));
    EXPECT_EQ((*log)[0], (TextDraw{39, 20, "abc", Color(1, 2, 3)}));

    log->clear();
    const Rect r = w.DrawCenteredTextShadowed(&g, 20, "abc", Color(9, 9, 9), Color(0, 0, 0), Point(2, -3));
    // The result covers text and shadow together: 21 + 2 wide and 14 + 3 high, with the top raised
    // by 3.
    EXPECT_EQ(r, Rect(39, 7, 23, 17));
    ASSERT_EQ(log->size(), 2u);
    // The shadow has to be drawn first, or it would cover the text.
    EXPECT_EQ((*log)[0], (TextDraw{41, 17, "abc", Color(0, 0, 0)}));
    EXPECT_EQ((*log)[1], (TextDraw{39, 20, "abc", Color(9, 9, 9)}));
    EXPECT_EQ(w.DrawCenteredTextShadowed(&g, 20, "abc", Color(), Color(), Point(-2, 3)),
              Rect(37, 10, 23, 17));
}

TEST(WidgetTest, TextOperationsTurnColourCodesOnForTheCall) {
    auto log = std::make_shared<std::vector<TextDraw>>();
    RecordingFont font(log);
    Graphics g;
    g.SetFont(&font);
    // Starts off, so the checks after each call show that the setting is put back.
    g.colorCodesOn = false;
    Widget w;
    // The colour code takes no width: three visible characters make 21, and "bc" starts at 5 + 7 =
    // 12.
    EXPECT_EQ(w.DrawText(&g, "a^FF0000^bc", 5, 7, 0, -1, true, 0, -1), 21);
    EXPECT_FALSE(g.colorCodesOn);
    ASSERT_EQ(log->size(), 2u);
    EXPECT_EQ((*log)[1], (TextDraw{12, 7, "bc", Color(255, 0, 0)}));

    log->clear();
    g.SetColor(Color(0, 0, 255));
    EXPECT_EQ(w.DrawWrappedText(&g, Rect(0, 0, 100, 0), "x^00FF00^y", 14, -1), 14);
    EXPECT_FALSE(g.colorCodesOn);
    ASSERT_EQ(log->size(), 2u);
    EXPECT_EQ((*log)[1], (TextDraw{7, 10, "y", Color(0, 255, 0)}));
    // A width of 14 just holds "aa", which forces the break at the space.
    EXPECT_EQ(w.MeasureWrappedText(&g, 14, "aa bb", 20), 34);  // two lines: 10 + 20 + descent 4
}

TEST(WidgetTest, DigitsFromStripAreCutFromTheirCells) {
    auto strip = CoordImage(50, 3);  // cells of 5 pixels; red = source column
    auto screen = SolidImage(30, 6, 0xFF000000u);
    Graphics g(screen.get());
    Widget w;
    // Digit d is cut from column 5 * d, and each digit advances 5 + 1 pixels, so 4, 0 and 7 start
    // at 2, 8 and 14.
    w.DrawDigitsFromStrip(&g, 407, 2, 1, strip.get(), 1);
    // Digit 4 in columns 2..6, 0 in 8..12, 7 in 14..18; the gaps stay black.
    const struct { int x, sourceColumn; } columns[] = {{2, 20}, {6, 24}, {8, 0}, {12, 4}, {14, 35}, {18, 39}};
    for (const auto& c : columns) {
        EXPECT_EQ(Pixel(*screen, c.x, 1), 0xFF000000u | (c.sourceColumn << 16)) << c.x;
        // The strip's last row has green 2, which tells a drawn pixel from the background even for
        // digit 0, whose first column is plain black in the top row.
        EXPECT_EQ(Pixel(*screen, c.x, 3), 0xFF000000u | (c.sourceColumn << 16) | (2 << 8)) << c.x;
    }
    for (int x : {0, 1, 7, 13, 19}) EXPECT_EQ(Pixel(*screen, x, 1), 0xFF000000u) << x;
    // One row below the strip's height of 3, so it stays untouched.
    EXPECT_EQ(Pixel(*screen, 2, 4), 0xFF000000u);
}

TEST(WidgetTest, SystemFontWithoutAFontMaker) {
    Widget w;
    // The caller owns the returned font, hence the unique_ptr.
    std::unique_ptr<Font> font(w.MakeSysFont("SansSerif", 10, 0, false));
    auto* sys = dynamic_cast<SysFont*>(font.get());
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->GetFaceName(), "SansSerif");
    // 10 * 96 / 72 is 13.33, which becomes 13.
    EXPECT_EQ(sys->GetPixelSize(), 13);  // 10 points at 96 dpi
}

}  // namespace
}  // namespace Kesto
