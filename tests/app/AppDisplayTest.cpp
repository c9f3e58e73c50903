// The application started headless: the window and the display device come
// up together, the widget manager draws into the display's screen image, and
// the cursor follows the widgets' requests.
#include "app/KestoAppBase.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/MemoryImage.h"
#include "platform/Desktop.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

class HeadlessApp : public KestoAppBase {
public:
    HeadlessApp() {
        width = 800;
        height = 600;
        singleInstance = false;
        noSound = true;
    }
    bool KeepWorkingDirectory(const std::string&) override { return true; }
};

TEST(AppDisplayTest, InitStartsTheDisplayAndHandsItsScreenToTheWidgets) {
    HeadlessApp app;
    app.SetCommandLine(0, nullptr);
    app.Init();
    ASSERT_NE(app.display, nullptr);
    EXPECT_TRUE(app.initDone);
    EXPECT_TRUE(app.display->IsInitialized());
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
    EXPECT_TRUE(app.ApplyCursor());
    MemoryImage hand;
    hand.Create(16, 16);
    app.cursorImages[1] = &hand;
    app.SetCursorKind(1);
    EXPECT_EQ(app.display->GetPointerImage(), nullptr);  // custom cursors are off
    app.customCursors = true;
    EXPECT_FALSE(app.ApplyCursor());
    EXPECT_EQ(app.display->GetPointerImage(), &hand);
    app.SetCursorKind(0);
    EXPECT_EQ(app.display->GetPointerImage(), nullptr);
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
    EXPECT_EQ(y, area.y + static_cast<int>(0.382 * (area.height - 600)));
}

TEST(AppWindowTest, PreferredPositionIsPushedInsideTheUsableArea) {
    HeadlessApp app;
    app.preferredX = 100000;
    app.preferredY = -50;
    app.SetCommandLine(0, nullptr);
    app.Init();
    const DesktopArea area = Desktop::UsableArea();
    int x = 0, y = 0;
    ASSERT_TRUE(app.MainWindow().GetPosition(x, y));
    EXPECT_EQ(x, area.x + area.width - 4 - 800);
    EXPECT_EQ(y, area.y + 4);
}

TEST(AppWindowTest, AltEnterSwitchesModesUnlessAModeFailedBefore) {
    HeadlessApp app;
    app.SetCommandLine(0, nullptr);
    app.Init();
    ASSERT_TRUE(app.windowedNow);
    app.WindowProc({WindowId::Main, WM_SYSKEYDOWN, VK_RETURN, 1u << 29});
    EXPECT_FALSE(app.windowedNow);
    EXPECT_FALSE(app.display->IsWindowed());
    EXPECT_EQ(app.widgetManager->screenImage, app.display->GetScreenImage());
    app.WindowProc({WindowId::Main, WM_SYSKEYDOWN, VK_RETURN, 1u << 29});
    EXPECT_TRUE(app.windowedNow);

    app.fullScreenFailed = true;
    app.WindowProc({WindowId::Main, WM_SYSKEYDOWN, VK_RETURN, 1u << 29});
    EXPECT_TRUE(app.windowedNow);
}

}  // namespace
}  // namespace Kesto
