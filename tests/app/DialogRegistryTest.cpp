// The application's dialog registry: opening, replacing and closing dialogs,
// results of closed dialogs, the modal role handed back to the newest
// remaining modal dialog, and AwaitResult running the real loop, with clicks
// arriving through the window message queue.
#include "app/FakeClock.h"
#include "app/KestoAppBase.h"
#include "graphics/Font.h"
#include "graphics/MemoryImage.h"
#include "widgets/Dialog.h"
#include "widgets/DialogButton.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kesto {
namespace {

// Tests how the application opens, replaces, closes and deletes dialogs, without a real window or
// font. DialogApp supplies small grey images, a font stub and a fake clock, and logs the modal and
// button callbacks in one list so that their order can be compared. Clicks go into the message
// queue and take effect when ProcessMessageQueue or a waiting loop runs. A closed dialog leaves
// the registry and the widget manager at once, but its memory is released later through
// deferredDeletes, so tests may read its result until then.
class NoFont : public Font {
public:
    Font* Duplicate() override { return new NoFont(*this); }
};

class DialogApp : public KestoAppBase {
public:
    DialogApp() {
        SetClock(&clock);
        widgetManager = new WidgetManager();
        widgetManager->SetSize(400, 300);
        widgetManager->fontMaker = [](const std::string&, int, int, bool) -> Font* { return new NoFont(); };
        // One buffer serves both images: 9 * 12 = 108 pixels fill the face, and the frame uses the
        // first 81.
        const std::vector<uint32_t> pixels(9 * 12, 0xFF808080u);
        frame.SetPixels(pixels.data(), 9, 9);
        face.SetPixels(pixels.data(), 9, 12);
    }
    // Returns null on request, to play a factory that makes no dialog. Otherwise every dialog gets
    // the same place and size, so its buttons have coordinates that can be clicked.
    Dialog* MakeDialog(int dialogId, bool isModal, const std::string& header, const std::string& lines,
                       const std::string& footer, int buttonSet) override {
        if (!makeDialogs) return nullptr;
        auto* dialog = new Dialog(&frame, &face, dialogId, isModal, header, lines, footer, buttonSet);
        dialog->Resize(100, 50, 200, 120);
        return dialog;
    }
    void OnModalOpened() override { events.push_back("modal-opened"); }
    void OnModalClosed() override { events.push_back("modal-closed"); }
    void OnButtonPressed(int id) override { events.push_back("pressed" + std::to_string(id)); }
    void OnButtonClicked(int id) override { events.push_back("clicked" + std::to_string(id)); }
    // Queues a press and a release three pixels inside the button. The position is read at the
    // time of the call, so a dialog has to be moved before the click and not after it. The release
    // carries no button flag, as the left button is up by then.
    void Click(Widget* button) {
        const int x = button->x + 3, y = button->y + 3;
        WindowProc({WindowId::Main, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y)});
        WindowProc({WindowId::Main, WM_LBUTTONUP, 0, MakeLParam(x, y)});
    }
    // Lets a test reach the safe point where closed dialogs are deleted. Pointers to them must not
    // be used afterwards.
    void Flush() { EmptyDeferredDeletes(); }

    FakeClock clock;
    MemoryImage frame{nullptr}, face{nullptr};
    bool makeDialogs = true;
    std::vector<std::string> events;
};

TEST(DialogRegistryTest, OpenRegistersAndAddsAModalDialog) {
    DialogApp app;
    Dialog* dialog = app.OpenDialog(1, true, "Head", "Body", "", 2);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(app.FindDialog(1), dialog);
    EXPECT_EQ(app.CountDialogs(), 1);
    EXPECT_TRUE(app.widgetManager->HasWidget(dialog));
    // The buttons are widgets of the manager in their own right, so opening and closing must add
    // and remove them along with the dialog.
    EXPECT_TRUE(app.widgetManager->HasWidget(dialog->acceptButton));
    EXPECT_EQ(app.widgetManager->modalWidget, dialog);
    EXPECT_EQ(app.events, (std::vector<std::string>{"modal-opened"}));

    // A non-modal one leaves the modal role alone.
    Dialog* other = app.OpenDialog(2, false, "", "", "", 0);
    EXPECT_EQ(app.widgetManager->modalWidget, dialog);
    EXPECT_EQ(app.CountDialogs(), 2);
    // Closing a dialog that is not modal reports no modal-closed event, and the list stays as it
    // was.
    EXPECT_TRUE(app.CloseDialog(other));
    EXPECT_EQ(app.events, (std::vector<std::string>{"modal-opened"}));
}

