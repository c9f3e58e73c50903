/*
 * Turns one SDL event at a time into zero or more Windows-style messages, appended to the caller's
 * list. Window, keyboard, text and mouse events are handled here, and other types go on to the
 * gamepads member. The modifier and button state remembered from earlier events shapes later
 * messages, so events must be passed in the order they happened. Printable characters come from
 * text events and control characters from key presses, which keeps a key from typing twice.
 */
#include "platform/EventTranslator.h"

#include "base/Utf8.h"

#include <SDL.h>

namespace Kesto {

namespace {

struct KeyPair {
    SDL_Keycode sdl;
    int vk;
};

// Holds the keys that VirtualKeyFor cannot compute from a range. Several SDL keys may share a
// virtual key, such as both Shift keys or Return and keypad Enter, but each SDL key should appear
// once, since the search stops at the first match.
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},       {SDLK_TAB, VK_TAB},
    {SDLK_CLEAR, VK_CLEAR},          {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},      {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},     {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},          {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},        {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},            {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},                {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},            {SDLK_PRINTSCREEN, VK_SNAPSHOT},
    {SDLK_INSERT, VK_INSERT},        {SDLK_DELETE, VK_DELETE},
    {SDLK_LGUI, VK_LWIN},            {SDLK_RGUI, VK_RWIN},
    {SDLK_APPLICATION, VK_APPS},     {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},          {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK}, {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_LSHIFT, VK_SHIFT},         {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},        {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},            {SDLK_RALT, VK_MENU},
    {SDLK_SEMICOLON, VK_OEM_1},      {SDLK_EQUALS, VK_OEM_PLUS},
    {SDLK_PLUS, VK_OEM_PLUS},        {SDLK_COMMA, VK_OEM_COMMA},
    {SDLK_MINUS, VK_OEM_MINUS},      {SDLK_PERIOD, VK_OEM_PERIOD},
    {SDLK_SLASH, VK_OEM_2},          {SDLK_BACKQUOTE, VK_OEM_3},
    {SDLK_LEFTBRACKET, VK_OEM_4},    {SDLK_BACKSLASH, VK_OEM_5},
    {SDLK_RIGHTBRACKET, VK_OEM_6},   {SDLK_QUOTE, VK_OEM_7},
};

// Typed text arrives as UTF-8 and goes on as it is, one message a byte: a
// character beyond ASCII as the bytes of its UTF-8 form, which an edit
// field puts together again and a demo records as it records any typed
// byte. Control characters come with their key presses instead.
void AppendCharacters(const char* utf8, uint32_t message, std::vector<WindowMessage>& out) {
    const std::string_view text(utf8);
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        // The loop has no step of its own: it relies on this call to move `i` past the character,
        // and `start` keeps where its bytes began.
        const char32_t code = DecodeCharacter(text, i);
        // SDL hands on only UTF-8; anything else is not text typed.
        if (code >= 0x80 && i == start + 1) continue;
        if (code < 0x20 || code == 0x7F) continue;
        // An "é" is the bytes C3 A9 and gives two messages, 0xC3 and then 0xA9. Without the
        // unsigned cast, a signed char would turn 0xC3 into 0xFFFFFFC3.
        for (size_t b = start; b < i; ++b)
            out.push_back({WindowId::Main, message, static_cast<unsigned char>(text[b]), 1});
    }
}

}  // namespace

// Keys in unbroken runs are mapped by their offset, so SDLK_c gives VK_A + 2; the table is
// searched only for the rest.
int EventTranslator::VirtualKeyFor(int32_t key) {
    if (key >= SDLK_a && key <= SDLK_z) return VK_A + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return VK_0 + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    // SDL's codes for F13 onwards do not follow on from F12, so they need a range of their own:
    // SDLK_F14 gives VK_F1 + 13.
    if (key >= SDLK_F13 && key <= SDLK_F24) return VK_F1 + 12 + (key - SDLK_F13);
    // SDL places keypad 0 after 9 while Windows places it before 1, so 0 is handled apart.
    // SDLK_KP_3 gives VK_NUMPAD0 + 1 + 2.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
    if (key == SDLK_KP_0) return VK_NUMPAD0;
    for (const KeyPair& pair : kKeys) {
        if (pair.sdl == key) return pair.vk;
    }
    return 0;
}

uint32_t EventTranslator::MouseKeyState() const {
    uint32_t state = buttonsDown;
    if (shiftDown) state |= MK_SHIFT;
    if (controlDown) state |= MK_CONTROL;
    return state;
}

