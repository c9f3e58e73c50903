// Translation, clipping, line clipping, cels, box frames and text layout of
// the drawing context, observed through a recording destination image.
#include "base/Utf8.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

#include "graphics/FakeFont.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kesto {
namespace {

using Testing::FakeFont;

// One call as it reached the destination. Fields that an operation does not use keep their zeros:
// x and y belong to blits, x1 to y2 to lines. The brace initialisers below fill op and rect by
// position, so those two must stay first.
struct Call {
    std::string op;
    Rect rect;  // fill rectangle, or source rectangle of a blit
    int x = 0, y = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A destination with a size but no pixels. What it stores has already been translated and clipped
// by Graphics, which is what the tests compare; colour and draw mode are dropped.
class RecordingImage : public Image {
public:
    RecordingImage(int w, int h) {
        width = w;
        height = h;
    }
    void FillRect(const Rect& r, const Color&, int) override { calls.push_back({"fill", r}); }
    void DrawLine(double x1, double y1, double x2, double y2, const Color&, int) override {
        Call c{"line", Rect()};
        c.x1 = x1, c.y1 = y1, c.x2 = x2, c.y2 = y2;
        calls.push_back(c);
    }
    void Blit(Image*, int x, int y, const Rect& src, const Color&, int) override {
        Call c{"blit", src};
        c.x = x, c.y = y;
        calls.push_back(c);
    }
    std::vector<Call> calls;
};

TEST(GraphicsTest, ContextWithoutImageClipsEverything) {
    Graphics g(nullptr);
    EXPECT_EQ(g.clipRect, Rect(0, 0, 0, 0));
    g.FillRect(0, 0, 10, 10);  // no image: nothing to see and nothing fails
    FakeFont font;
    g.SetFont(&font);
    // Three characters of 7 pixels make 21: with drawing switched off the run is still measured,
    // image or not.
    EXPECT_EQ(g.DrawTextRun("abc", 0, 0, 0, -1, false), 21);
}

// In the first case 10 - 15 puts the left edge at -5, so 5 of the 10 columns remain. The
// half-pixel origins show that the fraction is dropped after adding: 2.5 gives 2 and 1.5 gives 1.
// Cutting -0.5 to 0 beforehand would give 2 in the third case.
TEST(GraphicsTest, FillRectTranslatesAndClips) {
    struct Case {
        float originX;
        int x, w;
        Rect expected;
    } cases[] = {
        {10.0f, -15, 10, Rect(0, 0, 5, 10)},
        {0.5f, 2, 10, Rect(2, 0, 10, 10)},
        {-0.5f, 2, 10, Rect(1, 0, 10, 10)},
        {0.0f, 95, 10, Rect(95, 0, 5, 10)},
    };
    for (const Case& c : cases) {
        RecordingImage image(100, 100);
        Graphics g(&image);
        g.originX = c.originX;
        g.FillRect(c.x, 0, c.w, 10);
        ASSERT_EQ(image.calls.size(), 1u);
        EXPECT_EQ(image.calls[0].rect, c.expected) << c.originX << " " << c.x;
    }
    RecordingImage image(100, 100);
    Graphics g(&image);
    // Each fill has one reason to vanish: the first lies inside the image but has alpha 0, the
    // second is opaque but starts at column 200 of 100.
    g.SetColor(Color(1, 2, 3, 0));
    g.FillRect(0, 0, 10, 10);
    g.SetColor(Color(1, 2, 3));
    g.FillRect(200, 0, 10, 10);
    EXPECT_TRUE(image.calls.empty());
}

TEST(GraphicsTest, NarrowClipUsesTranslation) {
    RecordingImage image(100, 100);
    Graphics g(&image);
    g.Translate(10, 20);
    g.NarrowClip(0, 0, 30, 30);
    EXPECT_EQ(g.clipRect, Rect(10, 20, 30, 30));
    g.Translate(5, 0);  // the clip stays where it is
    // The fill now starts at x 15, while the clip still spans columns 10 to 39 and rows 20 to 49.
    // What is left is 40 - 15 = 25 columns and the full 30 rows.
    g.FillRect(0, 0, 100, 100);
    EXPECT_EQ(image.calls.at(0).rect, Rect(15, 20, 25, 30));
}

// Ends are clipped to the last pixel, 99, not to the size, 100. They arrive with the left end
// first whichever way the line was given, even when nothing is cut. The last case falls half a row
// per column: it meets row 0 at x = 20 and stands at 39.5 at x = 99, so the ends must stay
// fractional.
TEST(GraphicsTest, LineClipping) {
    struct Case {
        int x1, y1, x2, y2;
        bool drawn;
        double ex1, ey1, ex2, ey2;
    } cases[] = {
        {-10, 50, 110, 50, true, 0, 50, 99, 50},
        {110, 50, -10, 50, true, 0, 50, 99, 50},
        {-10, -10, 110, 110, true, 0, 0, 99, 99},
        {50, -20, 50, 120, true, 50, 0, 50, 99},
        {20, 10, 40, 30, true, 20, 10, 40, 30},
        {40, 30, 20, 10, true, 20, 10, 40, 30},
        {-20, 5, -5, 50, false, 0, 0, 0, 0},
        {10, 100, 60, 150, false, 0, 0, 0, 0},
        {0, -10, 100, 40, true, 20, 0, 99, 39.5},
    };
    for (const Case& c : cases) {
        RecordingImage image(100, 100);
        Graphics g(&image);
        g.DrawLine(c.x1, c.y1, c.x2, c.y2);
        if (!c.drawn) {
            EXPECT_TRUE(image.calls.empty()) << c.x1 << "," << c.y1;
            // The zeros in the table's undrawn cases are fillers, and there is no call to compare
            // them with.
            continue;
        }
        ASSERT_EQ(image.calls.size(), 1u);
        const Call& call = image.calls[0];
        EXPECT_DOUBLE_EQ(call.x1, c.ex1) << c.x1 << "," << c.y1;
        EXPECT_DOUBLE_EQ(call.y1, c.ey1);
        EXPECT_DOUBLE_EQ(call.x2, c.ex2);
        EXPECT_DOUBLE_EQ(call.y2, c.ey2);
    }
}

TEST(GraphicsTest, DrawImageClipsSourceRectangle) {
    RecordingImage image(100, 100);
    MemoryImage sprite(nullptr);
    sprite.Create(20, 10);
    Graphics g(&image);
    // The sprite lands at (-5, 95) and loses its first 5 columns and last 5 rows. The source
    // rectangle shrinks to (5, 0, 15, 5) and the blit moves to column 0, so the remaining pixels
    // keep their places.
    g.Translate(-5, 95);
    g.DrawImage(&sprite, 0, 0);
    ASSERT_EQ(image.calls.size(), 1u);
    EXPECT_EQ(image.calls[0].rect, Rect(5, 0, 15, 5));
    EXPECT_EQ(image.calls[0].x, 0);
    EXPECT_EQ(image.calls[0].y, 95);

    image.calls.clear();
    // Column 10 plus 11 makes 21 in a sprite 20 wide. A source rectangle that leaves the image is
    // refused whole, not trimmed; the next call, ending exactly at 20, is drawn.
    g.DrawImage(&sprite, 10, -90, Rect(10, 2, 11, 3));  // one column past the right edge
    EXPECT_TRUE(image.calls.empty());
    g.DrawImage(&sprite, 10, -90, Rect(10, 2, 10, 3));
    ASSERT_EQ(image.calls.size(), 1u);
    EXPECT_EQ(image.calls[0].rect, Rect(10, 2, 10, 3));
    EXPECT_EQ(image.calls[0].x, 5);
    EXPECT_EQ(image.calls[0].y, 5);
}

// A cel's size is the sheet's size divided by its columns and rows: 40 / 4 = 10, so cel 2 starts
// at column 20. An index below zero or past the last cel draws nothing, and neither does a sheet
// with zero rows, which has no cel height to divide out.
TEST(GraphicsTest, DrawCelPicksTheCel) {
    struct Case {
        int w, h, rows, cols, cel;
        bool drawn;
        Rect src;
    } cases[] = {
        {40, 10, 1, 4, 2, true, Rect(20, 0, 10, 10)},
        {40, 10, 1, 4, 4, false, Rect()},
        {40, 10, 1, 4, -1, false, Rect()},
        {10, 40, 4, 1, 1, true, Rect(0, 10, 10, 10)},
        {10, 40, 4, 1, 4, false, Rect()},
        {10, 40, 0, 1, 0, false, Rect()},
    };
    for (const Case& c : cases) {
        RecordingImage image(100, 100);
        MemoryImage sheet(nullptr);
        sheet.Create(c.w, c.h);
        sheet.celRows = c.rows;
        sheet.celColumns = c.cols;
        Graphics g(&image);
        g.DrawCel(&sheet, 3, 4, c.cel);
        ASSERT_EQ(image.calls.size(), c.drawn ? 1u : 0u) << c.cel;
        if (c.drawn) {
            EXPECT_EQ(image.calls[0].rect, c.src);
            EXPECT_EQ(image.calls[0].x, 3);
        }
    }
}

// A 9 x 9 source whose every pixel is distinct and opaque.
MemoryImage FramePattern() {
    std::vector<uint32_t> pixels(81);
    // The low bytes run from 1 to 81, so the tests can tell pixels apart by that byte alone, and
    // 0xFF can only be the white canvas.
    for (int i = 0; i < 81; ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
    MemoryImage image(nullptr);
    image.SetPixels(pixels.data(), 9, 9);
    return image;
}

MemoryImage OpaqueCanvas(int w, int h) {
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0xFFFFFFFF);
    MemoryImage image(nullptr);
    image.SetPixels(pixels.data(), w, h);
    return image;
}

TEST(GraphicsTest, BoxFrameOfTheSourceSizeCopiesIt) {
    MemoryImage frame = FramePattern();
    MemoryImage canvas = OpaqueCanvas(9, 9);
    Graphics g(&canvas);
    g.DrawBoxFrame(Rect(0, 0, 9, 9), &frame);
    for (int i = 0; i < 81; ++i) ASSERT_EQ(canvas.bits[i], frame.bits[i]) << i;
}

TEST(GraphicsTest, BoxFrameTilesEdgesAndCentre) {
    MemoryImage frame = FramePattern();
    MemoryImage canvas = OpaqueCanvas(16, 11);
    Graphics g(&canvas);
    // The frame is cut into nine 3 x 3 parts. Between the corners, 15 - 6 = 9 columns take three
    // tiles. Column 10 is 7 past the left corner, and 7 % 3 = 1 gives source column 3 + 1 = 4. The
    // canvas is one column wider and two rows taller than the box, to show any spill.
    g.DrawBoxFrame(Rect(0, 0, 15, 9), &frame);
    auto at = [&](int x, int y) { return canvas.bits[y * 16 + x] & 0xFF; };
    auto src = [&](int x, int y) { return frame.bits[y * 9 + x] & 0xFF; };
    EXPECT_EQ(at(10, 0), src(4, 0));   // top edge, third tile, second column
    EXPECT_EQ(at(13, 1), src(7, 1));   // top-right corner
    EXPECT_EQ(at(7, 4), src(4, 4));    // centre tile
    EXPECT_EQ(at(11, 8), src(5, 8));   // bottom edge, last tile
    EXPECT_EQ(at(15, 4), 0xFFu);       // right of the frame: untouched
    EXPECT_EQ(at(3, 9), 0xFFu);        // below the frame: untouched
}

TEST(GraphicsTest, NarrowBoxFrameOverlapsCorners) {
    MemoryImage frame = FramePattern();
    MemoryImage canvas = OpaqueCanvas(5, 9);
    Graphics g(&canvas);
    // Two corners need 6 columns and the box has 5, so the right one starts at 5 - 3 = 2, on top
    // of the left corner's last column.
    g.DrawBoxFrame(Rect(0, 0, 5, 9), &frame);
    auto at = [&](int x, int y) { return canvas.bits[y * 5 + x] & 0xFF; };
    auto src = [&](int x, int y) { return frame.bits[y * 9 + x] & 0xFF; };
    EXPECT_EQ(at(0, 0), src(0, 0));
    EXPECT_EQ(at(2, 0), src(6, 0));  // the right corner is drawn last
    EXPECT_EQ(at(2, 4), src(6, 4));  // the right edge covers the middle column
}

class TextTest : public ::testing::Test {
protected:
    MemoryImage canvas{nullptr};
    FakeFont font;
    Graphics g{nullptr};
    void SetUp() override {
        canvas.Create(200, 100);
        // Made once the canvas has its size; the member started without an image. Font and colour
        // are set afterwards because this assignment replaces the whole context.
        g = Graphics(&canvas);
        g.SetFont(&font);
        g.SetColor(Color(1, 2, 3, 200));
    }
};

// The code takes no width: "b" follows at 5 + 7 = 12 and the run measures 14. A code sets red,
// green and blue and leaves the alpha of 200 alone.
TEST_F(TextTest, ColourCodes) {
    EXPECT_EQ(g.DrawTextRun("a^FF0000^b", 5, 20, 0, -1), 14);
    ASSERT_EQ(font.drawn.size(), 2u);
    EXPECT_EQ(font.drawn[0].text, "a");
    EXPECT_EQ(font.drawn[0].color, Color(1, 2, 3, 200));
    EXPECT_EQ(font.drawn[1].text, "b");
    EXPECT_EQ(font.drawn[1].x, 12);
    EXPECT_EQ(font.drawn[1].color, Color(255, 0, 0, 200));
    EXPECT_EQ(g.GetColor(), Color(255, 0, 0, 200));  // not restored
}

// A doubled caret draws one caret. A code that is cut short or is not hexadecimal ends the run,
// and the text from its caret on is neither drawn nor measured. A code at the very start still
// hands the font an empty piece first. With codes off, all 10 characters count, giving 70.
TEST_F(TextTest, EscapedCaretAndIncompleteCode) {
    struct Case {
        std::string text;
        bool codes;
        std::vector<std::string> pieces;
        int width;
    } cases[] = {
        {"a^^b", true, {"a^b"}, 21},
        {"ab^FF00", true, {"ab"}, 14},
        {"a^FF0000^b", false, {"a^FF0000^b"}, 70},
        {"^00ff00^x^zz", true, {"", "x"}, 7},
        {"", true, {""}, 0},
    };
    for (const Case& c : cases) {
        font.drawn.clear();
        g.colorCodesOn = c.codes;
        EXPECT_EQ(g.DrawTextRun(c.text, 0, 0, 0, -1), c.width) << c.text;
        std::vector<std::string> pieces;
        for (const auto& d : font.drawn) pieces.push_back(d.text);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    g.colorCodesOn = true;
    font.drawn.clear();
    g.SetColor(Color(0, 0, 0));
    g.DrawTextRun("^00ff00^x", 0, 0, 0, -1);
    // The last piece is "x"; the empty one before the code was drawn in the old colour. Lower-case
    // digits are read as well.
    EXPECT_EQ(font.drawn.back().color, Color(0, 255, 0));
}

TEST_F(TextTest, JustificationAndPieces) {
    g.DrawTextRun("abc", 10, 0, 100, 0);
    EXPECT_EQ(font.drawn.at(0).x, 10 + (100 - 21) / 2);
    g.DrawTextRun("abc", 10, 0, 100, 1);
    EXPECT_EQ(font.drawn.at(1).x, 10 + 79);
    EXPECT_EQ(g.DrawTextRun("abcdef", 0, 0, 0, -1, true, 2, 3), 21);
    EXPECT_EQ(font.drawn.at(2).text, "cde");
    // The piece asks for 10 characters from index 4 but the text has 6, so it is cut to "ef", 14
    // wide.
    EXPECT_EQ(g.DrawTextRun("abcdef", 0, 0, 0, -1, false, 4, 10), 14);
    EXPECT_EQ(font.drawn.size(), 3u);  // measuring draws nothing
}

// The first baseline is the ascent, 10, and each further line adds the height, 14. In 30 pixels
// four characters fit (28) and a fifth does not (35). A line takes at least one character even
// when that is too wide, so wrapping always moves on. Spaces at a break are dropped, and a newline
// at the end adds no line.
TEST_F(TextTest, WordWrapping) {
    struct Line {
        std::string text;
        int y;
    };
    struct Case {
        std::string text;
        int width;
        std::vector<Line> lines;
        int height, widest;
    } cases[] = {
        {"abcdefghij", 30, {{"abcd", 10}, {"efgh", 24}, {"ij", 38}}, 42, 28},
        {"abc", 5, {{"a", 10}, {"b", 24}, {"c", 38}}, 42, 7},
        {"hello world foo", 70, {{"hello", 10}, {"world foo", 24}}, 28, 63},
        {"abc\n", 100, {{"abc", 10}}, 14, 21},
        {"ab\ncd", 100, {{"ab", 10}, {"cd", 24}}, 28, 14},
        {"ab   cd", 20, {{"ab", 10}, {"cd", 24}}, 28, 14},
        {"^FF0000^red blue", 28, {{"", 10}, {"red", 10}, {"blue", 24}}, 28, 28},
    };
    for (const Case& c : cases) {
        font.drawn.clear();
        g.SetColor(Color(0, 0, 0));
        // Starts at a value no line can have, so a call that failed to write it would show.
        int widest = -1;
        EXPECT_EQ(g.DrawWordWrapped(Rect(0, 0, c.width, 0), c.text, -1, -1, &widest), c.height) << c.text;
        EXPECT_EQ(widest, c.widest) << c.text;
        std::vector<std::string> texts, expectedTexts;
        for (const auto& d : font.drawn) texts.push_back(d.text + "@" + std::to_string(d.y));
        for (const auto& l : c.lines) expectedTexts.push_back(l.text + "@" + std::to_string(l.y));
        EXPECT_EQ(texts, expectedTexts) << c.text;
        EXPECT_EQ(g.GetColor(), Color(0, 0, 0));  // restored after codes
        // Measuring must agree with drawing, codes included, or a box sized by one would not fit
        // the other.
        EXPECT_EQ(g.MeasureWordWrapped(c.width, c.text), c.height) << c.text;
    }
}

// A font 7 pixels a character, whatever its bytes.
class CharacterFont : public Testing::FakeFont {
public:
    // Only measuring changes; drawing is still recorded by the base class, whose own width would
    // count a two-byte character as 14.
    int StringWidth(const std::string& s) override { return 7 * static_cast<int>(CharacterCount(s)); }
};

TEST(TextWrapTest, WrapsUtf8TextBetweenCharacters) {
    MemoryImage canvas(nullptr);
    canvas.Create(200, 100);
    Graphics g(&canvas);
    CharacterFont font;
    g.SetFont(&font);
    const std::string zhe = "\xD0\x96";        // Ж, 2 bytes
    const std::string nichi = "\xE6\x97\xA5";  // 日, 3 bytes
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
        int widest;
    } cases[] = {
        {zhe + zhe + zhe + " " + zhe + zhe, 24, {zhe + zhe + zhe, zhe + zhe}, 21},
        {zhe + zhe + zhe + zhe, 15, {zhe + zhe, zhe + zhe}, 14},
        {nichi + nichi + nichi, 5, {nichi, nichi, nichi}, 7},
        {"a\xE9" + nichi + "b", 21, {"a\xE9" + nichi, "b"}, 21},  // Latin-1 é: one byte, one character
    };
    // Widths here count characters, so a break inside one would show as broken bytes in the
    // pieces. Three characters of 7 fill a width of 21 exactly and still fit. The byte 0xE9 could
    // open a three-byte character, but the 0xE6 after it cannot continue one, so it stands alone.
    for (const Case& c : cases) {
        font.drawn.clear();
        int widest = -1;
        g.DrawWordWrapped(Rect(0, 0, c.width, 0), c.text, -1, -1, &widest);
        std::vector<std::string> lines;
        for (const auto& d : font.drawn) lines.push_back(d.text);
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(widest, c.widest) << c.text;
    }
}

}  // namespace
}  // namespace Kesto
