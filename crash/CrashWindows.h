// The crash reporter's windows, on the framework's own widgets: "Fatal
// Error!" with the report, "Error Details" where the user describes what
// happened, and "Submitting Report" while the report is posted. Each opens
// as a desktop window of its own (Run); the stages, buttons and timers are
// plain logic that tests drive headless through the widget manager.
#pragma once

#include "net/HTTPTransfer.h"
#include "widgets/ButtonListener.h"
#include "widgets/WidgetManager.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Kesto {

class ButtonWidget;
class CrashReport;
class EditBox;
class TextView;
class Widget;

/// The crash reporter's windows, on the framework's own widgets: "Fatal
/// Error!" with the report, "Error Details" where the user describes what
/// happened, and "Submitting Report" while the report is posted. The stages,
/// buttons and timers are plain logic that tests drive headless.
class CrashWindows : public ButtonListener {
public:
    /// Which window is shown.
    enum class Stage { Crash, Details, Progress, Finished };
    enum : int { SEND_ID = 1, CLOSE_ID, CONTINUE_ID, DETAILS_ABORT_ID, PROGRESS_ABORT_ID };

    /// A window's title and client area.
    struct WindowLayout {
        /// The title bar's text.
        std::string title;
        /// The client area on the desktop.
        ///@{
        int x, y, width, height;  // client area
        ///@}
    };

    /// The windows' texts, and the most the user may type.
    ///@{
    static constexpr const char* HEADER_TEXT = "An unexpected error has occured!";
    static constexpr const char* DETAILS_PROMPT =
        "Please help out by providing as much information as you can about this crash.";
    static constexpr const char* CONNECTION_FAILED_TEXT = "Failed to connect to server.";
    static constexpr size_t MAX_USER_TEXT = 8191;
    ///@}

    /// `report` must outlive the windows. Without an application nothing can
    /// be sent; without a host or with `allowSubmit` false it is not offered.
    CrashWindows(CrashReport& report, bool appPresent, bool allowSubmit);
    virtual ~CrashWindows();
    CrashWindows(const CrashWindows&) = delete;
    CrashWindows& operator=(const CrashWindows&) = delete;

    /// Opens the windows on the desktop and returns when the user is done;
    /// the report goes on the clipboard first when asked.
    void Run(bool copyToClipboard);

    // --- the logic, also for tests ---
    /// Shows the first window ("Fatal Error!").
    void Begin();
    /// See Begin() and the buttons.
    Stage GetStage() const { return stage; }
    /// The window the stage shows.
    WindowLayout CurrentWindow() const;
    /// The desktop's close box of the current window.
    void CloseWindow();
    /// Advances the timers by `milliseconds`: the 20 ms poll of the transfer
    /// and the 1 s animation of "Please Wait".
    void Tick(int milliseconds);
    void OnButtonClicked(int id) override;

    /// The widgets of the windows.
    WidgetManager manager;
    /// Asks whether to retry after a failed post: IDRETRY or IDCANCEL. The
    /// default shows the "Connection Failed" box.
    std::function<int(const std::string& text, const std::string& caption)> askRetry;
    /// Posts the report.
    HTTPTransfer transfer;
    /// What the user typed in "Error Details".
    std::string userText;

    /// The windows' widgets; owned.
    ///@{
    std::unique_ptr<Widget> background;
    std::unique_ptr<TextView> headerView, reportView, promptView, waitText;
    std::unique_ptr<EditBox> userBox;
    std::unique_ptr<ButtonWidget> sendButton, closeButton, continueButton, detailsAbortButton, progressAbortButton;
    ///@}

private:
    void ShowStage(Stage next);
    void StartSubmit();
    void SubmitReport();
    void PollTransfer();
    void JoinSubmitThread();
    /// Abort or close while posting: the transfer is stopped as soon as the
    /// submit thread has handed it over.
    void AbortSubmit();

    CrashReport& report;
    bool appPresent;
    bool allowSubmit;
    Stage stage = Stage::Crash;
    std::thread submitThread;
    std::atomic<bool> submitStarted{false};
    bool abortRequested = false;
    int pollClock = 0;
    int animationClock = 0;
    int animationTicks = 0;
};

}  // namespace Kesto
