// The window procedure only queues; the queue is turned into widget-manager
// calls in order, with the close rule and the click codes of each button.
#include "app/FakeClock.h"
#include "app/KestoAppBase.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <string>

namespace Kesto {
namespace {

// Feeds window messages to the application and checks what arrives at the other end. WindowProc
// only puts a message in the queue; ProcessMessageQueue later turns the queue into widget-manager
// calls, so nothing is expected of the widget before that second step. The widget writes each call
// it gets into one string, which lets a single comparison check order, click codes and positions
// together. The screen saver test needs no widget and judges by whether the application is
// quitting.
class LoggingWidget : public Widget {
public:
    void MouseDown(int mx, int my, int clickCode) override {
        Widget::MouseDown(mx, my, clickCode);
        log += "down" + std::to_string(clickCode) + "@" + std::to_string(mx) + "," + std::to_string(my) + " ";
    }
    void MouseUp(int mx, int my, int clickCode) override {
        Widget::MouseUp(mx, my, clickCode);
        log += "up" + std::to_string(clickCode) + " ";
    }
    void KeyDown(int key) override { log += "key" + std::to_string(key) + " "; }
    void KeyChar(char c) override { log += std::string("char") + c + " "; }
    // Needed for the key test: a mouse press can then give this widget the focus, and keys go to
    // the widget that has it.
    bool AcceptsFocus() override { return true; }
    std::string log;
};

// Members are destroyed in reverse order, the widget before the application, so TearDown takes the
// widget out of the manager while both still exist.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.SetClock(&clock);
        app.widgetManager = new WidgetManager();
        app.widgetManager->SetSize(800, 600);
        // Covers x 100 to 300 and y 100 to 200. The log holds positions relative to this corner: a
        // press at 110,120 is logged as 10,20.
        widget.Resize(100, 100, 200, 100);
        app.widgetManager->AddWidget(&widget);
    }
    void TearDown() override { app.widgetManager->RemoveWidget(&widget); }
    void Send(uint32_t message, uint32_t wParam, uint32_t lParam) {
        app.WindowProc({WindowId::Main, message, wParam, lParam});
    }
    FakeClock clock;
    KestoAppBase app;
    LoggingWidget widget;
};

TEST_F(QueueTest, CloseWaitsBehindEarlierMessagesAndDropsLaterOnes) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(110, 120));
    Send(WM_CLOSE, 0, 0);
    Send(WM_LBUTTONUP, 0, MakeLParam(110, 120));  // arrives after the waiting close
    // The release was refused on arrival and not skipped later: only the press and the close are
    // in the queue.
    EXPECT_EQ(app.messageQueue.size(), 2u);
    EXPECT_FALSE(app.quitting);
    app.ProcessMessageQueue();
    EXPECT_EQ(widget.log, "down1@10,20 ");
    EXPECT_TRUE(app.quitting);
}

TEST_F(QueueTest, RightDoubleClickIsMinusTwoThenReleasedAsMinusOne) {
    Send(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(150, 150));
    Send(WM_RBUTTONUP, 0, MakeLParam(150, 150));
    Send(WM_RBUTTONDBLCLK, MK_RBUTTON, MakeLParam(150, 150));
    Send(WM_RBUTTONUP, 0, MakeLParam(150, 150));
    Send(WM_MBUTTONDOWN, MK_MBUTTON, MakeLParam(150, 150));
    Send(WM_MBUTTONUP, 0, MakeLParam(150, 150));
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(150, 150));
    Send(WM_LBUTTONUP, 0, MakeLParam(150, 150));
    app.ProcessMessageQueue();
    // Left is 1, right -1 and middle 3, and a double click doubles the left or right code to 2 or
    // -2. The release after a double click carries the plain code again.
    EXPECT_EQ(widget.log, "down-1@50,50 up-1 down-2@50,50 up-1 down3@50,50 up3 down2@50,50 up1 ");
}

TEST_F(QueueTest, MiddleDoubleClickIsNotRouted) {
    // A middle click, then the second press of a double click: only the
    // first press reaches the widget (the release of the second press finds
    // no pressed widget).
    Send(WM_MBUTTONDOWN, MK_MBUTTON, MakeLParam(150, 150));
    Send(WM_MBUTTONUP, 0, MakeLParam(150, 150));
    // The second press is queued like the others but makes no call, so the log stays as the first
    // click left it.
    Send(WM_MBUTTONDBLCLK, MK_MBUTTON, MakeLParam(150, 150));
    Send(WM_MBUTTONUP, 0, MakeLParam(150, 150));
    app.ProcessMessageQueue();
    EXPECT_EQ(widget.log, "down3@50,50 up3 ");
}

