// The application started headless: the window and the display device come
// up together, the widget manager draws into the display's screen image, and
// the cursor follows the widgets' requests.
#include "app/KestoAppBase.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/MemoryImage.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/EventInjector.h"
#include "platform/SignalWatcher.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include "app/HeadlessApp.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <utility>
#include <vector>

namespace Kesto {
namespace {

TEST(AppDisplayTest, InitStartsTheDisplayAndHandsItsScreenToTheWidgets) {
    HeadlessApp app;
    app.SetCommandLine(0, nullptr);
    app.Init();
    ASSERT_NE(app.display, nullptr);
    EXPECT_TRUE(app.initDone);
    // Seeded from the machine's uptime, so runs differ (within a minute of now).
    const int64_t sinceSeed = static_cast<int64_t>(SystemClock::Instance().GetSystemTickCount()) - app.randomSeed;
    EXPECT_GE(sinceSeed, 0);
    EXPECT_LT(sinceSeed, 60000);
    EXPECT_TRUE(app.display->IsInitialized());
    // Both must be the same image, or the widgets would draw into one that is not presented.
    EXPECT_EQ(app.widgetManager->screenImage, app.display->GetScreenImage());
    EXPECT_EQ(app.display->GetScreenImage()->width, 800);
    EXPECT_GE(app.refreshRate, 60);
    EXPECT_LE(app.refreshRate, 100);

    app.forcePresent = true;
    app.inMainLoop = true;
    EXPECT_TRUE(app.Redraw());
    EXPECT_EQ(app.framesDrawn, 1);
}

TEST(AppDisplayTest, CursorImagesReplaceTheSystemCursorOnlyWhenAskedFor) {
    HeadlessApp app;
    app.SetCommandLine(0, nullptr);
    app.Init();
    app.mouseInWindow = true;
    // True while the system cursor serves; the call below gives false once an image of ours takes
    // over.
    EXPECT_TRUE(app.ApplyCursor());
    MemoryImage hand;
    hand.Create(16, 16);
    app.cursorImages[1] = &hand;
    // The cursor kind is the index into cursorImages, so kind 1 picks `hand`.
    app.SetCursorKind(1);
    EXPECT_EQ(app.display->GetPointerImage(), nullptr);  // custom cursors are off
    app.customCursors = true;
    EXPECT_FALSE(app.ApplyCursor());
    EXPECT_EQ(app.display->GetPointerImage(), &hand);
    // Kind 0 has no image in this test, so the pointer image is dropped although custom cursors
    // are still on.
    app.SetCursorKind(0);
    EXPECT_EQ(app.display->GetPointerImage(), nullptr);
    // `hand` is declared after `app` and so destroyed before it; clearing the slot keeps the
    // application from holding a dangling pointer.
    app.cursorImages[1] = nullptr;
}

}  // namespace
}  // namespace Kesto

