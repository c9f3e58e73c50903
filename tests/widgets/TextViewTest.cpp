#include "widgets/TextView.h"

#include "platform/WindowMessage.h"
#include "widgets/EditBox.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

using Testing::RecordingFont;
using Testing::TestManager;

// Recording font: 7 pixels a character, line spacing 14. A box 100 wide has
// 100 - 2*3 - 12 = 82 pixels for text: 11 characters a line.
struct TextViewTest : ::testing::Test {
    void SetUp() override {
        RecordingFont font(manager.text);
        view.SetFont(&font);
        view.Resize(10, 20, 100, 48);  // (48 - 6) / 14 = 3 visible lines
        manager.AddWidget(&view);
    }
    void TearDown() override { manager.RemoveWidget(&view); }
    TestManager manager;
    TextView view;
};

TEST_F(TextViewTest, WrapsAtSpacesAndBreaksLongWords) {
    view.SetText("one two three four\r\nabcdefghijklmnopqrstuvwxyz\n\nend");
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{"one two ", "three four", "abcdefghijk", "lmnopqrstuv",
                                                      "wxyz", "", "end"}));
}

TEST_F(TextViewTest, BreaksLongWordsBetweenUtf8Characters) {
    // 日 is 3 bytes (21 pixels with this font): four would take 84 of the 82.
    const std::string nichi = "\xE6\x97\xA5";
    view.SetText(nichi + nichi + nichi + nichi + nichi + nichi + nichi);
    EXPECT_EQ(view.Lines(), (std::vector<std::string>{nichi + nichi + nichi, nichi + nichi + nichi, nichi}));
}

TEST_F(TextViewTest, DrawsOnlyTheVisibleLinesAtTheirBaselines) {
    view.SetText("a\r\nb\r\nc\r\nd");
    manager.text->clear();
    MemoryImage screen(nullptr);
    screen.Create(200, 100);
    manager.screenImage = &screen;
    manager.PaintScreen();
    ASSERT_EQ(manager.text->size(), 3u);
    EXPECT_EQ((*manager.text)[0].text, "a");
    EXPECT_EQ((*manager.text)[0].x, 13);
    EXPECT_EQ((*manager.text)[0].y, 20 + 3 + 10);
    EXPECT_EQ((*manager.text)[2].y, 20 + 3 + 10 + 28);
    manager.screenImage = nullptr;
}

TEST_F(TextViewTest, ScrollsWithWheelKeysAndTheBarWithinBounds) {
    view.SetText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    EXPECT_TRUE(view.CanScroll());
    view.MouseWheel(-120);
    EXPECT_EQ(view.FirstVisibleLine(), 3);
    view.KeyDown(VK_END);
    EXPECT_EQ(view.FirstVisibleLine(), 7);  // 10 lines, 3 visible
    view.MouseWheel(-120);
    EXPECT_EQ(view.FirstVisibleLine(), 7);
    view.KeyDown(VK_UP);
    EXPECT_EQ(view.FirstVisibleLine(), 6);
    manager.MouseMove(105, 22);  // the upper half of the scroll bar pages up
    manager.MouseDown(105, 22, 1);
    manager.MouseUp(105, 22, 1);
    EXPECT_EQ(view.FirstVisibleLine(), 3);
    view.KeyDown(VK_HOME);
    EXPECT_EQ(view.FirstVisibleLine(), 0);
    view.SetText("short");
    EXPECT_FALSE(view.CanScroll());
}

// An edit box of `limit` bytes in a recording font, with the keyboard.
struct FocusedEditBox {
    explicit FocusedEditBox(int limit) : box(limit), font(manager.text) {
        box.SetFont(&font);
        box.Resize(0, 0, 100, 48);
        manager.AddWidget(&box);
        manager.SetFocus(&box);
    }
    ~FocusedEditBox() { manager.RemoveWidget(&box); }
    TestManager manager;
    EditBox box;
    RecordingFont font;
};

TEST(EditBoxTest, TypesAppendsEnterAsCrLfAndBackspacesWholeLineEnds) {
    FocusedEditBox focused(12);
    TestManager& manager = focused.manager;
    EditBox& box = focused.box;
    for (char c : std::string("ab\rc\x01")) manager.KeyChar(c);
    EXPECT_EQ(box.GetText(), "ab\r\nc");
    manager.KeyChar('\b');
    manager.KeyChar('\b');
    EXPECT_EQ(box.GetText(), "ab");
    for (char c : std::string("0123456789xyz")) manager.KeyChar(c);
    EXPECT_EQ(box.GetText(), "ab0123456789");  // at most 12 bytes
    manager.KeyChar('\r');                     // a line end would pass the limit
    EXPECT_EQ(box.GetText(), "ab0123456789");
    for (int i = 0; i < 20; ++i) manager.KeyChar('\b');
    EXPECT_EQ(box.GetText(), "");
}

TEST(EditBoxTest, TypesUtf8CharactersWholeAndBackspacesThemWhole) {
    FocusedEditBox focused(8);
    TestManager& manager = focused.manager;
    EditBox& box = focused.box;
    // Ж (2 bytes), 日 (3 bytes), a Latin-1 é from an 8-bit demo, then 本 (3
    // bytes), which would pass the 8-byte limit.
    for (char c : std::string("\xD0\x96\xE6\x97\xA5\xE9\r")) manager.KeyChar(c);
    EXPECT_EQ(box.GetText(), "\xD0\x96\xE6\x97\xA5\xC3\xA9");
    for (char c : std::string("\xE6\x9C\xAC")) manager.KeyChar(c);
    EXPECT_EQ(box.GetText(), "\xD0\x96\xE6\x97\xA5\xC3\xA9");
    manager.KeyChar('\b');
    EXPECT_EQ(box.GetText(), "\xD0\x96\xE6\x97\xA5");
    manager.KeyChar('\b');
    EXPECT_EQ(box.GetText(), "\xD0\x96");
    box.SetText("\xE6\x97\xA5\xE6\x9C\xAC\xE6\x9C\xAC");  // cut between characters
    EXPECT_EQ(box.GetText(), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(EditBoxTest, KeepsTheLastLineInView) {
    FocusedEditBox focused(1000);
    TestManager& manager = focused.manager;
    EditBox& box = focused.box;
    for (int i = 0; i < 6; ++i) manager.KeyChar('\r');
    EXPECT_EQ(box.Lines().size(), 7u);
    EXPECT_EQ(box.FirstVisibleLine(), 4);
}

}  // namespace
}  // namespace Kesto
