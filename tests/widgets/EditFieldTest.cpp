// The one-line edit field: typing over the first selection, the editing keys,
// Enter and Escape, caret placement by click, and what it draws.
#include "WidgetTestSupport.h"
#include "platform/WindowMessage.h"
#include "widgets/EditField.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

using Testing::TestManager;

struct EditFixture : ::testing::Test {
    void SetUp() override {
        field.Resize(10, 20, 120, 22);
        manager.AddWidget(&field);
        manager.SetFocus(&field);
    }
    void TearDown() override { manager.RemoveWidget(&field); }
    void Type(const std::string& s) {
        for (char c : s) manager.KeyChar(c);
    }
    TestManager manager;
    EditField field;
};

TEST_F(EditFixture, TypingReplacesTheSelectionThenInsertsAtTheCaret) {
    field.SetText("1:30", true);
    Type("2");
    EXPECT_EQ(field.GetText(), "2");
    Type(":4");
    manager.KeyDown(VK_HOME);
    Type("0");
    EXPECT_EQ(field.GetText(), "02:4");
    EXPECT_EQ(field.caret, 1u);
    Type(std::string("\x08\x0d\x1b", 3));  // control characters arrive as keys, not text
    EXPECT_EQ(field.GetText(), "02:4");
}

TEST_F(EditFixture, EditingKeys) {
    const struct {
        std::vector<int> keys;
        const char* text;
        size_t caret;
    } cases[] = {
        {{VK_BACK}, "", 0},  // the selection goes
        {{VK_END, VK_BACK}, "abc", 3},
        {{VK_HOME, VK_DELETE}, "bcd", 0},
        {{VK_LEFT, VK_DELETE}, "bcd", 0},  // Left from a selection goes to its start
        {{VK_END, VK_LEFT, VK_LEFT, VK_BACK}, "acd", 1},
        {{VK_HOME, VK_RIGHT, VK_RIGHT, VK_DELETE}, "abd", 2},
        {{VK_HOME, VK_BACK, VK_LEFT}, "abcd", 0},
        {{VK_END, VK_DELETE, VK_RIGHT}, "abcd", 4},
    };
    for (const auto& c : cases) {
        field.SetText("abcd", true);
        for (int key : c.keys) manager.KeyDown(key);
        EXPECT_EQ(field.GetText(), c.text);
        EXPECT_EQ(field.caret, c.caret) << c.text;
    }
}

TEST_F(EditFixture, EnterAndEscapeAreReportedAndTextIsCapped) {
    std::string heard;
    field.onEnter = [&] { heard += "enter "; };
    field.onEscape = [&] { heard += "escape "; };
    manager.KeyDown(VK_RETURN);
    manager.KeyDown(VK_ESCAPE);
    EXPECT_EQ(heard, "enter escape ");
    field.maxLength = 3;
    field.SetText("", false);
    Type("12345");
    EXPECT_EQ(field.GetText(), "123");
}

TEST_F(EditFixture, ClickPutsTheCaretAtTheNearestBoundaryDoubleClickSelectsAll) {
    field.SetText("abcd", false);
    field.SetFont(nullptr);
    field.font = manager.fontMaker("Tahoma", 8, 0, false);  // 7 pixels a character
    manager.MouseMove(10 + 4 + 10, 30);
    manager.MouseDown(10 + 4 + 10, 30, 1);
    manager.MouseUp(10 + 4 + 10, 30, 1);
    EXPECT_EQ(field.caret, 1u);  // 10 is left of the middle of "b" (10.5)
    manager.MouseDown(10 + 4 + 11, 30, 1);
    manager.MouseUp(10 + 4 + 11, 30, 1);
    EXPECT_EQ(field.caret, 2u);
    manager.MouseDown(10 + 4 + 11, 30, 2);
    manager.MouseUp(10 + 4 + 11, 30, 1);
    EXPECT_TRUE(field.allSelected);
}

TEST_F(EditFixture, DrawsBoxTextSelectionAndCaret) {
    field.SetText("ab", true);
    field.Resize(0, 0, 40, 22);
    MemoryImage screen(nullptr);
    screen.Create(40, 22);
    Graphics g(&screen);
    field.Draw(&g);
    // Box: border dark, inside white except the selection (x 3..4+14, y 3..18).
    EXPECT_EQ(Testing::Pixel(screen, 0, 0), 0xFF404040u);
    EXPECT_EQ(Testing::Pixel(screen, 39, 21), 0xFF404040u);
    EXPECT_EQ(Testing::Pixel(screen, 30, 10), 0xFFFFFFFFu);
    EXPECT_EQ(Testing::Pixel(screen, 3, 3), 0xFF316AC5u);
    EXPECT_EQ(Testing::Pixel(screen, 18, 18), 0xFF316AC5u);
    EXPECT_EQ(Testing::Pixel(screen, 19, 10), 0xFFFFFFFFu);
    ASSERT_FALSE(manager.text->empty());
    // Base line: (22 + ascent 10 - descent 4) / 2 = 14; selected text in the background colour.
    EXPECT_EQ(manager.text->back(), (Testing::TextDraw{4, 14, "ab", Color(255, 255, 255)}));

    field.allSelected = false;
    field.caret = 1;
    field.OnFocusGained();
    field.Draw(&g);
    EXPECT_EQ(Testing::Pixel(screen, 4 + 7, 10), 0xFF000000u);  // the caret after "a"
    EXPECT_EQ(manager.text->back(), (Testing::TextDraw{4, 14, "ab", Color(0, 0, 0)}));
}

