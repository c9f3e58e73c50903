// The slider dragged through the manager: clamping at both ends, notices of
// real changes only, the final notice on release; its track and thumb drawn.
#include "WidgetTestSupport.h"
#include "widgets/Slider.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

using Testing::CoordImage;
using Testing::Pixel;
using Testing::SliderLog;
using Testing::SolidImage;
using Testing::TestManager;

class SliderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        slider.Resize(0, 0, 100, 10);  // travel 90 for a 10-pixel thumb
        manager.AddWidget(&slider);
    }
    void TearDown() override { manager.RemoveWidget(&slider); }
    TestManager manager;
    SliderLog listener;
    std::unique_ptr<MemoryImage> knob = SolidImage(10, 6, 0xFFFFFFFFu);
    Slider slider{nullptr, knob.get(), 4, &listener};
};

TEST_F(SliderFixture, DragClampsAndReportsRealChangesThenTheFinalValue) {
    manager.MouseMove(5, 5);
    manager.MouseDown(5, 5, 1);  // grabbed 5 pixels into the thumb
    EXPECT_TRUE(slider.dragging);
    for (int x : {50, 500, 600, -300, -100}) manager.MouseMove(x, 5);
    manager.MouseUp(-100, 5, 1);
    EXPECT_EQ(listener.values, (std::vector<double>{0.5, 1.0, 0.0, 0.0}));
    EXPECT_EQ(listener.ids, (std::vector<int>{4, 4, 4, 4}));
    EXPECT_EQ(slider.value, 0.0);
    EXPECT_FALSE(slider.dragging);
    // Over the thumb: dragging hand; pressed: dragging hand; released: arrow.
    EXPECT_EQ(manager.cursors, (std::vector<int>{2, 2, 0}));
}

TEST_F(SliderFixture, PressBesideTheThumbDoesNotDrag) {
    slider.SetValue(0.5);  // thumb at 45..54
    manager.MouseDown(20, 5, 1);
    manager.MouseMove(30, 5);
    EXPECT_FALSE(slider.dragging);
    EXPECT_TRUE(listener.values.empty());
    manager.MouseUp(30, 5, 1);
    EXPECT_EQ(listener.values, (std::vector<double>{0.5}));  // the release reports anyway
}

TEST_F(SliderFixture, CursorFollowsTheThumbAndSetValueStoresAsGiven) {
    slider.SetValue(1.0);  // thumb at 90..99
    manager.MouseMove(89, 5);
    manager.MouseMove(90, 5);
    manager.MouseMove(99, 5);
    manager.MouseMove(150, 50);  // left the slider
    EXPECT_EQ(manager.cursors, (std::vector<int>{0, 2, 2, 0}));
    slider.SetValue(1.5);
    EXPECT_EQ(slider.value, 1.5);
    EXPECT_TRUE(listener.values.empty());
}

TEST_F(SliderFixture, TrackFromThreeCellsAndTheThumb) {
    auto rail = CoordImage(9, 4);  // cells of 3; red = source column, green = source row
    slider.railImage = rail.get();
    slider.SetValue(0.5);  // thumb at 45..54, rows 2..7
    auto screen = SolidImage(100, 10, 0xFF000000u);
    Graphics g(screen.get());
    slider.Draw(&g);
    auto source = [](int column, int row) { return 0xFF000000u | (column << 16) | (row << 8); };
    EXPECT_EQ(Pixel(*screen, 0, 3), source(0, 0));
    EXPECT_EQ(Pixel(*screen, 2, 6), source(2, 3));
    EXPECT_EQ(Pixel(*screen, 44, 3), source(5, 0));  // copy at 42
    EXPECT_EQ(Pixel(*screen, 60, 4), source(3, 1));  // copy at 60
    EXPECT_EQ(Pixel(*screen, 96, 3), source(3, 0));  // the last copy, cut at 97
    EXPECT_EQ(Pixel(*screen, 97, 3), source(6, 0));  // the right end
    EXPECT_EQ(Pixel(*screen, 99, 6), source(8, 3));
    EXPECT_EQ(Pixel(*screen, 50, 3), 0xFFFFFFFFu);  // the thumb over the track
    EXPECT_EQ(Pixel(*screen, 50, 7), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(*screen, 50, 8), 0xFF000000u);
    EXPECT_EQ(Pixel(*screen, 30, 2), 0xFF000000u);  // above the track
}

}  // namespace
}  // namespace Kesto
