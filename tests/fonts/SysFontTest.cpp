// Font metrics of the base class and of system fonts: pixel size, metrics,
// widths, drawing into surfaces only, and independent duplicates.
#include "graphics/Font.h"
#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/Surface.h"

#include "FontTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace Kesto {
namespace {

// Since Duplicate is the one thing overridden here, the values checked in BaseMetrics come from
// Font itself.
class PlainFont : public Font {
public:
    // Returns a heap copy that belongs to the caller; the tests below hand such results to a
    // unique_ptr.
    Font* Duplicate() override { return new PlainFont(*this); }
};

TEST(FontTest, BaseMetrics) {
    PlainFont font;
    font.height = 20;
    font.ascent = 15;
    font.lineSpacingOffset = -2;
    // Line spacing is the height plus the offset, 20 - 2 = 18, and the descent is what the ascent
    // leaves of the height, 20 - 15 = 5.
    EXPECT_EQ(font.GetLineSpacing(), 18);
    EXPECT_EQ(font.GetDescent(), 5);
    EXPECT_EQ(font.StringWidth("abc"), 0);
    EXPECT_EQ(font.CharAdvance('a', 'b'), 0);
}

TEST(SysFontTest, PixelSizeRoundsLikeMulDiv) {
    struct Case {
        // A point is 1/72 inch, so pixels = points * dpi / 72, rounded to nearest: 10 * 96 / 72 =
        // 13.33 gives 13, 8 * 96 / 72 = 10.67 gives 11, and 10 points at 120 dpi is 16.67, giving
        // 17.
        int points, dpi, pixels;
    } cases[] = {{10, 96, 13}, {12, 96, 16}, {8, 96, 11}, {14, 96, 19}, {9, 96, 12}, {10, 120, 17}};
    for (const Case& c : cases) EXPECT_EQ(SysFont::PixelSize(c.points, c.dpi), c.pixels) << c.points;
    EXPECT_EQ(SysFont::MulDiv(3, 1, 2), 2);   // 1.5 rounds away from zero
    // -1.5 must become -2; plain integer division would truncate it to -1.
    EXPECT_EQ(SysFont::MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(SysFont::MulDiv(5, 1, 4), 1);
}

TEST(SysFontTest, ResolvesFacesAndMeasures) {
    SysFont font(nullptr, "SansSerif", 10, 0, false, false, false, false);
    ASSERT_TRUE(font.IsValid()) << "no font installed";
    // 10 points come out as 13 pixels, the 96 dpi result from the table above.
    EXPECT_EQ(font.GetPixelSize(), 13);
    // The face behind "SansSerif" depends on what the machine has installed, so the metrics are
    // held to ranges rather than exact values.
    EXPECT_GT(font.GetAscent(), 8);
    EXPECT_LT(font.GetAscent(), 16);
    EXPECT_GT(font.GetDescent(), 0);
    EXPECT_EQ(font.GetLineSpacing(), font.GetHeight());
    EXPECT_EQ(font.GetAscentPadding(), 0);
    const int a = font.CharWidth('a'), w = font.CharWidth('W');
    EXPECT_GT(a, 0);
    EXPECT_GT(w, a);
    // A string's width is the plain sum of its characters' widths, with no kerning between them.
    EXPECT_EQ(font.StringWidth("aW"), a + w);
    EXPECT_EQ(font.StringWidth(""), 0);
    // The previous character must not change the advance, even for letters such as 'A', 'V' and
    // 'f' that many faces kern.
    for (char previous : {'\0', 'A', 'V', 'f'}) EXPECT_EQ(font.CharAdvance('a', previous), a);
    // These names may not be installed on the test machine; each must still resolve to a usable
    // face.
    for (const char* face : {"Tahoma", "Arial", "Courier New"}) {
        SysFont other(nullptr, face, 8, 0, false, false, false, false);
        EXPECT_TRUE(other.IsValid()) << face;
        EXPECT_GT(other.StringWidth("x"), 0) << face;
    }
    SysFont bigger(nullptr, "SansSerif", 14, 0, true, false, false, false);
    EXPECT_GT(bigger.GetHeight(), font.GetHeight());
    EXPECT_GT(bigger.StringWidth("aW"), font.StringWidth("aW"));
}

TEST(SysFontTest, DrawsOnlyIntoSurfaces) {
    SysFont font(nullptr, "SansSerif", 10, 0, false, false, false, false);
    ASSERT_TRUE(font.IsValid());
    MemoryImage memory(nullptr);
    std::vector<uint32_t> white(40 * 20, 0xFFFFFFFF);
    memory.SetPixels(white.data(), 40, 20);
    Graphics g(&memory);
    g.SetFont(&font);
    // The baseline at 15 lies inside the 20-row image, so the pixels staying white is not a matter
    // of the text falling outside it.
    g.DrawString("Hi", 2, 15);
    for (int i = 0; i < 40 * 20; ++i) ASSERT_EQ(memory.bits[i], 0xFFFFFFFFu);
}

// The bounding box of pixels that differ from white on a 32-bit surface.
struct Box {
    // The start values lie beyond any coordinate, so the first ink pixel sets all four sides. All
    // sides are inclusive, and right stays at -1 when no ink is found.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

// Get returns colours with the top byte clear, so white written as 0xFFFFFFFF is compared as
// 0x00FFFFFF.
Box InkBox(const Surface& surface) {
    Box box;
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x)
            if (surface.Get(x, y) != 0x00FFFFFFu) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST(SysFontTest, DrawsAntialiasedTextOnTheBaseline) {
    DDInterface display;
    display.SetScreenMode(80, 40, 32);
    ASSERT_EQ(display.Init(nullptr, true), DDInterface::RESULT_OK);
    SysFont font(nullptr, "SansSerif", 10, 0, false, false, false, false);
    ASSERT_TRUE(font.IsValid());
    DDImage canvas(&display);
    std::vector<uint32_t> white(80 * 40, 0xFFFFFFFF);
    canvas.SetPixels(white.data(), 80, 40);
    Graphics g(&canvas);
    g.SetFont(&font);
    g.SetColor(Color(200, 0, 0, 17));  // alpha is ignored
    // Moves the text's start from x = 10 to 13, which is where the left and right bounds below
    // come from.
    g.Translate(3, 0);
    g.DrawString("HH", 10, 20);
    ASSERT_TRUE(canvas.HasSurface());
    EXPECT_EQ(canvas.bits, nullptr);  // drawn on the surface only
    const Box box = InkBox(*canvas.GetSurface());
    ASSERT_FALSE(box.Empty());
    // 'H' sits on the baseline, which is y + 1 = 21: its lowest ink row is 20.
    EXPECT_EQ(box.bottom, 20);
    // The topmost ink may be at most one ascent above the baseline at 21.
    EXPECT_GE(box.top, 21 - font.GetAscent());
    EXPECT_GE(box.left, 13);
    EXPECT_LE(box.right, 13 + font.StringWidth("HH"));
    // Full coverage inside a stem gives the colour itself; edges are blended.
    bool solid = false, blended = false;
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x) {
            const uint32_t p = canvas.GetSurface()->Get(x, y);
            // 0x00C80000 is the colour (200, 0, 0) with the top byte clear. If the alpha of 17
            // were applied, even a fully covered pixel would stay close to white and never reach
            // this value.
            if (p == 0x00C80000u) solid = true;
            else if (p != 0x00FFFFFFu) blended = true;
        }
    EXPECT_TRUE(solid);
    EXPECT_TRUE(blended);

    // A clip that excludes the text keeps everything white.
    DDImage clean(&display);
    // A second image is needed because the first already holds ink.
    clean.SetPixels(white.data(), 80, 40);
    Graphics clipped(&clean);
    clipped.SetFont(&font);
    // The clip covers x from 60 to 79, while two letters 13 pixels high starting at x = 10 end
    // well before it.
    clipped.NarrowClip(60, 0, 20, 40);
    clipped.DrawString("HH", 10, 20);
    ASSERT_TRUE(clean.HasSurface());
    EXPECT_TRUE(InkBox(*clean.GetSurface()).Empty());
}

TEST(SysFontTest, DuplicateIsIndependent) {
    auto original = std::make_unique<SysFont>(nullptr, "SansSerif", 12, 0, false, false, false, false);
    ASSERT_TRUE(original->IsValid());
    const int width = original->StringWidth("Kesto");
    std::unique_ptr<Font> copy(original->Duplicate());
    EXPECT_EQ(copy->StringWidth("Kesto"), width);
    EXPECT_EQ(copy->GetAscent(), original->GetAscent());
    EXPECT_EQ(copy->GetHeight(), original->GetHeight());
    // Destroying the copy must leave the original able to measure; the second duplicate then tries
    // the opposite order, outliving its original. A face shared without shared ownership would
    // fail one of the two.
    copy.reset();
    EXPECT_EQ(original->StringWidth("Kesto"), width);
    std::unique_ptr<Font> second(original->Duplicate());
    original.reset();
    EXPECT_EQ(second->StringWidth("Kesto"), width);
}

// A font the game ships: a monospaced face copied into a data folder, so
// that an installed proportional face standing in for it shows.
constexpr const char* kShippedFace = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

TEST(SysFontTest, ReadsTheGamesOwnFontFile) {
    ASSERT_TRUE(std::filesystem::exists(kShippedFace))
        << kShippedFace << " is needed as the game's font (Debian package fonts-dejavu-core)";
    FontTest::Folder folder("sysfont_file");
    std::filesystem::create_directories(folder.Path("fonts"));
    const std::string path = folder.Path("fonts/Game.ttf");
    std::filesystem::copy_file(kShippedFace, path);
    SysFont font(nullptr, path, 10, 0, false, false, false, false);
    ASSERT_TRUE(font.IsValid()) << font.GetError();
    EXPECT_EQ(font.GetError(), "");
    EXPECT_EQ(font.GetFilePath(), path);
    EXPECT_EQ(font.GetPixelSize(), 13);
    // A font that failed to load measures 0 for everything, so without this check the equality
    // below could hold for no font at all.
    EXPECT_GT(font.CharWidth('i'), 0);
    EXPECT_EQ(font.CharWidth('i'), font.CharWidth('W'));  // the file's monospaced face
    std::unique_ptr<Font> copy(font.Duplicate());
    // The duplicate must keep the face read from the file, not look one up by name.
    EXPECT_EQ(copy->StringWidth("iW"), font.StringWidth("iW"));
}

TEST(SysFontTest, AFontFileThatCannotBeReadFailsNamingIt) {
    FontTest::Folder folder("sysfont_bad");
    folder.Text("fonts/Notes.ttf", "not a font at all\n");
    // A directory with a font's extension: the path exists but is no regular file, and it is
    // reported like a missing one.
    std::filesystem::create_directories(folder.Path("fonts/Folder.otf"));
    struct Case {
        std::string name, reason;
    } cases[] = {
        {folder.Path("fonts/Missing.ttf"), "no such file"},
        {folder.Path("fonts/Folder.otf"), "no such file"},
        {folder.Path("fonts/Notes.ttf"), "not a font file"},
        {"fonts/Nowhere", "no such file"},  // a path, even without an extension
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        // The constructor itself loads the file and prints the failure, so it has to run while
        // stderr is captured.
        SysFont font(nullptr, c.name, 10, 0, false, false, false, false);
        // Ends the capture, which must happen before the next case starts one, as gtest allows a
        // single stderr capture at a time.
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(font.IsValid()) << c.name;
        // For the last case the whole text is "Failed to load font: fonts/Nowhere: no such file";
        // stderr must carry exactly that once, plus a newline.
        EXPECT_EQ(font.GetError(), "Failed to load font: " + c.name + ": " + c.reason);
        EXPECT_EQ(said, font.GetError() + "\n");
        EXPECT_EQ(font.StringWidth("abc"), 0) << c.name;
        std::unique_ptr<Font> copy(font.Duplicate());
        // The duplicate of a failed font keeps its error text. The cast relies on
        // SysFont::Duplicate returning a SysFont.
        EXPECT_EQ(static_cast<SysFont*>(copy.get())->GetError(), font.GetError());
    }
}

// The machine's face for Japanese: DejaVu Sans has none.
constexpr const char* kJapaneseFace = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// The pixels of `text` drawn black on white by `font` with its baseline at 20.
std::vector<uint32_t> Drawn(Font& font, const std::string& text) {
    DDInterface display;
    display.SetScreenMode(120, 32, 32);
    // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(display.Init(nullptr, true), DDInterface::RESULT_OK);
    DDImage canvas(&display);
    std::vector<uint32_t> white(120 * 32, 0xFFFFFFFF);
    canvas.SetPixels(white.data(), 120, 32);
    Graphics g(&canvas);
    g.SetFont(&font);
    g.SetColor(Color(0, 0, 0));
    g.DrawString(text, 2, 20);
    std::vector<uint32_t> pixels;
    // Without a surface the result is empty, and two empty results compare equal, so callers also
    // need a check that ink was drawn.
    if (!canvas.HasSurface()) return pixels;
    const Surface& surface = *canvas.GetSurface();
    // Pixels are collected row by row from a fresh canvas of fixed size, so two results can be
    // compared element by element.
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x) pixels.push_back(surface.Get(x, y));
    return pixels;
}

int InkPixels(const std::vector<uint32_t>& pixels) {
    return static_cast<int>(
        std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0x00FFFFFFu; }));
}