// "aé日b": a, é (2 bytes), 日 (3 bytes), b.
const std::string kMixed =
    "a\xC3\xA9\xE6\x97\xA5"
    "b";

TEST_F(EditFixture, TypedUtf8BytesMakeOneCharacter) {
    field.SetText("", false);
    Type(kMixed);
    EXPECT_EQ(field.GetText(), kMixed);
    EXPECT_EQ(field.caret, 7u);
    // Demos made when typed text was 8-bit hold Latin-1 bytes: each is the
    // character it was, stored in UTF-8, once it is clear no UTF-8
    // character goes on from it.
    const struct {
        std::string typed;
        int key;  // pressed afterwards; 0: none
        const char* text;
    } cases[] = {
        {"caf\xE9!", 0, "caf\xC3\xA9!"},
        {"caf\xE9", VK_RETURN, "caf\xC3\xA9"},
        {"\xE9\xE8", VK_LEFT, "\xC3\xA9\xC3\xA8"},
        {"\xFF\xA9", 0, "\xC3\xBF\xC2\xA9"},  // never a UTF-8 lead; a lone continuation
        {"\xE6\x97"
         "x",
         0, "\xC3\xA6\xC2\x97x"},                         // a character cut short
        {"\xE0\x80\xAF", 0, "\xC3\xA0\xC2\x80\xC2\xAF"},  // overlong
    };
    for (const auto& c : cases) {
        field.SetText("", false);
        Type(c.typed);
        if (c.key != 0) manager.KeyDown(c.key);
        EXPECT_EQ(field.GetText(), c.text) << c.typed;
    }
}

TEST_F(EditFixture, KeysMoveAndDeleteByCharacter) {
    const struct {
        std::vector<int> keys;
        std::string text;
        size_t caret;
    } cases[] = {
        {{VK_END, VK_LEFT}, kMixed, 6},
        {{VK_END, VK_LEFT, VK_LEFT}, kMixed, 3},
        {{VK_HOME, VK_RIGHT, VK_RIGHT}, kMixed, 3},
        {{VK_HOME, VK_RIGHT, VK_RIGHT, VK_RIGHT}, kMixed, 6},
        {{VK_END, VK_LEFT, VK_BACK},
         "a\xC3\xA9"
         "b",
         3},  // 日 goes whole
        {{VK_END, VK_LEFT, VK_LEFT, VK_BACK},
         "a\xE6\x97\xA5"
         "b",
         1},  // é goes whole
        {{VK_HOME, VK_RIGHT, VK_DELETE},
         "a\xE6\x97\xA5"
         "b",
         1},
        {{VK_HOME, VK_RIGHT, VK_RIGHT, VK_DELETE, VK_DELETE}, "a\xC3\xA9", 3},
    };
    for (const auto& c : cases) {
        field.SetText(kMixed, true);
        for (int key : c.keys) manager.KeyDown(key);
        EXPECT_EQ(field.GetText(), c.text);
        EXPECT_EQ(field.caret, c.caret) << c.text;
    }
    // Text set in Latin-1 steps by its bytes, each a character.
    field.SetText("caf\xE9s", false);
    manager.KeyDown(VK_LEFT);
    manager.KeyDown(VK_BACK);
    EXPECT_EQ(field.GetText(), "cafs");
}

TEST_F(EditFixture, OnlyWholeCharactersFitAndClicksLandBetweenThem) {
    field.maxLength = 4;
    field.SetText("\xE6\x97\xA5\xE6\x9C\xAC", false);  // 日本: only 日 fits
    EXPECT_EQ(field.GetText(), "\xE6\x97\xA5");
    Type(
        "\xC3\xA9"
        "z");  // é would pass the limit; z fits
    EXPECT_EQ(field.GetText(), "\xE6\x97\xA5z");

    field.maxLength = 255;
    field.SetText("\xC3\xA9\xE6\x97\xA5", false);  // é日
    field.SetFont(nullptr);
    field.font = manager.fontMaker("Tahoma", 8, 0, false);  // 7 pixels a byte: é 14, 日 21
    manager.MouseDown(10 + 4 + 20, 30, 1);                  // left of the middle of 日 (24.5)
    manager.MouseUp(10 + 4 + 20, 30, 1);
    EXPECT_EQ(field.caret, 2u);
    manager.MouseDown(10 + 4 + 25, 30, 1);
    manager.MouseUp(10 + 4 + 25, 30, 1);
    EXPECT_EQ(field.caret, 5u);
}

}  // namespace
}  // namespace Kesto
