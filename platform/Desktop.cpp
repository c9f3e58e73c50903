#include "platform/Desktop.h"

#include "base/Utf8.h"
#include "platform/SignalWatcher.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Kesto {

bool Desktop::InitVideo(std::string& error) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

void Desktop::QuitVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Desktop::IsHeadless() {
    const char* flag = std::getenv("KESTO_HEADLESS");
    if (flag != nullptr && *flag != '\0' && std::strcmp(flag, "0") != 0) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) driver = std::getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

bool Desktop::CanShowWindows() {
    if (IsHeadless()) return false;
    const bool wasStarted = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    std::string error;
    if (!InitVideo(error)) return false;
    const bool reachable = !IsHeadless();
    if (!wasStarted) QuitVideo();
    return reachable;
}

int Desktop::ShowMessageBox(void* parentWindow, std::string_view text, std::string_view caption, int flags) {
    const int kind = flags & 0xF;
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    auto add = [&](int id, const char* label, Uint32 extra) {
        buttons[count++] = SDL_MessageBoxButtonData{extra, id, label};
    };
    switch (kind) {
        case MB_OKCANCEL:
            add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        case MB_YESNO:
            add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(IDNO, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        case MB_RETRYCANCEL:
            add(IDRETRY, "Retry", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        case MB_YESNOCANCEL:
            add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
            add(IDNO, "No", 0);
            add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
        default:
            add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
            break;
    }

    const std::string captionText = ToValidUtf8(caption);
    const std::string bodyText = ToValidUtf8(text);
    // Every box is also said on stderr: a player who started the program from
    // a terminal or a script sees it there.
    std::fprintf(stderr, "[%s] %s\n", captionText.c_str(), bodyText.c_str());
    // A box nobody can answer takes its Escape button: the cautious answer
    // (No, Cancel, or OK when that is the only one).
    int escapeAnswer = buttons[0].buttonid;
    for (int i = 0; i < count; ++i) {
        if ((buttons[i].flags & SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT) != 0) escapeAnswer = buttons[i].buttonid;
    }
    auto unanswered = [&] {
        if (count > 1) std::fprintf(stderr, "[%s] no box can be shown here: answered %s\n", captionText.c_str(),
                                    escapeAnswer == IDNO ? "No" : "Cancel");
        return escapeAnswer;
    };
    if (IsHeadless()) return unanswered();

    Uint32 boxFlags = SDL_MESSAGEBOX_INFORMATION;
    const int icon = flags & 0xF0;
    if (icon == MB_ICONERROR) boxFlags = SDL_MESSAGEBOX_ERROR;
    if (icon == MB_ICONWARNING) boxFlags = SDL_MESSAGEBOX_WARNING;

    SDL_MessageBoxData data{};
    data.flags = boxFlags;
    data.window = static_cast<SDL_Window*>(parentWindow);
    data.title = captionText.c_str();
    data.message = bodyText.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    int shown;
    {
        // The box runs its own loop in a process it forks; a termination
        // signal meanwhile ends that process, and the main loop then ends
        // the program the orderly way.
        SignalWatcher::HelperScope helper;
        shown = SDL_ShowMessageBox(&data, &pressed);
    }
    if (shown != 0) return unanswered();
    // Closed without a button: its Escape button.
    if (pressed < 0) return escapeAnswer;
    return pressed;
}

bool Desktop::SetClipboardText(std::string_view text) {
    return SDL_SetClipboardText(ToValidUtf8(text).c_str()) == 0;
}

bool Desktop::OpenUrl(std::string_view url) {
    if (IsHeadless()) return false;
    return SDL_OpenURL(std::string(url).c_str()) == 0;
}

DesktopArea Desktop::UsableArea() {
    SDL_Rect rect{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &rect) != 0 || rect.w <= 0 || rect.h <= 0) return DisplayBounds();
    return {rect.x, rect.y, rect.w, rect.h};
}

DesktopArea Desktop::DisplayBounds() {
    SDL_Rect rect{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(0, &rect) != 0 || rect.w <= 0 || rect.h <= 0) return {0, 0, 1024, 768};
    return {rect.x, rect.y, rect.w, rect.h};
}

float Desktop::DisplayDpi() {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) != 0) return 0;
    return vdpi;
}

bool Desktop::ScreenSaverEnabled(int& timeoutSeconds) {
    // SDL offers no reading of the desktop's time-out, so the idle suspension
    // has nothing to measure against: the screen saver counts as disabled.
    timeoutSeconds = 0;
    return false;
}

void Desktop::AllowScreenSaver(bool allow) {
    if (allow) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
}

}  // namespace Kesto
