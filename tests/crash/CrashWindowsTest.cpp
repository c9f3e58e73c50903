// The report windows driven headless through their widget manager: what is
// shown and enabled, where, and what a sent report looks like at a real
// local server.
#include "crash/CrashWindows.h"

#include "platform/Desktop.h"
#include "crash/CrashReport.h"
#include "LocalHttpServer.h"
#include "widgets/ButtonWidget.h"
#include "widgets/EditBox.h"
#include "widgets/TextView.h"
#include "widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace Kesto {
namespace {

using Test::LocalHttpServer;
using Testing::RecordingFont;

// Gives the manager a font maker that returns RecordingFont objects. They share one log, which the
// lambda's shared_ptr keeps alive after this function returns. The tests call it before Begin, so
// fonts made from then on are recording ones.
void UseRecordingFonts(WidgetManager& manager) {
    auto log = std::make_shared<std::vector<Testing::TextDraw>>();
    manager.fontMaker = [log](const std::string& face, int points, int set, bool) -> Font* {
        return new RecordingFont(log, face, points, set);
    };
}

// Drives a click by position: move, press and release at the widget's centre, so the manager
// decides which widget receives it. For the rectangle (204, 268, 188, 24) the point is (298, 280).
void Click(WidgetManager& manager, const Widget& widget) {
    const int x = widget.x + widget.width / 2, y = widget.y + widget.height / 2;
    manager.MouseMove(x, y);
    manager.MouseDown(x, y, 1);
    manager.MouseUp(x, y, 1);
}

// HasWidget comes first, so the visible flag is read only for a widget the manager holds. A widget
// removed from the manager counts as not shown, whatever its flag says.
bool Shown(WidgetManager& manager, const Widget* widget) { return manager.HasWidget(widget) && widget->visible; }

// Ticks the windows the way their timer does until the report has ended
// (or a generous number of ticks has passed).
void RunUntilFinished(CrashWindows& windows) {
    // Running out of passes is not reported here, so a caller must still check the stage
    // afterwards. The limit is 3000 passes of at least 5 ms, about 15 seconds of real time, while
    // the windows are told that 60 seconds went by.
    for (int i = 0; i < 3000 && windows.GetStage() != CrashWindows::Stage::Finished; ++i) {
        windows.Tick(20);
        // The post goes over a real socket, so wall-clock time has to pass between the ticks.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Sets no fields and no attachment; a test that needs them adds them. The error text ends in its
// own line break, which shows up again in the posted body.
CrashReport SampleReport(const std::string& host) {
    CrashReport report;
    report.reportHost = host;
    report.product = "Zorbit";
    report.version = "0.2";
    report.errorTitle = "Exception at 000F:000012DA";
    report.errorText = "Exception: Access Violation (code 0xc0000005)\r\n";
    return report;
}

// One row holds the three inputs, then what they must lead to: whether the send button is there
// and enabled, and the rectangle of the close button.
struct LayoutCase {
    const char* host;
    bool app, allowSubmit;
    bool sendShown, sendEnabled;
    Rect close;
};

TEST(CrashWindowsTest, TheFatalErrorWindowOffersSendingOnlyWithAHost) {
    // Sending needs both a host and allowSubmit; without either one the button is gone and the
    // close button takes the full width of 384. A missing application keeps the button in place
    // but disabled. Side by side, the two buttons fill the same span: 8 + 188 + 8 = 204, and 204 +
    // 188 = 392 = 8 + 384.
    const LayoutCase cases[] = {
        {"", true, true, false, true, Rect(8, 268, 384, 24)},
        {"reports.example", true, false, false, true, Rect(8, 268, 384, 24)},
        {"reports.example", true, true, true, true, Rect(204, 268, 188, 24)},
        {"reports.example", false, true, true, false, Rect(204, 268, 188, 24)},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string(c.host) + (c.app ? " app" : " noapp") + (c.allowSubmit ? " allow" : ""));
        CrashReport report = SampleReport(c.host);
        CrashWindows windows(report, c.app, c.allowSubmit);
        UseRecordingFonts(windows.manager);
        windows.Begin();
        const CrashWindows::WindowLayout layout = windows.CurrentWindow();
        EXPECT_EQ(layout.title, "Fatal Error!");
        // The window's place is on the screen, while widget rectangles count from the window's own
        // corner. They leave a margin of 8: 8 + 384 + 8 = 400 across and 268 + 24 + 8 = 300 down.
        EXPECT_EQ(Rect(layout.x, layout.y, layout.width, layout.height), Rect(64, 64, 400, 300));
        EXPECT_EQ(windows.headerView->GetRect(), Rect(8, 8, 384, 84));
        EXPECT_EQ(windows.headerView->GetText(), "An unexpected error has occured!");
        EXPECT_EQ(windows.reportView->GetRect(), Rect(8, 92, 384, 168));
        EXPECT_EQ(windows.reportView->GetText(), report.errorText);
        EXPECT_EQ(Shown(windows.manager, windows.sendButton.get()), c.sendShown);
        // Place and state are compared only for a button that is shown; the rows without one make
        // no claim about them.
        if (c.sendShown) {
            EXPECT_EQ(windows.sendButton->GetRect(), Rect(8, 268, 188, 24));
            EXPECT_EQ(windows.sendButton->disabled, !c.sendEnabled);
        }
        EXPECT_TRUE(Shown(windows.manager, windows.closeButton.get()));
        EXPECT_EQ(windows.closeButton->GetRect(), c.close);
        EXPECT_EQ(windows.closeButton->label, "Close Now");
        Click(windows.manager, *windows.closeButton);
        EXPECT_EQ(windows.GetStage(), CrashWindows::Stage::Finished);
    }
}

// Covers three ways out: closing the first window, closing the details window, and the abort
// button in the details window.
TEST(CrashWindowsTest, ClosingAnyWindowEndsTheReport) {
    CrashReport report = SampleReport("reports.example");
    CrashWindows windows(report, true, true);
    UseRecordingFonts(windows.manager);
    windows.Begin();
    windows.CloseWindow();
    EXPECT_EQ(windows.GetStage(), CrashWindows::Stage::Finished);
    // Begin on the same object starts again from the first window after a finished run; the click
    // on the send button below depends on that.
    windows.Begin();
    Click(windows.manager, *windows.sendButton);
    ASSERT_EQ(windows.GetStage(), CrashWindows::Stage::Details);
    windows.CloseWindow();
    EXPECT_EQ(windows.GetStage(), CrashWindows::Stage::Finished);
    windows.Begin();
    Click(windows.manager, *windows.sendButton);
    Click(windows.manager, *windows.detailsAbortButton);
    EXPECT_EQ(windows.GetStage(), CrashWindows::Stage::Finished);
}

TEST(CrashWindowsTest, ASentReportArrivesByteForByteWithTheDemoAttached) {
    LocalHttpServer server(LocalHttpServer::Script::ReplyAndClose, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    const char* tmp = std::getenv("TMPDIR");
    // mkstemp replaces the six X characters in place, so this must be a writable string, and it
    // holds the real file name only after the call.
    std::string demoPath = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/crashdemo-XXXXXX";
    const int fd = mkstemp(demoPath.data());
    ASSERT_GE(fd, 0);
    // The explicit length of 10 keeps the bytes after the embedded zero; without it the string
    // would end at "DMO". The closing line break and two dashes resemble the start of a boundary
    // line and must still arrive unchanged.
    const std::string demo("DMO\0\x01\xff\r\n--", 10);
    ASSERT_EQ(write(fd, demo.data(), demo.size()), static_cast<ssize_t>(demo.size()));
    close(fd);

    CrashReport report = SampleReport("127.0.0.1:" + std::to_string(server.Port()));
    report.fields = {{"level", "3"}};
    report.attachmentFile = demoPath;
    report.hasAttachment = true;
    CrashWindows windows(report, true, true);
    UseRecordingFonts(windows.manager);
    windows.Begin();
    Click(windows.manager, *windows.sendButton);
    ASSERT_EQ(windows.GetStage(), CrashWindows::Stage::Details);
    const CrashWindows::WindowLayout details = windows.CurrentWindow();
    EXPECT_EQ(details.title, "Error Details");
    EXPECT_EQ(Rect(details.x, details.y, details.width, details.height), Rect(80, 80, 400, 300));
    EXPECT_EQ(windows.promptView->GetText(),
              "Please help out by providing as much information as you can about this crash.");
    EXPECT_EQ(windows.userBox->GetRect(), Rect(8, 92, 384, 168));
    EXPECT_EQ(windows.continueButton->GetRect(), Rect(8, 268, 188, 24));
    EXPECT_EQ(windows.detailsAbortButton->GetRect(), Rect(204, 268, 188, 24));
    // The characters go to the manager and not to the box, so the test also needs userBox to have
    // the focus as soon as the details window opens. The lone \r typed here must come out as \r\n
    // in userText.
    for (char c : std::string("It broke\rwhile aiming")) windows.manager.KeyChar(c);
    Click(windows.manager, *windows.continueButton);
    ASSERT_EQ(windows.GetStage(), CrashWindows::Stage::Progress);
    const CrashWindows::WindowLayout progress = windows.CurrentWindow();
    EXPECT_EQ(progress.title, "Submitting Report");
    EXPECT_EQ(Rect(progress.x, progress.y, progress.width, progress.height), Rect(64, 64, 240, 64));
    EXPECT_EQ(windows.waitText->GetRect(), Rect(24, 10, 224, 24));
    // The button is centred in the window of width 240: (240 - 96) / 2 = 72.
    EXPECT_EQ(windows.progressAbortButton->GetRect(), Rect(72, 36, 96, 22));
    RunUntilFinished(windows);
    EXPECT_EQ(windows.GetStage(), CrashWindows::Stage::Finished);
    EXPECT_EQ(windows.transfer.GetResult(), TRANSFER_DONE);
    EXPECT_EQ(windows.userText, "It broke\r\nwhile aiming");

    const std::string b = "---------------------------7d3e1f30eec";
    // The order of the parts matters: the report's own fields come first, then the fixed ones, and
    // the demo last. Each delimiter is the boundary with two more dashes in front, and the final
    // one also ends in two. The errortext part shows two line breaks, one from the text itself and
    // one that closes the part. The file name sent is fixed and does not reveal the temporary
    // path.
    const std::string body =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"level\"\r\n\r\n3\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nZorbit\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n0.2\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"usertext\"\r\n\r\nIt broke\r\nwhile aiming\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"errortitle\"\r\n\r\nException at 000F:000012DA\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"errortext\"\r\n\r\n" +
        "Exception: Access Violation (code 0xc0000005)\r\n\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"vantor.dmo\"\r\n" +
        "Content-Type: application/octet-stream\r\n\r\n" + demo + "\r\n" + "--" + b + "--\r\n";
    // Content-Length counts the bytes of the whole body, including the zero byte in the demo.
    const std::string expected = "POST /prime_error.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + b +
                                 "\r\nUser-Agent: Mozilla/4.0 (compatible; vantor)\r\nHost: 127.0.0.1:" +
                                 std::to_string(server.Port()) + "\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    EXPECT_TRUE(server.Received() == expected) << server.Received();
    unlink(demoPath.c_str());
}

// Finds a port that refuses connections. Port 0 in the zeroed address lets the system pick a free
// one, getsockname reads back which it was, and closing the socket leaves it without a listener.
int RefusedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);  // nothing listens there now
    return ntohs(address.sin_port);
}

TEST(CrashWindowsTest, AFailedPostOffersRetryAndCancel) {
    CrashReport report = SampleReport("127.0.0.1:" + std::to_string(RefusedPort()));
    CrashWindows windows(report, true, true);
    UseRecordingFonts(windows.manager);
    std::vector<std::string> asked;
    // The answer depends on how often it was asked: the first failure gets a retry, the second a
    // cancel. Two equal entries in the list therefore prove that the retry really made a second
    // attempt.
    windows.askRetry = [&](const std::string& text, const std::string& caption) {
        asked.push_back(caption + ": " + text);
        return asked.size() == 1 ? IDRETRY : IDCANCEL;
    };
    windows.Begin();
    Click(windows.manager, *windows.sendButton);
    Click(windows.manager, *windows.continueButton);
    RunUntilFinished(windows);
    EXPECT_EQ(windows.GetStage(), CrashWindows::Stage::Finished);
    EXPECT_EQ(asked, (std::vector<std::string>{"Connection Failed: Failed to connect to server.",
                                               "Connection Failed: Failed to connect to server."}));
}

TEST(CrashWindowsTest, AbortEndsAPostThatNeverAnswersAndTheTextAnimates) {
    LocalHttpServer server(LocalHttpServer::Script::NeverAnswer, "");
    CrashReport report = SampleReport("127.0.0.1:" + std::to_string(server.Port()));
    CrashWindows windows(report, true, true);
    UseRecordingFonts(windows.manager);
    windows.Begin();
    Click(windows.manager, *windows.sendButton);
    Click(windows.manager, *windows.continueButton);
    // There is no sleep in this loop, so the expected dots follow from the time passed to Tick and
    // not from the clock.
    for (int i = 0; i < 150; ++i) windows.Tick(20);  // three seconds of timer ticks
    EXPECT_EQ(windows.waitText->GetText(), "Please Wait . . .");
    ASSERT_EQ(windows.GetStage(), CrashWindows::Stage::Progress);
    Click(windows.manager, *windows.progressAbortButton);
    // The abort may take further ticks to end the report, so the windows are ticked on until they
    // finish.
    RunUntilFinished(windows);
    EXPECT_EQ(windows.GetStage(), CrashWindows::Stage::Finished);
    EXPECT_EQ(windows.transfer.GetResult(), TRANSFER_ABORTED);
}

// Host and allowSubmit are both given, so the missing application alone disables the button. A
// click on it must leave the first window open.
TEST(CrashWindowsTest, WithoutAnApplicationSendReportIsDisabled) {
    CrashReport report = SampleReport("reports.example");
    CrashWindows windows(report, false, true);
    UseRecordingFonts(windows.manager);
    windows.Begin();
    EXPECT_TRUE(windows.sendButton->disabled);
    Click(windows.manager, *windows.sendButton);
    EXPECT_EQ(windows.GetStage(), CrashWindows::Stage::Crash);
}

}  // namespace
}  // namespace Kesto
