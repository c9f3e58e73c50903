// Check boxes toggle on any button and draw the look of their state.
#include "WidgetTestSupport.h"
#include "widgets/Checkbox.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

using Testing::CheckboxLog;
using Testing::CoordImage;
using Testing::Painter;
using Testing::Pixel;
using Testing::SolidImage;
using Testing::TestManager;
using Events = std::vector<std::string>;

// Five codes give five events, so a press and its release together toggle once. An odd number of
// toggles leaves the box on.
TEST(CheckboxTest, EveryButtonToggles) {
    TestManager manager;
    CheckboxLog listener;
    Checkbox box(nullptr, nullptr, 7, &listener);
    box.Resize(0, 0, 10, 10);
    manager.AddWidget(&box);
    for (int code : {1, 2, -1, -2, 3}) {
        manager.MouseDown(5, 5, code);
        manager.MouseUp(5, 5, code);
    }
    EXPECT_EQ(listener.events, (Events{"7=on", "7=off", "7=on", "7=off", "7=on"}));
    EXPECT_TRUE(box.IsChecked());
    // The first press enters the box without a move before it. The mouse never leaves after that,
    // so the cursor is asked for once.
    EXPECT_EQ(manager.cursors, (std::vector<int>{1}));  // the hand on entering
    manager.RemoveWidget(&box);
}

TEST(CheckboxTest, SetCheckedNotifiesOnlyWhenAskedAndNoListenerIsFine) {
    CheckboxLog listener;
    Checkbox box(nullptr, nullptr, 2, &listener);
    box.SetChecked(true, false);
    box.SetChecked(false, true);
    // The first call changed the state without asking for a notice, so it left no entry.
    EXPECT_EQ(listener.events, (Events{"2=off"}));
    Checkbox silent(nullptr, nullptr, 3, nullptr);
    // Called on the box directly, with no manager. The press checks it, and the next call asks for
    // a notice that nobody is there to hear.
    silent.MouseDown(0, 0, 1);
    silent.SetChecked(false, true);
    EXPECT_FALSE(silent.IsChecked());
}

TEST(CheckboxTest, ATranslucentLookIsRepaintedOverWhatLiesBelowNotOverItself) {
    TestManager manager;
    manager.SetSize(20, 10);
    auto screen = SolidImage(20, 10, 0xFF000000u);
    manager.screenImage = screen.get();
    Painter ground(0xFF0000C8u);  // opaque
    ground.Resize(0, 0, 20, 10);
    auto off = SolidImage(4, 4, 0x80FF0000u);  // half-transparent red
    auto on = SolidImage(4, 4, 0x8000FF00u);
    Checkbox box(off.get(), on.get(), 1, nullptr);
    box.Resize(2, 2, 4, 4);
    manager.AddWidget(&ground);
    manager.AddWidget(&box);
    ASSERT_TRUE(manager.PaintScreen());
    const uint32_t offLook = Pixel(*screen, 3, 3);
    for (int i = 0; i < 4; ++i) {
        manager.MouseDown(3, 3, 1);
        manager.MouseUp(3, 3, 1);
        // This undoes the click's toggle, so each of the four paints shows the off look again.
        // Blended over itself, its red would deepen every time.
        box.SetChecked(!box.IsChecked(), false);
        manager.PaintScreen();
    }
    // Toggled eight times: back off, and blended once over the ground.
    EXPECT_EQ(Pixel(*screen, 3, 3), offLook);
    // Shows that the box was drawn at all; otherwise bare ground would match itself above.
    EXPECT_NE(offLook, 0xFF0000C8u);
    manager.RemoveWidget(&box);
    manager.RemoveWidget(&ground);
}

TEST(CheckboxTest, LooksFromTwoImagesOrTwoRectangles) {
    auto off = SolidImage(3, 3, 0xFFFF0000u);
    auto on = SolidImage(3, 3, 0xFF00FF00u);
    Checkbox box(off.get(), on.get(), 1, nullptr);
    auto screen = SolidImage(3, 3, 0xFF000000u);
    Graphics g(screen.get());
    box.Draw(&g);
    EXPECT_EQ(Pixel(*screen, 1, 1), 0xFFFF0000u);
    box.checked = true;
    box.Draw(&g);
    EXPECT_EQ(Pixel(*screen, 1, 1), 0xFF00FF00u);

    auto sheet = CoordImage(6, 3);
    Checkbox parts(sheet.get(), nullptr, 1, nullptr);
    parts.offRect = {0, 0, 3, 3};
    parts.onRect = {3, 0, 3, 3};
    parts.Draw(&g);
    // Red is the source column: 0 where the off part starts, 3 for the on part. The screen was
    // green before, so black here is the off part's own pixel.
    EXPECT_EQ(Pixel(*screen, 0, 0), 0xFF000000u);
    parts.checked = true;
    parts.Draw(&g);
    EXPECT_EQ(Pixel(*screen, 0, 0), 0xFF030000u);
}

}  // namespace
}  // namespace Kesto
