/*
 * Builds SDL events by hand and pushes them onto SDL's queue for mouse, wheel, key and
 * window-close input, while gamepad input goes through virtual joysticks whose state SDL turns
 * into events itself. The pushing methods keep no state. The gamepad methods share one list of
 * opened joysticks: attaching appends to it and hands out the index as the handle, button and axis
 * calls look that handle up, and detaching blanks the entry. A change to a pad's state is followed
 * by an SDL update, without which it would not be noticed yet.
 */
#include "platform/EventInjector.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace Kesto {

bool EventInjector::MouseMove(uint32_t windowId, int x, int y) {
    // Zeroing leaves `which` at 0, which differs from SDL_TOUCH_MOUSEID, so EventTranslator does
    // not drop the event as a touch.
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowId;
    event.motion.x = x;
    event.motion.y = y;
    // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a negative
    // number on failure.
    return SDL_PushEvent(&event) == 1;
}

bool EventInjector::MouseButton(uint32_t windowId, int x, int y, int button, bool down, int clicks) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = windowId;
    event.button.button = static_cast<Uint8>(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = static_cast<Uint8>(clicks);
    event.button.x = x;
    event.button.y = y;
    return SDL_PushEvent(&event) == 1;
}

bool EventInjector::MouseWheel(uint32_t windowId, int notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = windowId;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return SDL_PushEvent(&event) == 1;
}

// Uses the window event rather than SDL_QUIT, since only the former names a window that
// EventTranslator can check.
bool EventInjector::CloseWindow(uint32_t windowId) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = windowId;
    return SDL_PushEvent(&event) == 1;
}

bool EventInjector::Key(uint32_t windowId, int key, bool down) {
    SDL_Keycode sym = SDLK_UNKNOWN;
    // SDL names letter keys by their lower-case character: 'A' (65) becomes 65 - 65 + 97 = 97,
    // SDLK_a. Digits have the same number on both sides.
    if ((key >= '0' && key <= '9')) sym = key;
    else if (key >= 'A' && key <= 'Z') sym = key - 'A' + 'a';
    else if (key >= 0x70 && key <= 0x7B) sym = SDLK_F1 + (key - 0x70);
    else if (key == 0x1B) sym = SDLK_ESCAPE;
    else if (key == 0x0D) sym = SDLK_RETURN;
    else if (key == 0x20) sym = SDLK_SPACE;
    else if (key >= 0x25 && key <= 0x28) {
        // Virtual-key codes run left, up, right, down, an order SDL's key codes do not share,
        // hence the table: 0x27 picks index 2, the right arrow.
        const SDL_Keycode arrows[4] = {SDLK_LEFT, SDLK_UP, SDLK_RIGHT, SDLK_DOWN};
        sym = arrows[key - 0x25];
    }
    if (sym == SDLK_UNKNOWN) return false;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = windowId;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    return SDL_PushEvent(&event) == 1;
}

namespace {

// The virtual pads by handle: the joystick opened on each, through which its
// state is set; null once unplugged.
std::vector<SDL_Joystick*>& VirtualPads() {
    // Entries are never erased, as that would shift the handles behind them onto other pads.
    static std::vector<SDL_Joystick*> pads;
    return pads;
}

// Gives null both for a handle outside the list, such as the -1 of a failed attach, and for a
// detached pad, so callers need one check.
SDL_Joystick* PadJoystick(int handle) {
    const auto& pads = VirtualPads();
    if (handle < 0 || handle >= static_cast<int>(pads.size())) return nullptr;
    return pads[static_cast<size_t>(handle)];
}

void UpdatePads() {
    // Virtual joysticks report their state when SDL updates them, which the
    // event pump does only for the controller layer's own thread of events.
    SDL_JoystickUpdate();
    SDL_GameControllerUpdate();
}

}  // namespace

int EventInjector::AttachGamepad(std::string& error) {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        error = "the game controller layer has not started";
        return -1;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With as many axes and buttons as the controller layer knows, controller numbers can be
    // passed straight on as joystick numbers.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Kesto virtual gamepad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        error = SDL_GetError();
        return -1;
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) {
        error = SDL_GetError();
        // The error text is copied before this clean-up, which could replace it.
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    // The controller layer reads a trigger's full joystick range as 0 to
    // 32767: at -32768 the triggers rest released.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    UpdatePads();
    VirtualPads().push_back(joystick);
    return static_cast<int>(VirtualPads().size()) - 1;
}

bool EventInjector::GamepadButton(int handle, int button, bool down) {
    SDL_Joystick* joystick = PadJoystick(handle);
    if (joystick == nullptr || SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0) != 0)
        return false;
    UpdatePads();
    return true;
}

bool EventInjector::GamepadAxis(int handle, int axis, int value) {
    SDL_Joystick* joystick = PadJoystick(handle);
    if (joystick == nullptr) return false;
    int wanted = std::clamp(value, -32768, 32767);
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        // The joystick value the layer turns into `value` (0 to 32767) exactly:
        // it scales -32768..32767 onto 0..32767, rounding down.
        const long scaled = (static_cast<long>(std::clamp(value, 0, 32767)) * 65535 + 32766) / 32767;
        // Adding 32766 makes the division round up, which offsets the layer's rounding down: 0
        // gives -32768, 1 gives 98301 / 32767 = 3 and so -32765, and 32767 gives 65535 and so
        // 32767.
        wanted = static_cast<int>(std::min(scaled - 32768, 32767L));
    }
    const auto raw = static_cast<Sint16>(wanted);
    if (SDL_JoystickSetVirtualAxis(joystick, axis, raw) != 0) return false;
    UpdatePads();
    return true;
}

void EventInjector::DetachGamepad(int handle) {
    SDL_Joystick* joystick = PadJoystick(handle);
    if (joystick == nullptr) return;
    // By instance: the device index of a pad moves as others come and go.
    const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    // Later calls with this handle now fail quietly, a second detach included.
    VirtualPads()[static_cast<size_t>(handle)] = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
}

}  // namespace Kesto
