// The playback dialogs: J and L open them over a paused replay, live input
// reaches them, and their choices set the jump target.
#include "app/DemoJumpDialog.h"
#include "app/DemoMarkerDialog.h"
#include "app/Diagnostics.h"
#include "app/FakeClock.h"
#include "app/KestoAppBase.h"
#include "graphics/DDInterface.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "imagelib/ImageLib.h"
#include "platform/SdlPresenter.h"
#include "widgets/DialogButton.h"
#include "widgets/EditField.h"
#include "widgets/ListBox.h"
#include "widgets/WidgetManager.h"

#include "app/HeadlessApp.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

namespace Kesto {
namespace {

// Seven pixels a character; draws nothing.
class FixedFont : public Font {
public:
    FixedFont() {
        ascent = 10;
        height = 14;
    }
    // The width depends on the number of characters alone, so "OK" measures 14 and "Cancel" 42
    // whatever font the machine has.
    int StringWidth(const std::string& s) override { return 7 * static_cast<int>(s.size()); }
    void DrawString(Graphics*, int, int, const std::string&, const Color&, const Rect&) override {}
    Font* Duplicate() override { return new FixedFont(*this); }
};

// An app with no display, set by hand to the middle of a replay. Input goes in as window messages,
// so key handling, the modal dialog and the widgets are exercised together, without any drawing
// being checked.
class DialogApp : public KestoAppBase {
public:
    DialogApp() {
        SetClock(&clock);
        registryKey = "KestoTest\\PlaybackDialogs";
        width = 800;
        height = 600;
        widgetManager = new WidgetManager();
        widgetManager->SetSize(800, 600);
        // Name, size and style are ignored: any font asked for through the manager is the fixed
        // one. It has to be in place before a test opens a dialog.
        widgetManager->fontMaker = [](const std::string&, int, int, bool) -> Font* {
            return new FixedFont();
        };
        playingDemo = true;
        // At the 10 ms per update these tests reckon with, 10000 updates last 100 seconds.
        demoTotalUpdates = 10000;
        updateNumber = 100;
    }
    // WindowProc takes the message in and ProcessMessageQueue then delivers what was queued, so a
    // test can check the result as soon as this returns.
    void Send(uint32_t message, uint32_t wParam, uint32_t lParam) {
        WindowProc({WindowId::Main, message, wParam, lParam});
        ProcessMessageQueue();
    }
    // Moves the mouse to the spot before pressing. With code 2 the double-click message replaces
    // the plain press, so a double click arrives without a single click before it; the button is
    // released in both cases.
    void Click(int x, int y, int code = 1) {
        Send(WM_MOUSEMOVE, 0, MakeLParam(x, y));
        Send(code == 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y));
        Send(WM_LBUTTONUP, 0, MakeLParam(x, y));
    }
    FakeClock clock;
};

// Fields count in sixties from the right: "1:00:05" is 1 * 3600 + 0 * 60 + 5 = 3605. Empty fields,
// a fourth field, signs, trailing spaces and numbers too big for an int are refused.
TEST(DemoJumpDialogTest, TimesCountInSixties) {
    const struct {
        const char* text;
        bool ok;
        int seconds;
    } cases[] = {{"90", true, 90}, {"1:30", true, 90},  {"1:00:05", true, 3605}, {"0", true, 0},
                 {"", false, 0},   {"1::2", false, 0},  {"a", false, 0},         {"1:2:3:4", false, 0},
                 {"-5", false, 0}, {"1:30 ", false, 0}, {"9999999999", false, 0}};
    for (const auto& c : cases) {
        // No accepted case expects -1, so a parser that returned true without storing a result
        // would fail, even for "0". After a refusal the value is left unchecked.
        int seconds = -1;
        EXPECT_EQ(DemoJumpDialog::ParseTime(c.text, seconds), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

TEST(DemoDialogsTest, JumpToTimeTakesLiveTypingWhileTheReplayWaits) {
    {
        // A separate app stores the setting under the key DialogApp uses, and is gone before the
        // app under test is built. The dialog must therefore pick "0:30" up from storage.
        KestoAppBase writer;
        writer.registryKey = "KestoTest\\PlaybackDialogs";
        ASSERT_TRUE(writer.SettingsWriteString("DemoJumpTime", "0:30"));
    }
    DialogApp app;
    app.Send(WM_CHAR, 'j', 0);
    // The cast gives null both when no dialog has this id and when it is of another type, so the
    // one assertion below covers both.
    auto* dialog = dynamic_cast<DemoJumpDialog*>(app.FindDialog(DemoJumpDialog::DIALOG_ID));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->header, "Jump To Time");
    EXPECT_EQ(dialog->acceptButton->label, "OK");
    EXPECT_EQ(dialog->declineButton->label, "Cancel");
    EXPECT_EQ(dialog->field->GetText(), "0:30");
    // With the old text selected, the first key typed replaces it; otherwise the field would end
    // up holding both times.
    EXPECT_TRUE(dialog->field->allSelected);
    EXPECT_EQ(app.widgetManager->modalWidget, dialog);
    EXPECT_FALSE(app.TryUpdate());  // paused
    EXPECT_EQ(app.updateNumber, 100);

    // The cast through uint8_t keeps a signed char from being sign-extended into a huge wParam.
    for (char c : std::string("1:05")) app.Send(WM_CHAR, static_cast<uint8_t>(c), 0);
    EXPECT_EQ(dialog->field->GetText(), "1:05");
    EXPECT_EQ(app.jumpTarget, 0);  // typing '1' and '0' did not reach the playback keys
    app.Send(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(app.FindDialog(DemoJumpDialog::DIALOG_ID), nullptr);
    // The time typed is time left, counted back from the end, and the target lies one second
    // further back: 1:05 is 65 seconds, plus one is 66, or 6600 updates of 10 ms, so the target is
    // 10000 - 6600 = 3400.
    EXPECT_EQ(app.jumpTarget, 10000 - 66 * 1000 / 10);
    EXPECT_TRUE(app.TryUpdate());

    // Stored on disk for the next time, even though settings replay from the demo.
    app.Send(WM_CHAR, 'J', 0);
    // The first dialog is closed, so its pointer must not be used again; the reopened one is
    // looked up afresh.
    dialog = dynamic_cast<DemoJumpDialog*>(app.FindDialog(DemoJumpDialog::DIALOG_ID));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field->GetText(), "1:05");
    // Clears the 3400 left by the first jump, so that the check after Cancel can tell an untouched
    // target from one set again.
    app.jumpTarget = 0;
    DialogButton* cancel = dialog->declineButton;
    app.Click(cancel->x + cancel->width / 2, cancel->y + cancel->height / 2);
    EXPECT_EQ(app.FindDialog(DemoJumpDialog::DIALOG_ID), nullptr);
    EXPECT_EQ(app.jumpTarget, 0);
}

TEST(DemoDialogsTest, MarkerListShowsMarkersAheadAndDoubleClickJumps) {
    DialogApp app;
    // The replay stands at update 100, so "early" at 50 is already behind and must be missing from
    // the list.
    app.demo.markers = {{"early", 50}, {"boss", 5000}, {"end", 9000}};
    app.Send(WM_CHAR, 'l', 0);
    auto* dialog = dynamic_cast<DemoMarkerDialog*>(app.FindDialog(DemoMarkerDialog::DIALOG_ID));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->header, "Marker List");
    // The times are what remains after each marker: (10000 - 5000) / 100 = 50 seconds for "boss"
    // and (10000 - 9000) / 100 = 10 for "end".
    EXPECT_EQ(dialog->list->items, (std::vector<std::string>{"boss (00:00:50)", "end (00:00:10)"}));
    EXPECT_EQ(dialog->list->x, dialog->x + 10);
    EXPECT_EQ(dialog->list->x + dialog->list->width, dialog->x + dialog->width - 10);
    // Below the list, the "Close" button.
    EXPECT_EQ(dialog->list->y + dialog->list->height, dialog->y + dialog->height - 46);
    ASSERT_NE(dialog->acceptButton, nullptr);
    EXPECT_EQ(dialog->acceptButton->label, "Close");
    EXPECT_GE(dialog->acceptButton->y, dialog->list->y + dialog->list->height);

    ListBox* list = dialog->list;
    // Rows begin 2 pixels below the list's top edge; one row height further down is the second
    // row, and 3 more pixels land inside it.
    const int rowY = list->y + 2 + list->RowHeight() + 3;  // second line
    app.Click(list->x + 20, rowY);
    // Rows count from zero, so 1 is "end". A single click selects and leaves the dialog open; the
    // double click below closes it and jumps.
    EXPECT_EQ(list->selected, 1);
    EXPECT_NE(app.FindDialog(DemoMarkerDialog::DIALOG_ID), nullptr);
    app.Click(list->x + 20, rowY, 2);
    EXPECT_EQ(app.FindDialog(DemoMarkerDialog::DIALOG_ID), nullptr);
    EXPECT_EQ(app.jumpTarget, 9000);

    app.Send(WM_CHAR, 'L', 0);
    ASSERT_NE(app.FindDialog(DemoMarkerDialog::DIALOG_ID), nullptr);
    app.Send(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(app.FindDialog(DemoMarkerDialog::DIALOG_ID), nullptr);
}

// The replayed program's picture: one dark blue.
class Backdrop : public Widget {
public:
    // This colour reads back as 0x0A141E, which the tests take as proof that nothing covers a
    // pixel.
    void Draw(Graphics* g) override {
        g->SetColor(Color(10, 20, 30));
        g->FillRect(0, 0, width, height);
    }
};

// A replay watched live: the real window and display (headless), the fake
// clock, and the frames as the window shows them.
class LiveReplayTest : public ::testing::Test {
protected:
    // Builds the replay state by hand instead of loading a recording. The working directory moves
    // to a fresh folder before Init, so relative paths resolve there; process id and test name
    // keep parallel runs apart.
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("kesto_replay_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        app.registryKey = "KestoTest\\LiveReplay";
        app.SetClock(&clock);
        app.SetCommandLine(0, nullptr);
        app.Init();
        ASSERT_NE(app.display, nullptr);
        backdrop.Resize(0, 0, 800, 600);
        app.widgetManager->AddWidget(&backdrop);
        app.playingDemo = true;
        app.demoTotalUpdates = 360000;  // an hour
        app.updateNumber = 100;
        app.loadingCompleted = true;
        app.inMainLoop = true;
        app.forcePresent = true;
        ASSERT_TRUE(app.Redraw());
    }
    void TearDown() override {
        // The backdrop is a fixture member declared after the app, so it is destroyed first.
        // Taking it out here keeps the widget manager from holding a pointer to a dead widget.
        app.widgetManager->RemoveWidget(&backdrop);
        // Leave the folder before deleting it, or the process would stay in a directory that no
        // longer exists.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    void Char(char c) {
        app.WindowProc({WindowId::Main, WM_CHAR, static_cast<uint8_t>(c), 0});
        app.ProcessMessageQueue();
    }
    void KeyDown(int key) {
        app.WindowProc({WindowId::Main, WM_KEYDOWN, static_cast<uint32_t>(key), 0});
        app.ProcessMessageQueue();
    }
    // Passes of the main loop, each a step of the clock apart.
    void Run(int passes) {
        // Window input and queued messages are handled before the frame pass, so a pass already
        // reflects them. The clock moves 10 ms at the end of each pass, the length of one update;
        // quitting ends the loop early.
        for (int i = 0; i < passes && !app.quitting; ++i) {
            app.DispatchWindowMessages();
            app.ProcessDemoEvents();
            app.ProcessMessageQueue();
            (void)app.RunFramePass(true);
            clock.Advance(10);
        }
    }
    // Takes the picture the window shows now.
    void Frame() {
        frame.clear();
        ASSERT_TRUE(app.display->GetPresenter()->ReadBack(frame, frameWidth, frameHeight));
        // For looking at a failure: set KESTO_DUMP_FRAME to a path and the picture is written
        // there as a PNG. Each call uses the same path. The top byte is forced to 0xFF so that the
        // picture is opaque.
        if (const char* dump = std::getenv("KESTO_DUMP_FRAME")) {
            ImageLib::Image picture(frameWidth, frameHeight);
            for (size_t i = 0; i < frame.size(); ++i) picture.bits[i] = frame[i] | 0xFF000000u;
            (void)ImageLib::WritePng(dump, picture);
        }
    }
    // A pixel of the picture last taken, 0xRRGGBB.
    uint32_t Shown(int x, int y) const {
        // Outside the picture the answer is a value none of the tests expect, so a misplaced
        // dialog fails a comparison instead of reading out of bounds.
        if (x < 0 || y < 0 || x >= frameWidth || y >= frameHeight) return 0xDEAD;
        return frame[static_cast<size_t>(y) * frameWidth + x] & 0xFFFFFF;
    }
    std::filesystem::path previous, folder;
    // Declared before the app, which keeps a pointer to it, so the clock is destroyed after the
    // app.
    FakeClock clock;
    HeadlessApp app;
    Backdrop backdrop;
    std::vector<uint32_t> frame;
    int frameWidth = 0, frameHeight = 0;
};

TEST_F(LiveReplayTest, TheDialogsShowOverAPausedReplay) {
    struct Case {
        const char* what;
        char open;
        int dialogId;
    };
    // Both rounds share one app, so each must end as it began: dialog closed and replay resumed.
    // No passes run between resuming and the next pause, which is why the update number is still
    // 100 in the second round.
    for (const Case& c :
         {Case{"jump", 'J', DemoJumpDialog::DIALOG_ID}, Case{"markers", 'L', DemoMarkerDialog::DIALOG_ID}}) {
        Char('P');
        ASSERT_TRUE(app.loopSuspended) << c.what;
        Run(5);
        Char(c.open);
        Dialog* dialog = app.FindDialog(c.dialogId);
        ASSERT_NE(dialog, nullptr) << c.what;
        // Copied now because the position is checked again after Escape, when the dialog is gone.
        const int x = dialog->x, y = dialog->y;
        Run(5);
        EXPECT_EQ(app.updateNumber, 100) << c.what;
        Frame();
        // The dialog's plain grey panel, inside its dark frame.
        EXPECT_EQ(Shown(x + 3, y + 3), 0xD4D0C8u) << c.what;
        EXPECT_EQ(Shown(x, y), 0x404040u) << c.what;
        KeyDown(VK_ESCAPE);
        EXPECT_EQ(app.FindDialog(c.dialogId), nullptr) << c.what;
        Run(5);
        Frame();
        // Gone from the window too.
        EXPECT_EQ(Shown(x + 3, y + 3), 0x0A141Eu) << c.what;
        Char('P');
        ASSERT_FALSE(app.loopSuspended) << c.what;
    }
}

TEST_F(LiveReplayTest, TheMarkerListShowsItsEntriesOrSaysItHasNone) {
    // Pixels that differ from the rectangle's own background (its left edge).
    auto inked = [&](int left, int top, int w, int h) {
        // Each row is compared with the pixel just left of it, so a row with its own background
        // colour does not count as ink. It reads the picture last taken, so Frame must come first.
        int count = 0;
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x) count += Shown(x, y) != Shown(left - 1, y);
        return count;
    };
    app.demo.markers = {{"boss", 5000}, {"end", 9000}};
    Char('L');
    auto* dialog = dynamic_cast<DemoMarkerDialog*>(app.FindDialog(DemoMarkerDialog::DIALOG_ID));
    ASSERT_NE(dialog, nullptr);
    Run(20);
    Frame();
    ListBox* list = dialog->list;
    const int row = list->RowHeight();
    // The rectangle is inset 3 pixels at each side to keep the list's border out of the count.
    EXPECT_GT(inked(list->x + 3, list->y + 2, list->width - 6, row), 20) << "first entry";
    EXPECT_GT(inked(list->x + 3, list->y + 2 + row, list->width - 6, row), 20) << "second entry";
    EXPECT_EQ(inked(list->x + 3, list->y + 2 + 2 * row, list->width - 6, row), 0) << "no third";
    KeyDown(VK_ESCAPE);
    Run(20);

    app.demo.markers.clear();
    Char('L');
    dialog = dynamic_cast<DemoMarkerDialog*>(app.FindDialog(DemoMarkerDialog::DIALOG_ID));
    ASSERT_NE(dialog, nullptr);
    Run(20);
    Frame();
    EXPECT_STREQ(DemoMarkerDialog::kEmptyText, "No markers");
    // The area starts 30 pixels down and stops 46 above the bottom edge (30 + 46 = 76), which
    // leaves out the header and the strip with the button.
    EXPECT_GT(inked(dialog->x + 12, dialog->y + 30, dialog->width - 24, dialog->height - 76), 20);
}

TEST_F(LiveReplayTest, TheTimeLeftAndPausedShowWholeInTheCorner) {
    // Shown from the start, without any key first.
    Run(20);
    Diagnostics& diagnostics = app.GetDiagnostics();
    // 360000 - 100 = 359900 updates are left at the start, 3599 seconds, or 00:59:59.
    EXPECT_EQ(diagnostics.OverlayTexts(), (std::vector<std::string>{"Time left 00:59:59"}));
    Char('P');
    Run(5);
    EXPECT_EQ(diagnostics.OverlayTexts(), (std::vector<std::string>{"Time left 00:59:59", "Paused"}));
    Frame();
    // The labels stand in black boxes in the bottom-right corner; the text
    // (white) never touches a box's right edge, where it would be cut off.
    const int w = frameWidth, h = frameHeight;
    // Walks left along the bottom row while pixels are black. This finds the box's edge because
    // the backdrop is dark blue, not black.
    int boxLeft = w;
    while (boxLeft > 0 && Shown(boxLeft - 1, h - 1) == 0) --boxLeft;
    // Makes sure the walk ended at the backdrop, not on a pixel of text or at the window's left
    // edge, where the lookup would give 0xDEAD.
    EXPECT_EQ(Shown(boxLeft - 1, h - 1), 0x0A141Eu);
    int top = h;
    while (top > 0 && Shown(w - 1, top - 1) == 0) --top;
    int white = 0, cut = 0;
    for (int y = top; y < h; ++y) {
        for (int x = boxLeft; x < w; ++x) white += Shown(x, y) == 0xFFFFFF;
        // Counts rows in which either of the last two columns is not black; one such row means
        // text reaches the edge.
        cut += Shown(w - 1, y) != 0 || Shown(w - 2, y) != 0;
    }
    EXPECT_GT(white, 40);
    EXPECT_EQ(cut, 0);
    // Wide enough for "Time left 00:59:59" in the overlay font (over 5
    // pixels a character), and two boxes high.
    EXPECT_GE(w - boxLeft, 18 * 5);
    EXPECT_GE(h - top, 2 * 12);
    Char('P');
    Run(5);
    EXPECT_EQ(diagnostics.OverlayTexts(), (std::vector<std::string>{"Time left 00:59:59"}));
}

}  // namespace
}  // namespace Kesto
