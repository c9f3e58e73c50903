// The queued message record of the window procedure and the message and key
// numbers it carries. The numbers are the Windows ones: demo files store them
// and game code compares keys against them, so they must not change.
// Leans on nothing; the platform layer produces these from SDL events.
#pragma once

#include <cstdint>

namespace Kesto {

/// Window message numbers.
enum : uint32_t {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUERYENDSESSION = 0x0011,
    WM_ENDSESSION = 0x0016,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    /// Registered messages live above this; the single-instance notification is one.
    WM_USER = 0x0400,
    /// A gamepad came or went: `wParam` its slot (0 to 3), `lParam` 1 came, 0 went.
    WM_GAMEPAD_CONNECT = 0x0480,
    /// A gamepad button (GAMEPAD_A ...) in `wParam` went down or up; `lParam` the slot.
    WM_GAMEPAD_BUTTONDOWN = 0x0481,
    WM_GAMEPAD_BUTTONUP = 0x0482,
    /// A gamepad axis (GAMEPAD_LEFTX ...) in `wParam` moved; `lParam` the slot
    /// in its high half and the value (signed 16 bits) in its low half.
    WM_GAMEPAD_AXIS = 0x0483,
    WM_APP_NOTIFY = 0xC000,
};

/// WM_SIZE size types.
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

/// Mouse-key state bits carried in the first parameter of mouse messages.
enum : uint32_t { MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008,
                  MK_MBUTTON = 0x0010 };

/// Virtual-key codes.
enum : int {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_CANCEL = 0x03,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_0 = 0x30,  // '0'..'9' are 0x30..0x39
    VK_A = 0x41,  // 'A'..'Z' are 0x41..0x5A
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,  // ..VK_NUMPAD9 = 0x69
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,  // ..VK_F24 = 0x87
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA,       // ;:
    VK_OEM_PLUS = 0xBB,    // =+
    VK_OEM_COMMA = 0xBC,   // ,<
    VK_OEM_MINUS = 0xBD,   // -_
    VK_OEM_PERIOD = 0xBE,  // .>
    VK_OEM_2 = 0xBF,       // /?
    VK_OEM_3 = 0xC0,       // `~
    VK_OEM_4 = 0xDB,       // [{
    VK_OEM_5 = 0xDC,       // \|
    VK_OEM_6 = 0xDD,       // ]}
    VK_OEM_7 = 0xDE,       // '"
};

/// Gamepad buttons, as laid out on the common controller (A at the bottom of
/// the four face buttons).
enum : int {
    GAMEPAD_A = 0,
    GAMEPAD_B = 1,
    GAMEPAD_X = 2,
    GAMEPAD_Y = 3,
    GAMEPAD_BACK = 4,
    GAMEPAD_GUIDE = 5,
    GAMEPAD_START = 6,
    GAMEPAD_LEFTSTICK = 7,
    GAMEPAD_RIGHTSTICK = 8,
    GAMEPAD_LEFTSHOULDER = 9,
    GAMEPAD_RIGHTSHOULDER = 10,
    GAMEPAD_DPAD_UP = 11,
    GAMEPAD_DPAD_DOWN = 12,
    GAMEPAD_DPAD_LEFT = 13,
    GAMEPAD_DPAD_RIGHT = 14,
    GAMEPAD_BUTTON_COUNT = 21,
};

/// Gamepad axes: sticks from -32768 (left, up) to 32767 (right, down), with
/// a dead zone about the middle that reads 0; triggers from 0 to 32767.
enum : int {
    GAMEPAD_LEFTX = 0,
    GAMEPAD_LEFTY = 1,
    GAMEPAD_RIGHTX = 2,
    GAMEPAD_RIGHTY = 3,
    GAMEPAD_TRIGGERLEFT = 4,
    GAMEPAD_TRIGGERRIGHT = 5,
    GAMEPAD_AXIS_COUNT = 6,
};

/// Gamepads are numbered in slots 0 to GAMEPAD_SLOTS - 1, in the order they came.
enum : int { GAMEPAD_SLOTS = 4 };

/// Which of the application's two windows a message belongs to.
enum class WindowId : uint8_t { None, Main, Hidden };

/// One queued message: window, message number and the two parameters, packed
/// the way the window procedure of the original platform packs them (mouse
/// positions as signed 16-bit halves of `lParam`, wheel delta in the high half
/// of `wParam`, key codes in `wParam`).
struct WindowMessage {
    /// The window the message is for.
    WindowId window = WindowId::None;
    /// The message number (WM_...).
    uint32_t message = WM_NULL;
    /// The message's parameters.
    ///@{
    uint32_t wParam = 0;
    uint32_t lParam = 0;
    ///@}

    friend bool operator==(const WindowMessage&, const WindowMessage&) = default;
};

/// Mouse moves and the button messages the application routes (not the wheel).
/// A middle double click is not among them: its press is dropped, as the
/// original platform's range of routed messages ends at the middle release.
constexpr bool IsMouseMessage(uint32_t message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP; }

/// Two 16-bit halves as one parameter, `low` in the low half.
constexpr uint32_t MakeLParam(int low, int high) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(low))) |
           (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}
/// The low or high half of a parameter, signed.
///@{
constexpr int LowWordSigned(uint32_t value) { return static_cast<int16_t>(value & 0xFFFF); }
constexpr int HighWordSigned(uint32_t value) { return static_cast<int16_t>(value >> 16); }
///@}

}  // namespace Kesto
