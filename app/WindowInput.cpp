// The main window and the input path: the window procedure only queues input
// and window-state messages; the main loop later turns the queue into calls
// on the widget manager, so all widget code runs on the loop's schedule.
//
// Sections: the main window and its display (CreateMainWindow, screen modes,
// PresentFrame, cursors); the window procedure and the screen-saver filter;
// the message queue.
#include "app/KestoAppBase.h"
#include "app/RunStatistics.h"

#include "platform/Desktop.h"
#include "graphics/DDInterface.h"
#include "graphics/DDImage.h"
#include "graphics/MemoryImage.h"
#include "platform/SignalWatcher.h"
#include "platform/SystemCursor.h"
#include "sound/SoundManager.h"
#include "widgets/WidgetManager.h"

#include <algorithm>
#include <cstdio>

namespace Kesto {

// Works on the outer rectangle, frame included, and hands back the client corner. A preferredX of
// -1 means no stored position, and preferredY is then ignored. In an area of 1920 by 1040 at 0,0,
// a client of 640 by 480 with frame 4, 30, 4, 4 is 648 by 514 outside: x is 1272 / 2 = 636, y is
// 0.382 * 526 cut to 200, so the client corner is 640,230.
void KestoAppBase::PlaceWindow(const DesktopArea& area, int clientWidth, int clientHeight, int frameLeft,
                               int frameTop, int frameRight, int frameBottom, int preferredX, int preferredY,
                               int& clientX, int& clientY) {
    const int outerWidth = clientWidth + frameLeft + frameRight;
    const int outerHeight = clientHeight + frameTop + frameBottom;
    int x, y;
    if (preferredX == -1) {
        x = area.x + (area.width - outerWidth) / 2;
        y = area.y + static_cast<int>(0.382 * (area.height - outerHeight));
    } else {
        x = std::max(preferredX, area.x + 4);
        y = std::max(preferredY, area.y + 4);
        // The right and bottom limits come after the left and top ones and win over them: a
        // preferred x of 1800 for a window 648 wide in an area of 1920 becomes 1920 - 4 - 648 =
        // 1268.
        x = std::min(x, area.x + area.width - 4 - outerWidth);
        y = std::min(y, area.y + area.height - 4 - outerHeight);
    }
    // The title bar is what the player drags: it never starts above the area.
    y = std::max(y, area.y);
    // A window wider than the area gets a negative offset from the limits above (2000 in 1920
    // gives -84). Raising it to the area's edge lets the excess run off the right side instead of
    // the left.
    x = std::max(x, area.x);
    clientX = x + frameLeft;
    clientY = y + frameTop;
}

// Places the existing window again, this time with its real frame and client size, so a size
// change must come before the call. In full screen there is nothing to place.
void KestoAppBase::PlaceMainWindow() {
    if (!mainWindow.Exists() || !windowedNow) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    mainWindow.GetFrameSize(left, top, right, bottom);
    int clientWidth = width, clientHeight = height;
    mainWindow.GetClientSize(clientWidth, clientHeight);
    int x = 0, y = 0;
    PlaceWindow(Desktop::UsableArea(), clientWidth, clientHeight, left, top, right, bottom, preferredX, preferredY, x,
                y);
    mainWindow.Move(x, y);
}

int KestoAppBase::DisplayScaleFactor() {
    // Desktops count 96 dots per inch as scale 1.
    const float dpi = Desktop::DisplayDpi();
    // The added 0.1 rounds up only a scale that is nearly whole: 184 dpi gives 1.92 + 0.1, so 2,
    // while 144 dpi gives 1.5 + 0.1, cut to 1.
    const int factor = static_cast<int>(dpi / 96.0f + 0.1f);
    // Below about 86 dpi, or when the reported dpi is 0, the cut value is 0; callers multiply by
    // the factor, so it is held at 1 or more.
    return factor >= 1 ? factor : 1;
}

void KestoAppBase::WindowedClientSize(int& clientWidth, int& clientHeight) const {
    const DesktopArea area = Desktop::UsableArea();
    // A size the player chose wins over the scale factor, but only when both of its sides are
    // known.
    if (windowWidth > 0 && windowHeight > 0) {
        // The remembered size is cut to the usable area, yet the limit itself never falls below
        // the program's own size: with a width of 640 on an area 600 wide the limit is 640.
        clientWidth = std::min(windowWidth, std::max(area.width, width));
        clientHeight = std::min(windowHeight, std::max(area.height, height));
        return;
    }
    clientWidth = width;
    clientHeight = height;
    // Takes the largest whole factor that fits strictly inside the area. For 640 by 480 in 1920 by
    // 1040, factor 3 fails because 1920 is not less than 1920, and factor 2 gives 1280 by 960.
    // Factor 1 needs no pass, as the unscaled size is already set.
    for (int factor = DisplayScaleFactor(); factor > 1; --factor) {
        if (width * factor < area.width && height * factor < area.height) {
            clientWidth = width * factor;
            clientHeight = height * factor;
            return;
        }
    }
}

// Serves both the first start and each later mode switch. It can call itself through
// ChangeScreenMode when one mode fails, and the outer call then returns at once because the nested
// one has dealt with the display and the window.
void KestoAppBase::CreateMainWindow() {
    // A demo is played in a window whatever mode is wanted, so windowedNow can differ from
    // wantWindowed.
    const bool windowed = playingDemo || wantWindowed;
    if (mainWindow.Exists()) {
        // A mode switch keeps the window and only restarts the display on it:
        // a new window would take keys still held (Alt+Enter) as fresh presses.
        if (widgetManager != nullptr) widgetManager->screenImage = nullptr;
    } else {
        int x = 0, y = 0;
        int clientWidth = width, clientHeight = height;
        if (windowed) {
            WindowedClientSize(clientWidth, clientHeight);
            // The frame is given as zero because no window exists yet to measure it.
            // PlaceMainWindow corrects the position further down.
            PlaceWindow(Desktop::UsableArea(), clientWidth, clientHeight, 0, 0, 0, 0, preferredX, preferredY, x, y);
        }
        std::string error;
        if (!mainWindow.Create(title, x, y, clientWidth, clientHeight, !windowed, error)) {
            FatalErrorBox(std::string("Failed to initialize DirectDraw: ") +
                          DDInterface::ResultName(DDInterface::RESULT_FAIL) + " " + error);
            ExitProcess(1);
        }
    }
    windowedNow = windowed;
    // The display object is made once and reused by later mode switches. The stored acceleration
    // choice is therefore read only here, before the first StartDisplay.
    const bool firstStart = display == nullptr;
    if (firstStart) {
        display = new DDInterface(this);
        acceleration.ReadStoredChoice();
    }

    int result = StartDisplay();
    // The hardware path failing to start never ends the program: software.
    if (result != DDInterface::RESULT_OK && (result == DDInterface::RESULT_3D_FAIL || display->Is3DRequested())) {
        // The request is withdrawn before the retry, so a second failure comes from the software
        // path and goes on to the error handling below.
        display->Set3DRequested(false);
        acceleration.accelerationChanged = true;
        result = StartDisplay();
    }
    if (result == DDInterface::RESULT_OK && firstStart) acceleration.AfterFirstStart();
    if (result == DDInterface::RESULT_OK && printStatistics)
        std::fputs(RunStatistics::DisplayLine(display->Is3DActive()).c_str(), stderr);
    if (result != DDInterface::RESULT_OK) {
        if (windowed && result == DDInterface::RESULT_INVALID_COLORDEPTH) {
            // Windowed mode cannot use this colour depth, and if full screen has failed too, no
            // mode is left. Otherwise full screen is forced, which also makes ChangeScreenMode
            // turn down later requests for a window.
            if (fullScreenFailed) {
                FatalErrorBox("Please set your desktop color depth to 16 bit.");
                ExitProcess(1);
            }
            forceFullScreen = true;
            ChangeScreenMode(false);
            return;
        }
        if (!windowed && (result == DDInterface::RESULT_EXCLUSIVE_FAIL || result == DDInterface::RESULT_DISPCHANGE_FAIL)) {
            // Set before the nested call, so that a colour depth failure in windowed mode ends the
            // program above instead of switching back and forth without end.
            fullScreenFailed = true;
            ChangeScreenMode(true);
            return;
        }
        FatalErrorBox(std::string("Failed to initialize DirectDraw: ") + DDInterface::ResultName(result) + " " +
                      display->GetErrorText());
        ExitProcess(1);
    }

    // A started display counts as restored, so the automatic mute is lifted here as the WM_SIZE
    // case in ProcessMessageQueue does. With the flag already cleared, a later restore message
    // finds no change and does not do it twice.
    if (minimized) {
        if (autoMuteWhenInactive) Unmute(true);
        minimized = false;
        UpdateActiveState();
    }
    if (windowed) {
        int clientWidth = width, clientHeight = height;
        WindowedClientSize(clientWidth, clientHeight);
        // A window kept from full screen still has that mode's size. It is resized before it is
        // placed, because PlaceMainWindow reads the client size from the window.
        mainWindow.SetClientSize(clientWidth, clientHeight);
        PlaceMainWindow();
    }
    if (widgetManager != nullptr) {
        widgetManager->screenImage = display->GetScreenImage();
        widgetManager->InvalidateAll();
    }
}

// The one way the display is started: by CreateMainWindow, the acceleration restart and the
// recovery in PresentFrame. It only returns the result, and each caller chooses its own fallback.
// Callers that already have a widget manager clear its screenImage first and set it from the
// display after success.
int KestoAppBase::StartDisplay() {
    BeforeDisplayStart();
    acceleration.RunTestIfAsked();
    display->SetScreenMode(width, height, 32);
    const int result = display->Init(mainWindow.Native(), windowedNow);
    if (result == DDInterface::RESULT_OK) {
        refreshRate = display->GetRefreshRate();
        // VSync is requested only when it is wanted, and vsyncActive then tells whether the
        // display accepted it.
        vsyncActive = waitForVSync && display->SetVSync(true);
        if (recordingDemo && !quitting) {
            WriteEventHeader(Demo::CMD_DISPLAY);
            demo.stream.WriteBool(wantWindowed);
            demo.stream.WriteU8(refreshRate & 0xFF);
        }
    }
    return result;
}

uint32_t KestoAppBase::AccelerationTickCount() { return clock->GetTickCount(); }

// Restarts the display under the running program. The images let go of their surfaces before the
// start; after a failure screenImage stays null and displayLost is left alone, and the caller gets
// the result.
int KestoAppBase::AccelerationRestartDisplay() {
    ReleaseImageSurfaces();
    if (widgetManager != nullptr) widgetManager->screenImage = nullptr;
    const int result = StartDisplay();
    if (result != DDInterface::RESULT_OK) return result;
    displayLost = false;
    if (widgetManager != nullptr) {
        widgetManager->screenImage = display->GetScreenImage();
        widgetManager->InvalidateAll();
    }
    return result;
}

bool KestoAppBase::Is3DActive() const { return display != nullptr && display->Is3DActive(); }

void KestoAppBase::Report3DError(const std::string& text) { SettingsWriteString("Test3D\\RuntimeError", text); }

void KestoAppBase::ChangeScreenMode(bool windowed) { ChangeScreenMode(windowed, Is3DEnabled()); }

void KestoAppBase::ChangeScreenMode(bool windowed, bool is3D) {
    // The forced mode is applied before the comparison, so asking for a window while full screen
    // is forced and already wanted ends as no change, without a display restart.
    if (forceFullScreen) windowed = false;
    if (windowed == wantWindowed && is3D == Is3DEnabled()) return;
    if (is3D != Is3DEnabled()) acceleration.Set3D(is3D, false);
    // Must be set before CreateMainWindow, which takes the mode from this field.
    wantWindowed = windowed;
    CreateMainWindow();
    mainWindow.Show(!urlPending);
    if (soundManager != nullptr) soundManager->AttachToWindow(&mainWindow, windowedNow);
    RestoreImages();
}

void KestoAppBase::RestoreImages() {
    for (MemoryImage* image : liveImages) image->DropDisplayCaches();
}

void KestoAppBase::ReleaseImageSurfaces() {
    std::lock_guard<std::mutex> hold(liveImagesLock);
    for (MemoryImage* image : liveImages) image->DropAllCaches();
}

// Shows a frame and recovers when that fails. A hardware failure is left to the acceleration
// object; a software failure marks the display lost and tries to start it again, now or on a later
// call.
void KestoAppBase::PresentFrame() {
    if (drawingNow || quitting || idleSuspended || display == nullptr) return;
    // An area with no width or height stands for the whole picture.
    const bool partial = presentArea.width > 0 && presentArea.height > 0;
    const bool hardware = display->GetD3D() != nullptr;
    if (partial ? display->Redraw(&presentArea, presentRects) : display->Redraw(nullptr)) {
        displayLost = false;
        if (hardware) acceleration.OnHardwareFrame();
        return;
    }
    if (hardware) {
        // The hardware path failed or was switched off: on in software.
        acceleration.OnHardwareFailure();
        return;
    }
    displayLost = true;
    const uint32_t now = clock->GetTickCount();
    // With focus each failed frame may retry. Without it a window retries at most about once a
    // second, and a full-screen program waits until focus is back.
    const bool retry = hasFocus || (windowedNow && now - lastRestoreAttempt > 1000);
    if (!retry || mainWindow.IsMinimized()) return;
    lastRestoreAttempt = now;
    if (widgetManager != nullptr) widgetManager->screenImage = nullptr;
    const int result = StartDisplay();
    if (result == DDInterface::RESULT_OK) {
        displayLost = false;
        RestoreImages();
        if (widgetManager != nullptr) {
            widgetManager->screenImage = display->GetScreenImage();
            widgetManager->InvalidateAll();
        }
    } else if (windowedNow && result == DDInterface::RESULT_INVALID_COLORDEPTH && appActive) {
        ChangeScreenMode(false);
        forceFullScreen = true;
    }
}

// Returns true when the system pointer is in use and false when the pointer is a picture drawn
// into the frame. Changing or removing that picture needs a new present, since the old one is part
// of the frame already shown.
bool KestoAppBase::ApplyCursor() {
    if (widgetManager == nullptr) return true;
    if (hidden || !mouseInWindow) {
        SystemCursor::Show(CursorShape::Arrow);
        // A pointer drawn into the frame stays on screen until the next present.
        if (display != nullptr && display->GetPointerImage() != nullptr) {
            display->SetPointerImage(nullptr);
            forcePresent = true;
        }
        return true;
    }
    // The range check guards the array of six. A kind outside 0 to 5, or one without a picture,
    // falls through to the system pointer.
    MemoryImage* image = cursorKind >= 0 && cursorKind < 6 ? cursorImages[cursorKind] : nullptr;
    if (image != nullptr && (customCursors || playingDemo) && display != nullptr) {
        MemoryImage* before = display->GetPointerImage();
        display->SetPointerImage(image);
        if (before != image) forcePresent = true;
        SystemCursor::Show(playingDemo ? CursorShape::NoEntry : CursorShape::None);
        return false;
    }
    CursorShape shape = CursorShape::Arrow;
    // The cast relies on CursorShape values 1 to 5 following the cursorKind numbering; anything
    // else stays an arrow.
    if (cursorKind >= 1 && cursorKind <= 5) shape = static_cast<CursorShape>(cursorKind);
    SystemCursor::Show(shape);
    if (display != nullptr && display->GetPointerImage() != nullptr) {
        display->SetPointerImage(nullptr);
        forcePresent = true;
    }
    return true;
}

void KestoAppBase::SetCursorKind(int kind) {
    cursorKind = kind;
    ApplyCursor();
}

void KestoAppBase::DispatchWindowMessages() {
    if (SignalWatcher::TakeEndSessionRequest()) WindowProc({WindowId::Main, WM_ENDSESSION, 1, 0});
    // Checked after the end-session request, whose Shutdown call may have just set it.
    if (quitting) return;
    // The window timer of the original platform: one WM_TIMER per update interval.
    const uint32_t now = clock->GetTickCount();
    // A late call sends one timer message, not one for each interval missed: with an interval of
    // 10 ms, a call after 35 ms still gives one.
    if (now - lastTimerMessage >= static_cast<uint32_t>(updateIntervalMs)) {
        lastTimerMessage = now;
        // A later copy's request to come to the front is looked for at the same pace.
        if (instance.TakeNotification()) WindowProc({WindowId::Main, WM_APP_NOTIFY, 0, 0});
        WindowProc({WindowId::Main, WM_TIMER, 100, 0});
    }
    if (mainWindow.Exists()) {
        mainWindow.PumpEvents([this](const WindowMessage& message) {
            // Tested for each event, because an earlier event in the same pump may have ended the
            // program.
            if (!quitting) WindowProc(message);
        });
    }
}

// Returns true when the message is used up here. Once closing has begun everything passes through.
bool KestoAppBase::ScreenSaverFilter(const WindowMessage& message) {
    if (saverClosing) return false;
    bool close = false;
    switch (message.message) {
        case WM_ACTIVATEAPP:
            close = message.wParam == 0;
            break;
        case WM_CLOSE:
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            close = true;
            break;
        case WM_MOUSEMOVE:
            // The first moves are the pointer settling; a few real ones end the saver.
            if (message.lParam != saverMousePosition) {
                // Only a changed position counts, so repeated messages for a resting pointer do
                // nothing. The fourth change closes the saver, and moves before that are
                // swallowed.
                saverMousePosition = message.lParam;
                if (++saverMoves > 3) close = true;
            }
            if (!close) return true;
            break;
        default:
            return false;
    }
    if (!close) return false;
    // There is no password check on this desktop: any input ends the saver.
    saverClosing = true;
    // Queued directly, so the close is handled by ProcessMessageQueue like one from the window
    // itself.
    QueueWindowMessage({WindowId::Main, WM_CLOSE, 0, 0});
    return true;
}

// The first switch handles what cannot wait for the queue, and the second lets through only the
// kinds the main loop knows.
void KestoAppBase::WindowProc(const WindowMessage& message) {
    if (screensaverMode && ScreenSaverFilter(message)) return;
    switch (message.message) {
        case WM_PAINT:
            if (initDone && !hidden && inMainLoop) {
                forcePresent = true;
                PresentFrame();
            }
            return;
        case WM_ENDSESSION:
            // A recording ended by the session (or a termination signal)
            // ends its replay at the same update: Shutdown() records it.
            Shutdown();
            return;
        case WM_APP_NOTIFY:
            mainWindow.RestoreAndRaise();
            // A window restored by the program itself may get no restore
            // event from the desktop (X11 with some window managers): the
            // program would stay "minimised", drawing and updating nothing.
            if (minimized) WindowProc({WindowId::Main, WM_SIZE, SIZE_RESTORED, 0});
            return;
        case WM_ACTIVATEAPP:
            // Updated at once, while UpdateActiveState runs only when the queued message is taken.
            // During playback live activation does not change it.
            if (!playingDemo && message.window == WindowId::Main) appActive = message.wParam != 0;
            break;
        case WM_SYSCHAR:
            return;
        default:
            break;
    }

    // Input and window-state messages are queued for the main loop; the rest
    // has no meaning here.
    switch (message.message) {
        case WM_ACTIVATEAPP:
        case WM_MOVE:
        case WM_SIZE:
        case WM_CLOSE:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_TIMER:
        case WM_MOUSEWHEEL:
        case WM_GAMEPAD_CONNECT:
        case WM_GAMEPAD_BUTTONDOWN:
        case WM_GAMEPAD_BUTTONUP:
        case WM_GAMEPAD_AXIS:
            break;
        default:
            if (!IsMouseMessage(message.message)) return;
            break;
    }
    if (systemPopupActive) return;
    if (playingDemo && !PlaybackDialogOpen()) {
        // Live keys drive the playback; they never reach the widgets.
        if (message.message == WM_CHAR) {
            HandlePlaybackKey(static_cast<int>(message.wParam));
            return;
        }
        if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
            DebugKey(static_cast<int>(message.wParam));
            return;
        }
        if (message.message == WM_KEYUP || message.message == WM_SYSKEYUP) return;
    }
    QueueWindowMessage(message);
    // A held Alt+Enter repeats (bit 30: the key was already down): one switch per press.
    const bool repeat = (message.lParam & (1u << 30)) != 0;
    if (message.message == WM_SYSKEYDOWN && message.wParam == VK_RETURN && !repeat && !forceFullScreen &&
        !fullScreenFailed) {
        ChangeScreenMode(!wantWindowed);
    }
}

