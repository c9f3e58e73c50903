// Typed text from SDL becomes WM_CHAR messages, one a byte of its UTF-8 form.
#include "platform/EventTranslator.h"
#include "platform/WindowMessage.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Kesto {
namespace {

std::vector<uint32_t> Typed(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    EventTranslator translator;
    std::vector<WindowMessage> out;
    translator.Translate(event, out);
    std::vector<uint32_t> bytes;
    for (const WindowMessage& message : out) {
        EXPECT_EQ(message.message, static_cast<uint32_t>(WM_CHAR));
        bytes.push_back(message.wParam);
    }
    return bytes;
}

TEST(EventTranslatorTest, TypedTextGoesOnAsItsUtf8Bytes) {
    const struct {
        const char* text;
        std::vector<uint32_t> bytes;
    } cases[] = {
        {"a", {'a'}},
        {"\xC3\xA9", {0xC3, 0xA9}},                  // é
        {"\xD0\x96", {0xD0, 0x96}},                  // Ж
        {"\xE6\x97\xA5!", {0xE6, 0x97, 0xA5, '!'}},  // 日!
        {"\xF0\x9F\x8E\xB1", {0xF0, 0x9F, 0x8E, 0xB1}},
        {"a\x7F\x01"
         "b",
         {'a', 'b'}},      // control characters come as keys
        {"\xE9x", {'x'}},  // not UTF-8: not typed text
    };
    for (const auto& c : cases) EXPECT_EQ(Typed(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace Kesto
