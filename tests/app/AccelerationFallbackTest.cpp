// Without OpenGL (SDL's dummy video driver) the hardware path cannot start:
// the application goes on in software without a word.
#include "app/PolicyApp.h"
#include "graphics/DDInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kesto {
namespace {

TEST(AccelerationFallbackTest, StoredChoiceOnWithoutGlRunsInSoftwareSilently) {
    const std::string key = "KestoTest\\NoGl";
    {
        PolicyApp writer(key);
        ASSERT_TRUE(writer.SettingsWriteInteger("Is3D", 1));
    }
    PolicyApp app(key);
    app.SetCommandLine(0, nullptr);
    app.Init();
    ASSERT_NE(app.display, nullptr);
    EXPECT_TRUE(app.display->IsInitialized());
    EXPECT_FALSE(app.display->Is3DActive());
    EXPECT_FALSE(app.Is3DEnabled());
    EXPECT_TRUE(app.acceleration.testRan);
    EXPECT_EQ(app.acceleration.testFailure.rfind("DXError - DirectDrawCreateEx: ", 0), 0u)
        << app.acceleration.testFailure;
    // Asking for it again falls back the same way.
    EXPECT_EQ(app.Set3D(true, true), DDInterface::RESULT_OK);
    EXPECT_FALSE(app.Is3DEnabled());
    EXPECT_TRUE(app.display->IsInitialized());
    EXPECT_TRUE(app.boxes.empty());
    EXPECT_TRUE(app.questions.empty());
}

}  // namespace
}  // namespace Kesto