// Looking at the last entry is enough, as this function adds nothing behind a close.
void KestoAppBase::QueueWindowMessage(const WindowMessage& message) {
    // A close waiting at the end of the queue is final: nothing more is taken after it.
    if (!messageQueue.empty() && messageQueue.back().message == WM_CLOSE) return;
    messageQueue.push_back(message);
}

void KestoAppBase::HandleTimerMessage() {
    const uint32_t now = clock->GetTickCount();
    // A gap of more than 500 ms between timer messages starts a new run. The link checks below
    // need 5 seconds of steady timers, so a stall is not mistaken for waiting time.
    if (now - latestTimerTime > 500) timerRunStart = now;
    latestTimerTime = now;
    if (urlPending && now - timerRunStart > 5000) {
        if (now - urlOpenTime > 8000 && !appActive) {
            OnUrlOpened();
        } else if (now - urlOpenTime > 12000 && appActive) {
            OnUrlOpenFailed();
        }
    }
    const bool inside = mainWindow.IsMouseInside();
    if (inside != mouseInWindow) {
        if (recordingDemo && !quitting) WriteEventHeader(inside ? Demo::CMD_MOUSE_ENTER : Demo::CMD_MOUSE_LEAVE);
        if (!inside && widgetManager != nullptr) widgetManager->MouseExit();
        // Set before ApplyCursor, which reads it to choose the pointer.
        mouseInWindow = inside;
        ApplyCursor();
    }
}

