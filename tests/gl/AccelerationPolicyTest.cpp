// The acceleration policy with a real window on a virtual X server, where
// the hardware path really starts (Mesa's llvmpipe).
#include "app/KestoAppBase.h"
#include "app/PolicyApp.h"
#include "graphics/D3DInterface.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "platform/Desktop.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kesto {
namespace {

// Runs the whole application object on a real display and checks when the hardware path is on,
// when the player is asked, and what stays stored under "Is3D". A test scripts the hardware test's
// result with Verdict, calls SetCommandLine and then Init, and steers the app with keys or a
// planted failure. The stored choice is read back through a second app on the same key, or from
// the app itself after AskAtExit. The number below keeps the keys of one process apart.
int gKeyNumber = 0;

using GlApp = PolicyApp;

class AccelerationPolicyTest : public ::testing::Test {
protected:
    void SetUp() override { key = "KestoTest\\Accel" + std::to_string(++gKeyNumber); }
    // The return value says whether a choice is stored; value means something only when it is
    // true.
    bool StoredChoice(int& value) {
        GlApp reader(key);
        return reader.SettingsReadInteger("Is3D", value);
    }
    // A failed ASSERT leaves this helper but not the calling test.
    void Store(int value) {
        GlApp writer(key);
        ASSERT_TRUE(writer.SettingsWriteInteger("Is3D", value));
    }
    std::string key;
};

// The recorded form is title, bar, text. Tests compare the whole string, so the leading blank and
// the line ends count.
const char* kFirstQuestion =
    " Hardware Acceleration Confirmation|Hardware Acceleration was switched on during this session.\r\n"
    "If this resulted in slower performance, it should be switched off.\r\n"
    "Would you like to keep Hardware Acceleration switched on?";

TEST_F(AccelerationPolicyTest, CleanTestWithNothingStoredTurnsThePathOnAndStoresNothing) {
    {
        GlApp app(key);
        app.Verdict("", "");
        app.SetCommandLine(0, nullptr);
        app.Init();
        ASSERT_NE(app.display, nullptr);
        EXPECT_TRUE(app.acceleration.testRan);
        ASSERT_TRUE(app.display->Is3DActive()) << app.display->GetErrorText();
        EXPECT_TRUE(app.Is3DEnabled());
        // Widgets must draw into the display's current screen image, or their output would miss
        // the frame.
        EXPECT_EQ(app.widgetManager->screenImage, app.display->GetScreenImage());
        // A frame goes through the card and is presented.
        app.forcePresent = true;
        app.inMainLoop = true;
        EXPECT_TRUE(app.Redraw());
        EXPECT_FALSE(AccelerationPolicy::problems3D);
        EXPECT_TRUE(app.questions.empty());
    }
    // Read after the block has destroyed the app, so that a store made on its way out would be
    // noticed.
    int stored = -1;
    EXPECT_FALSE(StoredChoice(stored)) << "stored " << stored;
}

TEST_F(AccelerationPolicyTest, StoredZeroKeepsThePathOffEvenWithAutomaticEnabling) {
    // Must be stored before Init, which is what takes the choice into account.
    Store(0);
    GlApp app(key);
    app.Verdict("", "");
    app.SetCommandLine(0, nullptr);
    app.Init();
    EXPECT_TRUE(app.acceleration.testRan);
    EXPECT_FALSE(app.acceleration.enable3DByDefault);
    EXPECT_FALSE(app.Is3DEnabled());
    EXPECT_FALSE(app.display->Is3DActive());
}

TEST_F(AccelerationPolicyTest, F8TwiceLeavesThePathAsItWasButCountsAsAChange) {
    {
        GlApp app(key);
        app.Verdict("", "");
        app.SetCommandLine(0, nullptr);
        app.Init();
        ASSERT_TRUE(app.display->Is3DActive());
        // 0x77 is the key code of F8: the first press switches off, the second on again.
        EXPECT_TRUE(app.DebugKey(0x77));
        EXPECT_FALSE(app.display->Is3DActive());
        EXPECT_TRUE(app.DebugKey(0x77));
        EXPECT_TRUE(app.display->Is3DActive());
        // This records that a switch took place, not that the end state differs from the start.
        EXPECT_TRUE(app.acceleration.accelerationChanged);
        EXPECT_EQ(app.boxes, (std::vector<std::string>{"Mode Switch|3D-Mode: OFF", "Mode Switch|3D-Mode: ON"}));
        EXPECT_EQ(app.widgetManager->screenImage, app.display->GetScreenImage());
    }
    // A clean test and a change: the choice is stored without asking.
    int stored = -1;
    ASSERT_TRUE(StoredChoice(stored));
    EXPECT_EQ(stored, 1);
}

TEST_F(AccelerationPolicyTest, SwitchedOnDespiteAWarningAsksAtExit) {
    for (int answer : {IDNO, IDYES}) {
        // Called again by hand for a fresh key, so the second answer does not start from what the
        // first left behind.
        SetUp();
        {
            GlApp app(key);
            app.Verdict("", "Unsupported video card: llvmpipe");
            app.answer = answer;
            app.SetCommandLine(0, nullptr);
            app.Init();
            EXPECT_FALSE(app.Is3DEnabled());  // a fresh warning keeps it off
            app.DebugKey(0x77);
            ASSERT_TRUE(app.display->Is3DActive());
            app.Shutdown();
            app.acceleration.AskAtExit();
            EXPECT_EQ(app.questions, std::vector<std::string>{kFirstQuestion});
            EXPECT_EQ(app.Is3DEnabled(), answer == IDYES);
            app.questions.clear();
        }
        int stored = -1;
        // Yes is stored as 1. No leaves nothing stored here, while after a failed frame (the next
        // test) it stores 0.
        if (answer == IDYES) {
            ASSERT_TRUE(StoredChoice(stored));
            EXPECT_EQ(stored, 1);
        } else {
            EXPECT_FALSE(StoredChoice(stored));
        }
    }
}

TEST_F(AccelerationPolicyTest, AFailingFrameFallsBackToSoftwareAndAsks) {
    GlApp app(key);
    app.Verdict("", "");
    app.answer = IDNO;
    app.SetCommandLine(0, nullptr);
    app.Init();
    ASSERT_TRUE(app.display->Is3DActive());
    // Plants an error that Redraw has to find, as if the card had failed while drawing.
    app.display->GetD3D()->FailForTest("DrawPrimitive (Blit)", "device lost");
    app.forcePresent = true;
    app.inMainLoop = true;
    app.Redraw();
    EXPECT_TRUE(AccelerationPolicy::problems3D);
    EXPECT_FALSE(app.Is3DEnabled());
    // Falling back must leave a working display, with the widgets moved to its software image.
    EXPECT_TRUE(app.display->IsInitialized());
    EXPECT_EQ(app.widgetManager->screenImage, app.display->GetScreenImage());
    std::string runtime;
    EXPECT_TRUE(app.SettingsReadString("Test3D\\RuntimeError", runtime));
    EXPECT_EQ(runtime, "DrawPrimitive (Blit): device lost");
    app.Shutdown();
    app.acceleration.AskAtExit();
    ASSERT_EQ(app.questions.size(), 1u);
    EXPECT_NE(app.questions[0].find("may not have been working correctly"), std::string::npos);
    int stored = -1;
    EXPECT_TRUE(app.SettingsReadInteger("Is3D", stored));
    EXPECT_EQ(stored, 0);
    // The flag is static and outlives the app; left set, it would fail a later test that expects
    // no problems.
    AccelerationPolicy::problems3D = false;
}

}  // namespace
}  // namespace Kesto
