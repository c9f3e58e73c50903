// A small screen of every control driven end to end: window messages go
// through the application's queue (the path real SDL events take) into the
// widget manager, and each step checks what the listeners heard and what was
// painted. A second screen paints through a headless display device.
#include "WidgetTestSupport.h"

#include "app/FakeClock.h"
#include "app/KestoAppBase.h"
#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Surface.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Checkbox.h"
#include "widgets/Dialog.h"
#include "widgets/DialogButton.h"
#include "widgets/HyperlinkWidget.h"
#include "widgets/Slider.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

using Testing::Pixel;
using Testing::SolidImage;
using Testing::TestManager;
using Events = std::vector<std::string>;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u,
                   kPanel = 0xFF303030u;

struct Heard : ButtonListener, CheckboxListener, SliderListener {
    void OnButtonClicked(int id) override { events.push_back("click" + std::to_string(id)); }
    void OnButtonPressed(int id, int code) override {
        events.push_back("press" + std::to_string(id) + "/" + std::to_string(code));
    }
    void OnCheckboxToggled(int id, bool checked) override {
        events.push_back("box" + std::to_string(id) + (checked ? "=on" : "=off"));
    }
    void OnSliderMoved(int id, double value) override {
        events.push_back("slider" + std::to_string(id) + "=" + std::to_string(static_cast<int>(value * 100)));
    }
    Events events;
};

// A plain background that fills the screen.
struct Panel : Widget {
    void Draw(Graphics* g) override {
        g->SetColor(Color(kPanel));
        g->FillRect(0, 0, width, height);
    }
};

class ScreenApp : public KestoAppBase {
public:
    ScreenApp() {
        SetClock(&clock);
        widgetManager = manager = new TestManager();
        manager->SetSize(200, 120);
        manager->cursorRequest = [this](int kind) { SetCursorKind(kind); };
    }
    Dialog* MakeDialog(int dialogId, bool isModal, const std::string& header, const std::string& lines,
                       const std::string& footer, int buttonSet) override {
        auto* dialog = new Dialog(box.get(), box.get(), dialogId, isModal, header, lines, footer, buttonSet);
        dialog->Resize(40, 20, 120, 90);
        return dialog;
    }
    void OnButtonClicked(int id) override { dialogClicks.push_back(id); }
    void Send(uint32_t message, uint32_t wParam, int x, int y) {
        WindowProc({WindowId::Main, message, wParam, MakeLParam(x, y)});
    }
    void Click(int x, int y, uint32_t down = WM_LBUTTONDOWN, uint32_t up = WM_LBUTTONUP) {
        Send(WM_MOUSEMOVE, 0, x, y);
        Send(down, MK_LBUTTON, x, y);
        Send(up, 0, x, y);
        ProcessMessageQueue();
    }

    FakeClock clock;
    TestManager* manager;
    std::unique_ptr<MemoryImage> box = SolidImage(9, 12, 0xFF0000FFu);
    std::vector<int> dialogClicks;
};

