// The playback dialogs: J and L open them over a paused replay, live input
// reaches them, and their choices set the jump target.
#include "app/DemoJumpDialog.h"
#include "app/DemoMarkerDialog.h"
#include "app/FakeClock.h"
#include "app/KestoAppBase.h"
#include "graphics/Font.h"
#include "widgets/DialogButton.h"
#include "widgets/EditField.h"
#include "widgets/ListBox.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

// Seven pixels a character; draws nothing.
class FixedFont : public Font {
public:
    FixedFont() {
        ascent = 10;
        height = 14;
    }
    int StringWidth(const std::string& s) override { return 7 * static_cast<int>(s.size()); }
    void DrawString(Graphics*, int, int, const std::string&, const Color&, const Rect&) override {}
    Font* Duplicate() override { return new FixedFont(*this); }
};

class DialogApp : public KestoAppBase {
public:
    DialogApp() {
        SetClock(&clock);
        registryKey = "KestoTest\\PlaybackDialogs";
        width = 800;
        height = 600;
        widgetManager = new WidgetManager();
        widgetManager->SetSize(800, 600);
        widgetManager->fontMaker = [](const std::string&, int, int, bool) -> Font* {
            return new FixedFont();
        };
        playingDemo = true;
        demoTotalUpdates = 10000;
        updateNumber = 100;
    }
    void Send(uint32_t message, uint32_t wParam, uint32_t lParam) {
        WindowProc({WindowId::Main, message, wParam, lParam});
        ProcessMessageQueue();
    }
    void Click(int x, int y, int code = 1) {
        Send(WM_MOUSEMOVE, 0, MakeLParam(x, y));
        Send(code == 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y));
        Send(WM_LBUTTONUP, 0, MakeLParam(x, y));
    }
    FakeClock clock;
};

TEST(DemoJumpDialogTest, TimesCountInSixties) {
    const struct {
        const char* text;
        bool ok;
        int seconds;
    } cases[] = {{"90", true, 90}, {"1:30", true, 90},  {"1:00:05", true, 3605}, {"0", true, 0},
                 {"", false, 0},   {"1::2", false, 0},  {"a", false, 0},         {"1:2:3:4", false, 0},
                 {"-5", false, 0}, {"1:30 ", false, 0}, {"9999999999", false, 0}};
    for (const auto& c : cases) {
        int seconds = -1;
        EXPECT_EQ(DemoJumpDialog::ParseTime(c.text, seconds), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

TEST(DemoDialogsTest, JumpToTimeTakesLiveTypingWhileTheReplayWaits) {
    {
        KestoAppBase writer;
        writer.registryKey = "KestoTest\\PlaybackDialogs";
        ASSERT_TRUE(writer.SettingsWriteString("DemoJumpTime", "0:30"));
    }
    DialogApp app;
    app.Send(WM_CHAR, 'j', 0);
    auto* dialog = dynamic_cast<DemoJumpDialog*>(app.FindDialog(DemoJumpDialog::DIALOG_ID));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->header, "Jump To Time");
    EXPECT_EQ(dialog->acceptButton->label, "OK");
    EXPECT_EQ(dialog->declineButton->label, "Cancel");
    EXPECT_EQ(dialog->field->GetText(), "0:30");
    EXPECT_TRUE(dialog->field->allSelected);
    EXPECT_EQ(app.widgetManager->modalWidget, dialog);
    EXPECT_FALSE(app.TryUpdate());  // paused
    EXPECT_EQ(app.updateNumber, 100);

    for (char c : std::string("1:05")) app.Send(WM_CHAR, static_cast<uint8_t>(c), 0);
    EXPECT_EQ(dialog->field->GetText(), "1:05");
    EXPECT_EQ(app.jumpTarget, 0);  // typing '1' and '0' did not reach the playback keys
    app.Send(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(app.FindDialog(DemoJumpDialog::DIALOG_ID), nullptr);
    EXPECT_EQ(app.jumpTarget, 10000 - 66 * 1000 / 10);
    EXPECT_TRUE(app.TryUpdate());

    // Stored on disk for the next time, even though settings replay from the demo.
    app.Send(WM_CHAR, 'J', 0);
    dialog = dynamic_cast<DemoJumpDialog*>(app.FindDialog(DemoJumpDialog::DIALOG_ID));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field->GetText(), "1:05");
    app.jumpTarget = 0;
    DialogButton* cancel = dialog->declineButton;
    app.Click(cancel->x + cancel->width / 2, cancel->y + cancel->height / 2);
    EXPECT_EQ(app.FindDialog(DemoJumpDialog::DIALOG_ID), nullptr);
    EXPECT_EQ(app.jumpTarget, 0);
}

TEST(DemoDialogsTest, MarkerListShowsMarkersAheadAndDoubleClickJumps) {
    DialogApp app;
    app.demo.markers = {{"early", 50}, {"boss", 5000}, {"end", 9000}};
    app.Send(WM_CHAR, 'l', 0);
    auto* dialog = dynamic_cast<DemoMarkerDialog*>(app.FindDialog(DemoMarkerDialog::DIALOG_ID));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->header, "Marker List");
    EXPECT_EQ(dialog->list->items, (std::vector<std::string>{"boss (00:00:50)", "end (00:00:10)"}));
    EXPECT_EQ(dialog->list->x, dialog->x + 10);
    EXPECT_EQ(dialog->list->x + dialog->list->width, dialog->x + dialog->width - 10);
    // Below the list, the "Close" button.
    EXPECT_EQ(dialog->list->y + dialog->list->height, dialog->y + dialog->height - 46);
    ASSERT_NE(dialog->acceptButton, nullptr);
    EXPECT_EQ(dialog->acceptButton->label, "Close");
    EXPECT_GE(dialog->acceptButton->y, dialog->list->y + dialog->list->height);

    ListBox* list = dialog->list;
    const int rowY = list->y + 2 + list->RowHeight() + 3;  // second line
    app.Click(list->x + 20, rowY);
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

}  // namespace
}  // namespace Kesto
