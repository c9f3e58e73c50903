// The application's main window on the desktop, and the pump that takes the
// desktop's pending events and hands them on as window messages.
#pragma once

#include "platform/EventTranslator.h"
#include "platform/WindowMessage.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;

namespace Kesto {

/// The application's main window on the desktop, and the pump that takes
/// the desktop's pending events and hands them on as window messages.
class PlatformWindow {
public:
    PlatformWindow() = default;
    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    /// Creates the window with a client area of `width` x `height` at (x, y)
    /// (client coordinates of its top-left corner). `fullScreen` makes a
    /// borderless desktop-sized window; the picture is scaled into it by the
    /// display device. The window starts hidden. False with `error` on failure.
    [[nodiscard]] bool Create(std::string_view title, int x, int y, int width, int height, bool fullScreen,
                              std::string& error);
    /// Closes the window; nothing without one.
    void Destroy();
    /// A window was created and not destroyed.
    bool Exists() const { return window != nullptr; }

    /// The title bar's text.
    void SetTitle(std::string_view title);
    /// Shows the window, bringing it to the front when `activate`.
    void Show(bool activate);
    /// Hides the window.
    void Hide();
    /// Restores a minimised window and brings it to the front.
    void RestoreAndRaise();
    /// Moves the window's frame to (x, y) on the desktop.
    void Move(int x, int y);
    /// The client area's size in pixels.
    void SetClientSize(int width, int height);
    /// The client area's size; false (sizes unchanged) without a window.
    bool GetClientSize(int& width, int& height) const;
    /// The smallest size the user may give the window: half the size it
    /// was created at. False without a window.
    bool GetMinimumSize(int& width, int& height) const;
    /// The frame's position on the desktop; false without a window.
    bool GetPosition(int& x, int& y) const;
    /// Sizes of the frame around the client area: left, top, right, bottom.
    void GetFrameSize(int& left, int& top, int& right, int& bottom) const;
    /// The window is minimised, shown, or has the keyboard.
    ///@{
    bool IsMinimized() const;
    bool IsShown() const;
    bool HasInputFocus() const;
    ///@}
    /// True when the mouse is over the client area of this window.
    bool IsMouseInside() const;
    /// The mouse position in client coordinates.
    void GetMousePosition(int& x, int& y) const;
    /// Keeps the mouse reporting to the window while a button is held outside it.
    void SetMouseCapture(bool captured);

    /// The native handle for the display device and message boxes.
    SDL_Window* Native() const { return window; }
    /// SDL's id of the window; 0 without one.
    uint32_t Id() const;

    /// Takes every pending desktop event and passes each resulting message to `sink`.
    void PumpEvents(const std::function<void(const WindowMessage&)>& sink);

private:
    SDL_Window* window = nullptr;
    EventTranslator translator;
    std::vector<WindowMessage> pending;
};

}  // namespace Kesto
