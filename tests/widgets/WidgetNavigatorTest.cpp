// Walking the controls with the keys: the ring moves to the nearest control
// in the arrow's direction, Tab goes round in order, Enter presses, left and
// right move a slider, and only the controls the mouse could reach take part.
#include "WidgetTestSupport.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Checkbox.h"
#include "widgets/Slider.h"
#include "widgets/WidgetManager.h"

#include "platform/WindowMessage.h"

#include <gtest/gtest.h>

#include <map>

namespace Kesto {
namespace {

using Testing::ButtonLog;
using Testing::CheckboxLog;
using Testing::SliderLog;
using Testing::SolidImage;
using Testing::TestManager;

// A board of controls on the 200 x 100 screen:
//   [1] [2] [3]      row at y 10
//   [4]     [5]      row at y 40
//   [box 6]  [slider 7]  row at y 70
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int places[5][2] = {{10, 10}, {80, 10}, {150, 10}, {10, 40}, {150, 40}};
        for (int i = 0; i < 5; ++i) {
            buttons[i] = std::make_unique<ButtonWidget>(i + 1, &clicks);
            buttons[i]->Resize(places[i][0], places[i][1], 40, 20);
            manager.AddWidget(buttons[i].get());
            names[buttons[i].get()] = std::to_string(i + 1);
        }
        box.Resize(10, 70, 20, 20);
        slider.Resize(120, 75, 70, 10);
        manager.AddWidget(&box);
        manager.AddWidget(&slider);
        names[&box] = "box";
        names[&slider] = "slider";
    }
    void TearDown() override {
        for (Widget* w : std::vector<Widget*>(manager.widgets.begin(), manager.widgets.end()))
            manager.RemoveWidget(w);
    }
    std::string Ringed() {
        const Widget* at = manager.navigator.shown ? manager.navigator.current : nullptr;
        return at == nullptr ? "-" : names[at];
    }
    void Key(int key) {
        manager.KeyDown(key);
        manager.KeyUp(key);
    }
    TestManager manager;
    ButtonLog clicks;
    CheckboxLog ticks;
    SliderLog moves;
    std::unique_ptr<MemoryImage> off = SolidImage(20, 20, 0xFF000000u), on = SolidImage(20, 20, 0xFFFFFFFFu);
    std::unique_ptr<MemoryImage> rail = SolidImage(70, 10, 0xFF808080u),
                                 knob = SolidImage(10, 10, 0xFFFFFFFFu);
    Checkbox box{off.get(), on.get(), 6, &ticks};
    Slider slider{rail.get(), knob.get(), 7, &moves};
    std::unique_ptr<ButtonWidget> buttons[5];
    std::map<const Widget*, std::string> names;
};

TEST_F(NavigatorTest, ArrowsGoToTheNearestControlThatWay) {
    // The first key shows where the walk starts, the control nearest the middle.
    Key(VK_DOWN);
    EXPECT_EQ(Ringed(), "2");
    const struct {
        int key;
        const char* ringed;
    } walk[] = {
        {VK_RIGHT, "3"},  {VK_RIGHT, "3"},                           // nothing further right: it stays
        {VK_DOWN, "5"},   {VK_DOWN, "slider"}, {VK_LEFT, "slider"},  // left moves the slider instead
        {VK_UP, "5"},     {VK_LEFT, "4"},      {VK_UP, "1"},        {VK_DOWN, "4"},
        {VK_DOWN, "box"}, {VK_TAB, "slider"},  {VK_TAB, "1"},  // round in list order
    };
    for (const auto& step : walk) {
        Key(step.key);
        EXPECT_EQ(Ringed(), step.ringed) << step.key;
    }
    EXPECT_TRUE(moves.values.empty());  // already at its left end
    manager.keyDown[VK_SHIFT] = true;
    Key(VK_TAB);
    manager.keyDown[VK_SHIFT] = false;
    EXPECT_EQ(Ringed(), "slider");
}

TEST_F(NavigatorTest, EnterPressesTheRingedControl) {
    Key(VK_RETURN);  // not walked yet and no box open: only shows the ring
    EXPECT_TRUE(clicks.events.empty());
    Key(VK_RETURN);
    EXPECT_EQ(clicks.events, (std::vector<std::string>{"press2/1", "click2"}));
    Key(VK_LEFT);
    Key(VK_DOWN);
    Key(VK_DOWN);
    ASSERT_EQ(Ringed(), "box");
    Key(VK_SPACE);
    EXPECT_EQ(ticks.events, (std::vector<std::string>{"6=on"}));
    Key(VK_TAB);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    EXPECT_EQ(moves.values.size(), 2u);
    EXPECT_NEAR(slider.value, 0.2, 1e-9);
    // A disabled control is passed over.
    buttons[4]->SetDisabled(true);
    Key(VK_UP);
    EXPECT_EQ(Ringed(), "3");
}

