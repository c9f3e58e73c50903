// The one place where SDL events become the queued message records of the
// window procedure, with Windows message numbers and virtual-key codes.
#pragma once

#include "platform/Gamepads.h"
#include "platform/WindowMessage.h"

#include <cstdint>
#include <vector>

union SDL_Event;

namespace Kesto {

/// The one place where SDL events become the queued message records of the
/// window procedure, with Windows message numbers and virtual-key codes.
class EventTranslator {
public:
    /// `mainWindow` is SDL's id of the main window; events of other windows
    /// are ignored.
    explicit EventTranslator(uint32_t mainWindow = 0) : mainWindowId(mainWindow) {}
    /// The window whose events count from now on.
    void SetMainWindowId(uint32_t id) { mainWindowId = id; }

    /// Appends the messages one SDL event stands for (often none, sometimes two:
    /// a key press that also types a control character).
    void Translate(const SDL_Event& event, std::vector<WindowMessage>& out);

    /// The virtual-key code of an SDL key code, 0 for keys without one.
    static int VirtualKeyFor(int32_t sdlKeycode);

    /// The game controllers; their events become WM_GAMEPAD_... messages.
    Gamepads gamepads;

private:
    uint32_t MouseKeyState() const;
    bool ForMainWindow(uint32_t windowId) const { return mainWindowId == 0 || windowId == mainWindowId; }

    uint32_t mainWindowId;
    uint32_t buttonsDown = 0;  // MK_ bits of the mouse buttons held
    bool shiftDown = false;
    bool controlDown = false;
    bool altDown = false;
};

}  // namespace Kesto