TEST(SysFontTest, MeasuresAndDrawsUtf8CharactersAsOne) {
    SysFont font(nullptr, "DejaVu Sans", 10, 0, false, false, false, false);
    ASSERT_TRUE(font.IsValid()) << font.GetError();
    ASSERT_NE(font.GetFilePath().find("DejaVuSans.ttf"), std::string::npos)
        << font.GetFilePath() << ": DejaVu Sans is needed (Debian package fonts-dejavu-core)";
    // DejaVu Sans at 13 pixels: the advances of its own glyphs.
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"e", 8},
        {"\xC3\xA9", 8},  // é in UTF-8: one character
        {"\xE9", 8},      // é in Latin-1, as 8-bit text has it
        {"caf\xC3\xA9", 28},
        {"\xD0\x96\xD0\xB8", 22},  // Жи
        {"\xE2\x82\xAC", 8},       // €
    };
    // Counting bytes instead of characters would make the two-byte é wider than 8. A lone 0xE9 is
    // not valid UTF-8 and is read as Latin-1, giving the same 8.
    for (const Case& c : cases) EXPECT_EQ(font.StringWidth(c.text), c.width) << c.text;
    EXPECT_EQ(Drawn(font, "caf\xC3\xA9"), Drawn(font, "caf\xE9"));
    // The accent must show in the ink although "e" and "é" are equally wide; this also fails if
    // both drawings came back empty.
    EXPECT_NE(Drawn(font, "caf\xC3\xA9"), Drawn(font, "cafe"));
}

