/*
 * Runs small descriptor texts through the font data parser and checks the tables it leaves behind:
 * defines, layers, per-character values and the character map. A test writes its text to a scratch
 * file, loads it through the recording host, then reads the public fields of the result directly.
 * Problems come back in two ways, as the load's return value and as error boxes kept by the host,
 * and the two are checked separately because one kind of error does not stop the load. The last
 * two tests use the second way in, a widths file beside a ready image.
 */
#include "fonts/FontData.h"

#include "FontTestFiles.h"

#include <gtest/gtest.h>

using namespace Kesto;
using FontTest::Folder;
using FontTest::RecordingHost;

namespace {

class FontDataTest : public ::testing::Test {
protected:
    // Loads `text` as a descriptor; returns the load's result.
    bool Load(const std::string& text) {
        // The path is kept in the fixture because the error boxes quote it, and Messages() needs
        // the same string to recognise their prefix.
        path = dir.Text("fonts/font.txt", text);
        return data.Load(&host, path);
    }
    // The message part of each error box.
    std::vector<std::string> Messages() const {
        // A box reads prefix, message, " on Line N:", then the statement. Cutting at the first "
        // on Line " leaves the message alone; if that marker is absent, find() gives npos and the
        // whole remainder is kept, so a malformed box shows up in the comparison.
        std::vector<std::string> out;
        const std::string prefix = "Font Descriptor Error in " + path + "\r\n";
        for (const std::string& e : host.errors) {
            EXPECT_EQ(e.compare(0, prefix.size(), prefix), 0) << e;
            std::string rest = e.substr(prefix.size());
            out.push_back(rest.substr(0, rest.find(" on Line ")));
        }
        return out;
    }
    // Meant for names that should exist. Tests for a missing define compare FindDefine with
    // nullptr instead.
    std::string Define(const std::string& name) { return FontData::ElementToString(data.FindDefine(name)); }
    // at() throws for an unknown name, where operator[] would quietly add an empty entry to the
    // map under test.
    FontLayer& Layer(const std::string& name) { return *data.layerMap.at(name); }

    // Members are destroyed in reverse order, so the font data goes before the host it was loaded
    // through, and the folder on disk goes last.
    Folder dir{"fontdata"};
    RecordingHost host;
    FontData data;
    std::string path;
};

}  // namespace

TEST_F(FontDataTest, StatementsCommentsAndLines) {
    // A semicolon ends a statement except inside quotes or a # comment, a statement may run over
    // several lines, and the last one needs no semicolon.
    ASSERT_TRUE(Load("Define A 1; Define B 2;\n"
                     "# Define C 3;\n"
                     "  \tDefine D\n"
                     "  (1\n"
                     "   2);\n"
                     "Define E 'x;y'; Define F \"p;q\";\n"
                     "Define G 5"));
    // Defined as "A" and found as "a": define names ignore case.
    EXPECT_EQ(Define("a"), "1");
    EXPECT_EQ(Define("B"), "2");
    EXPECT_EQ(data.FindDefine("C"), nullptr);
    // Lists are printed with ", " between elements, whatever white space or line breaks separated
    // them in the descriptor.
    EXPECT_EQ(Define("D"), "(1, 2)");
    // A string defined on its own keeps its quotes when printed, and keeps the kind it was written
    // with. Strings inside a list lose them, as DefinesCopyListsAndOtherDefines shows.
    EXPECT_EQ(Define("E"), "'x;y'");
    EXPECT_EQ(Define("F"), "\"p;q\"");
    EXPECT_EQ(Define("G"), "5");
    EXPECT_TRUE(data.initialized);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_FALSE(data.Load(&host, path)) << "a second load is refused";
}

TEST_F(FontDataTest, ErrorNamesTheLastLineOfItsStatement) {
    EXPECT_FALSE(Load("Define A 1;\n"
                      "Define\n"
                      "  B\n"
                      "  (x);\n"
                      "Define C 3;\n"));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "Font Descriptor Error in " + path +
                                  "\r\nUnable to Dereference \"x\" on Line 4:\r\n\r\nDefine\nB\n(x)");
    EXPECT_EQ(data.FindDefine("C"), nullptr) << "the load stops at the first failure";
    EXPECT_FALSE(data.initialized);
}

