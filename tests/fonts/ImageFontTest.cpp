/*
 * Checks how a font chooses, scales, measures and draws its layers. A descriptor is loaded into
 * shared font data, and preparing the font turns the layers that fit its size and tags into active
 * layers holding scaled rectangles and a glyph sheet. Drawing goes through a Graphics onto an
 * image that records blits, so positions, source rectangles, colours and order can be compared as
 * numbers without looking at pixels. After a change of size, scale or tags the tests call Prepare
 * before they look at the result; a new font is ready at once.
 */
#include "fonts/ImageFont.h"

#include "FontTestFiles.h"
#include "graphics/Graphics.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kesto;
using FontTest::Folder;
using FontTest::RecordingHost;

namespace {

// A destination that records each blit instead of drawing it.
class RecordingImage : public MemoryImage {
public:
    struct Call {
        Image* source;
        int x;
        int y;
        Rect sourceRect;
        Color color;
        int mode;
    };
    RecordingImage(int w, int h) { Create(w, h); }
    // Rect and Color are stored by value, so a recorded call stays valid after the caller's
    // temporaries are gone. The source image is kept as a bare pointer.
    void Blit(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) override {
        calls.push_back({source, x, y, sourceRect, color, mode});
    }
    std::vector<Call> calls;
};

class ImageFontTest : public ::testing::Test {
protected:
    // Writes a 16 x 8 white sheet beside the descriptor, so tests can name it as 'sheet'. A failed
    // load is reported with EXPECT because ASSERT cannot be used in a function that returns a
    // value; the font is returned either way.
    std::unique_ptr<ImageFont> Font(const std::string& descriptor) {
        dir.Picture("fonts/sheet.png", 16, 8, 0xFFFFFFFF);
        const std::string path = dir.Text("fonts/font.txt", descriptor);
        auto font = std::make_unique<ImageFont>(&host, path);
        EXPECT_TRUE(font->fontData->initialized) << (host.errors.empty() ? "" : host.errors[0]);
        return font;
    }

    Folder dir{"imagefont"};
    RecordingHost host;
};

// Two layers share one sheet and the same glyph rectangles, so a recorded source rectangle tells
// the letter and the position tells the layer. The advance of 5 is wider than the 4 pixel glyphs,
// which keeps the two numbers apart in the results.
const char* kTwoLayers =
    "Define Map ((0 0 4 8) (4 0 4 8) (8 0 4 8));\n"
    "CreateLayer Shadow; LayerSetImage Shadow 'sheet'; LayerSetImageMap Shadow ('A' 'B' 'C') Map;\n"
    "LayerSetCharWidths Shadow ('A' 'B' 'C') (5 5 5); LayerSetBaseOrder Shadow -1; LayerSetOffset Shadow (1 1);\n"
    "LayerSetAscent Shadow 8; LayerSetColorMult Shadow (0 0 0 0.5);\n"
    "CreateLayer Body; LayerSetImage Body 'sheet'; LayerSetImageMap Body ('A' 'B' 'C') Map;\n"
    "LayerSetCharWidths Body ('A' 'B' 'C') (5 5 5); LayerSetAscent Body 8;\n";

}  // namespace

