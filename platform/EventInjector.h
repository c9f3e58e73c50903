// Puts synthetic input on the desktop's event queue, so it travels the same
// path as real input: the event pump, the translation into window messages,
// the queue and the widgets. Scripted runs and end-to-end tests use it.
#pragma once

#include <cstdint>
#include <string>

namespace Kesto {

/// Puts synthetic input on the desktop's event queue, so it travels the
/// path of real input (the event pump, the window messages, the queue, the
/// widgets); scripted runs and end-to-end tests use it.
class EventInjector {
public:
    /// Mouse events for the window with SDL id `windowId`, in client pixels.
    static bool MouseMove(uint32_t windowId, int x, int y);
    /// `button` 1 left, 2 middle, 3 right; `clicks` 2 makes a double click.
    static bool MouseButton(uint32_t windowId, int x, int y, int button, bool down, int clicks = 1);
    /// The window's close box was clicked.
    static bool CloseWindow(uint32_t windowId);
    /// The wheel turned by `notches` (positive: away from the user).
    static bool MouseWheel(uint32_t windowId, int notches);
    /// A key press or release; `key` is the Windows virtual-key code the
    /// program sees (letters, digits, Escape, Enter, F1..F12, arrows).
    static bool Key(uint32_t windowId, int key, bool down);

    /// A virtual game controller, as if one were plugged in: it arrives like a
    /// real one (the game controller layer must have started: a window was
    /// made). Returns its handle, or -1 with SDL's reason in `error`.
    static int AttachGamepad(std::string& error);
    /// A virtual pad's button (GAMEPAD_A ...) goes down or up; the event
    /// follows at the next event pump.
    static bool GamepadButton(int handle, int button, bool down);
    /// A virtual pad's axis (GAMEPAD_LEFTX ...) moves: sticks -32768 to 32767,
    /// triggers 0 to 32767, as the game reads them before its dead zone.
    static bool GamepadAxis(int handle, int axis, int value);
    /// Unplugged.
    static void DetachGamepad(int handle);
};

}  // namespace Kesto