TEST_F(FontDataTest, EveryErrorText) {
    struct Case {
        const char* descriptor;
        std::vector<std::string> messages;
    };
    // Most cases break one rule each. The Nope case gives two boxes because the failed layer
    // lookup is reported first and the command then fails as well. In the four-number colour case
    // the count is right, so it is 1e3 that is refused.
    const Case cases[] = {
        {"Define A b(c);", {"Unexpected List Start"}},
        {"Define A b);", {"Unexpected List End"}},
        {"Define A 'b;", {"Unterminated Single Quotes"}},
        {"Define A \"b;", {"Unterminated Double Quotes"}},
        {"Define A (b;", {"Unterminated List"}},
        {"(Define) A B;", {"Missing Command"}},
        {"Frobnicate 1;", {"Unknown Command"}},
        {"CreateLayer;", {"Invalid Number of Parameters"}},
        {"CreateLayer A B;", {"Invalid Number of Parameters"}},
        {"Define 1A 2;", {"Invalid Paramater Type"}},
        {"SetDefaultPointSize +5;", {"Invalid Paramater Type"}},
        {"SetDefaultPointSize '5';", {"Invalid Paramater Type"}},
        {"CreateLayer L; LayerSetCharWidths L ('a' 'b' 'c') (1 2);", {"List Size Mismatch"}},
        {"LayerSetAscent Nope 3;", {"Undefined Layer", "Invalid Paramater Type"}},
        {"SetCharMap (q) (a);", {"Unable to Dereference \"q\""}},
        {"CreateLayer L; CreateLayer l;", {"Layer Already Exists"}},
        {"CreateLayer L; LayerSetImage L 'nothing';", {"Failed to Load Image"}},
        {"CreateLayer L; LayerSetImageMap L ('a') ((0 0 1 1));", {"Layer image not set"}},
        {"CreateLayer L; LayerSetImage L 'sheet'; LayerSetImageMap L ('a' 'b') ((0 0 4 4) (5 0 4 4));",
         {"Image rectangle out of bounds"}},
        {"CreateLayer L; LayerSetDrawMode L 2;", {"Invalid Paramater Type"}},
        {"CreateLayer L; LayerSetOffset L (1 2 3);", {"Invalid Paramater Type"}},
        {"CreateLayer L; LayerSetColorMult L (1 1 1);", {"Invalid Paramater Type"}},
        {"CreateLayer L; LayerSetColorMult L (1 1 1 1e3);", {"Invalid Paramater Type"}},
        {"CreateHorzSpanRectList S (0 0 0) (1 2);", {"Invalid Paramater Type"}},
    };
    // The sheet is 8 wide, so in the out-of-bounds case the first rectangle (0 0 4 4) fits, while
    // (5 0 4 4) would end at 9.
    dir.Picture("fonts/sheet.png", 8, 4, 0xFFFFFFFF);
    for (const Case& c : cases) {
        // Each case needs its own FontData, since one that has loaded refuses to load again and
        // layers left from an earlier case would clash by name. The boxes are cleared for the same
        // reason.
        FontData fresh;
        host.errors.clear();
        path = dir.Text("fonts/font.txt", c.descriptor);
        // The duplicate layer is the one case that reports an error and still loads. It is picked
        // out by its lower-case "CreateLayer l;", which no other descriptor in the table contains.
        const bool expectSuccess = std::string(c.descriptor).find("CreateLayer l;") != std::string::npos;
        EXPECT_EQ(fresh.Load(&host, path), expectSuccess) << c.descriptor;
        EXPECT_EQ(Messages(), c.messages) << c.descriptor;
    }
}