TEST_F(ImageFontTest, LowerOrdersDrawFirstAcrossTheWholeString) {
    auto font = Font(kTwoLayers);
    RecordingImage target(100, 50);
    Graphics g(&target);
    int width = -1;
    font->DrawStringDetailed(&g, 10, 20, "ABC", Color(255, 255, 255, 200), Rect(), nullptr, &width);
    // Three advances of 5. The layers lie on top of each other, so their widths are not added
    // together.
    EXPECT_EQ(width, 15);
    ASSERT_EQ(target.calls.size(), 6u);
    // Shadows: offset (1, 1), ascent 8 -> y = 20 - (8 - 0 - 1) = 13.
    const int xs[6] = {11, 16, 21, 10, 15, 20};
    const int ys[6] = {13, 13, 13, 12, 12, 12};
    // The first three calls are the shadows of A, B and C, and the last three are the bodies.
    // Shadow has order -1, so its whole row is drawn before any body, and no shadow can cover a
    // neighbouring letter. The i % 3 gives the letter in either row.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(target.calls[i].x, xs[i]) << i;
        EXPECT_EQ(target.calls[i].y, ys[i]) << i;
        EXPECT_EQ(target.calls[i].sourceRect, Rect(4 * (i % 3), 0, 4, 8)) << i;
    }
    // The layer's 0.5 is stored as 127, so the alpha is 200 * 127 / 255 = 99 in integer
    // arithmetic.
    EXPECT_EQ(target.calls[0].color, Color(0, 0, 0, 200 * 127 / 255));
    EXPECT_EQ(target.calls[3].color, Color(255, 255, 255, 200));
    EXPECT_EQ(g.GetColor(), Color()) << "the context's colour is restored";
    EXPECT_FALSE(g.tintImages);
}

TEST_F(ImageFontTest, PointSizeScalesRectsAdvancesOffsetsAndKerning) {
    auto font = Font("SetDefaultPointSize 20; CreateLayer L; LayerSetPointSize L 20; LayerSetImage L 'sheet';\n"
                     "LayerSetCharOffsets L ('A') ((1 3));\n"
                     "LayerSetImageMap L ('A' 'V') ((0 0 4 8) (4 0 6 8));\n"
                     "LayerSetCharWidths L ('A' 'V') (5 7); LayerSetKerningPairs L ('AV') (-3);\n"
                     "LayerSetSpacing L 1; LayerSetAscent L 8;");
    ASSERT_EQ(font->activeLayers.size(), 1u);
    EXPECT_FALSE(font->activeLayers[0]->ownsSheet) << "at its own size the layer image is drawn directly";
    EXPECT_EQ(font->activeLayers[0]->glyphSheet, font->fontData->layers[0]->image);
    // The glyph is 8 high and the offset of 'A' moves it down by 3.
    EXPECT_EQ(font->GetHeight(), 11);
    // Kerning and spacing belong to the gap between two characters, so they count once here: 5 + 7
    // - 3 + 1 = 10.
    EXPECT_EQ(font->StringWidth("AV"), 5 + 7 + (-3 + 1));

    font->SetPointSize(30);
    EXPECT_EQ(font->GetHeight(), 11) << "metrics change only when prepared";
    // The size is now 30 against the layer's own 20, a scale of 1.5. Preparing builds a scaled
    // sheet, which this active layer owns.
    font->Prepare();
    EXPECT_EQ(font->GetHeight(), 16);  // trunc(1.5 x 11)
    EXPECT_EQ(font->GetAscent(), 12);
    const ActiveFontLayer& layer = *font->activeLayers[0];
    EXPECT_TRUE(layer.ownsSheet);
    // The scaled glyphs are placed side by side on the new sheet: A is 4 x 1.5 = 6 wide, and V, 9
    // wide, starts at 6. That makes the sheet 6 + 9 = 15 wide and 12 high.
    EXPECT_EQ(layer.scaledCharRects['A'], Rect(0, 0, 6, 12));
    EXPECT_EQ(layer.scaledCharRects['V'], Rect(6, 0, 9, 12));
    ASSERT_NE(layer.glyphSheet, nullptr);
    EXPECT_EQ(layer.glyphSheet->GetWidth(), 15);
    EXPECT_EQ(layer.glyphSheet->GetHeight(), 12);

    EXPECT_EQ(font->CharWidth('A'), 7);               // trunc(7.5)
    EXPECT_EQ(font->CharAdvance('V', 'A'), 10 - 3);  // trunc(10.5) + trunc(1.5 x -2)
    // Parts are truncated one by one and then added: 7 + 10 - 3 = 14. Scaling the unscaled width
    // of 10 in one step would give 15.
    EXPECT_EQ(font->StringWidth("AV"), 14);

    RecordingImage target(100, 50);
    Graphics g(&target);
    std::vector<Rect> rects;
    int width = 0;
    // The rectangles come back in target coordinates, in drawing order, with the scaled glyph
    // size.
    font->DrawStringDetailed(&g, 0, 30, "AV", Color::White, Rect(), &rects, &width);
    EXPECT_EQ(width, 14);
    // A: x = trunc(1.5 x 1), y = 30 - trunc(1.5 x (8 - 3)); V after 7 - 3.
    EXPECT_EQ(rects, (std::vector<Rect>{Rect(1, 23, 6, 12), Rect(4, 18, 9, 12)}));
}

