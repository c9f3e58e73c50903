// The widget manager: how marking spreads, hit-testing with disabled and
// modal widgets, the update walk under removal and reordering, the input
// routing (hover, several buttons, drags, focus, keys) and painting with and
// without the cached layer below floating widgets.
#include "WidgetTestSupport.h"
#include "widgets/WidgetManager.h"

#include "platform/WindowMessage.h"
#include "widgets/CursorWidget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Kesto {
namespace {

using Testing::LogWidget;
using Testing::Painter;
using Testing::Pixel;
using Testing::SolidImage;
using Testing::TestManager;

using Log = std::vector<std::string>;

// --- invalidation ------------------------------------------------------------

struct Shape {
    // The cases below fill these fields by position, so their order must stay as it is. A Rect is
    // x, y, width, height: {40, 40, 50, 50} spans 40..89 both ways and overlaps {0, 0, 50, 50} at
    // 40..49.
    Rect rect;
    bool seeThrough = false;
    bool propagatesDown = false;
    bool visible = true;
    bool floating = false;
};

// One row of the marking table: build the widgets, invalidate one of them, then compare which are
// dirty.
struct InvalidateCase {
    const char* name;
    std::vector<Shape> widgets;  // bottom first; named A, B, C, ...
    // Index into widgets, so 0 is the bottom widget, A.
    int target;
    // True calls InvalidateWithBelow on the target, false calls plain Invalidate.
    bool withBelow;
    // Letters of the widgets expected to be dirty, in list order from the bottom, because the test
    // builds its string in that order.
    std::string dirtyAfter;
};

// Marking is transitive. In the chain case A spans 0..9, B 5..14 and C 12..21: C does not touch A
// and is reached only through B. In the last case B marks A below it, and A then marks C at
// 90..94, which B does not touch.
TEST(WidgetManagerTest, InvalidationSpreadsUpAndDown) {
    // The rectangles are chosen at the limits. Touching edges: A ends at 9 and B starts at 10, so
    // they share no pixel. On-screen part: the target spans -10..19, but only 0..19 lies on the
    // screen; B covers exactly that, so the walk down stops before A.
    const InvalidateCase cases[] = {
        {"lower marks the upper it overlaps",
         {{{0, 0, 50, 50}}, {{40, 40, 50, 50}}, {{100, 0, 10, 10}}},
         0,
         false,
         "AB"},
        {"upper leaves the lower clean", {{{0, 0, 50, 50}}, {{40, 40, 50, 50}}}, 1, false, "B"},
        {"upper propagating down", {{{0, 0, 50, 50}}, {{40, 40, 50, 50}, false, true}}, 1, false, "AB"},
        {"marking spreads through a chain",
         {{{0, 0, 10, 10}}, {{5, 5, 10, 10}}, {{12, 12, 10, 10}}},
         0,
         false,
         "ABC"},
        {"hidden widgets above are skipped",
         {{{0, 0, 50, 50}}, {{10, 10, 5, 5}, false, false, false}},
         0,
         false,
         "A"},
        {"a floating widget marks only itself",
         {{{0, 0, 50, 50}, false, false, true, true}, {{10, 10, 5, 5}}},
         0,
         false,
         "A"},
        {"touching edges do not spread", {{{0, 0, 10, 10}}, {{10, 0, 10, 10}}}, 0, false, "A"},
        {"an opaque cover ends the walk down",
         {{{0, 0, 100, 100}}, {{0, 0, 100, 100}}, {{10, 10, 20, 20}}},
         2,
         true,
         "BC"},
        {"a see-through cover does not",
         {{{0, 0, 100, 100}}, {{0, 0, 100, 100}, true}, {{10, 10, 20, 20}}},
         2,
         true,
         "ABC"},
        {"a partial cover is marked and the walk goes on",
         {{{0, 0, 100, 100}}, {{0, 0, 20, 20}}, {{10, 10, 20, 20}}},
         2,
         true,
         "ABC"},
        {"the cover test uses the on-screen part",
         {{{0, 0, 100, 100}}, {{0, 0, 20, 20}}, {{-10, -10, 30, 30}}},
         2,
         true,
         "BC"},
        {"with below also marks overlapping widgets above",
         {{{10, 10, 20, 20}}, {{15, 15, 5, 5}}, {{90, 90, 5, 5}}},
         0,
         true,
         "AB"},
        {"what a covered widget marks spreads up from it",
         {{{0, 0, 100, 100}}, {{10, 10, 20, 20}}, {{90, 90, 5, 5}}},
         1,
         true,
         "ABC"},
    };
    for (const InvalidateCase& c : cases) {
        // A fresh manager for each case keeps marks and list order from leaking into the next one.
        TestManager manager;  // 200 x 100
        std::vector<std::unique_ptr<Widget>> widgets;
        for (const Shape& s : c.widgets) {
            auto w = std::make_unique<Widget>();
            // The flags are set before the widget is added, so the manager sees the finished
            // shape. The calls to AddWidget run bottom first and so fix the stacking order.
            w->Resize(s.rect);
            w->seeThrough = s.seeThrough;
            w->dirtyPropagatesDown = s.propagatesDown;
            w->visible = s.visible;
            w->floating = s.floating;
            manager.AddWidget(w.get());
            widgets.push_back(std::move(w));
        }
        // A widget is dirty after being added, so the flags are cleared here; otherwise the string
        // below would name widgets that the call under test did not mark.
        for (auto& w : widgets) w->dirty = false;
        if (c.withBelow) {
            widgets[c.target]->InvalidateWithBelow();
        } else {
            widgets[c.target]->Invalidate();
        }
        std::string dirty;
        // Turns the index into the letter used in the table: widgets 0 and 2 dirty give "AC".
        for (size_t i = 0; i < widgets.size(); ++i)
            if (widgets[i]->dirty) dirty += static_cast<char>('A' + i);
        EXPECT_EQ(dirty, c.dirtyAfter) << c.name;
        // The manager was given raw pointers and the vector is destroyed before it, so the widgets
        // are taken out while they still exist.
        for (auto& w : widgets) manager.RemoveWidget(w.get());
    }
}

// --- hit-testing -------------------------------------------------------------

class ManagerFixture : public ::testing::Test {
protected:
    // Creates a logging widget, puts it on top of those made earlier and returns a pointer that
    // stays good for the whole test: owned holds unique_ptrs, so growing the vector does not move
    // the widgets. The order of Make calls is therefore the stacking order, bottom first.
    LogWidget* Make(const std::string& name, Rect rect) {
        owned.push_back(std::make_unique<LogWidget>(name, &log));
        LogWidget* w = owned.back().get();
        w->Resize(rect);
        manager.AddWidget(w);
        return w;
    }
    // Some tests have already removed a widget by now, so this relies on RemoveWidget accepting
    // one that is no longer in the list. Removal can still deliver events such as a leave, which
    // is why the widgets and the log must be alive here.
    void TearDown() override {
        for (auto& w : owned) manager.RemoveWidget(w.get());
    }
    TestManager manager;
    // Shared by all widgets of a test, so it also shows the order of events between widgets. It is
    // declared before owned and therefore outlives the widgets that write to it.
    Log log;
    std::vector<std::unique_ptr<LogWidget>> owned;
};

// A disabled widget still takes part in the hit test and ends it with no result: at 15,15 the
// search does not fall through to A. Clearing hitTestable takes B out of the search altogether,
// and A is found again.
TEST_F(ManagerFixture, DisabledWidgetHidesEverythingBelowFromTheMouse) {
    LogWidget* a = Make("A", {0, 0, 100, 100});
    LogWidget* b = Make("B", {10, 10, 20, 20});
    EXPECT_EQ(manager.FindWidgetAt(15, 15), b);
    b->SetDisabled(true);
    EXPECT_EQ(manager.FindWidgetAt(15, 15), nullptr);
    EXPECT_EQ(manager.FindWidgetAt(50, 50), a);
    b->hitTestable = false;  // no longer takes part, so no longer blocks
    EXPECT_EQ(manager.FindWidgetAt(15, 15), a);
}

TEST_F(ManagerFixture, HitAreaInsetsHolesHiddenAndUntestable) {
    struct Holed : LogWidget {
        using LogWidget::LogWidget;
        // Gets the point relative to the widget's left edge. With the widget at x 10, screen x 12
        // becomes 2 and is refused, while 16 becomes 6 and is accepted.
        bool AcceptsPointAt(int px, int) override { return px >= 5; }
    };
    LogWidget* a = Make("A", {0, 0, 100, 100});
    // Make only builds plain LogWidgets, so this one is stored in owned by hand; TearDown then
    // removes it like the others.
    owned.push_back(std::make_unique<Holed>("H", &log));
    Widget* h = owned.back().get();
    h->Resize(10, 10, 20, 20);
    // Takes the top three rows, 10..12, out of the hit area, so y 12 misses and y 15 hits.
    h->insetTop = 3;
    manager.AddWidget(h);
    EXPECT_EQ(manager.FindWidgetAt(12, 15), a);  // the hole: local x 2
    EXPECT_EQ(manager.FindWidgetAt(16, 15), h);
    EXPECT_EQ(manager.FindWidgetAt(16, 12), a);  // inside the top inset
    h->SetVisible(false);
    EXPECT_EQ(manager.FindWidgetAt(16, 15), a);
}

// Stacking order decides, not the modal widget's rectangle. The point 50,50 lies outside M, yet A
// is below M in the list and cannot be hit there; C was added after M and stays reachable.
TEST_F(ManagerFixture, ModalWidgetHidesWhatIsBelowButNotItselfOrAbove) {
    LogWidget* a = Make("A", {0, 0, 100, 100});
    LogWidget* modal = Make("M", {10, 10, 30, 30});
    LogWidget* c = Make("C", {60, 60, 10, 10});
    manager.SetModalWidget(modal);
    EXPECT_EQ(manager.FindWidgetAt(50, 50), nullptr);
    EXPECT_EQ(manager.FindWidgetAt(15, 15), modal);
    EXPECT_EQ(manager.FindWidgetAt(65, 65), c);
    manager.SetModalWidget(nullptr);
    EXPECT_EQ(manager.FindWidgetAt(50, 50), a);
}

// M does not overlap A at all; being below M in the list is enough for A to lose hover, press and
// focus. The release is made up by the manager at the last mouse position, 5,5, so A sees a
// complete press and release.
TEST_F(ManagerFixture, NewModalWidgetDropsInputBelowIt) {
    LogWidget* a = Make("A", {0, 0, 100, 100});
    a->focusable = true;
    LogWidget* modal = Make("M", {150, 0, 10, 10});
    manager.MouseMove(5, 5);
    manager.MouseDown(5, 5, 1);
    // Drops the enter, move, press and focus entries, leaving only what SetModalWidget itself
    // causes.
    log.clear();
    manager.SetModalWidget(modal);
    EXPECT_EQ(log, (Log{"A:leave", "A:up1@5,5", "A:blur"}));
    EXPECT_EQ(manager.hoverWidget, nullptr);
    EXPECT_EQ(manager.pressedWidget, nullptr);
    EXPECT_EQ(manager.pressedButtons, 0);
    EXPECT_EQ(manager.keyboardFocus, nullptr);
}

// --- the update walk ---------------------------------------------------------

struct Scripted : Widget {
    // Runs in the middle of the manager's walk, where it may remove or reorder widgets, including
    // the one being updated.
    std::function<void()> onUpdate;
    int updates = 0;
    void Update() override {
        Widget::Update();
        // Counted before the script runs, so a widget that removes itself still shows its one
        // update.
        ++updates;
        if (onUpdate) onUpdate();
    }
};

// The list changes while UpdateAllWidgets is walking it. A widget still in the list must get
// exactly one update: none skipped because a neighbour left its place, none repeated because it
// moved to the end.
TEST(WidgetManagerTest, UpdateWalkSurvivesRemovalAndReordering) {
    const char* names[] = {"removes itself", "removes the next", "brings itself to front",
                           "puts next on top"};
    for (int scenario = 0; scenario < 4; ++scenario) {
        TestManager manager;
        Scripted w[4];
        for (auto& one : w) manager.AddWidget(&one);
        switch (scenario) {
            case 0:
                w[1].onUpdate = [&] { manager.RemoveWidget(&w[1]); };
                break;
            case 1:
                w[1].onUpdate = [&] { manager.RemoveWidget(&w[2]); };
                break;
            case 2:
                w[1].onUpdate = [&] { manager.BringToFront(&w[1]); };
                break;
            case 3:
                w[1].onUpdate = [&] { manager.BringToFront(&w[2]); };
                break;
        }
        manager.UpdateAllWidgets();
        // One row per scenario, one column per widget. The single 0 is w[2] in scenario 1, removed
        // by w[1] before the walk reaches it. In scenario 2, w[1] moves behind w[3] after its
        // update and must not be updated a second time.
        const int expected[4][4] = {{1, 1, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(w[i].updates, expected[scenario][i]) << names[scenario] << " " << i;
        for (auto& one : w) {
            // The script is cleared before removal, and widgets that a scenario already removed
            // are passed to RemoveWidget again.
            one.onUpdate = nullptr;
            manager.RemoveWidget(&one);
        }
    }
}

// --- mouse routing -----------------------------------------------------------

TEST_F(ManagerFixture, TwoButtonsHeldOnOneWidget) {
    // A press belongs to the widget that got the first button, until the last button is up.
    // Positions in the log are relative to the widget: screen 110,10 is 110,10 for A at x 0 but
    // 10,10 for B at x 100.
    LogWidget* a = Make("A", {0, 0, 50, 50});
    Make("B", {100, 0, 50, 50});
    manager.MouseMove(10, 10);
    manager.MouseDown(10, 10, 1);
    manager.MouseMove(110, 10);
    // B's enter and move come from this press, not from the move before it: a move with a button
    // held only makes A leave. Hover is brought up to date first, then the press goes to A.
    manager.MouseDown(110, 10, -1);  // goes to the widget already pressed
    manager.MouseUp(110, 10, 1);
    EXPECT_EQ(manager.pressedWidget, a);
    // pressedButtons is a bit mask: with button 1 released, the 2 left over is the bit of button
    // -1.
    EXPECT_EQ(manager.pressedButtons, 2);
    manager.MouseUp(110, 10, -1);
    EXPECT_EQ(manager.pressedWidget, nullptr);
    EXPECT_EQ(manager.pressedButtons, 0);
    EXPECT_EQ(log, (Log{"A:enter", "A:move@10,10", "A:down1@10,10", "A:drag@110,10", "A:leave", "B:enter",
                        "B:move@10,10", "A:down-1@110,10", "A:up1@110,10", "A:up-1@110,10"}));
}

TEST_F(ManagerFixture, ReleaseOverAnotherWidget) {
    Make("A", {0, 0, 50, 50});
    Make("B", {100, 0, 50, 50});
    manager.MouseMove(10, 10);
    manager.MouseDown(10, 10, 3);
    // The pressed widget hears the release first, at a position outside itself. Only then does the
    // hover change from A to B, without any mouse move.
    manager.MouseUp(110, 10, 3);
    EXPECT_EQ(log, (Log{"A:enter", "A:move@10,10", "A:down3@10,10", "A:up3@110,10", "A:leave", "B:enter",
                        "B:move@10,10"}));
}

// While a button is held, the drag goes to A wherever the mouse is, and comes before the leave or
// enter it causes. Coming back logs an enter but no plain move.
TEST_F(ManagerFixture, DragLeavesAndReentersThePressedWidgetOnly) {
    Make("A", {0, 0, 50, 50});
    Make("B", {100, 0, 50, 50});
    manager.MouseMove(10, 10);
    manager.MouseDown(10, 10, 1);
    manager.MouseMove(110, 10);  // over B: A leaves, B is not entered
    manager.MouseMove(20, 10);   // back over A
    EXPECT_EQ(log, (Log{"A:enter", "A:move@10,10", "A:down1@10,10", "A:drag@110,10", "A:leave",
                        "A:drag@20,10", "A:enter"}));
}

TEST_F(ManagerFixture, PressOnNothingGivesNoHoverUntilReleased) {
    Make("A", {0, 0, 50, 50});
    manager.MouseMove(75, 10);
    // A spans x 0..49, so this press hits no widget. It still counts as a press, and the later
    // move over A stays silent until the release at 10,10 brings the enter and the move.
    manager.MouseDown(75, 10, 1);
    manager.MouseMove(10, 10);
    EXPECT_TRUE(log.empty());
    manager.MouseUp(10, 10, 1);
    EXPECT_EQ(log, (Log{"A:enter", "A:move@10,10"}));
}

TEST_F(ManagerFixture, DisablingOrRemovingDeliversPendingEvents) {
    LogWidget* a = Make("A", {0, 0, 50, 50});
    a->focusable = true;
    manager.MouseMove(10, 10);
    manager.MouseDown(10, 10, 1);
    manager.MouseDown(10, 10, 3);
    log.clear();
    // Disabling settles what is open: leave, one release per held button at the last mouse
    // position, then blur.
    a->SetDisabled(true);
    EXPECT_EQ(log, (Log{"A:leave", "A:up1@10,10", "A:up3@10,10", "A:blur"}));
    log.clear();
    // The widget was already told of this release when it was disabled, so it must not hear it
    // twice. The move is not delivered either, but its position is remembered and used on
    // enabling.
    manager.MouseUp(10, 10, 1);
    manager.MouseMove(11, 11);
    EXPECT_TRUE(log.empty());
    // Enabled under the mouse: it hears the mouse again at once.
    a->SetDisabled(false);
    EXPECT_EQ(log, (Log{"A:enter", "A:move@11,11"}));
    log.clear();
    // Only the leave is pending here: the buttons were released earlier, and enabling did not give
    // the focus back.
    manager.RemoveWidget(a);
    EXPECT_EQ(log, (Log{"A:leave"}));
    EXPECT_EQ(manager.hoverWidget, nullptr);
}

TEST_F(ManagerFixture, HidingTheHoveredWidgetMovesTheHover) {
    Make("A", {0, 0, 100, 100});
    LogWidget* b = Make("B", {10, 10, 20, 20});
    manager.MouseMove(15, 15);
    log.clear();
    // The hover is worked out again at once from the remembered position 15,15, so A is entered
    // without a mouse move.
    b->SetVisible(false);
    EXPECT_EQ(log, (Log{"B:leave", "A:enter", "A:move@15,15"}));
    log.clear();
    manager.MouseExit();
    EXPECT_EQ(log, (Log{"A:leave"}));
    EXPECT_FALSE(manager.mouseInWindow);
}

// --- focus and keys ----------------------------------------------------------

TEST_F(ManagerFixture, TabFocusOrder) {
    // The chain is linked both ways and its ends stay null. Tab on F3 and Shift+Tab on F1
    // therefore leave the focus where it is instead of wrapping round, which the repeated entries
    // in steps check.
    LogWidget* f1 = Make("F1", {0, 0, 10, 10});
    LogWidget* f2 = Make("F2", {20, 0, 10, 10});
    LogWidget* f3 = Make("F3", {40, 0, 10, 10});
    f1->nextInTabOrder = f2;
    f2->nextInTabOrder = f3;
    f3->prevInTabOrder = f2;
    f2->prevInTabOrder = f1;
    manager.SetFocus(f1);
    const struct {
        bool shift;
        Widget* expected;
    } steps[] = {{false, f2}, {false, f3}, {false, f3}, {true, f2}, {true, f1}, {true, f1}};
    for (const auto& step : steps) {
        // The manager learns of Shift through its own key events, so Shift goes down before Tab
        // and up after it.
        if (step.shift) manager.KeyDown(VK_SHIFT);
        manager.KeyDown(VK_TAB);
        manager.KeyUp(VK_TAB);
        if (step.shift) manager.KeyUp(VK_SHIFT);
        EXPECT_EQ(manager.keyboardFocus, step.expected);
    }
    EXPECT_TRUE(f1->hasFocus);
    EXPECT_FALSE(f2->hasFocus);
    EXPECT_FALSE(f3->hasFocus);
}

TEST_F(ManagerFixture, PressFocusesOnlyWidgetsThatAcceptFocus) {
    LogWidget* a = Make("A", {0, 0, 10, 10});
    LogWidget* b = Make("B", {20, 0, 10, 10});
    b->focusable = true;
    manager.MouseDown(5, 5, 1);
    manager.MouseUp(5, 5, 1);
    EXPECT_EQ(manager.keyboardFocus, nullptr);
    manager.MouseDown(25, 5, 1);
    EXPECT_EQ(manager.keyboardFocus, b);
    manager.SetFocus(a);  // not taking focus by press does not stop SetFocus
    EXPECT_EQ(manager.keyboardFocus, a);
    // Never added to the manager. Focusing it clears the focus rather than leaving it with A.
    Widget stranger;
    manager.SetFocus(&stranger);  // not in the list: focus cleared
    EXPECT_EQ(manager.keyboardFocus, nullptr);
    manager.MouseUp(25, 5, 1);
}

TEST_F(ManagerFixture, TheKeyboardComesBackWhenWhatTookItGoes) {
    struct Case {
        const char* what;
        // take must move the focus away from the board; giveBack undoes the cause, after which
        // boardAgain says whether the board has the keyboard.
        std::function<void(LogWidget* board, LogWidget* other)> take, giveBack;
        bool boardAgain;
    };
    const Case cases[] = {
        {"a dialog's control took it, and was removed",
         [&](LogWidget*, LogWidget* other) { manager.SetFocus(other); },
         [&](LogWidget*, LogWidget* other) { manager.RemoveWidget(other); }, true},
        {"a modal widget took it, and was removed",
         [&](LogWidget*, LogWidget* other) { manager.SetModalWidget(other); },
         [&](LogWidget*, LogWidget* other) { manager.RemoveWidget(other); }, true},
        {"lost while the application was away, back on return",
         [&](LogWidget*, LogWidget* other) {
             manager.AppLostFocus();
             manager.SetModalWidget(other);
             manager.RemoveWidget(other);
             // An explicit SetFocus(nullptr) cancels the pending return, so AppGotFocus restores
             // nothing and the case expects false.
             manager.SetFocus(nullptr);  // then taken away on purpose: stays away
         },
         [&](LogWidget*, LogWidget*) { manager.AppGotFocus(); }, false},
        {"a modal widget took it and left while away",
         [&](LogWidget*, LogWidget* other) {
             manager.AppLostFocus();
             manager.SetModalWidget(other);
         },
         [&](LogWidget*, LogWidget* other) {
             manager.SetModalWidget(nullptr);
             // Ending the modal state alone is not enough for this case: the board must also have
             // hasFocus set, so the application has to be active again before the checks.
             manager.AppGotFocus();
             (void)other;
         },
         true},
        {"taken away on purpose", [&](LogWidget*, LogWidget*) { manager.SetFocus(nullptr); },
         [&](LogWidget*, LogWidget* other) { manager.RemoveWidget(other); }, false},
    };
    for (const Case& c : cases) {
        // The board is made first and so lies below the other widget, which is what makes it lose
        // the keyboard when the other becomes modal.
        LogWidget* board = Make("Board", {0, 0, 100, 100});
        LogWidget* other = Make("Other", {10, 10, 10, 10});
        manager.SetFocus(board);
        c.take(board, other);
        EXPECT_NE(manager.keyboardFocus, board) << c.what;
        c.giveBack(board, other);
        EXPECT_EQ(manager.keyboardFocus == board, c.boardAgain) << c.what;
        // The manager's pointer and the widget's own flag are checked separately, since
        // keyboardFocus can stay set while the application is away.
        EXPECT_EQ(board->hasFocus, c.boardAgain) << c.what;
        manager.SetModalWidget(nullptr);
        manager.RemoveWidget(other);
        manager.RemoveWidget(board);
        // With both widgets gone, the remembered focus must not point at either of them. The loop
        // makes new widgets next time, while owned keeps the old ones alive.
        EXPECT_EQ(manager.previousFocus, nullptr) << c.what;
    }
}

// The numbers in the log are key codes: 17 is Control, 9 is Tab and 88 is 'X'. With Control held,
// Tab's key-down is delivered but its character and key-up are not.
TEST_F(ManagerFixture, KeysControlTabAndFocusLoss) {
    LogWidget* a = Make("A", {0, 0, 10, 10});
    manager.SetFocus(a);
    log.clear();
    manager.KeyDown(VK_CONTROL);
    manager.KeyDown(VK_TAB);
    manager.KeyChar('\t');  // not delivered under Control
    manager.KeyUp(VK_TAB);  // nor this
    manager.KeyDown('X');
    // Outside the range kept in keyDown, so AppLostFocus later sends no key-up for it.
    manager.KeyDown(300);  // delivered, not recorded
    manager.MouseWheel(-2);
    EXPECT_EQ(log, (Log{"A:keydown17", "A:keydown9", "A:keydown88", "A:keydown300", "A:wheel-2"}));
    EXPECT_TRUE(manager.keyDown['X']);
    log.clear();
    manager.KeyDown(VK_TAB);
    manager.AppLostFocus();
    // Held keys are released in code order; Tab under Control stays silent.
    EXPECT_EQ(log, (Log{"A:keydown9", "A:keyup17", "A:keyup88", "A:blur"}));
    // Tab's flag is cleared too, although its key-up was not delivered.
    for (bool down : manager.keyDown) EXPECT_FALSE(down);
    // Losing the application's focus blurs the widget but keeps it as the one to focus again on
    // return. A second loss or return in a row sends nothing, so the last log holds a single focus
    // entry.
    EXPECT_EQ(manager.keyboardFocus, a);
    log.clear();
    manager.AppLostFocus();
    manager.AppGotFocus();
    manager.AppGotFocus();
    EXPECT_EQ(log, (Log{"A:focus"}));
}

// --- painting ----------------------------------------------------------------

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu,
                   kWhite = 0xFFFFFFFFu;

// Overwrites the image without touching any widget's dirty flag, so later pixel checks show which
// parts PaintScreen really drew.
void Fill(MemoryImage& image, uint32_t argb) {
    Graphics g(&image);
    g.SetColor(Color(argb));
    g.FillRect(0, 0, image.GetWidth(), image.GetHeight());
}

TEST(WidgetManagerTest, PaintsOnlyDirtyWidgetsInOrder) {
    TestManager manager;
    manager.SetSize(20, 10);
    auto screen = SolidImage(20, 10, kBlack);
    // The widgets added below keep their dirty flags until a paint with a screen image, so the
    // first real paint draws them.
    EXPECT_FALSE(manager.PaintScreen());  // no screen yet: nothing drawn, nothing cleaned
    manager.screenImage = screen.get();
    // The false makes c draw without clipping to its rectangle, which is a single pixel at 18,8.
    Painter a(kRed), b(kGreen), c(kBlue, false);
    a.Resize(0, 0, 20, 10);
    b.Resize(5, 2, 4, 4);
    c.Resize(18, 8, 1, 1);
    c.visible = false;
    for (Widget* w : {(Widget*)&a, (Widget*)&b, (Widget*)&c}) manager.AddWidget(w);

    EXPECT_TRUE(manager.PaintScreen());
    // b covers x 5..8 and y 2..5, so 5,2 and 8,5 are its corners, while 9,5 and 4,2 lie just
    // outside and show a.
    EXPECT_EQ(Pixel(*screen, 5, 2), kGreen);
    EXPECT_EQ(Pixel(*screen, 8, 5), kGreen);
    EXPECT_EQ(Pixel(*screen, 9, 5), kRed);
    EXPECT_EQ(Pixel(*screen, 4, 2), kRed);
    EXPECT_EQ(Pixel(*screen, 19, 9), kRed);
    EXPECT_FALSE(a.dirty || b.dirty);
    EXPECT_EQ(c.draws, 0);

    // Nothing changed: nothing drawn, the screen keeps whatever it holds.
    Fill(*screen, kWhite);
    EXPECT_FALSE(manager.PaintScreen());
    EXPECT_EQ(Pixel(*screen, 0, 0), kWhite);

    // Only the dirty upper widget is repainted.
    b.Invalidate();
    EXPECT_TRUE(manager.PaintScreen());
    EXPECT_EQ(Pixel(*screen, 5, 2), kGreen);
    EXPECT_EQ(Pixel(*screen, 0, 0), kWhite);
    EXPECT_EQ(a.draws, 1);
    EXPECT_EQ(b.draws, 2);

    // An unclipped widget draws beyond its rectangle.
    c.SetVisible(true);
    EXPECT_TRUE(manager.PaintScreen());
    EXPECT_EQ(Pixel(*screen, 18, 8), kBlue);
    EXPECT_EQ(Pixel(*screen, 19, 9), kBlue);
    // Still white: c reaches past its right and bottom edges only, and a is not repainted beneath
    // it.
    EXPECT_EQ(Pixel(*screen, 17, 7), kWhite);
    for (Widget* w : {(Widget*)&a, (Widget*)&b, (Widget*)&c}) manager.RemoveWidget(w);
}

TEST(WidgetManagerTest, FloatingWidgetsDrawAboveTheCachedLayer) {
    TestManager manager;
    manager.SetSize(20, 10);
    auto screen = SolidImage(20, 10, kBlack);
    manager.screenImage = screen.get();
    // From the bottom: a fills the screen, f floats, c lies above f. Only a is below the lowest
    // floating widget, so only a goes into the cached layer; f and c are drawn over the copy of
    // it.
    Painter a(kRed), f(kBlue), c(kGreen);
    a.Resize(0, 0, 20, 10);
    f.Resize(2, 2, 3, 3);
    f.SetFloating(true);
    c.Resize(10, 0, 5, 5);  // above the floating widget, so drawn with it
    for (Widget* w : {(Widget*)&a, (Widget*)&f, (Widget*)&c}) manager.AddWidget(w);

    EXPECT_TRUE(manager.PaintScreen());
    ASSERT_NE(manager.cacheImage, nullptr);
    EXPECT_EQ(Pixel(*screen, 2, 2), kBlue);
    EXPECT_EQ(Pixel(*screen, 10, 0), kGreen);
    EXPECT_EQ(Pixel(*screen, 0, 0), kRed);
    EXPECT_EQ(Pixel(*manager.cacheImage, 2, 2), kRed);  // the layer holds only what lies below
    EXPECT_EQ(Pixel(*manager.cacheImage, 10, 0), kRed);
    EXPECT_TRUE(manager.cacheWasUsed);

    // White shows that the next call really draws nothing, not even the copy of the layer.
    Fill(*screen, kWhite);
    EXPECT_FALSE(manager.PaintScreen());
    EXPECT_EQ(Pixel(*screen, 2, 2), kWhite);

    // A hidden widget is never drawn, so its being dirty repaints nothing.
    Painter hidden(kGreen);
    hidden.visible = false;
    manager.AddWidget(&hidden);
    // The flag stays set because a hidden widget is not drawn, so a dirty flag alone must not be
    // taken as a reason to paint.
    EXPECT_TRUE(hidden.dirty);
    EXPECT_FALSE(manager.PaintScreen());
    EXPECT_EQ(Pixel(*screen, 2, 2), kWhite);
    manager.RemoveWidget(&hidden);

    // Nor does a hidden floating widget's, frame after frame.
    Painter hiddenFloating(kGreen);
    hiddenFloating.visible = false;
    hiddenFloating.SetFloating(true);
    manager.AddWidget(&hiddenFloating);
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(manager.PaintScreen()) << frame;
    EXPECT_EQ(hiddenFloating.draws, 0);
    manager.RemoveWidget(&hiddenFloating);

    // Moving the floating widget repaints only the layer copy and what floats.
    f.Move(6, 6);
    EXPECT_TRUE(manager.PaintScreen());
    EXPECT_EQ(a.draws, 1);
    EXPECT_EQ(Pixel(*screen, 2, 2), kRed);
    EXPECT_EQ(Pixel(*screen, 6, 6), kBlue);
    EXPECT_EQ(Pixel(*screen, 10, 0), kGreen);
    EXPECT_EQ(c.draws, 2);

    // A dirty widget below the floating one is drawn into the layer.
    a.color = Color(kWhite);
    a.Invalidate();
    EXPECT_TRUE(manager.PaintScreen());
    EXPECT_EQ(Pixel(*manager.cacheImage, 0, 0), kWhite);
    EXPECT_EQ(Pixel(*screen, 0, 0), kWhite);
    EXPECT_EQ(Pixel(*screen, 7, 7), kBlue);

    // Without floating widgets everything is drawn straight onto the screen again.
    manager.RemoveWidget(&f);
    // Black makes the white at 7,7, where f used to be, proof that a was drawn onto the screen
    // again.
    Fill(*screen, kBlack);
    EXPECT_TRUE(manager.PaintScreen());
    EXPECT_EQ(Pixel(*screen, 7, 7), kWhite);
    EXPECT_EQ(Pixel(*screen, 10, 0), kGreen);
    EXPECT_FALSE(manager.cacheWasUsed);

    // A layer of the old size would no longer fit the screen, so the change of size drops it.
    manager.SetSize(30, 10);
    EXPECT_EQ(manager.cacheImage, nullptr);  // made again at the new size when needed
    manager.RemoveWidget(&a);
    manager.RemoveWidget(&c);
}

// The cursor widget exists from construction but is not in the widget list yet. Since it is not
// hit-testable, adding it on top would not block the widgets under the mouse, as a disabled widget
// would.
TEST(WidgetManagerTest, CursorWidgetIsMadeWithTheManagerAndNeverTakesTheMouse) {
    WidgetManager manager;
    ASSERT_NE(manager.cursorWidget, nullptr);
    EXPECT_TRUE(manager.cursorWidget->floating);
    EXPECT_FALSE(manager.cursorWidget->hitTestable);
    EXPECT_FALSE(manager.HasWidget(manager.cursorWidget.get()));
}

}  // namespace
}  // namespace Kesto
