// What the desktop offers the application beyond its own window: starting the
// video system, message boxes, the clipboard, opening URLs, the usable screen
// area and the screen-saver time-out.
#pragma once

#include <string>
#include <string_view>

namespace Kesto {

/// Message box flags and results, numbered as the original platform numbers them.
enum : int {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDRETRY = 4, IDYES = 6, IDNO = 7 };

/// A rectangle of the desktop in screen pixels.
struct DesktopArea {
    /// Corner and size.
    ///@{
    int x = 0, y = 0, width = 0, height = 0;
    ///@}
};

/// What the desktop offers the application beyond its own window: starting
/// the video system, message boxes, the clipboard, opening URLs, the usable
/// screen area and the screen-saver time-out.
class Desktop {
public:
    /// Starts SDL's video system; false with `error` set when it cannot start.
    [[nodiscard]] static bool InitVideo(std::string& error);
    /// Stops SDL's video system.
    static void QuitVideo();
    /// Tests and CI run with SDL's dummy drivers (or KESTO_HEADLESS set): no
    /// box may then wait for a click nobody can give.
    static bool IsHeadless();
    /// Whether windows can really be shown: video starts on a driver that
    /// reaches a display. With no display SDL may fall back to a driver that
    /// draws nowhere, where a window waiting for a click would wait for ever.
    /// Leaves video as it found it.
    static bool CanShowWindows();

    /// Shows a modal message box over `parentWindow` (may be null) and returns
    /// IDOK, IDCANCEL, IDRETRY, IDYES or IDNO. Headless, the text goes to stderr and the
    /// first button's result is returned.
    static int ShowMessageBox(void* parentWindow, std::string_view text, std::string_view caption, int flags);

    /// 8-bit text on the clipboard (Latin-1 converted to UTF-8 for the desktop).
    static bool SetClipboardText(std::string_view text);

    /// Opens `url` with the desktop's handler, never through a shell.
    [[nodiscard]] static bool OpenUrl(std::string_view url);

    /// The usable area of the primary display (without panels and docks).
    static DesktopArea UsableArea();
    /// The full size of the primary display.
    static DesktopArea DisplayBounds();
    /// Dots per inch of the primary display; 0 when unknown.
    static float DisplayDpi();

    /// The screen saver's time-out in seconds, and whether it is enabled at all;
    /// where the desktop does not say, it counts as disabled.
    static bool ScreenSaverEnabled(int& timeoutSeconds);

    /// Lets the desktop blank the screen or not while the program runs.
    static void AllowScreenSaver(bool allow);
};

}  // namespace Kesto
