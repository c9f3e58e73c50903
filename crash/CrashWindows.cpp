/*
 * Runs the crash windows as a small state machine: `stage` names the window, ShowStage fills
 * `manager` with its widgets, and Run opens a desktop window whenever the stage differs from the
 * one on screen. Run passes desktop events to `manager`; button clicks come back through
 * OnButtonClicked, and Tick drives the animation and the polling. The post is prepared on a submit
 * thread that reads `userText` and `report` without a lock, so the text must be stored before
 * StartSubmit. The atomic `submitStarted` marks the hand-over, after which PollTransfer joins the
 * thread and follows the transfer to its result.
 */
#include "crash/CrashWindows.h"

#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/PlatformWindow.h"
#include "platform/Threads.h"
#include "platform/WindowMessage.h"
#include "crash/CrashReport.h"
#include "widgets/ButtonWidget.h"
#include "widgets/EditBox.h"
#include "widgets/TextView.h"

#include <chrono>
#include <cstdio>

namespace Kesto {

namespace {

const Color kDialogFace(212, 208, 200);

// The window's face colour behind the controls.
class FaceWidget : public Widget {
public:
    void Draw(Graphics* g) override {
        g->SetColor(kDialogFace);
        g->FillRect(0, 0, width, height);
    }
};

// Uses the manager's own font maker when one is set, else a SysFont. The caller owns the font.
std::unique_ptr<Font> MakeFont(WidgetManager& manager, const char* face, int points, bool bold) {
    if (manager.fontMaker) return std::unique_ptr<Font>(manager.fontMaker(face, points, 0, bold));
    return std::make_unique<SysFont>(nullptr, face, points, 0, bold);
}

std::unique_ptr<ButtonWidget> MakeButton(int id, ButtonListener* listener, const char* label) {
    auto button = std::make_unique<ButtonWidget>(id, listener);
    button->label = label;
    return button;
}

}  // namespace

CrashWindows::CrashWindows(CrashReport& theReport, bool hasApp, bool submitAllowed)
    : report(theReport), appPresent(hasApp), allowSubmit(submitAllowed) {
    askRetry = [](const std::string& text, const std::string& caption) {
        return Desktop::ShowMessageBox(nullptr, text, caption, MB_RETRYCANCEL | MB_ICONERROR);
    };
    background = std::make_unique<FaceWidget>();
    headerView = std::make_unique<TextView>();
    reportView = std::make_unique<TextView>();
    promptView = std::make_unique<TextView>();
    waitText = std::make_unique<TextView>();
    userBox = std::make_unique<EditBox>(MAX_USER_TEXT);
    sendButton = MakeButton(SEND_ID, this, "Send Report");
    closeButton = MakeButton(CLOSE_ID, this, "Close Now");
    continueButton = MakeButton(CONTINUE_ID, this, "Continue");
    detailsAbortButton = MakeButton(DETAILS_ABORT_ID, this, "Abort");
    progressAbortButton = MakeButton(PROGRESS_ABORT_ID, this, "Abort");
    waitText->SetColor(0, kDialogFace);
    waitText->SetColor(2, kDialogFace);
}

// The submit thread works on this object's members, so it must end before they are destroyed. The
// widgets are owned here and not by the manager, so they are taken out of it before their owners
// delete them.
CrashWindows::~CrashWindows() {
    JoinSubmitThread();
    for (Widget* w : std::list<Widget*>(manager.widgets)) manager.RemoveWidget(w);
}

// Does nothing before the first submit or after an earlier join, so it can be called at any time
// from the windows' own thread. A std::thread that is still joinable must not be destroyed or
// assigned to, as that terminates the program.
void CrashWindows::JoinSubmitThread() {
    if (submitThread.joinable()) submitThread.join();
}

// The positions and sizes ShowStage uses must fit inside these client areas. Finished has no
// window and falls under the default.
CrashWindows::WindowLayout CrashWindows::CurrentWindow() const {
    switch (stage) {
        case Stage::Details: return {"Error Details", 80, 80, 400, 300};
        case Stage::Progress: return {"Submitting Report", 64, 64, 240, 64};
        default: return {"Fatal Error!", 64, 64, 400, 300};
    }
}

void CrashWindows::Begin() { ShowStage(Stage::Crash); }

// Replaces the manager's widgets with those of `next`. It opens no desktop window itself: Run
// notices the changed stage on its next pass and does that.
void CrashWindows::ShowStage(Stage next) {
    // Walks a copy of the list, because removing a widget changes the manager's own list.
    for (Widget* w : std::list<Widget*>(manager.widgets)) manager.RemoveWidget(w);
    stage = next;
    // Finished leaves the manager empty, and Run's loop ends on it.
    if (stage == Stage::Finished) return;
    const WindowLayout layout = CurrentWindow();
    manager.SetSize(layout.width, layout.height);
    background->Resize(0, 0, layout.width, layout.height);
    // Added first so that it lies behind the controls.
    manager.AddWidget(background.get());
    auto add = [&](Widget* w, int x, int y, int width, int height) {
        w->Resize(x, y, width, height);
        manager.AddWidget(w);
    };
    switch (stage) {
        case Stage::Crash: {
            // Fonts are made on the first showing only; the header's font stands for both views,
            // which are set together.
            if (headerView->GetFont() == nullptr) {
                std::unique_ptr<Font> bold = MakeFont(manager, "Arial", 9, true);
                headerView->SetFont(bold.get());
                std::unique_ptr<Font> fixed = MakeFont(manager, "Courier New", 8, false);
                reportView->SetFont(fixed.get());
            }
            add(headerView.get(), 8, 8, 384, 84);
            headerView->SetText(HEADER_TEXT);
            add(reportView.get(), 8, 92, 384, 168);
            reportView->SetText(report.errorText);
            // When sending is not offered the Send button is left out and Close takes the full 384
            // pixels. Otherwise each button is 188 wide with 8 between them: 8 + 188 + 8 = 204.
            // Without an application the Send button stays visible but disabled.
            const bool offered = allowSubmit && !report.reportHost.empty();
            sendButton->SetDisabled(!appPresent);
            sendButton->SetVisible(offered);
            if (offered) {
                add(sendButton.get(), 8, 268, 188, 24);
                add(closeButton.get(), 204, 268, 188, 24);
            } else {
                add(closeButton.get(), 8, 268, 384, 24);
            }
            break;
        }
        case Stage::Details: {
            if (promptView->GetFont() == nullptr) {
                std::unique_ptr<Font> font = MakeFont(manager, "Arial", 9, false);
                promptView->SetFont(font.get());
                userBox->SetFont(font.get());
            }
            add(promptView.get(), 8, 8, 384, 84);
            promptView->SetText(DETAILS_PROMPT);
            add(userBox.get(), 8, 92, 384, 168);
            userBox->SetText("");
            manager.SetFocus(userBox.get());
            continueButton->SetDisabled(!appPresent);
            add(continueButton.get(), 8, 268, 188, 24);
            add(detailsAbortButton.get(), 204, 268, 188, 24);
            break;
        }
        case Stage::Progress: {
            if (waitText->GetFont() == nullptr) {
                std::unique_ptr<Font> font = MakeFont(manager, "Arial", 9, false);
                waitText->SetFont(font.get());
            }
            add(waitText.get(), 24, 10, 224, 24);
            waitText->SetText("Please Wait");
            add(progressAbortButton.get(), 72, 36, 96, 22);
            // Only opening the window restarts the clocks; a retry goes straight to StartSubmit,
            // so the dots carry on from where they were.
            pollClock = animationClock = animationTicks = 0;
            break;
        }
        case Stage::Finished: break;
    }
    manager.InvalidateAll();
}

// Closing the first two windows ends the reporter. While posting it only asks for an abort, and
// the window stays until PollTransfer sees the result.
void CrashWindows::CloseWindow() {
    switch (stage) {
        case Stage::Crash:
        case Stage::Details: ShowStage(Stage::Finished); break;
        case Stage::Progress: AbortSubmit(); break;
        case Stage::Finished: break;
    }
}

void CrashWindows::OnButtonClicked(int id) {
    switch (id) {
        case SEND_ID:
            if (stage == Stage::Crash) ShowStage(Stage::Details);
            break;
        case CLOSE_ID:
        case DETAILS_ABORT_ID: ShowStage(Stage::Finished); break;
        case CONTINUE_ID:
            // Continue counts only in the details window, so a stray click cannot start a second
            // post.
            if (stage != Stage::Details) break;
            // Taken before the stage changes and the thread starts, since BuildSubmitRequest reads
            // it there. Longer text is cut to MAX_USER_TEXT.
            userText = userBox->GetText().substr(0, MAX_USER_TEXT);
            ShowStage(Stage::Progress);
            StartSubmit();
            break;
        case PROGRESS_ABORT_ID: AbortSubmit(); break;
        default: break;
    }
}

// Before the hand-over only the flag is set, and PollTransfer passes the abort on once the thread
// is done. After it the transfer can be stopped directly.
void CrashWindows::AbortSubmit() {
    abortRequested = true;
    if (submitStarted) transfer.Abort();
}

void CrashWindows::StartSubmit() {
    JoinSubmitThread();
    // Both flags are cleared before the thread exists, so a retry cannot be mistaken for the
    // earlier attempt's hand-over or abort.
    submitStarted = false;
    abortRequested = false;
    submitThread = Threads::Start([this] {
        SubmitReport();
        // Set last: whoever sees it true knows that StartRequest has returned and that a join will
        // hardly wait.
        submitStarted = true;
    });
}

// Runs on the submit thread, so reading a large attachment does not hold up the window. An
// attachment that cannot be read is left out and the report is sent without it.
void CrashWindows::SubmitReport() {
    std::string attachment;
    bool attached = false;
    if (report.hasAttachment) {
        std::vector<uint8_t> bytes;
        attached = FileSystem::ReadFile(report.attachmentFile, bytes);
        attachment.assign(bytes.begin(), bytes.end());
    }
    transfer.StartRequest(report.reportHost, report.BuildSubmitRequest(userText, attached ? &attachment : nullptr));
}

void CrashWindows::Tick(int milliseconds) {
    manager.UpdateAllWidgets();
    if (stage != Stage::Progress) return;
    animationClock += milliseconds;
    // Whole seconds are taken off and the rest is kept: 2500 ms gives two ticks and leaves 500.
    // The dots grow from none to nine, so tick 3 shows three and tick 10 starts again with none.
    while (animationClock >= 1000) {
        animationClock -= 1000;
        ++animationTicks;
        std::string wait = "Please Wait";
        for (int i = 0; i < animationTicks % 10; ++i) wait += " .";
        waitText->SetText(wait);
    }
    // The poll clock drops its remainder: two ticks of 12 ms reach 24, poll once and start again
    // from 0.
    pollClock += milliseconds;
    if (pollClock < 20) return;
    pollClock = 0;
    PollTransfer();
}

void CrashWindows::PollTransfer() {
    // The request is handed over by the submit thread; until then there is
    // nothing to poll.
    if (!submitStarted) return;
    JoinSubmitThread();
    // Delivers an abort that was requested before the transfer was handed over.
    if (abortRequested) transfer.Abort();
    transfer.PollStatus();
    const int result = transfer.GetResult();
    if (result == TRANSFER_PENDING) return;
    if (result == TRANSFER_DONE || result == TRANSFER_ABORTED) {
        ShowStage(Stage::Finished);
        return;
    }
    // Reached only for a result that is neither pending, done nor aborted. The transfer is reset
    // before the question, so a retry does not start on top of the failed one. The stage stays at
    // Progress meanwhile, and the same window goes on.
    transfer.Reset();
    if (askRetry(CONNECTION_FAILED_TEXT, "Connection Failed") == IDRETRY) {
        StartSubmit();
    } else {
        ShowStage(Stage::Finished);
    }
}

void CrashWindows::Run(bool copyToClipboard) {
    std::string error;
    if (!Desktop::InitVideo(error)) {
        // Without video the report still reaches the user through stderr.
        std::fprintf(stderr, "%s\n%s\n", error.c_str(), report.errorText.c_str());
        return;
    }
    if (copyToClipboard) Desktop::SetClipboardText(report.clipboardText);
    Begin();
    // Differs from the first stage, so the first pass of the loop opens a window.
    Stage shown = Stage::Finished;
    auto window = std::make_unique<PlatformWindow>();
    std::unique_ptr<DDInterface> display;
    auto last = std::chrono::steady_clock::now();
    while (stage != Stage::Finished) {
        if (stage != shown) {
            // The manager must let go of the old display's image before that display is destroyed.
            manager.screenImage = nullptr;
            display.reset();
            window = std::make_unique<PlatformWindow>();
            const WindowLayout layout = CurrentWindow();
            display = std::make_unique<DDInterface>();
            display->SetScreenMode(layout.width, layout.height, 32);
            if (!window->Create(layout.title, layout.x, layout.y, layout.width, layout.height, false, error) ||
                display->Init(window->Native(), true) != DDInterface::RESULT_OK) {
                std::fprintf(stderr, "%s%s\n%s\n", error.c_str(), display->GetErrorText().c_str(),
                             report.errorText.c_str());
                break;
            }
            manager.screenImage = display->GetScreenImage();
            manager.InvalidateAll();
            window->Show(true);
            shown = stage;
        }
        window->PumpEvents([this](const WindowMessage& m) {
            // The low word holds x and the high word y. They are read as signed because a position
            // left of or above the client area is negative.
            const int x = LowWordSigned(m.lParam), y = HighWordSigned(m.lParam);
            switch (m.message) {
                case WM_MOUSEMOVE: manager.MouseMove(x, y); break;
                case WM_LBUTTONDOWN: manager.MouseMove(x, y), manager.MouseDown(x, y, 1); break;
                case WM_LBUTTONDBLCLK: manager.MouseDown(x, y, 2); break;
                case WM_RBUTTONDOWN: manager.MouseDown(x, y, -1); break;
                case WM_LBUTTONUP: manager.MouseUp(x, y, 1); break;
                case WM_RBUTTONUP: manager.MouseUp(x, y, -1); break;
                case WM_MOUSEWHEEL: manager.MouseWheel(HighWordSigned(m.wParam)); break;
                case WM_KEYDOWN: manager.KeyDown(static_cast<int>(m.wParam)); break;
                case WM_KEYUP: manager.KeyUp(static_cast<int>(m.wParam)); break;
                case WM_CHAR: manager.KeyChar(static_cast<char>(m.wParam)); break;
                case WM_CLOSE: CloseWindow(); break;
                default: break;
            }
        });
        const auto now = std::chrono::steady_clock::now();
        const int elapsed = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
        // `last` moves only when a tick is given, so passes shorter than 10 ms add up instead of
        // being lost.
        if (elapsed >= 10) {
            last = now;
            Tick(elapsed);
        }
        // An event or the tick may have changed the stage. The widgets are then laid out for the
        // next window and must not be painted into the old one, which can differ in size.
        if (stage == shown && manager.PaintScreen()) display->Redraw();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    transfer.Reset();
    // The image pointer goes before its display, the display before the window it was initialised
    // with, and video last.
    manager.screenImage = nullptr;
    for (Widget* w : std::list<Widget*>(manager.widgets)) manager.RemoveWidget(w);
    display.reset();
    window.reset();
    Desktop::QuitVideo();
}

}  // namespace Kesto