TEST(DialogRegistryTest, FactoryWithoutDialogAddsNothing) {
    DialogApp app;
    app.makeDialogs = false;
    EXPECT_EQ(app.OpenDialog(1, true, "", "", "", 0), nullptr);
    EXPECT_EQ(app.CountDialogs(), 0);
    EXPECT_TRUE(app.widgetManager->widgets.empty());
    KestoAppBase plain;  // the base makes none either
    EXPECT_EQ(plain.MakeDialog(1, true, "", "", "", 0), nullptr);
}

// A dialog's result is -1 while it is open and becomes 0 when it is closed without an answer.
// Closing a number that is not registered returns false and leaves the others open.
TEST(DialogRegistryTest, ClosingUnansweredGivesZeroAndUnknownNumbersChangeNothing) {
    DialogApp app;
    Dialog* dialog = app.OpenDialog(4, true, "", "", "", 1);
    EXPECT_FALSE(app.CloseDialog(99));
    EXPECT_EQ(app.CountDialogs(), 1);
    EXPECT_TRUE(app.CloseDialog(4));
    EXPECT_EQ(dialog->result, 0);  // still alive until the next safe point
    EXPECT_EQ(app.FindDialog(4), nullptr);
    EXPECT_FALSE(app.widgetManager->HasWidget(dialog));
    EXPECT_FALSE(app.widgetManager->HasWidget(dialog->acceptButton));
    EXPECT_EQ(app.widgetManager->modalWidget, nullptr);
    EXPECT_EQ(app.events, (std::vector<std::string>{"modal-opened", "modal-closed"}));
    // The dialog is waiting for deletion, which is why reading its result above was still allowed.
    EXPECT_EQ(app.deferredDeletes.size(), 1u);
    app.Flush();
    EXPECT_FALSE(app.CloseDialog(4));
}

TEST(DialogRegistryTest, RegisteringUnderAnOpenNumberReplacesTheDialog) {
    DialogApp app;
    Dialog* first = app.OpenDialog(3, false, "", "", "", 0);
    // Opening under number 3 again closes the first dialog as unanswered, so its result turns from
    // -1 to 0.
    Dialog* second = app.OpenDialog(3, false, "", "", "", 0);
    EXPECT_EQ(first->result, 0);
    EXPECT_EQ(app.FindDialog(3), second);
    EXPECT_EQ(app.CountDialogs(), 1);
    EXPECT_FALSE(app.widgetManager->HasWidget(first));
    app.RegisterDialog(3, second);  // the same dialog again: it stays open
    EXPECT_EQ(second->result, -1);
    EXPECT_EQ(app.FindDialog(3), second);
    // Only the first dialog waits for deletion. Had registering the second one again closed it,
    // there would be two here and its result would be 0.
    EXPECT_EQ(app.deferredDeletes.size(), 1u);
}

// Dialogs 1 and 3 are modal and 2 is not. In the last case, closing 2 leaves 3 modal, closing 3
// passes the role over to 1, and closing 1 leaves none.
TEST(DialogRegistryTest, ModalRoleReturnsToTheNewestRemainingModalDialog) {
    const struct {
        const char* name;
        std::vector<int> closeOrder;
        std::vector<int> modalAfter;  // dialog number that is modal after each close; 0 none
    } cases[] = {
        {"newest first", {3, 1}, {1, 0}},
        {"oldest first", {1, 3}, {3, 0}},
        {"the non-modal one between", {2, 3, 1}, {3, 1, 0}},
    };
    for (const auto& c : cases) {
        DialogApp app;
        app.OpenDialog(1, true, "", "", "", 0);
        app.OpenDialog(2, false, "", "", "", 0);
        app.OpenDialog(3, true, "", "", "", 0);
        EXPECT_EQ(app.widgetManager->modalWidget, app.FindDialog(3));
        for (size_t i = 0; i < c.closeOrder.size(); ++i) {
            app.CloseDialog(c.closeOrder[i]);
            // A 0 in the table stands for no modal dialog, so the manager's pointer must be null.
            const Widget* expected = c.modalAfter[i] != 0 ? app.FindDialog(c.modalAfter[i]) : nullptr;
            EXPECT_EQ(app.widgetManager->modalWidget, expected) << c.name << " step " << i;
        }
    }
}