void EventTranslator::Translate(const SDL_Event& event, std::vector<WindowMessage>& out) {
    switch (event.type) {
        case SDL_QUIT:
            // SDL_QUIT names no window, so it counts for the main one without a check.
            out.push_back({WindowId::Main, WM_CLOSE, 0, 0});
            break;

        case SDL_WINDOWEVENT: {
            if (!ForMainWindow(event.window.windowID)) break;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    out.push_back({WindowId::Main, WM_CLOSE, 0, 0});
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    out.push_back({WindowId::Main, WM_ACTIVATEAPP, 1, 0});
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Keys held while the window loses focus never report their release.
                    shiftDown = controlDown = altDown = false;
                    // A bit left over here would make later mouse messages look like a drag until
                    // that button was released again.
                    buttonsDown = 0;
                    out.push_back({WindowId::Main, WM_ACTIVATEAPP, 0, 0});
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    out.push_back({WindowId::Main, WM_SIZE, SIZE_MINIMIZED, 0});
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    // SDL gives no size with these two events, so lParam is 0 and must not be read
                    // as one; the size comes with SDL_WINDOWEVENT_SIZE_CHANGED.
                    out.push_back({WindowId::Main, WM_SIZE, SIZE_RESTORED, 0});
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    out.push_back({WindowId::Main, WM_SIZE, SIZE_RESTORED,
                                   MakeLParam(event.window.data1, event.window.data2)});
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    out.push_back({WindowId::Main, WM_MOVE, 0, MakeLParam(event.window.data1, event.window.data2)});
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    out.push_back({WindowId::Main, WM_PAINT, 0, 0});
                    break;
                default:
                    break;
            }
            break;
        }

        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (!ForMainWindow(event.key.windowID)) break;
            const bool down = event.type == SDL_KEYDOWN;
            const SDL_Keycode key = event.key.keysym.sym;
            // The modifiers change before the message is built, so pressing Alt already makes its
            // own message a system key. They also change before keys without a virtual code are
            // dropped.
            if (key == SDLK_LSHIFT || key == SDLK_RSHIFT) shiftDown = down;
            if (key == SDLK_LCTRL || key == SDLK_RCTRL) controlDown = down;
            if (key == SDLK_LALT || key == SDLK_RALT) altDown = down;
            const int vk = VirtualKeyFor(key);
            if (vk == 0) break;
            // Alt without Control makes a system key, as does F10.
            const bool system = (altDown && !controlDown) || vk == VK_F1 + 9;
            // Laid out as Windows does it: repeat count (always 1) in the low 16 bits, scan code
            // in bits 16 to 23, then bit 29 for Alt, 30 for a key that was already down and 31 for
            // a release. Releasing a key with scan code 4, without Alt, gives 0xC0040001. The scan
            // code is SDL's own number.
            uint32_t lParam = 1 | (static_cast<uint32_t>(event.key.keysym.scancode & 0xFF) << 16);
            if (altDown) lParam |= 1u << 29;
            if (!down || event.key.repeat != 0) lParam |= 1u << 30;
            if (!down) lParam |= 1u << 31;
            const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
            out.push_back({WindowId::Main, message, static_cast<uint32_t>(vk), lParam});
            if (!down) break;
            // Keys that type a control character, which SDL's text events never carry.
            uint32_t typed = 0;
            if (vk == VK_RETURN) typed = 13;
            if (vk == VK_BACK) typed = 8;
            if (vk == VK_TAB) typed = 9;
            if (vk == VK_ESCAPE) typed = 27;
            // Control with a letter types its place in the alphabet: C is VK_A + 2 and gives 3.
            // Control with Alt is left out because many layouts use that pair as AltGr to type
            // ordinary characters, which arrive as text.
            if (controlDown && !altDown && vk >= VK_A && vk <= VK_A + 25) typed = static_cast<uint32_t>(vk - VK_A + 1);
            if (typed != 0) out.push_back({WindowId::Main, system ? WM_SYSCHAR : WM_CHAR, typed, lParam});
            break;
        }

        case SDL_TEXTINPUT:
            if (!ForMainWindow(event.text.windowID)) break;
            AppendCharacters(event.text.text, (altDown && !controlDown) ? WM_SYSCHAR : WM_CHAR, out);
            break;

        case SDL_MOUSEMOTION:
            // SDL also reports touches as mouse events under this id; they are dropped so that a
            // finger does not act as the mouse.
            if (!ForMainWindow(event.motion.windowID) || event.motion.which == SDL_TOUCH_MOUSEID) break;
            out.push_back({WindowId::Main, WM_MOUSEMOVE, MouseKeyState(), MakeLParam(event.motion.x, event.motion.y)});
            break;

        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (!ForMainWindow(event.button.windowID) || event.button.which == SDL_TOUCH_MOUSEID) break;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            // The second click of a pair is the double click; a third starts over.
            const bool doubleClick = down && event.button.clicks >= 2 && event.button.clicks % 2 == 0;
            uint32_t message;
            uint32_t bit;
            switch (event.button.button) {
                case SDL_BUTTON_LEFT:
                    bit = MK_LBUTTON;
                    // A click count of 2 or 4 sends the double-click message in place of the plain
                    // press, while 1 or 3 sends the plain one. A release is the same in both
                    // cases.
                    message = down ? (doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
                    break;
                case SDL_BUTTON_RIGHT:
                    bit = MK_RBUTTON;
                    message = down ? (doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
                    break;
                case SDL_BUTTON_MIDDLE:
                    bit = MK_MBUTTON;
                    message = down ? (doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
                    break;
                default:
                    // Other buttons, such as the side buttons, send nothing. Leaving here also
                    // keeps `message` and `bit`, which have no value in this case, from being
                    // used.
                    return;
            }
            // The state changes before the message is built, so a press includes its own button in
            // wParam and a release no longer does.
            if (down) {
                buttonsDown |= bit;
            } else {
                buttonsDown &= ~bit;
            }
            out.push_back({WindowId::Main, message, MouseKeyState(), MakeLParam(event.button.x, event.button.y)});
            break;
        }

        case SDL_MOUSEWHEEL: {
            if (!ForMainWindow(event.wheel.windowID) || event.wheel.which == SDL_TOUCH_MOUSEID) break;
            int steps = event.wheel.y;
            // With flipped scrolling SDL reports the opposite sign; negating it restores the
            // meaning that positive is away from the user.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            if (steps == 0) break;
            int x = 0, y = 0;
            SDL_GetGlobalMouseState(&x, &y);
            // Windows counts 120 per notch, so two notches give 240. Wheel messages carry the
            // pointer's screen position, unlike the motion and button messages, which is why the
            // global mouse state is asked for.
            out.push_back({WindowId::Main, WM_MOUSEWHEEL, MakeLParam(static_cast<int>(MouseKeyState()), steps * 120),
                           MakeLParam(x, y)});
            break;
        }

        default:
            gamepads.Translate(event, out);
            break;
    }
}

}  // namespace Kesto