TEST_F(ImageFontTest, AscentAndHeightStartFromZero) {
    // A negative ascent never wins over the starting 0; padding takes the first layer's value.
    auto font = Font("CreateLayer L; LayerSetImage L 'sheet'; LayerSetImageMap L ('A') ((0 0 4 8));\n"
                     "LayerSetAscent L -5; LayerSetAscentPadding L 3;");
    ASSERT_EQ(font->activeLayers.size(), 1u);
    EXPECT_EQ(font->GetAscent(), 0);
    EXPECT_EQ(font->GetHeight(), 8);
    EXPECT_EQ(font->GetAscentPadding(), 3);
}

TEST_F(ImageFontTest, TagsSelectLayers) {
    auto font = Font(
        "CreateLayer Shadow; LayerRequireTags Shadow ('shadow'); LayerSetAscent Shadow 4;\n"
        "CreateLayer Body; LayerExcludeTags Body ('plain'); LayerSetAscent Body 3;\n"
        "CreateLayer Big; LayerPointRange Big 10 20; LayerSetAscent Big 9;");
    // Shadow lacks its required tag and Big does not cover the starting size, which leaves Body.
    EXPECT_EQ(font->activeLayers.size(), 1u);
    EXPECT_EQ(font->GetAscent(), 3);
    EXPECT_TRUE(font->AddStyleTag("shadow"));
    EXPECT_TRUE(font->HasStyleTag("SHADOW"));
    EXPECT_TRUE(font->HasStyleTag("shadow"));
    // Tags are compared without case, so this one is already present and adding it again returns
    // false.
    EXPECT_FALSE(font->AddStyleTag("ShAdOw"));
    font->Prepare();
    EXPECT_EQ(font->activeLayers.size(), 2u);
    // The font's ascent is the largest among its active layers: 4 from Shadow against 3 from Body.
    EXPECT_EQ(font->GetAscent(), 4);
    EXPECT_TRUE(font->AddStyleTag("Plain"));
    font->Prepare();
    ASSERT_EQ(font->activeLayers.size(), 1u);
    // "Plain" shuts out Body, so the layer that remains is Shadow, the first one created.
    EXPECT_EQ(font->activeLayers[0]->baseLayer, font->fontData->layers[0].get());
    EXPECT_TRUE(font->RemoveStyleTag("PLAIN"));
    EXPECT_FALSE(font->RemoveStyleTag("plain"));
    // Both "shadow" and the size now apply. The upper end of the range 10 to 20 is included, so
    // Big joins at 20 and drops out again at 21.
    font->SetPointSize(20);
    font->Prepare();
    EXPECT_EQ(font->activeLayers.size(), 3u);
    EXPECT_EQ(font->GetAscent(), 9);
    font->SetPointSize(21);
    font->Prepare();
    EXPECT_EQ(font->activeLayers.size(), 2u);
}