// The click lands on the lower dialog's own button and away from the modal one, so only the modal
// role can hold it back. The same click counts once dialog 2 is closed, which shows that the
// position was right.
TEST(DialogRegistryTest, ModalDialogBlocksClicksBelowIt) {
    DialogApp app;
    Dialog* lower = app.OpenDialog(1, false, "", "", "", 3);
    app.OpenDialog(2, true, "", "", "", 0);
    lower->Move(0, 0);  // out from under the modal one, still below it in the order
    app.Click(lower->acceptButton);
    app.ProcessMessageQueue();
    EXPECT_EQ(lower->result, -1);
    app.CloseDialog(2);
    app.Click(lower->acceptButton);
    app.ProcessMessageQueue();
    EXPECT_EQ(lower->result, 1);
}

// The click is queued before the wait begins, so the answer can only come from the loop inside
// AwaitResult handling messages. Accepting gives 1 and declining 0. With autoKill the dialog is
// also closed once the wait ends, which adds modal-closed as the last event.
TEST(DialogRegistryTest, AwaitResultRunsTheLoopUntilAButtonAnswers) {
    const struct {
        bool accept;
        bool autoKill;
        int result;
    } cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 1}};
    for (const auto& c : cases) {
        DialogApp app;
        Dialog* dialog = app.OpenDialog(8, true, "Sure?", "Really?", "", 1);
        app.Click(c.accept ? static_cast<Widget*>(dialog->acceptButton) : dialog->declineButton);
        EXPECT_EQ(dialog->AwaitResult(c.autoKill), c.result);
        EXPECT_EQ(app.FindDialog(8) == nullptr, c.autoKill);
        // Button numbers are the dialog number plus 2000 for accept and 3000 for decline, so
        // dialog 8 reports 2008 or 3008.
        const int id = c.accept ? 2008 : 3008;
        std::vector<std::string> heard{"modal-opened", "pressed" + std::to_string(id),
                                       "clicked" + std::to_string(id)};
        if (c.autoKill) heard.push_back("modal-closed");
        EXPECT_EQ(app.events, heard);
    }
}

// Closes a dialog from inside an update, so the loop deletes it before it
// looks at the result again.
struct Closer : Widget {
    std::function<void()> action;
    int countdown = 3;
    void Update() override {
        // Acts on the third update, when the loop is already running, and just once, because the
        // countdown goes on below zero afterwards.
        if (--countdown == 0 && action) action();
    }
};

TEST(DialogRegistryTest, AwaitResultSurvivesTheDialogBeingClosedAndDeleted) {
    DialogApp app;
    Dialog* dialog = app.OpenDialog(5, false, "", "", "", 2);
    Closer closer;
    closer.action = [&] { app.CloseDialog(5); };
    app.widgetManager->AddWidget(&closer);
    // The dialog is closed and deleted while its own AwaitResult is still on the stack, so the
    // result 0 must come from somewhere other than the deleted object. The dialog pointer is dead
    // after this line.
    EXPECT_EQ(dialog->AwaitResult(true), 0);
    EXPECT_EQ(app.CountDialogs(), 0);
    EXPECT_TRUE(app.deferredDeletes.empty());  // deleted by the loop, not after it
    app.widgetManager->RemoveWidget(&closer);
}

// Quitting ends the wait without closing the dialog, so its result is still -1. The second wait
// also ends because of quitting, and there autoKill closes the dialog as unanswered, which gives
// 0.
TEST(DialogRegistryTest, QuittingEndsTheWaitAndUnknownDialogsReturnAtOnce) {
    DialogApp app;
    Dialog* dialog = app.OpenDialog(6, true, "", "", "", 2);
    Closer quitter;
    quitter.action = [&] { app.quitting = true; };
    app.widgetManager->AddWidget(&quitter);
    EXPECT_EQ(dialog->AwaitResult(false), -1);
    EXPECT_EQ(dialog->AwaitResult(true), 0);  // killed without an answer
    app.widgetManager->RemoveWidget(&quitter);

    DialogApp other;
    // The update number staying at 0 shows that the loop did not run even one update.
    other.RunLoop(42);  // no such dialog: returns without running
    EXPECT_EQ(other.updateNumber, 0);
}

// Covers both ways out: DeleteAllDialogs empties the registry and the widget manager, and a dialog
// opened after that is left to the application's destructor.
TEST(DialogRegistryTest, DialogsStillOpenAtTheEndAreDeleted) {
    auto app = std::make_unique<DialogApp>();
    app->OpenDialog(1, true, "", "", "", 2);
    app->OpenDialog(2, false, "", "", "", 3);
    app->DeleteAllDialogs();
    EXPECT_EQ(app->CountDialogs(), 0);
    EXPECT_TRUE(app->widgetManager->widgets.empty());
    app->OpenDialog(3, false, "", "", "", 1);
    app.reset();  // LeakSanitizer checks this one is deleted with the application
}

}  // namespace
}  // namespace Kesto