TEST(SysFontTest, CharactersTheFaceLacksComeFromAnInstalledFaceThatHasThem) {
    ASSERT_TRUE(std::filesystem::exists(kJapaneseFace))
        << kJapaneseFace << " is needed for Japanese text (Debian package fonts-droid-fallback)";
    SysFont latin(nullptr, "DejaVu Sans", 10, 0, false, false, false, false);
    SysFont japanese(nullptr, kJapaneseFace, 10, 0, false, false, false, false);
    ASSERT_TRUE(latin.IsValid() && japanese.IsValid());
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本
    // Each is a square of the Japanese face's width, not DejaVu's empty box.
    EXPECT_EQ(latin.StringWidth(nihon), 26);
    EXPECT_EQ(latin.StringWidth(nihon), japanese.StringWidth(nihon));
    EXPECT_EQ(latin.StringWidth("ab" + nihon), latin.StringWidth("ab") + japanese.StringWidth(nihon));
    // Drawn with the same pixels as the face itself draws them, on the line's baseline.
    const std::vector<uint32_t> mixed = Drawn(latin, nihon);
    EXPECT_EQ(mixed, Drawn(japanese, nihon));
    // Rules out that the two drawings matched merely because both were blank.
    EXPECT_GT(InkPixels(mixed), 60);
    // A character no installed face has still takes the face's missing-glyph box.
    EXPECT_GT(latin.StringWidth("\xF3\xB0\x80\x80"), 0);  // U+F0000, private use
}

TEST(SysFontTest, FileNamesAndFamilies) {
    struct Case {
        const char* name;
        bool file;
    } cases[] = {{"Title.ttf", true},   {"Title.OTF", true},      {"Set.ttc", true}, {"fonts/Title", true},
                 {"Tahoma", false},     {"Courier New", false},   {"ttf", false},    {"SansSerif", false},
                 {"Title.ttfx", false}, {"DejaVu Sans.ttf", true}};
    // A name counts as a file if it ends in .ttf, .otf or .ttc in either case, or contains a
    // slash. "ttf" has no dot and "Title.ttfx" merely contains the extension, so both are face
    // names.
    for (const Case& c : cases) EXPECT_EQ(SysFont::IsFontFileName(c.name), c.file) << c.name;
}

}  // namespace
}  // namespace Kesto