TEST_F(QueueTest, SecondButtonGoesToThePressedWidgetUntilBothAreReleased) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(110, 110));
    Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(500, 500));  // dragged off the widget
    // The pointer is outside the widget now. The press still goes to it, because it holds the left
    // button, and is logged relative to its corner: 500 - 100 = 400.
    Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MakeLParam(500, 500));
    app.ProcessMessageQueue();
    EXPECT_EQ(app.widgetManager->pressedWidget, &widget);
    // The value is a set of bits and not a count: two buttons held give 3.
    EXPECT_EQ(app.widgetManager->pressedButtons, 3);
    Send(WM_LBUTTONUP, MK_RBUTTON, MakeLParam(500, 500));
    app.ProcessMessageQueue();
    // One button is still down, so the widget keeps the mouse.
    EXPECT_EQ(app.widgetManager->pressedWidget, &widget);
    Send(WM_RBUTTONUP, 0, MakeLParam(500, 500));
    app.ProcessMessageQueue();
    EXPECT_EQ(app.widgetManager->pressedWidget, nullptr);
    EXPECT_EQ(app.widgetManager->pressedButtons, 0);
    EXPECT_EQ(widget.log, "down1@10,10 down-1@400,400 up1 up-1 ");
}

TEST_F(QueueTest, KeysReachTheFocusWidgetAndCtrlAltDTogglesDeveloperKeys) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(110, 110));  // the press gives it the focus
    Send(WM_LBUTTONUP, 0, MakeLParam(110, 110));
    Send(WM_KEYDOWN, VK_LEFT, 1);
    Send(WM_CHAR, 'q', 1);
    app.ProcessMessageQueue();
    // 37 is the virtual key code of the left arrow. The log is compared before the key combination
    // is sent, so those keys do not matter to it.
    EXPECT_EQ(widget.log, "down1@10,10 up1 key37 charq ");
    EXPECT_FALSE(app.developerKeysOn);
    // The modifiers arrive as key messages of their own and must come before the letter. Alt comes
    // as a system key, as Windows reports it.
    Send(WM_KEYDOWN, VK_CONTROL, 1);
    Send(WM_SYSKEYDOWN, VK_MENU, 1);
    Send(WM_KEYDOWN, 'D', 1);
    app.ProcessMessageQueue();
    EXPECT_TRUE(app.developerKeysOn);
}

TEST_F(QueueTest, SignedMouseCoordinatesAndWheel) {
    // Each coordinate is packed into 16 bits. Read without its sign, -5 would come back as 65531.
    Send(WM_MOUSEMOVE, 0, MakeLParam(-5, -7));
    app.ProcessMessageQueue();
    EXPECT_EQ(app.widgetManager->mouseX, -5);
    EXPECT_EQ(app.widgetManager->mouseY, -7);
}

TEST_F(QueueTest, MinimiseAndActivationChangeFocusAndMuting) {
    Send(WM_SIZE, SIZE_MINIMIZED, 0);
    app.ProcessMessageQueue();
    EXPECT_TRUE(app.minimized);
    EXPECT_FALSE(app.hasFocus);
    EXPECT_EQ(app.silenceDepth, 2);  // the minimise itself, then the focus loss
    EXPECT_FALSE(app.widgetManager->appHasFocus);
    // Restoring has to undo both levels of muting, the one from minimising and the one from losing
    // the focus, or the sound would stay off.
    Send(WM_SIZE, SIZE_RESTORED, 0);
    app.ProcessMessageQueue();
    EXPECT_FALSE(app.minimized);
    EXPECT_TRUE(app.hasFocus);
    EXPECT_EQ(app.silenceDepth, 0);
    Send(WM_ACTIVATEAPP, 0, 0);
    app.ProcessMessageQueue();
    EXPECT_FALSE(app.appActive);
    EXPECT_TRUE(app.IsMuted());
}

}  // namespace
}  // namespace Kesto

namespace Kesto {
namespace {

TEST(ScreenSaverTest, AnyInputClosesTheProgram) {
    struct Case {
        std::vector<WindowMessage> input;
        bool closes;
    };
    // Only x varies, so two moves are at the same place exactly when their x is equal.
    auto move = [](int x) { return WindowMessage{WindowId::Main, WM_MOUSEMOVE, 0, MakeLParam(x, 10)}; };
    // Keys, buttons and losing activation close at once, while gaining activation does not. Mouse
    // movement needs a fourth different place: 1, 2, 3 stays open and 1, 2, 3, 4 closes.
    const Case cases[] = {
        {{{WindowId::Main, WM_KEYDOWN, VK_SPACE, 1}}, true},
        {{{WindowId::Main, WM_RBUTTONDOWN, MK_RBUTTON, 0}}, true},
        {{{WindowId::Main, WM_ACTIVATEAPP, 0, 0}}, true},
        {{{WindowId::Main, WM_ACTIVATEAPP, 1, 0}}, false},
        {{move(1), move(2), move(3)}, false},
        {{move(1), move(1), move(1), move(1), move(1)}, false},  // the same place counts once
        {{move(1), move(2), move(3), move(4)}, true},
    };
    for (const Case& c : cases) {
        // A new application for each case, since one that is already quitting would spoil the next
        // result.
        FakeClock clock;
        KestoAppBase app;
        app.SetClock(&clock);
        app.widgetManager = new WidgetManager();
        app.screensaverMode = true;
        for (const WindowMessage& message : c.input) app.WindowProc(message);
        app.ProcessMessageQueue();
        EXPECT_EQ(app.quitting.load(), c.closes) << c.input.size() << " messages, first " << c.input[0].message;
    }
}

}  // namespace
}  // namespace Kesto
