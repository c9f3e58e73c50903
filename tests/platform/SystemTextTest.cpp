// What the system is handed is UTF-8: the window title and the clipboard
// take UTF-8 text as it is and 8-bit (Latin-1) text converted.
#include "platform/Desktop.h"
#include "platform/PlatformWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace Kesto {
namespace {

const struct {
    const char* given;
    const char* handed;
} kTexts[] = {
    {"Zorbit", "Zorbit"},
    {"Caf\xC3\xA9 \xD0\x96 \xE6\x97\xA5", "Caf\xC3\xA9 \xD0\x96 \xE6\x97\xA5"},  // UTF-8 as it is
    {"Caf\xE9", "Caf\xC3\xA9"},                                                  // Latin-1 converted
};

TEST(SystemTextTest, WindowTitleAndClipboardAreUtf8) {
    std::string error;
    ASSERT_TRUE(Desktop::InitVideo(error)) << error;
    PlatformWindow window;
    ASSERT_TRUE(window.Create(kTexts[2].given, 0, 0, 64, 48, false, error)) << error;
    ASSERT_NE(window.Native(), nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window.Native()), kTexts[2].handed);
    for (const auto& text : kTexts) {
        window.SetTitle(text.given);
        EXPECT_STREQ(SDL_GetWindowTitle(window.Native()), text.handed) << text.given;
        ASSERT_TRUE(Desktop::SetClipboardText(text.given)) << SDL_GetError();
        char* clipboard = SDL_GetClipboardText();
        ASSERT_NE(clipboard, nullptr);
        EXPECT_STREQ(clipboard, text.handed) << text.given;
        SDL_free(clipboard);
    }
}

}  // namespace
}  // namespace Kesto