TEST_F(ImageFontTest, KerningAndSpacingInWidthAndDrawing) {
    auto font = Font("CreateLayer L; LayerSetImage L 'sheet'; LayerSetImageMap L ('A' 'V') ((0 0 4 8) (4 0 4 8));\n"
                     "LayerSetCharWidths L ('A' 'V') (6 5); LayerSetKerningPairs L ('AV') (-2); LayerSetSpacing L 1;");
    EXPECT_EQ(font->StringWidth("AV"), 6 + 5 - 2 + 1);
    RecordingImage target(100, 50);
    Graphics g(&target);
    int width = 0;
    font->DrawStringDetailed(&g, 0, 10, "AV", Color::White, Rect(), nullptr, &width);
    EXPECT_EQ(width, 10);
    ASSERT_EQ(target.calls.size(), 2u);
    // V starts at the advance of A plus the gap: 6 - 2 + 1 = 5. Drawing and measuring must agree
    // on this sum.
    EXPECT_EQ(target.calls[1].x, 5);
}

TEST_F(ImageFontTest, LayerColoursMultiplyAddAndSaturate) {
    auto font = Font("CreateLayer Red; LayerSetImage Red 'sheet'; LayerSetImageMap Red ('A') ((0 0 4 8));\n"
                     "LayerSetColorMult Red (1 0 0 1);\n"
                     "CreateLayer Hot; LayerSetImage Hot 'sheet'; LayerSetImageMap Hot ('A') ((0 0 4 8));\n"
                     "LayerSetColorAdd Hot (0.5 0 0 0); LayerSetDrawMode Hot 1;");
    RecordingImage target(50, 50);
    Graphics g(&target);
    g.SetDrawMode(0);
    font->DrawString(&g, 0, 10, "A", Color::White, Rect());
    font->DrawString(&g, 0, 10, "A", Color(200, 10, 20, 255), Rect());
    // Two strings in two layers. Both layers have the same order, so Red, created first, comes
    // before Hot in each string.
    ASSERT_EQ(target.calls.size(), 4u);
    EXPECT_EQ(target.calls[0].color, Color(255, 0, 0, 255));
    // Red sets no draw mode and takes the one of the context. Hot uses its own mode 1, and the
    // context has its 0 back after the calls.
    EXPECT_EQ(target.calls[0].mode, 0);
    // White plus 127 red stays at 255, because sums are capped at 255 and do not wrap round.
    EXPECT_EQ(target.calls[1].color, Color(255, 255, 255, 255));
    EXPECT_EQ(target.calls[1].mode, 1);
    EXPECT_EQ(target.calls[2].color, Color(200, 0, 0, 255));
    EXPECT_EQ(target.calls[3].color, Color(255, 10, 20, 255));  // 200 + 127 saturates
    EXPECT_EQ(g.GetDrawMode(), 0);
}

TEST_F(ImageFontTest, LongStringsAreCutAt4096GlyphLayerPairs) {
    // Longer than the limit even with a single layer, so the cut shows in both passes.
    const std::string text(5000, 'A');
    for (int layerCount : {1, 2}) {
        std::string descriptor;
        for (int i = 0; i < layerCount; ++i) {
            // Appended rather than "L" + ...: GCC 12's optimiser warns (wrongly) on that form.
            std::string name = "L";
            name += std::to_string(i);
            descriptor += "CreateLayer " + name + "; LayerSetImage " + name + " 'sheet'; LayerSetImageMap " + name +
                          " ('A') ((0 0 1 1)); LayerSetCharWidths " + name + " ('A') (1);\n";
        }
        auto font = Font(descriptor);
        RecordingImage target(6000, 10);
        Graphics g(&target);
        std::vector<Rect> rects;
        int width = 0;
        font->DrawStringDetailed(&g, 0, 5, text, Color::White, Rect(), &rects, &width);
        // The limit counts glyphs times layers, so two layers leave room for 2048 characters. The
        // reported width covers just the characters that were drawn.
        EXPECT_EQ(width, 4096 / layerCount);
        EXPECT_EQ(rects.size(), 4096u);
        EXPECT_EQ(target.calls.size(), 4096u);
        EXPECT_EQ(font->StringWidth(text), 5000) << "measuring is not cut";
    }
}

