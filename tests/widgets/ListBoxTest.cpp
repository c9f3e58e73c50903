// The list box: selecting and activating lines by mouse and keys, scrolling,
// and what it draws.
#include "WidgetTestSupport.h"
#include "platform/WindowMessage.h"
#include "widgets/ListBox.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

using Testing::TestManager;

// Puts a six-line list that shows four rows into a recording manager, then selects, activates and
// scrolls by mouse and keys and checks the selected line, the top row and the drawing. Activations
// arrive through a callback that appends the index to a vector, so a missing or doubled one shows.
// The fixture adds the list before each test and removes it afterwards.
struct ListFixture : ::testing::Test {
    void SetUp() override {
        // Rows are 16 pixels (font height 14 + 2): 70 pixels show 4 of them.
        list.Resize(20, 10, 100, 70);
        manager.AddWidget(&list);
        list.SetItems({"zero", "one", "two", "three", "four", "five"});
        list.onActivate = [this](int index) { activated.push_back(index); };
    }
    void TearDown() override { manager.RemoveWidget(&list); }
    void ClickRow(int visibleRow, int clickCode) {
        // List top 10, border 2, then 5 pixels into the row: row 1 gives 33. Rows count from the
        // first one shown, not from the first item.
        const int y = 10 + 2 + visibleRow * 16 + 5;
        manager.MouseMove(40, y);
        manager.MouseDown(40, y, clickCode);
        // The release after a double click is sent with code 1.
        manager.MouseUp(40, y, clickCode == 2 ? 1 : clickCode);
    }
    TestManager manager;
    ListBox list;
    std::vector<int> activated;
};

TEST_F(ListFixture, ClickSelectsDoubleClickActivates) {
    EXPECT_EQ(list.VisibleRows(), 4);
    ClickRow(1, 1);
    EXPECT_EQ(list.selected, 1);
    EXPECT_TRUE(activated.empty());
    ClickRow(2, 2);
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(activated, std::vector<int>{2});
    // RowAt takes y relative to the list; 1 still lies in the border above the first row.
    EXPECT_EQ(list.RowAt(1), -1);
    EXPECT_EQ(list.RowAt(2 + 16 * 6), -1);  // below the last line
}

TEST_F(ListFixture, KeysMoveTheSelectionAndKeepItInView) {
    manager.SetFocus(&list);
    const struct {
        int key;
        int selected, top;
    } steps[] = {{VK_DOWN, 1, 0}, {VK_DOWN, 2, 0}, {VK_END, 5, 2}, {VK_DOWN, 5, 2},
                 {VK_UP, 4, 2},   {VK_HOME, 0, 0}, {VK_UP, 0, 0}};
    // Each step continues from the last. End selects 5 and scrolls to 5 - 4 + 1 = 2; Up to 4 stays
    // within the rows shown, so the top row does not change.
    for (const auto& step : steps) {
        manager.KeyDown(step.key);
        EXPECT_EQ(list.selected, step.selected) << step.key;
        EXPECT_EQ(list.topRow, step.top) << step.key;
    }
    manager.KeyDown(VK_RETURN);
    EXPECT_EQ(activated, std::vector<int>{0});
}

TEST_F(ListFixture, WheelScrollsWithinTheList) {
    manager.MouseMove(40, 20);
    list.MouseWheel(-1);
    EXPECT_EQ(list.topRow, 1);
    list.MouseWheel(-5);
    EXPECT_EQ(list.topRow, 2);  // 6 lines, 4 shown
    list.MouseWheel(3);
    EXPECT_EQ(list.topRow, 0);
    list.MouseWheel(-1);
    ClickRow(0, 1);
    // Scrolled by one, so the first visible row is item 1.
    EXPECT_EQ(list.selected, 1);
}

TEST_F(ListFixture, DrawsRowsWithTheSelectionInverted) {
    // At the origin, list and image coordinates coincide.
    list.Resize(0, 0, 100, 70);
    list.selected = 1;
    MemoryImage screen(nullptr);
    screen.Create(100, 70);
    Graphics g(&screen);
    list.Draw(&g);
    EXPECT_EQ(Testing::Pixel(screen, 0, 0), 0xFF404040u);
    EXPECT_EQ(Testing::Pixel(screen, 50, 10), 0xFFFFFFFFu);
    EXPECT_EQ(Testing::Pixel(screen, 2, 18), 0xFF316AC5u);  // row 1 spans y 18..33
    EXPECT_EQ(Testing::Pixel(screen, 97, 33), 0xFF316AC5u);
    EXPECT_EQ(Testing::Pixel(screen, 50, 34), 0xFFFFFFFFu);
    // The two items below the view are not drawn.
    ASSERT_EQ(manager.text->size(), 4u);
    EXPECT_EQ((*manager.text)[0], (Testing::TextDraw{4, 13, "zero", Color(0, 0, 0)}));
    EXPECT_EQ((*manager.text)[1], (Testing::TextDraw{4, 29, "one", Color(255, 255, 255)}));
    EXPECT_EQ((*manager.text)[3], (Testing::TextDraw{4, 61, "three", Color(0, 0, 0)}));
}

}  // namespace
}  // namespace Kesto