TEST_F(NavigatorTest, AModalBoxKeepsTheWalkAndEnterPressesItsFirstOrOnlyControl) {
    ButtonWidget panel(0, nullptr);
    panel.navigable = false;
    panel.Resize(60, 30, 100, 60);
    ButtonWidget yes(8, &clicks), no(9, &clicks);
    yes.Resize(70, 60, 30, 20);
    no.Resize(120, 60, 30, 20);
    manager.AddWidget(&panel);
    manager.AddWidget(&yes);
    manager.AddWidget(&no);
    manager.SetModalWidget(&panel);
    names[&yes] = "yes";
    names[&no] = "no";
    Key(VK_RETURN);
    EXPECT_EQ(clicks.events, (std::vector<std::string>{"press8/1", "click8"}));
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    Key(VK_UP);  // the controls below the box take no part
    EXPECT_EQ(Ringed(), "no");
    // Enter where there is only one control presses it, box or not.
    manager.SetModalWidget(nullptr);
    for (Widget* w : {static_cast<Widget*>(&panel), static_cast<Widget*>(&yes), static_cast<Widget*>(&no)})
        manager.RemoveWidget(w);
    for (auto& button : buttons) manager.RemoveWidget(button.get());
    manager.RemoveWidget(&box);
    manager.RemoveWidget(&slider);
    ButtonWidget play(10, &clicks);
    play.Resize(80, 40, 40, 20);
    manager.AddWidget(&play);
    clicks.events.clear();
    Key(VK_RETURN);
    EXPECT_EQ(clicks.events, (std::vector<std::string>{"press10/1", "click10"}));
    manager.RemoveWidget(&play);
    for (Widget* w : {static_cast<Widget*>(&panel), static_cast<Widget*>(&yes), static_cast<Widget*>(&no)})
        manager.RemoveWidget(w);
}

// A focused widget that uses the keys keeps them; the mouse takes the ring away.
TEST_F(NavigatorTest, TheWalkGivesWayToTheFocusAndTheMouse) {
    struct Field : Widget {
        bool AcceptsFocus() override { return true; }
        void KeyDown(int key) override { keys.push_back(key); }
        std::vector<int> keys;
    } field;
    field.Resize(0, 95, 200, 5);
    manager.AddWidget(&field);
    manager.SetFocus(&field);
    Key(VK_DOWN);
    Key(VK_RETURN);
    EXPECT_EQ(field.keys, (std::vector<int>{VK_DOWN, VK_RETURN}));
    EXPECT_EQ(Ringed(), "-");
    manager.SetFocus(nullptr);
    Key(VK_DOWN);
    EXPECT_EQ(Ringed(), "2");
    // The ringed control is pressed even when a widget took the focus since.
    manager.SetFocus(&field);
    Key(VK_RETURN);
    EXPECT_EQ(clicks.events, (std::vector<std::string>{"press2/1", "click2"}));
    manager.MouseMove(5, 5);
    EXPECT_EQ(Ringed(), "-");
    manager.RemoveWidget(&field);
}

TEST_F(NavigatorTest, TheRingIsDrawnInsideTheControlsEdge) {
    MemoryImage screen(nullptr);
    screen.Create(200, 100);
    manager.screenImage = &screen;
    Key(VK_DOWN);
    manager.PaintScreen();
    auto pixel = [&](int x, int y) { return screen.GetPixels()[y * 200 + x]; };
    EXPECT_EQ(pixel(80, 10), 0xFFFFE678u);   // button 2's corner
    EXPECT_EQ(pixel(81, 11), 0xFFFFE678u);   // two pixels deep
    EXPECT_EQ(pixel(119, 29), 0xFFFFE678u);  // the far corner
    EXPECT_NE(pixel(82, 12), 0xFFFFE678u);
    EXPECT_NE(pixel(10, 10), 0xFFFFE678u);  // not on the others
    // Once gone, the control is drawn again without it.
    manager.MouseMove(5, 5);
    manager.PaintScreen();
    EXPECT_NE(pixel(80, 10), 0xFFFFE678u);
    manager.screenImage = nullptr;
}

}  // namespace
}  // namespace Kesto