TEST_F(ImageFontTest, FailedDescriptorDrawsNothingAndMeasuresZero) {
    // The width of 5 is stored before the unknown command stops the load, so a result of 0 shows
    // that values from a half-loaded descriptor are not used.
    const std::string path = dir.Text("bad.txt", "CreateLayer L; LayerSetCharWidths L ('A') (5); Oops;");
    ImageFont font(&host, path);
    EXPECT_FALSE(font.fontData->initialized);
    EXPECT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(font.StringWidth("AAA"), 0);
    RecordingImage target(50, 50);
    Graphics g(&target);
    int width = -1;
    font.DrawStringDetailed(&g, 0, 10, "AAA", Color::White, Rect(), nullptr, &width);
    // The width is written even when nothing is drawn: it started at -1.
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(target.calls.empty());
}

TEST_F(ImageFontTest, CopiesShareDataAndOwnTheirSheets) {
    auto font = Font("SetDefaultPointSize 10; CreateLayer L; LayerSetPointSize L 10; LayerSetImage L 'sheet';\n"
                     "LayerSetImageMap L ('A') ((0 0 4 8)); LayerSetCharWidths L ('A') (4); Define Extra (1 'two');");
    // Twice the layer's own size, so the font has a scaled sheet of its own and the copy has
    // something to duplicate.
    font->SetPointSize(20);
    font->Prepare();
    // The caller owns what Duplicate returns, so it goes straight into a unique_ptr. The copy can
    // be measured without another Prepare.
    std::unique_ptr<Kesto::Font> copy(font->Duplicate());
    auto* imageCopy = static_cast<ImageFont*>(copy.get());
    EXPECT_EQ(imageCopy->fontData, font->fontData);
    // The parsed data is shared and counted by its users, while scaled sheets belong to one font
    // each.
    EXPECT_EQ(font->fontData->useCount, 2);
    ASSERT_EQ(imageCopy->activeLayers.size(), 1u);
    EXPECT_TRUE(imageCopy->activeLayers[0]->ownsSheet);
    EXPECT_NE(imageCopy->activeLayers[0]->glyphSheet, font->activeLayers[0]->glyphSheet);
    EXPECT_EQ(imageCopy->CharWidth('A'), 8);
    EXPECT_EQ(font->LookupDefine("extra"), "(1, two)");
    EXPECT_EQ(font->LookupDefine("missing"), "");
    // Destroying the original first shows that the copy depends on neither its sheet nor its hold
    // on the shared data. The count drops to 1 and the data stays alive.
    font.reset();
    EXPECT_EQ(imageCopy->fontData->useCount, 1);
    EXPECT_EQ(imageCopy->CharWidth('A'), 8);
}

TEST_F(ImageFontTest, FixedCellFontMeasuresFromItsWidths) {
    MemoryImage cells;
    cells.Create(20, 9);
    const std::string widths = dir.Text("cells.txt", "4 7 A 3 b 5");
    // Declared after the image it draws from, so it is destroyed first.
    ImageFont font(&host, &cells, widths);
    ASSERT_TRUE(font.fontData->initialized);
    // The last 'a' has no cell and is measured as 'A', 3 wide. The space is 4, from the first
    // number of the file.
    EXPECT_EQ(font.StringWidth("Ab a"), 3 + 5 + 4 + 3);
    EXPECT_EQ(font.GetAscent(), 7);
    EXPECT_EQ(font.GetHeight(), 9);
}

