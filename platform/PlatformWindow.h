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
    void Destroy();
    bool Exists() const { return window != nullptr; }

    void SetTitle(std::string_view title);
    void Show(bool activate);
    void Hide();
    /// Restores a minimised window and brings it to the front.
    void RestoreAndRaise();
    void Move(int x, int y);
    void SetClientSize(int width, int height);
    /// The client area's size; false (sizes unchanged) without a window.
    bool GetClientSize(int& width, int& height) const;
    bool GetPosition(int& x, int& y) const;
    /// Sizes of the frame around the client area: left, top, right, bottom.
    void GetFrameSize(int& left, int& top, int& right, int& bottom) const;
    bool IsMinimized() const;
    bool IsShown() const;
    bool HasInputFocus() const;
    /// True when the mouse is over the client area of this window.
    bool IsMouseInside() const;
    /// The mouse position in client coordinates.
    void GetMousePosition(int& x, int& y) const;
    void SetMouseCapture(bool captured);

    /// The native handle for the display device and message boxes.
    SDL_Window* Native() const { return window; }
    uint32_t Id() const;

    /// Takes every pending desktop event and passes each resulting message to `sink`.
    void PumpEvents(const std::function<void(const WindowMessage&)>& sink);

private:
    SDL_Window* window = nullptr;
    EventTranslator translator;
    std::vector<WindowMessage> pending;
};

}  // namespace Kesto
