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

}  // namespace
}  // namespace Kesto
