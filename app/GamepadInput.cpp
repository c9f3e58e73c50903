// Gamepads in the application: their messages, live or replayed from a demo,
// update the input state and reach the application's hook, the focused
// widget, and otherwise the keys they stand for, so every menu and box that
// answers the keys answers a gamepad too.
#include "app/KestoAppBase.h"

#include "platform/WindowMessage.h"
#include "widgets/WidgetManager.h"

namespace Kesto {

namespace {

// The key a gamepad button stands for when nothing takes it as a button.
int KeyForButton(int button) {
    switch (button) {
        case GAMEPAD_DPAD_UP:
            return VK_UP;
        case GAMEPAD_DPAD_DOWN:
            return VK_DOWN;
        case GAMEPAD_DPAD_LEFT:
            return VK_LEFT;
        case GAMEPAD_DPAD_RIGHT:
            return VK_RIGHT;
        case GAMEPAD_A:
            return VK_RETURN;
        case GAMEPAD_B:
        case GAMEPAD_BACK:
        case GAMEPAD_START:
            return VK_ESCAPE;
        case GAMEPAD_LEFTSHOULDER:
            return VK_PRIOR;
        case GAMEPAD_RIGHTSHOULDER:
            return VK_NEXT;
        default:
            return 0;
    }
}

}  // namespace

bool KestoAppBase::IsKeyDown(int key) const {
    return widgetManager != nullptr && key >= 0 && key < 255 && widgetManager->keyDown[key];
}

void KestoAppBase::HandleGamepadMessage(const WindowMessage& message) {
    input.Apply(message);
    const int pad = InputState::SlotOf(message);
    if (pad < 0 || pad >= GAMEPAD_SLOTS) return;
    lastInputTime = latestTimerTime;
    switch (message.message) {
        case WM_GAMEPAD_CONNECT:
            GamepadConnected(pad, message.lParam != 0);
            break;
        case WM_GAMEPAD_AXIS:
            if (widgetManager != nullptr)
                widgetManager->GamepadAxis(pad, static_cast<int>(message.wParam),
                                           InputState::AxisValueOf(message));
            break;
        case WM_GAMEPAD_BUTTONDOWN:
        case WM_GAMEPAD_BUTTONUP: {
            const int button = static_cast<int>(message.wParam);
            if (button < 0 || button >= GAMEPAD_BUTTON_COUNT) break;
            const bool down = message.message == WM_GAMEPAD_BUTTONDOWN;
            int& key = gamepadKeys[pad][button];
            if (!down && key != 0) {
                // Went down as a key: goes up as that key, whoever has the focus now.
                if (widgetManager != nullptr) widgetManager->KeyUp(key);
                key = 0;
                break;
            }
            if (PreviewGamepadButton(pad, button, down)) break;
            if (widgetManager == nullptr || widgetManager->GamepadButton(pad, button, down) || !down) break;
            key = KeyForButton(button);
            if (key == 0) break;
            // As a key from the keyboard: the application may take it first.
            if (EscapeClosesDialog(key) || PreviewKeyDown(key)) {
                widgetManager->keyDown[key] = true;
            } else {
                widgetManager->KeyDown(key);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace Kesto