// A descriptor names characters in UTF-8: Cyrillic and Japanese beside
// Latin-1, with kerning and a character map across them.
TEST_F(ImageFontTest, CharactersBeyondLatin1AreDrawnFromTheirOwnGlyphs) {
    auto font = Font(
        "Define Chars ('A' '\xC3\xA9' '\xD0\x96' '\xE6\x97\xA5');\n"  // A é Ж 日
        "CreateLayer L; LayerSetImage L 'sheet'; LayerSetAscent L 8;\n"
        "LayerSetImageMap L Chars ((0 0 4 8) (4 0 4 8) (8 0 3 8) (11 0 5 8));\n"
        "LayerSetCharWidths L Chars (5 6 7 9);\n"
        "LayerSetCharOffsets L ('\xE6\x97\xA5') ((1 2));\n"
        "LayerSetKerningPairs L ('A\xD0\x96' '\xD0\x96\xE6\x97\xA5') (-1 -2);\n"
        "SetCharMap ('\xD0\xB6') ('\xD0\x96');\n");  // ж drawn as Ж
    ASSERT_EQ(host.errors, std::vector<std::string>{});
    const FontLayer& layer = *font->fontData->layers[0];
    // Latin-1 characters can be read straight from the chars array by code. Those above it are
    // reached through Glyph().
    EXPECT_EQ(layer.chars[0xE9].width, 6);
    EXPECT_EQ(layer.Glyph(0x416).width, 7);
    EXPECT_EQ(layer.Glyph(0x65E5).glyphRect, Rect(11, 0, 5, 8));
    // Asking for a character the font lacks gives an empty glyph, not an error.
    EXPECT_EQ(layer.Glyph(0x65E6).width, 0);
    // A lone E9 byte is not valid UTF-8 and is read as Latin-1, so both forms of é measure 6. The
    // character map is applied before kerning: ж becomes Ж and then pairs with 日, giving 7 + 9 - 2
    // = 14.
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"\xC3\xA9", 6},                      // é in UTF-8 is one character
        {"\xE9", 6},                          // and in Latin-1 the same one
        {"\xD0\x96", 7},                      // Ж
        {"A\xD0\x96", 5 + 7 - 1},             // kerned
        {"\xD0\xB6\xE6\x97\xA5", 7 + 9 - 2},  // ж maps to Ж, then 日 kerned
        {"\xE6\x97\xA6", 0},                  // a character the font lacks
    };
    for (const Case& c : cases) EXPECT_EQ(font->StringWidth(c.text), c.width) << c.text;

    RecordingImage target(100, 50);
    Graphics g(&target);
    std::vector<Rect> rects;
    int width = 0;
    font->DrawStringDetailed(&g, 10, 20, "A\xD0\x96\xE6\x97\xA5\xC3\xA9", Color::White, Rect(), &rects,
                             &width);
    EXPECT_EQ(width, 5 - 1 + 7 - 2 + 9 + 6);
    ASSERT_EQ(target.calls.size(), 4u);
    const Rect sources[4] = {Rect(0, 0, 4, 8), Rect(8, 0, 3, 8), Rect(11, 0, 5, 8), Rect(4, 0, 4, 8)};
    // Ж starts at 10 + 5 - 1 = 14. For 日 the pen is at 14 + 7 - 2 = 19 and its own offset draws it
    // at 20. That offset does not move the pen, so é follows at 19 + 9 = 28.
    const int xs[4] = {10, 14, 20, 28};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(target.calls[i].sourceRect, sources[i]) << i;
        EXPECT_EQ(target.calls[i].x, xs[i]) << i;
    }
    // The vertical offset of 2 lowers the glyph from 12 to 14.
    EXPECT_EQ(target.calls[2].y, 20 - (8 - 2));

    // Scaled, the wide glyphs get their place on the scaled sheet too.
    font->SetScale(2.0);
    // The new scale takes effect here: the 5 wide glyph becomes 10 on the sheet and its advance of
    // 9 becomes 18.
    font->Prepare();
    EXPECT_EQ(font->activeLayers[0]->SourceRect(0x65E5).width, 10);
    EXPECT_EQ(font->StringWidth("\xE6\x97\xA5"), 18);
}