void KestoAppBase::HandleMouseMessage(const WindowMessage& message) {
    if (hidden) return;
    // Input is stamped with the time of the latest timer message, not a fresh clock reading.
    lastInputTime = latestTimerTime;
    const int x = LowWordSigned(message.lParam);
    const int y = HighWordSigned(message.lParam);
    latestMouseX = x;
    latestMouseY = y;
    WakeCursorThread();
    // The move goes first, so the widgets know the pointer's position before a press or release
    // arrives there.
    widgetManager->MouseMove(x, y);
    if (!mouseInWindow) {
        mouseInWindow = true;
        ApplyCursor();
    }
    int downCode = 0;
    int upCode = 0;
    switch (message.message) {
        case WM_LBUTTONDOWN: downCode = 1; break;
        case WM_LBUTTONDBLCLK: downCode = 2; break;
        case WM_RBUTTONDOWN: downCode = -1; break;
        case WM_RBUTTONDBLCLK: downCode = -2; break;
        case WM_MBUTTONDOWN: downCode = 3; break;
        case WM_LBUTTONUP: upCode = 1; break;
        case WM_RBUTTONUP: upCode = -1; break;
        case WM_MBUTTONUP: upCode = 3; break;
        default: break;
    }
    if (downCode != 0) {
        mainWindow.SetMouseCapture(true);
        widgetManager->MouseDown(x, y, downCode);
    } else if (upCode != 0) {
        widgetManager->MouseUp(x, y, upCode);
        // Capture lasts until the last button is up: with left and right held, releasing the left
        // keeps it, so the right button's release still arrives from outside the window.
        if (widgetManager->pressedButtons == 0) mainWindow.SetMouseCapture(false);
    }
}

