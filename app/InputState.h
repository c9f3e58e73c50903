// What the player holds right now, beside the messages that told of it: the
// gamepads' buttons and axes, kept from the same messages the widgets hear,
// so a replayed demo answers the same as the recorded run.
#pragma once

#include "platform/WindowMessage.h"

#include <array>
#include <cstdint>

namespace Kesto {

/// What the player holds right now on each gamepad: kept from the same
/// messages the widgets hear, so a replayed demo answers as the recorded run.
class InputState {
public:
    /// A gamepad message (WM_GAMEPAD_...); other messages change nothing.
    void Apply(const WindowMessage& message);
    /// A gamepad is plugged in at the slot (0 to GAMEPAD_SLOTS - 1).
    bool IsGamepadConnected(int pad) const;
    /// The button (GAMEPAD_A ...) is held on the pad.
    bool IsGamepadButtonDown(int pad, int button) const;
    /// The axis (GAMEPAD_LEFTX ...) of the pad: sticks -32768 to 32767,
    /// triggers 0 to 32767; 0 for a pad that is not there.
    int GamepadAxis(int pad, int axis) const;
    /// The lowest slot with a pad plugged in, or -1.
    int FirstGamepad() const;

    /// The slot a gamepad message is of.
    static int SlotOf(const WindowMessage& message);
    /// The value a WM_GAMEPAD_AXIS message carries.
    static int AxisValueOf(const WindowMessage& message) {
        return static_cast<int16_t>(message.lParam & 0xFFFF);
    }

private:
    struct Pad {
        bool connected = false;
        uint32_t buttons = 0;
        std::array<int, GAMEPAD_AXIS_COUNT> axes{};
    };
    const Pad* Find(int pad) const;
    std::array<Pad, GAMEPAD_SLOTS> pads{};
};

}  // namespace Kesto