TEST(ControlsScreenTest, EveryControlThroughTheMessageQueue) {
    ScreenApp app;
    auto screen = SolidImage(200, 120, kBlack);
    app.manager->screenImage = screen.get();
    auto off = SolidImage(10, 10, kRed);
    auto on = SolidImage(10, 10, kGreen);
    auto knob = SolidImage(10, 8, kWhite);
    Heard heard;

    Panel panel;
    panel.Resize(0, 0, 200, 120);
    ButtonWidget button(1, &heard);
    button.Resize(10, 10, 60, 20);
    button.label = "Go";
    HyperlinkWidget link(2, &heard);
    link.Resize(80, 10, 60, 20);
    link.label = "more";
    Checkbox box(off.get(), on.get(), 3, &heard);
    box.Resize(10, 40, 10, 10);
    Slider slider(nullptr, knob.get(), 4, &heard);
    slider.Resize(10, 60, 100, 10);  // thumb travel 90
    for (Widget* w : std::vector<Widget*>{&panel, &button, &link, &box, &slider}) app.manager->AddWidget(w);

    EXPECT_TRUE(app.manager->PaintScreen());
    EXPECT_EQ(Pixel(*screen, 10, 10), kWhite);  // raised bevel
    EXPECT_EQ(Pixel(*screen, 69, 29), kBlack);
    EXPECT_EQ(Pixel(*screen, 15, 45), kRed);
    EXPECT_EQ(Pixel(*screen, 10, 61), kWhite);  // thumb at the left end
    EXPECT_EQ(Pixel(*screen, 5, 5), kPanel);

    // Press the button and hold it: its look goes down; release: a click.
    app.Send(WM_MOUSEMOVE, 0, 20, 20);
    app.Send(WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    app.ProcessMessageQueue();
    EXPECT_TRUE(app.manager->PaintScreen());
    EXPECT_EQ(Pixel(*screen, 10, 10), kBlack);
    EXPECT_EQ(Pixel(*screen, 69, 29), kWhite);
    app.Send(WM_LBUTTONUP, 0, 20, 20);
    app.ProcessMessageQueue();
    EXPECT_TRUE(app.manager->PaintScreen());
    EXPECT_EQ(Pixel(*screen, 10, 10), kWhite);

    // The link shows the hand; the right button toggles the check box.
    app.Click(100, 20);
    EXPECT_EQ(app.cursorKind, 1);
    app.Click(15, 45, WM_RBUTTONDOWN, WM_RBUTTONUP);
    EXPECT_EQ(app.cursorKind, 1);  // the check box has the hand too
    EXPECT_TRUE(app.manager->PaintScreen());
    EXPECT_EQ(Pixel(*screen, 15, 45), kGreen);

    // Drag the slider's thumb far right, then back to the middle.
    app.Send(WM_MOUSEMOVE, 0, 15, 65);
    app.Send(WM_LBUTTONDOWN, MK_LBUTTON, 15, 65);
    app.Send(WM_MOUSEMOVE, MK_LBUTTON, 400, 65);
    app.Send(WM_MOUSEMOVE, MK_LBUTTON, 60, 65);
    app.Send(WM_LBUTTONUP, 0, 60, 65);
    app.ProcessMessageQueue();
    EXPECT_EQ(app.cursorKind, 0);
    EXPECT_TRUE(app.manager->PaintScreen());
    EXPECT_EQ(Pixel(*screen, 10, 61), kPanel);  // the old thumb area is repainted
    EXPECT_EQ(Pixel(*screen, 55, 61), kWhite);  // (60 - 5 - 10) / 90 = 0.5: thumb at 55..64
    EXPECT_EQ(Pixel(*screen, 64, 68), kWhite);
    EXPECT_EQ(Pixel(*screen, 65, 61), kPanel);

    EXPECT_EQ(heard.events, (Events{"press1/1", "click1", "press2/1", "click2", "box3=on", "slider4=100",
                                    "slider4=50", "slider4=50"}));

    // Tab moves the focus along the tab order.
    button.nextInTabOrder = &link;
    app.manager->SetFocus(&button);
    app.Send(WM_KEYDOWN, VK_TAB, 0, 1);
    app.Send(WM_KEYUP, VK_TAB, 0, 1);
    app.ProcessMessageQueue();
    EXPECT_EQ(app.manager->keyboardFocus, &link);
    EXPECT_TRUE(link.hasFocus);

    // A modal dialog takes the mouse from everything below it.
    heard.events.clear();
    Dialog* dialog = app.OpenDialog(1, true, "Quit?", "Sure?", "", 2);
    app.Click(20, 20);
    EXPECT_TRUE(heard.events.empty());
    EXPECT_TRUE(app.manager->PaintScreen());
    EXPECT_EQ(Pixel(*screen, 40, 20), 0xFF0000FFu);  // the dialog's box
    EXPECT_EQ(Pixel(*screen, 150, 100), 0xFF0000FFu);
    const Widget* ok = dialog->acceptButton;
    app.Click(ok->x + 2, ok->y + 2);
    EXPECT_EQ(dialog->result, 1);
    EXPECT_EQ(app.dialogClicks, (std::vector<int>{2001}));
    app.CloseDialog(1);
    app.Click(20, 20);
    EXPECT_EQ(heard.events, (Events{"press1/1", "click1"}));
    // The dialog's area is repainted from what lies below it.
    EXPECT_TRUE(app.manager->PaintScreen());
    EXPECT_EQ(Pixel(*screen, 150, 100), kPanel);
    EXPECT_EQ(Pixel(*screen, 40, 20), 0xFFD4D4D4u);  // the button's face

    for (Widget* w : std::vector<Widget*>{&panel, &button, &link, &box, &slider})
        app.manager->RemoveWidget(w);
}

TEST(ControlsScreenTest, PaintsThroughTheDisplayWithSystemFonts) {
    DDInterface display;
    display.SetScreenMode(120, 40, 32);
    ASSERT_EQ(display.Init(nullptr, true), DDInterface::RESULT_OK);
    WidgetManager manager;
    manager.SetSize(120, 40);
    DDImage* screen = display.GetScreenImage();
    manager.screenImage = screen;
    Panel panel;
    panel.Resize(0, 0, 120, 40);
    Testing::ButtonLog none;
    ButtonWidget button(1, &none);
    button.Resize(10, 5, 100, 30);
    button.label = "Label";
    button.SetColor(0, Color(255, 0, 0));
    Widget floating;
    floating.Resize(0, 0, 1, 1);
    floating.SetFloating(true);
    for (Widget* w : std::vector<Widget*>{&panel, &button, &floating}) manager.AddWidget(w);

    EXPECT_TRUE(manager.PaintScreen());
    EXPECT_EQ(screen->lockCount, 0);
    ASSERT_NE(dynamic_cast<DDImage*>(manager.cacheImage.get()), nullptr);  // the layer is a display image
    auto* font = dynamic_cast<SysFont*>(button.font);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFaceName(), "SansSerif");
    // The label is drawn in red inside the button, nowhere else.
    Surface& surface = *screen->GetSurface();
    int reddish = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t word = surface.Get(x, y) & 0xFFFFFF;
            const bool red = (word >> 16) > 0x80 && ((word >> 8) & 0xFF) < 0x60;
            if (red) {
                ++reddish;
                EXPECT_TRUE(x >= 11 && x < 108 && y >= 6 && y < 33) << x << "," << y;
            }
        }
    ASSERT_TRUE(font->IsValid()) << "no font installed";
    EXPECT_GT(reddish, 10);
    EXPECT_EQ(surface.Get(0, 39) & 0xFFFFFF, kPanel & 0xFFFFFF);
    for (Widget* w : std::vector<Widget*>{&panel, &button, &floating}) manager.RemoveWidget(w);
}

}  // namespace
}  // namespace Kesto
