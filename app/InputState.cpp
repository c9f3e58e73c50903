/*
 * Keeps a per-slot picture of the gamepads by folding each gamepad message into an array of pads,
 * which the queries then read. Apply is the one writer. It and the queries check the slot before
 * touching the array, so a slot out of range changes nothing and reads as not connected, not held
 * or 0.
 */
#include "app/InputState.h"

#include <cstddef>

namespace Kesto {

int InputState::SlotOf(const WindowMessage& message) {
    // An axis message packs two numbers into lParam: 0x20005 is slot 2 with value 5. Button
    // messages carry the slot alone.
    return message.message == WM_GAMEPAD_CONNECT ? static_cast<int>(message.wParam)
           : message.message == WM_GAMEPAD_AXIS  ? static_cast<int>(message.lParam >> 16)
                                                 : static_cast<int>(message.lParam);
}

const InputState::Pad* InputState::Find(int pad) const {
    return pad >= 0 && pad < GAMEPAD_SLOTS ? &pads[static_cast<std::size_t>(pad)] : nullptr;
}

void InputState::Apply(const WindowMessage& message) {
    const int slot = SlotOf(message);
    if (slot < 0 || slot >= GAMEPAD_SLOTS) return;
    Pad& pad = pads[static_cast<std::size_t>(slot)];
    switch (message.message) {
        case WM_GAMEPAD_CONNECT:
            // Plugging in and unplugging both clear the pad, so no held button or tilted stick
            // outlives the connection.
            pad = Pad{};
            pad.connected = message.lParam != 0;
            break;
        case WM_GAMEPAD_BUTTONDOWN:
        case WM_GAMEPAD_BUTTONUP:
            if (message.wParam >= GAMEPAD_BUTTON_COUNT) break;
            if (message.message == WM_GAMEPAD_BUTTONDOWN) {
                pad.buttons |= 1u << message.wParam;
            } else {
                pad.buttons &= ~(1u << message.wParam);
            }
            break;
        case WM_GAMEPAD_AXIS:
            if (message.wParam < GAMEPAD_AXIS_COUNT) pad.axes[message.wParam] = AxisValueOf(message);
            break;
        default:
            break;
    }
}

bool InputState::IsGamepadConnected(int pad) const {
    const Pad* found = Find(pad);
    return found != nullptr && found->connected;
}

bool InputState::IsGamepadButtonDown(int pad, int button) const {
    const Pad* found = Find(pad);
    // The range check comes before the shift, which is undefined for a negative count.
    return found != nullptr && button >= 0 && button < GAMEPAD_BUTTON_COUNT &&
           (found->buttons >> button & 1u) != 0;
}

int InputState::GamepadAxis(int pad, int axis) const {
    const Pad* found = Find(pad);
    return found != nullptr && axis >= 0 && axis < GAMEPAD_AXIS_COUNT
               ? found->axes[static_cast<std::size_t>(axis)]
               : 0;
}

int InputState::FirstGamepad() const {
    for (int slot = 0; slot < GAMEPAD_SLOTS; ++slot) {
        if (pads[static_cast<std::size_t>(slot)].connected) return slot;
    }
    return -1;
}

}  // namespace Kesto