TEST_F(FontDataTest, DuplicateLayerNameKeepsTheFirstButAddsTheLayer) {
    ASSERT_TRUE(Load("CreateLayer Body; LayerSetAscent Body 3; CreateLayer BODY; LayerSetAscent body 9;"));
    ASSERT_EQ(data.layers.size(), 2u);
    // Both spellings of the name still lead to the first layer, so the 9 replaces its 3. The
    // second layer is in the list but cannot be reached by name, and keeps ascent 0.
    EXPECT_EQ(data.layers[0]->ascent, 9);
    EXPECT_EQ(data.layers[1]->ascent, 0);
}

TEST_F(FontDataTest, CharacterListsTakeQuotesDigitsAndDefines) {
    // The four ways to write a character: single quotes, double quotes, a bare digit, and the name
    // of a define. The bare 7 means the character '7', not character code 7.
    ASSERT_TRUE(Load("Define Letter 'Q'; CreateLayer L;\n"
                     "LayerSetCharWidths L ('A' \"B\" 7 Letter) (1 2 3 4);"));
    const FontLayer& layer = Layer("L");
    EXPECT_EQ(layer.chars['A'].width, 1);
    EXPECT_EQ(layer.chars['B'].width, 2);
    EXPECT_EQ(layer.chars['7'].width, 3);
    EXPECT_EQ(layer.chars['Q'].width, 4);
}

