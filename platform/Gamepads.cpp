/*
 * Turns SDL controller events into window messages that name a pad by a small slot number.
 * Translate opens a pad when its added event arrives, keeps it in the pads array and finds it
 * again through SlotOf for later events; axis values pass through FilterAxis and are sent on only
 * when the result differs from the last one kept. Start must have succeeded before a pad is taken
 * in, and Stop closes what is still open.
 */
#include "platform/Gamepads.h"

#include <SDL.h>

#include <cstdlib>

namespace Kesto {

Gamepads::~Gamepads() {
    Stop();
}

bool Gamepads::Start() {
    if (started) return true;
    // The game keeps hearing its pad while another window has the focus: a
    // pause menu opened by a lost focus is still closed with the pad.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    // Set only after SDL has started, so a failed Start can be tried again and Stop quits the
    // subsystem just once per successful start.
    started = true;
    return true;
}

void Gamepads::Stop() {
    if (!started) return;
    // Controllers are closed before the subsystem they belong to is quit; the emptied slots make
    // late events for them find nothing.
    for (Pad& pad : pads) {
        if (pad.controller != nullptr) SDL_GameControllerClose(pad.controller);
        pad = Pad{};
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started = false;
}

int Gamepads::Count() const {
    int count = 0;
    for (const Pad& pad : pads) count += pad.controller != nullptr;
    return count;
}

int Gamepads::SlotOf(int32_t instance) const {
    for (int slot = 0; slot < GAMEPAD_SLOTS; ++slot) {
        if (pads[static_cast<size_t>(slot)].controller != nullptr &&
            pads[static_cast<size_t>(slot)].instance == instance)
            return slot;
    }
    return -1;
}

// A trigger at 255 gives 0 and at 300 gives 256. A stick at 5999 gives 0, but at 6000 it gives 23
// * 256 = 5888, so the smallest stick value sent lies just under the dead zone's size.
int Gamepads::FilterAxis(int axis, int raw) {
    const bool trigger = axis == GAMEPAD_TRIGGERLEFT || axis == GAMEPAD_TRIGGERRIGHT;
    if (trigger) return raw < kAxisStep ? 0 : raw / kAxisStep * kAxisStep;
    if (std::abs(raw) < kStickDeadZone) return 0;
    // Toward zero, so both halves step alike and -32768 stays in range.
    return raw / kAxisStep * kAxisStep;
}

void Gamepads::Translate(const SDL_Event& event, std::vector<WindowMessage>& out) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            if (!started) return;
            // For an added pad SDL gives a device index here, while the later events carry the
            // instance id, so that is what the slot remembers.
            const int index = event.cdevice.which;
            SDL_GameController* controller = SDL_GameControllerOpen(index);
            if (controller == nullptr) return;
            const int32_t instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            if (SlotOf(instance) >= 0) {
                // Opened twice (plugged in before the layer started): one slot.
                SDL_GameControllerClose(controller);
                return;
            }
            for (int slot = 0; slot < GAMEPAD_SLOTS; ++slot) {
                Pad& pad = pads[static_cast<size_t>(slot)];
                if (pad.controller != nullptr) continue;
                pad.controller = controller;
                pad.instance = instance;
                pad.axes.fill(0);
                out.push_back({WindowId::Main, WM_GAMEPAD_CONNECT, static_cast<uint32_t>(slot), 1});
                return;
            }
            SDL_GameControllerClose(controller);  // more pads than slots
            return;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const int slot = SlotOf(event.cdevice.which);
            if (slot < 0) return;
            Pad& pad = pads[static_cast<size_t>(slot)];
            SDL_GameControllerClose(pad.controller);
            pad = Pad{};
            out.push_back({WindowId::Main, WM_GAMEPAD_CONNECT, static_cast<uint32_t>(slot), 0});
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const int slot = SlotOf(event.cbutton.which);
            if (slot < 0 || event.cbutton.button >= GAMEPAD_BUTTON_COUNT) return;
            out.push_back(
                {WindowId::Main,
                 event.type == SDL_CONTROLLERBUTTONDOWN ? WM_GAMEPAD_BUTTONDOWN : WM_GAMEPAD_BUTTONUP,
                 event.cbutton.button, static_cast<uint32_t>(slot)});
            return;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int slot = SlotOf(event.caxis.which);
            const int axis = event.caxis.axis;
            if (slot < 0 || axis < 0 || axis >= GAMEPAD_AXIS_COUNT) return;
            const int value = FilterAxis(axis, event.caxis.value);
            int& last = pads[static_cast<size_t>(slot)].axes[static_cast<size_t>(axis)];
            if (value == last) return;
            last = value;
            // The cast to 16 bits keeps a negative value's sign from spilling into the slot: slot
            // 1 with -256 gives 0x1FF00, and the low half must be read as signed to get -256 back.
            out.push_back({WindowId::Main, WM_GAMEPAD_AXIS, static_cast<uint32_t>(axis),
                           static_cast<uint32_t>(slot) << 16 | static_cast<uint16_t>(value)});
            return;
        }
        default:
            return;
    }
}

}  // namespace Kesto