namespace Kesto {
namespace {

TEST(AppWindowTest, WindowIsCentredWithItsTopAtTheGoldenSection) {
    HeadlessApp app;
    app.SetCommandLine(0, nullptr);
    app.Init();
    const DesktopArea area = Desktop::UsableArea();
    int x = 0, y = 0;
    ASSERT_TRUE(app.MainWindow().GetPosition(x, y));
    EXPECT_EQ(x, area.x + (area.width - 800) / 2);
    // The cast drops the fraction: with 200 pixels to spare, 0.382 * 200 = 76.4 puts the top 76
    // pixels down.
    EXPECT_EQ(y, area.y + static_cast<int>(0.382 * (area.height - 600)));
}

TEST(AppWindowTest, PreferredPositionIsPushedInsideTheUsableArea) {
    HeadlessApp app;
    // Set before Init, which creates and places the window. One coordinate is far past the right
    // edge and the other above the top, so each is pushed in from a different side.
    app.preferredX = 100000;
    app.preferredY = -50;
    app.SetCommandLine(0, nullptr);
    app.Init();
    const DesktopArea area = Desktop::UsableArea();
    int x = 0, y = 0;
    ASSERT_TRUE(app.MainWindow().GetPosition(x, y));
    // A margin of 4 pixels stays free at the edge: on an area 1000 wide starting at 0, x becomes
    // 1000 - 4 - 800 = 196.
    EXPECT_EQ(x, area.x + area.width - 4 - 800);
    EXPECT_EQ(y, area.y + 4);
}

TEST(AppWindowTest, AltEnterSwitchesModesUnlessAModeFailedBefore) {
    HeadlessApp app;
    app.SetCommandLine(0, nullptr);
    app.Init();
    ASSERT_TRUE(app.windowedNow);
    // Bit 29 of the key message's last parameter says that Alt is down.
    app.WindowProc({WindowId::Main, WM_SYSKEYDOWN, VK_RETURN, 1u << 29});
    EXPECT_FALSE(app.windowedNow);
    EXPECT_FALSE(app.display->IsWindowed());
    // The widgets must follow the display's screen image across the switch, or they would go on
    // drawing into the old one.
    EXPECT_EQ(app.widgetManager->screenImage, app.display->GetScreenImage());
    app.WindowProc({WindowId::Main, WM_SYSKEYDOWN, VK_RETURN, 1u << 29});
    EXPECT_TRUE(app.windowedNow);

    // With this flag set the same key press must leave the application windowed.
    app.fullScreenFailed = true;
    app.WindowProc({WindowId::Main, WM_SYSKEYDOWN, VK_RETURN, 1u << 29});
    EXPECT_TRUE(app.windowedNow);
}

TEST(AppWindowTest, HeldAltEnterSwitchesOnceAndKeepsTheWindow) {
    HeadlessApp app;
    app.SetCommandLine(0, nullptr);
    app.Init();
    const uint32_t window = app.MainWindow().Id();
    ASSERT_TRUE(app.windowedNow);
    app.WindowProc({WindowId::Main, WM_SYSKEYDOWN, VK_RETURN, 1u << 29});
    // Repeats of the held keys carry the previous-state bit: no further switch.
    for (int i = 0; i < 3; ++i) app.WindowProc({WindowId::Main, WM_SYSKEYDOWN, VK_RETURN, (1u << 29) | (1u << 30)});
    EXPECT_FALSE(app.windowedNow);
    // The switch changes the existing window instead of making another, so its id, which events
    // are addressed by, stays valid.
    EXPECT_EQ(app.MainWindow().Id(), window);
    // Without bit 30 this counts as a new press, so it switches back.
    app.WindowProc({WindowId::Main, WM_SYSKEYDOWN, VK_RETURN, 1u << 29});
    EXPECT_TRUE(app.windowedNow);
    EXPECT_EQ(app.MainWindow().Id(), window);
}

TEST(AppWindowTest, PlacementCountsTheFrameAndStaysOnTheUsableArea) {
    struct Case {
        const char* what;
        DesktopArea area;
        // Frame thicknesses around the 800 x 600 client area; {5, 30, 5, 5} makes the outer window
        // 810 x 635.
        int frame[4];  // left, top, right, bottom
        // The wanted outer corner; -1 for both means no preference, which centres the window.
        int preferredX, preferredY;
        // This lies inside the frame, so it is the outer corner plus the left and top thickness: a
        // preferred (40, 50) gives (45, 80).
        int x, y;  // client position
    };
    // On the short screen 616 - 635 is negative, so the outer top is held at 24 and the client
    // starts at 24 + 30 = 54. Pushed in from 5000, the outer left is 1000 - 4 - 810 = 186 and the
    // client x 191; from -70 the outer top becomes 4 and the client y 34.
    const Case cases[] = {
        {"centred, no frame", {0, 0, 1000, 800}, {0, 0, 0, 0}, -1, -1, 100, 76},
        // Outer 810 x 635: (1000 - 810) / 2 = 95, 0.382 * 165 = 63.
        {"centred with a frame", {0, 0, 1000, 800}, {5, 30, 5, 5}, -1, -1, 100, 93},
        // A 640-high area below a 24-pixel panel: the title bar stays on it.
        {"short screen under a panel", {0, 24, 1024, 616}, {5, 30, 5, 5}, -1, -1, 112, 54},
        {"preferred, pushed in", {0, 0, 1000, 800}, {5, 30, 5, 5}, 5000, -70, 191, 34},
        {"preferred, kept", {0, 0, 1000, 800}, {5, 30, 5, 5}, 40, 50, 45, 80},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        KestoAppBase::PlaceWindow(c.area, 800, 600, c.frame[0], c.frame[1], c.frame[2], c.frame[3], c.preferredX,
                                  c.preferredY, x, y);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

TEST(AppWindowTest, HidingSilencesTheMusicAndALeavingPointerIsPresentedAway) {
    HeadlessApp app;
    app.SetCommandLine(0, nullptr);
    app.Init();
    MemoryImage hand;
    hand.Create(16, 16);
    app.cursorImages[0] = &hand;
    app.customCursors = true;
    app.mouseInWindow = true;
    app.ApplyCursor();
    ASSERT_EQ(app.display->GetPointerImage(), &hand);
    // Cleared first, so that finding it set below proves the second ApplyCursor did it.
    app.forcePresent = false;
    app.mouseInWindow = false;
    app.ApplyCursor();
    EXPECT_EQ(app.display->GetPointerImage(), nullptr);
    EXPECT_TRUE(app.forcePresent);  // the drawn pointer must leave the screen now
    app.cursorImages[0] = nullptr;
}

// A custom pointer must be on screen whenever the mouse is in the window: as
// the desktop's colour cursor, or drawn into the frame. It used to vanish
// when the mouse came back in, until some widget asked for another cursor.
TEST(AppWindowTest, ACustomPointerShowsAgainWhenTheMouseComesBack) {
    HeadlessApp app;
    app.SetCommandLine(0, nullptr);
    app.Init();
    ASSERT_NE(app.display, nullptr);
    MemoryImage arrow;
    const std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    arrow.SetPixels(pixels.data(), 16, 16);
    app.cursorImages[0] = &arrow;
    app.customCursors = true;
    // Either way of showing the pointer will do: drawn into the frame, or as SDL's visible cursor.
    // The display must hold our image in both cases.
    auto pointerShown = [&] {
        return app.display->GetPointerImage() == &arrow &&
               (app.display->CursorDrawnInFrame() || SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE);
    };
    // The first pass covers only the first entry; the later ones bring the mouse back after it has
    // left, with no change of cursor kind in between.
    for (int pass = 0; pass < 3; ++pass) {
        app.mouseInWindow = true;
        app.ApplyCursor();
        EXPECT_TRUE(pointerShown()) << "in, pass " << pass;
        app.mouseInWindow = false;
        app.ApplyCursor();
        // A pointer drawn into the frame may have the system cursor hidden, so leaving must turn
        // it on again.
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "out, pass " << pass;  // the desktop's arrow
    }
    app.cursorImages[0] = nullptr;
}

class SignalledDuringStartUp : public HeadlessApp {
public:
    // Raises the signal while the arguments are being handled, before start-up is complete.
    void HandleCommandLineParam(const std::string&, const std::string&) override { std::raise(SIGTERM); }
};

// Runs in the death test's child process and never returns: the exit status carries the result.
void StartSignalled() {
    // Starts from the default action, under which SIGTERM kills the process. Unless start-up has
    // put its own handling in place before the argument is handled, the child dies by the signal
    // and the test fails.
    std::signal(SIGTERM, SIG_DFL);
    SignalledDuringStartUp app;
    const char* argv[] = {"zorbit", "-anything"};
    app.SetCommandLine(2, argv);
    app.Init();
    // Status 0 means the signal was kept as a request to end the session, 3 that it was lost.
    // _Exit leaves at once, without running destructors.
    std::_Exit(SignalWatcher::TakeEndSessionRequest() ? 0 : 3);
}

TEST(AppSignalDeathTest, ASignalDuringStartUpTakesTheOrderlyPath) {
    // This style starts the test program afresh for the child instead of continuing from a bare
    // fork, which matters when threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartSignalled(), testing::ExitedWithCode(0), "");
}

class ClickSpot : public Widget {
public:
    // Widgets get the mouse relative to their own corner; adding x and y records the click in the
    // game's screen coordinates.
    void MouseDown(int mx, int my, int) override { hits.push_back({x + mx, y + my}); }
    std::vector<std::pair<int, int>> hits;
};

TEST(AppWindowTest, AResizedWindowScalesThePictureAndMapsClicksBack) {
    HeadlessApp app;
    app.SetCommandLine(0, nullptr);
    app.Init();
    ClickSpot spot;
    spot.Resize(0, 0, 800, 600);
    app.widgetManager->AddWidget(&spot);
    struct Case {
        int windowWidth, windowHeight;
        int clickX, clickY;  // in window pixels
        int x, y;            // where the game sees it
    };
    // At twice the size a click is halved: (2, 1198) becomes (1, 599). A 1000 x 600 window keeps
    // scale 1 and leaves bars of (1000 - 800) / 2 = 100 pixels, so x 500 becomes 400 and x 100
    // becomes 0.
    const Case cases[] = {
        {1600, 1200, 800, 600, 400, 300},  // twice the size
        {1600, 1200, 2, 1198, 1, 599},
        {1000, 600, 500, 300, 400, 300},   // wider: bars left and right, the picture 800 wide in the middle
        {1000, 600, 100, 0, 0, 0},         // the first column of the picture
    };
    for (const Case& c : cases) {
        app.MainWindow().SetClientSize(c.windowWidth, c.windowHeight);
        // The resize must be worked through before the click is injected, so that the click is
        // mapped with the new size.
        app.DispatchWindowMessages();
        app.ProcessMessageQueue();
        spot.hits.clear();
        const uint32_t window = app.MainWindow().Id();
        ASSERT_TRUE(EventInjector::MouseButton(window, c.clickX, c.clickY, 1, true));
        ASSERT_TRUE(EventInjector::MouseButton(window, c.clickX, c.clickY, 1, false));
        app.DispatchWindowMessages();
        app.ProcessMessageQueue();
        // Exactly one hit: the press is recorded, while the release does not reach MouseDown.
        // Asserted because hits[0] is read next.
        ASSERT_EQ(spot.hits.size(), 1u) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(spot.hits[0], std::make_pair(c.x, c.y)) << c.windowWidth << "x" << c.windowHeight << " at "
                                                          << c.clickX << "," << c.clickY;
    }
    // The new size is remembered for the next start.
    EXPECT_EQ(app.windowWidth, 1000);
    EXPECT_EQ(app.windowHeight, 600);
    // `spot` is destroyed before `app`, so the widget manager must let go of it first.
    app.widgetManager->RemoveWidget(&spot);
}

}  // namespace
}  // namespace Kesto
