#include "platform/EventInjector.h"

#include <SDL.h>

namespace Kesto {

bool EventInjector::MouseMove(uint32_t windowId, int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowId;
    event.motion.x = x;
    event.motion.y = y;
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

bool EventInjector::CloseWindow(uint32_t windowId) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = windowId;
    return SDL_PushEvent(&event) == 1;
}

bool EventInjector::Key(uint32_t windowId, int key, bool down) {
    SDL_Keycode sym = SDLK_UNKNOWN;
    if ((key >= '0' && key <= '9')) sym = key;
    else if (key >= 'A' && key <= 'Z') sym = key - 'A' + 'a';
    else if (key >= 0x70 && key <= 0x7B) sym = SDLK_F1 + (key - 0x70);
    else if (key == 0x1B) sym = SDLK_ESCAPE;
    else if (key == 0x0D) sym = SDLK_RETURN;
    else if (key == 0x20) sym = SDLK_SPACE;
    else if (key >= 0x25 && key <= 0x28) {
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

}  // namespace Kesto
