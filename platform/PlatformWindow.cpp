/*
 * Owns the main desktop window and feeds desktop events to the program. Create makes the window
 * hidden and tells the translator its id; Show then makes it visible. PumpEvents drains SDL's
 * queue, lets the translator turn each event into window messages and passes those to the caller's
 * sink. The other methods check for a missing window first, so they may be called before Create or
 * after Destroy.
 */
#include "platform/PlatformWindow.h"

#include "base/Utf8.h"

#include <SDL.h>

#include <algorithm>

namespace Kesto {

PlatformWindow::~PlatformWindow() {
    Destroy();
    // Destroy leaves the gamepads running, since Create also calls it to replace a window. They
    // are stopped here, at the end of the object's life.
    translator.gamepads.Stop();
}

bool PlatformWindow::Create(std::string_view title, int x, int y, int width, int height, bool fullScreen,
                            std::string& error) {
    // Calling Create again replaces the old window. If the new one then fails, there is no window
    // at all.
    Destroy();
    // Resizable and maximisable: the display scales the picture to the window.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // SDL expects UTF-8 titles. The converted text is held in a variable so that c_str() stays
    // valid during the call.
    const std::string name = ToValidUtf8(title);
    window = SDL_CreateWindow(name.c_str(), x, y, width, height, flags);
    if (window == nullptr) {
        error = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return false;
    }
    // A new window has a new id, so the translator must be told after every creation.
    translator.SetMainWindowId(SDL_GetWindowID(window));
    // Without a controller layer the game is still played with the mouse and keys.
    (void)translator.gamepads.Start();
    // Below half the picture's size its texts are no longer readable.
    SDL_SetWindowMinimumSize(window, std::max(1, width / 2), std::max(1, height / 2));
    return true;
}

bool PlatformWindow::GetMinimumSize(int& width, int& height) const {
    if (window == nullptr) return false;
    SDL_GetWindowMinimumSize(window, &width, &height);
    return true;
}

void PlatformWindow::Destroy() {
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

uint32_t PlatformWindow::Id() const { return window != nullptr ? SDL_GetWindowID(window) : 0; }

void PlatformWindow::SetTitle(std::string_view title) {
    if (window != nullptr) SDL_SetWindowTitle(window, ToValidUtf8(title).c_str());
}

void PlatformWindow::Show(bool activate) {
    if (window == nullptr) return;
    SDL_ShowWindow(window);
    if (activate) SDL_RaiseWindow(window);
}

void PlatformWindow::Hide() {
    if (window != nullptr) SDL_HideWindow(window);
}

void PlatformWindow::RestoreAndRaise() {
    if (window == nullptr) return;
    // Restoring only when minimised matters: SDL_RestoreWindow would also shrink a maximised
    // window back to its earlier size.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(window);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
}

void PlatformWindow::Move(int x, int y) {
    if (window != nullptr) SDL_SetWindowPosition(window, x, y);
}

void PlatformWindow::SetClientSize(int width, int height) {
    if (window != nullptr) SDL_SetWindowSize(window, width, height);
}

bool PlatformWindow::GetClientSize(int& width, int& height) const {
    if (window == nullptr) return false;
    // These are SDL's window coordinates, the same units in which its mouse events arrive.
    SDL_GetWindowSize(window, &width, &height);
    return true;
}

bool PlatformWindow::GetPosition(int& x, int& y) const {
    if (window == nullptr) return false;
    SDL_GetWindowPosition(window, &x, &y);
    return true;
}

void PlatformWindow::GetFrameSize(int& left, int& top, int& right, int& bottom) const {
    left = top = right = bottom = 0;
    // SDL wants top, left, bottom, right, an order that differs from this method's own parameters.
    // When the desktop cannot tell the border sizes, all four are reported as 0.
    if (window != nullptr && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
        left = top = right = bottom = 0;
    }
}

bool PlatformWindow::IsMinimized() const {
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool PlatformWindow::IsShown() const {
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
}

bool PlatformWindow::HasInputFocus() const {
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool PlatformWindow::IsMouseInside() const { return window != nullptr && SDL_GetMouseFocus() == window; }

// Subtracts the window's position from the pointer's desktop position, so it also answers while
// the pointer is outside, with negative values to the left or above. A pointer at (500, 300) and a
// window at (420, 260) give (80, 40). No scaling to the picture is applied;
// SdlPresenter::WindowToPicture does that.
void PlatformWindow::GetMousePosition(int& x, int& y) const {
    x = y = 0;
    if (window == nullptr) return;
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(window, &wx, &wy);
    x = gx - wx;
    y = gy - wy;
}

void PlatformWindow::SetMouseCapture(bool captured) {
    if (window != nullptr) SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

// Runs until the queue is empty, so events queued by the sink are handled in the same call. The
// sink must not call PumpEvents on this object, because that would clear `pending` while it is
// being walked.
void PlatformWindow::PumpEvents(const std::function<void(const WindowMessage&)>& sink) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        // One vector serves all events to save allocations. Clearing it keeps messages of the
        // previous event from being delivered twice.
        pending.clear();
        translator.Translate(event, pending);
        for (const WindowMessage& message : pending) sink(message);
    }
}

}  // namespace Kesto
