// The application started headless: the window and the display device come
// up together, the widget manager draws into the display's screen image, and
// the cursor follows the widgets' requests.
#include "app/KestoAppBase.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/MemoryImage.h"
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