void KestoAppBase::ProcessMessageQueue() {
    // The timer's own messages come whatever happens and do not count.
    if (std::any_of(messageQueue.begin(), messageQueue.end(),
                    [](const WindowMessage& m) { return m.message != WM_TIMER; })) {
        lastMessageTick = clock->GetTickCount();
    }
    while (!messageQueue.empty()) {
        // Copied and removed before it is handled, since a handler may add to the queue or change
        // it.
        const WindowMessage message = messageQueue.front();
        messageQueue.pop_front();
        if (recordingDemo && !quitting) RecordWindowMessage(message);

        // During playback live messages are still taken off the queue but skip the widgets, unless
        // a playback dialog is open. The close below is outside this test and works either way.
        if ((!playingDemo || PlaybackDialogOpen()) && widgetManager != nullptr) {
            switch (message.message) {
                case WM_MOVE:
                    if (message.window == WindowId::Main && wantWindowed && windowedNow && mainWindow.IsShown() &&
                        !mainWindow.IsMinimized()) {
                        // The whole window's position, frame included: the
                        // same kind of position the placement restores.
                        int left = 0, top = 0, right = 0, bottom = 0;
                        mainWindow.GetFrameSize(left, top, right, bottom);
                        // GetPosition gives the client corner, so the frame is taken off: 640,230
                        // with a frame of 4 and 30 is stored as 636,200, which PlaceWindow turns
                        // back into 640,230.
                        if (mainWindow.GetPosition(preferredX, preferredY)) {
                            preferredX -= left;
                            preferredY -= top;
                        }
                    }
                    break;
                case WM_SIZE:
                    if (message.window == WindowId::Main && !quitting) {
                        const bool nowMinimized = message.wParam == SIZE_MINIMIZED;
                        // A window resized by the player: the picture is scaled to
                        // it, and its size is remembered like its position.
                        if (!nowMinimized && message.lParam != 0 && windowedNow && wantWindowed) {
                            windowWidth = LowWordSigned(message.lParam);
                            windowHeight = HighWordSigned(message.lParam);
                            forcePresent = true;
                        }
                        // Acts only on a real change, so repeated size messages do not mute or
                        // unmute again.
                        if (nowMinimized != minimized) {
                            minimized = nowMinimized;
                            if (!minimized) {
                                if (autoMuteWhenInactive) Unmute(true);
                                widgetManager->InvalidateAll();
                            } else if (autoMuteWhenInactive) {
                                Mute(true);
                            }
                        }
                        UpdateActiveState();
                    }
                    break;
                case WM_ACTIVATEAPP:
                    if (message.window == WindowId::Main && !hidden && !quitting) {
                        UpdateActiveState();
                        if (hasFocus && !windowedNow) widgetManager->InvalidateAll();
                        if (urlPending && !appActive) OnUrlOpened();
                    }
                    break;
                case WM_KEYDOWN:
                case WM_SYSKEYDOWN: {
                    lastInputTime = latestTimerTime;
                    const int key = static_cast<int>(message.wParam);
                    // Uses the key state built up from earlier key messages. Switching the
                    // developer keys on takes effect at once, so this same D is already offered to
                    // DebugKey.
                    if (key == 'D' && widgetManager->keyDown[VK_CONTROL] && widgetManager->keyDown[VK_MENU]) {
                        developerKeysOn = !developerKeysOn;
                    }
                    if (developerKeysOn && DebugKey(key)) break;
                    if (message.message == WM_KEYDOWN && (EscapeClosesDialog(key) || PreviewKeyDown(key))) {
                        // The widgets still learn that the key is down.
                        if (key >= 0 && key < 255) widgetManager->keyDown[key] = true;
                        break;
                    }
                    widgetManager->KeyDown(key);
                    break;
                }
                case WM_KEYUP:
                case WM_SYSKEYUP:
                    lastInputTime = latestTimerTime;
                    widgetManager->KeyUp(static_cast<int>(message.wParam));
                    break;
                case WM_CHAR:
                    lastInputTime = latestTimerTime;
                    widgetManager->KeyChar(static_cast<char>(message.wParam));
                    break;
                case WM_TIMER:
                    if (inMainLoop && !hidden) HandleTimerMessage();
                    break;
                case WM_MOUSEWHEEL:
                    // One wheel notch is 120: 240 gives 2 and -120 gives -1, while a part notch
                    // such as 60 is cut to 0.
                    widgetManager->MouseWheel(static_cast<int8_t>(HighWordSigned(message.wParam) / 120));
                    break;
                case WM_GAMEPAD_CONNECT:
                case WM_GAMEPAD_BUTTONDOWN:
                case WM_GAMEPAD_BUTTONUP:
                case WM_GAMEPAD_AXIS:
                    HandleGamepadMessage(message);
                    break;
                default:
                    if (IsMouseMessage(message.message)) HandleMouseMessage(message);
                    break;
            }
        }

        if (message.message == WM_CLOSE) {
            closeByUser = true;
            userClosed = true;
            Shutdown();
        }
    }
}

}  // namespace Kesto