TEST_F(FontDataTest, WrongLengthElementsAreSkippedThenTheCommandFails) {
    EXPECT_FALSE(Load("CreateLayer L; LayerSetCharWidths L ('a' 'BC' 'd') (1 2 3);"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid Paramater Type"});
    const FontLayer& layer = Layer("L");
    EXPECT_EQ(layer.chars['a'].width, 1);
    // 'BC' is two characters long, so its width 2 is dropped, but the loop carries on and 'd'
    // still gets 3. The command reports failure at the end, and values already stored are not
    // rolled back.
    EXPECT_EQ(layer.chars['B'].width, 0);
    EXPECT_EQ(layer.chars['d'].width, 3);
}

TEST_F(FontDataTest, LayerValueCommands) {
    EXPECT_TRUE(Load("CreateLayer L;\n"
                     "LayerSetColorMult L (1 0.5 0 1); LayerSetColorAdd L (0.1 0 0.999 0);\n"
                     "LayerSetKerningPairs L ('AV' 'VA' \"'A\") (-2 200 5);\n"
                     "LayerSetDrawMode L 1; LayerPointRange L 8 -1; LayerSetPointSize L 20;\n"
                     "LayerSetAscent L 11; LayerSetAscentPadding L 2; LayerSetLineSpacingOffset L -3;\n"
                     "LayerSetSpacing L 1; LayerSetBaseOrder L -1; LayerSetOffset L (3 -4);\n"
                     "Define P (5 6);\n"
                     "LayerSetCharOrders L ('x') (7); LayerSetCharOffsets L ('x' 'y') ((1 2) P);\n"
                     "Define Shadow 'shadow'; LayerRequireTags L (Shadow \"big\"); LayerExcludeTags L ('Plain');\n"
                     "SetDefaultPointSize 0x10; SetCharMap ('a' 'b') ('A' 'B');\n"));
    // Lists all the boxes on failure. The errors[0] in the next check is evaluated only if that
    // check fails, so an empty list is not indexed.
    for (const auto& e : host.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(host.errors.empty()) << host.errors[0];
    const FontLayer& layer = Layer("L");
    // Colour parts are scaled by 255 and truncated, not rounded: 0.5 gives 127.5 and is stored as
    // 127. In the added colour below, 0.1 gives 25 and 0.999 gives 254.
    EXPECT_EQ(layer.colorMult, Color(255, 127, 0, 255));
    EXPECT_EQ(layer.colorAdd, Color(25, 0, 254, 0));
    EXPECT_EQ(layer.chars['A'].kernAdjust['V'], -2);
    // Kerning is held in a signed 8-bit value, so 200 wraps to 200 - 256 = -56.
    EXPECT_EQ(layer.chars['V'].kernAdjust['A'], -56);
    // The pair \"'A\" uses double quotes so that its first character can be a single quote.
    EXPECT_EQ(layer.chars['\''].kernAdjust['A'], 5);
    EXPECT_EQ(layer.drawMode, 1);
    EXPECT_EQ(layer.smallestSize, 8);
    EXPECT_EQ(layer.largestSize, -1);
    EXPECT_EQ(layer.pointSize, 20);
    EXPECT_EQ(layer.ascent, 11);
    EXPECT_EQ(layer.ascentPadding, 2);
    EXPECT_EQ(layer.lineSpacingOffset, -3);
    EXPECT_EQ(layer.spacing, 1);
    EXPECT_EQ(layer.baseOrder, -1);
    EXPECT_EQ(layer.offset, Point(3, -4));
    EXPECT_EQ(layer.chars['x'].order, 7);
    EXPECT_EQ(layer.chars['x'].offset, Point(1, 2));
    // The second offset in the list was the define P, which is resolved to (5 6) in place.
    EXPECT_EQ(layer.chars['y'].offset, Point(5, 6));
    // Tags are stored in upper case, which lets them match without regard to case. The bare word
    // Shadow was replaced by its define before that.
    EXPECT_EQ(layer.requiredTags, (std::vector<std::string>{"SHADOW", "BIG"}));
    EXPECT_EQ(layer.excludedTags, std::vector<std::string>{"PLAIN"});
    // Integers may be written in hexadecimal: 0x10 is 16.
    EXPECT_EQ(data.defaultPointSize, 16);
    EXPECT_EQ(data.charMap['a'], 'A');
    EXPECT_EQ(data.charMap['b'], 'B');
    // A character with no SetCharMap entry maps to itself.
    EXPECT_EQ(data.charMap['c'], 'c');
}

TEST_F(FontDataTest, TagsNamingAnUndefinedNameFail) {
    // A bare word in a tag list is a reference to a define, not the tag itself. With no Define
    // Shadow, as there is in the test above, the lookup fails and ends the load.
    EXPECT_FALSE(Load("CreateLayer L; LayerRequireTags L (Shadow);"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to Dereference \"Shadow\""});
}

TEST_F(FontDataTest, DefinesCopyListsAndOtherDefines) {
    // A define takes the value its references have at that moment. N is 4 when L and Q are built,
    // so redefining it as 9 later changes neither.
    ASSERT_TRUE(Load("Define N 4; Define L (N 'a' (N)); Define M L; Define Q N; Define N 9;\n"
                     "CreateHorzSpanRectList STRIP (0 0 0 20) (5 7 6);"));
    EXPECT_EQ(Define("L"), "(4, a, (4))");
    EXPECT_EQ(Define("M"), "(4, a, (4))");
    EXPECT_EQ(Define("Q"), "4");
    // The base rectangle gives the start, top and height, and the list gives the widths. Each x is
    // the sum of the widths before it: 0, then 5, then 5 + 7 = 12. The result is stored as an
    // ordinary define.
    EXPECT_EQ(Define("STRIP"), "((0, 0, 5, 20), (5, 0, 7, 20), (12, 0, 6, 20))");
}

TEST_F(FontDataTest, ImagesResolveAgainstTheDescriptorAndLoadOnce) {
    dir.Picture("images/sheet.png", 12, 6, 0xFFFFFFFF);
    // Image names are relative to the descriptor's folder, fonts/. The two spellings of the sheet
    // both reduce to images/sheet, so the second finds the image already in the map and the host
    // is asked once. The host receives the name without an extension.
    ASSERT_TRUE(Load("CreateLayer A; CreateLayer B; CreateLayerFrom C A;\n"
                     "LayerSetImage A '../images/sheet'; LayerSetImage B \"./../images/sheet\";\n"
                     "LayerSetCharOffsets A ('x') ((0 3));\n"
                     "CreateHorzSpanRectList R (0 1 0 5) (4 4 4);\n"
                     "LayerSetImageMap A ('x' 'y' 'z') R;"));
    ASSERT_EQ(host.loads.size(), 1u);
    EXPECT_EQ(host.loads[0], dir.Path("images/sheet"));
    ASSERT_EQ(data.imageMap.size(), 1u);
    EXPECT_EQ(Layer("A").image, Layer("B").image);
    EXPECT_EQ(Layer("C").image, nullptr) << "copied before the image was set";
    // The strip starts at (0, 1) with cells 4 wide and 5 high, so 'y', the second character, gets
    // x = 4.
    EXPECT_EQ(Layer("A").chars['y'].glyphRect, Rect(4, 1, 4, 5));
    EXPECT_EQ(Layer("A").height, 8) << "5 high plus the offset 3 of 'x'";
}

TEST_F(FontDataTest, FixedCellWidthsCutTheImageAndMapLetterCases) {
    MemoryImage cells;
    cells.Create(20, 9);
    // The first number is the width of a space and the second is the ascent. Character and width
    // pairs follow, split by any mix of spaces and line breaks.
    const std::string widths = dir.Text("cells.txt", " 4\n7\nA 3 b 5\n, 2 B 6");
    ASSERT_TRUE(data.LoadFixedCell(&cells, widths));
    ASSERT_EQ(data.layers.size(), 1u);
    const FontLayer& layer = *data.layers[0];
    // The layer points at the caller's image itself, not at a copy.
    EXPECT_EQ(layer.image, &cells);
    EXPECT_EQ(layer.height, 9);
    EXPECT_EQ(layer.ascent, 7);
    EXPECT_EQ(layer.chars[' '].width, 4);
    // Cells are cut from left to right in file order at the full image height. The widths 3, 5, 2
    // and 6 put them at x = 0, 3, 8 and 10.
    EXPECT_EQ(layer.chars['A'].glyphRect, Rect(0, 0, 3, 9));
    EXPECT_EQ(layer.chars['b'].glyphRect, Rect(3, 0, 5, 9));
    EXPECT_EQ(layer.chars[','].glyphRect, Rect(8, 0, 2, 9));
    EXPECT_EQ(layer.chars['B'].glyphRect, Rect(10, 0, 6, 9));
    EXPECT_EQ(layer.chars['B'].width, 6);
    // 'a' has no cell of its own, so it borrows the one of 'A'. 'b' and 'B' both have cells, and
    // each stays itself.
    EXPECT_EQ(data.charMap['a'], 'A');
    EXPECT_EQ(data.charMap['A'], 'A');
    EXPECT_EQ(data.charMap['b'], 'b');
    EXPECT_TRUE(data.initialized);
    EXPECT_EQ(data.layerMap.count(""), 1u);
    EXPECT_FALSE(data.LoadFixedCell(&cells, widths));

    FontData missing;
    EXPECT_FALSE(missing.LoadFixedCell(&cells, dir.Path("none.txt")));
}

TEST_F(FontDataTest, FixedCellKeepsCellsInsideTheImage) {
    MemoryImage cells;
    cells.Create(10, 4);
    // The image is 10 wide. A takes 0 to 8, so B gets the 2 that remain instead of 8. C's negative
    // width becomes 0 and does not move the position back, and D's huge width is cut to the 0 left
    // at x = 10.
    const std::string widths = dir.Text("cells.txt", "4 4 A 8 B 8 C -5 D 99999999999999");
    ASSERT_TRUE(data.LoadFixedCell(&cells, widths));
    const FontLayer& layer = *data.layers[0];
    EXPECT_EQ(layer.chars['A'].glyphRect, Rect(0, 0, 8, 4));
    EXPECT_EQ(layer.chars['B'].glyphRect, Rect(8, 0, 2, 4));
    EXPECT_EQ(layer.chars['C'].glyphRect, Rect(10, 0, 0, 4));
    EXPECT_EQ(layer.chars['D'].glyphRect, Rect(10, 0, 0, 4));
}
