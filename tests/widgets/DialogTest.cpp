// Dialogs as widgets: their buttons by mode, placement, texts, results from
// the buttons, dragging limits and the box-image button they use.
#include "WidgetTestSupport.h"
#include "widgets/Dialog.h"

#include "widgets/DialogButton.h"

#include <gtest/gtest.h>

#include <random>

namespace Kesto {
namespace {

using Testing::ButtonLog;
using Testing::CoordImage;
using Testing::Pixel;
using Testing::SolidImage;
using Testing::TestManager;
using Testing::TextDraw;

// Builds small dialogs and drives them through a recording manager with simulated mouse events,
// direct calls and draws, then compares rectangles, results, logged events and recorded texts with
// worked values. The number given to Make selects the buttons, and clicks on them travel from the
// manager to the button, back to the dialog, and on to the application's log. The manager, the log
// and the two images belong to the fixture and outlive the dialogs, which are locals of each test.
// A dialog that joins a manager is therefore removed again before it is destroyed.
class DialogFixture : public ::testing::Test {
protected:
    // The 5 passed as the third argument reappears in the button ids the tests expect, 2005 and
    // 3005. The default footer doubles as the accept button's label in mode 3.
    std::unique_ptr<Dialog> Make(int buttonSet, const std::string& footer = "Foot") {
        auto dialog =
            std::make_unique<Dialog>(frame.get(), face.get(), 5, true, "Title", "Hello", footer, buttonSet);
        dialog->host.listener = &app;
        return dialog;
    }
    TestManager manager;  // 200 x 100
    ButtonLog app;
    std::unique_ptr<MemoryImage> frame = SolidImage(9, 9, 0xFF202020u);
    // The height of 12 matches the button height in the expected rectangles below.
    std::unique_ptr<MemoryImage> face = SolidImage(9, 12, 0xFF404040u);
};

TEST_F(DialogFixture, ButtonsByMode) {
    const struct {
        int mode;
        const char* accept;
        const char* decline;
    } cases[] = {{0, nullptr, nullptr}, {1, "YES", "NO"}, {2, "OK", "CANCEL"}, {3, "Foot", nullptr}};
    for (const auto& c : cases) {
        auto dialog = Make(c.mode);
        // ASSERT rather than EXPECT, since the lines below dereference the buttons. A mismatch in
        // either direction has to stop the test before a null pointer is used.
        ASSERT_EQ(dialog->acceptButton != nullptr, c.accept != nullptr) << c.mode;
        ASSERT_EQ(dialog->declineButton != nullptr, c.decline != nullptr) << c.mode;
        if (c.accept != nullptr) {
            EXPECT_EQ(dialog->acceptButton->label, c.accept);
            EXPECT_EQ(dialog->acceptButton->id, 2005);
            EXPECT_TRUE(dialog->acceptButton->handCursor);
        }
        if (c.decline != nullptr) {
            EXPECT_EQ(dialog->declineButton->label, c.decline);
            EXPECT_EQ(dialog->declineButton->id, 3005);
        }
        EXPECT_TRUE(dialog->seeThrough);
        EXPECT_TRUE(dialog->dirtyPropagatesDown);
        EXPECT_EQ(dialog->result, -1);
    }
}

TEST_F(DialogFixture, ResizePlacesTheButtons) {
    auto two = Make(2);
    two->Resize(10, 20, 200, 100);
    // bottom = 20 + 100 - 24 - 12 = 84; width = (200 - 24 - 8 - 24) / 2 = 72
    EXPECT_EQ(two->acceptButton->GetRect(), Rect(34, 84, 72, 12));
    // The second button starts after the first and a gap of 8: 34 + 72 + 8 = 114. It ends at 186,
    // which is 24 inside the dialog's right edge at 210.
    EXPECT_EQ(two->declineButton->GetRect(), Rect(114, 84, 72, 12));

    two->contentInsetLeft = 5;
    two->contentInsetBottom = 2;
    two->buttonSideMargin = 3;
    // The height grows by one so that the bottom inset of 2 shows up as a shift of one row only,
    // from 84 to 83.
    two->Resize(10, 20, 200, 101);
    // bottom = 20 + 101 - 24 - 2 - 12 = 83; width = (200 - 24 - 6 - 8 - 24 - 5) / 2 = 66
    EXPECT_EQ(two->acceptButton->GetRect(), Rect(42, 83, 66, 12));
    // The left inset and the side margin both push the first button in, 10 + 24 + 5 + 3 = 42, and
    // the second follows at 42 + 66 + 8 = 116. The 133 pixels left for two buttons are odd, so
    // integer division drops one.
    EXPECT_EQ(two->declineButton->GetRect(), Rect(116, 83, 66, 12));

    auto one = Make(3);
    one->Resize(10, 20, 200, 100);
    // A lone button takes the whole row between the margins: 200 - 24 - 24 = 152.
    EXPECT_EQ(one->acceptButton->GetRect(), Rect(34, 84, 152, 12));
}

TEST_F(DialogFixture, ButtonsJoinAndLeaveTheManagerAboveTheDialog) {
    Widget below;
    manager.AddWidget(&below);
    auto dialog = Make(1);
    manager.AddWidget(dialog.get());
    // Copied to a vector so the whole order can be compared at once, from the bottom widget to the
    // top one.
    std::vector<Widget*> order(manager.widgets.begin(), manager.widgets.end());
    EXPECT_EQ(order,
              (std::vector<Widget*>{&below, dialog.get(), dialog->acceptButton, dialog->declineButton}));
    manager.BringToFront(&below);
    manager.BringToFront(dialog.get());
    order.assign(manager.widgets.begin(), manager.widgets.end());
    // The size is asserted before indexing. Raising the dialog must bring its buttons along, but
    // which of the two ends up on top is left open here.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], &below);
    EXPECT_EQ(order[1], dialog.get());
    manager.RemoveWidget(dialog.get());
    // Removing the dialog takes both buttons with it, so just the widget below remains.
    EXPECT_EQ(manager.widgets.size(), 1u);
    manager.RemoveWidget(&below);
}

TEST_F(DialogFixture, ButtonLabelColoursFollowEntriesThreeAndFour) {
    auto dialog = Make(2);
    dialog->SetColor(3, Color(1, 2, 3));
    dialog->SetColor(4, Color(4, 5, 6));
    // Entry 1 is set last to show that indexes are translated, not passed through. If it were
    // forwarded as it stands, the buttons' entry 1 would read (7, 8, 9) instead of the dialog's
    // entry 4.
    dialog->SetColor(1, Color(7, 8, 9));
    for (DialogButton* b : {dialog->acceptButton, dialog->declineButton}) {
        EXPECT_EQ(b->GetColor(0), Color(1, 2, 3));
        EXPECT_EQ(b->GetColor(1), Color(4, 5, 6));
    }
    EXPECT_EQ(dialog->GetColor(1), Color(7, 8, 9));
}

TEST_F(DialogFixture, ResultsFromTheButtonsReachTheApplication) {
    const struct {
        int mode;
        bool accept;
        int result;
        std::vector<std::string> heard;
    } cases[] = {{1, true, 1, {"press2005", "click2005"}},
                 {1, false, 0, {"press3005", "click3005"}},
                 {3, true, 1, {"press2005", "click2005"}}};
    for (const auto& c : cases) {
        // The log is shared by all cases, so it is emptied before each one.
        app.events.clear();
        auto dialog = Make(c.mode);
        dialog->Resize(0, 0, 200, 100);
        manager.AddWidget(dialog.get());
        Widget* button = c.accept ? static_cast<Widget*>(dialog->acceptButton) : dialog->declineButton;
        const int bx = button->x + 2, by = button->y + 2;
        manager.MouseDown(bx, by, 1);
        // A press alone decides nothing: the result stays -1 until the release over the same
        // button.
        EXPECT_EQ(dialog->result, -1);
        manager.MouseUp(bx, by, 1);
        EXPECT_EQ(dialog->result, c.result);
        EXPECT_EQ(app.events, c.heard);
        // Takes the pointer off the button, though still inside the dialog, before both are
        // removed.
        manager.MouseMove(199, 99);
        manager.RemoveWidget(dialog.get());
    }
    // Ids of other buttons are not passed on.
    auto dialog = Make(2);
    app.events.clear();
    dialog->OnButtonClicked(77);
    // A held event is passed on even for the accept button, but it must not set a result.
    dialog->OnButtonHeld(2005);
    EXPECT_EQ(dialog->result, -1);
    EXPECT_EQ(app.events, (std::vector<std::string>{"held2005"}));
}

TEST_F(DialogFixture, DraggingStopsEightPixelsOutside) {
    // Mode 0 has no buttons, so no press inside the dialog can be caught by one.
    auto dialog = Make(0);
    dialog->Resize(50, 30, 80, 40);
    manager.AddWidget(dialog.get());
    manager.MouseMove(60, 40);
    manager.MouseDown(60, 40, 1);  // grabbed at (10, 10)
    EXPECT_TRUE(dialog->dragging);
    const struct {
        int mx, my;
        int x, y;
    } steps[] = {
        {0, 40, -8, 30},      // left edge: -8
        {-50, 40, -8, 30},    // further: still -8
        {40, 40, 32, 30},     // back: the grab point slid to 8 pixels inside
        {500, 40, 128, 30},   // right edge: 200 - 80 + 8
        {500, 500, 128, 68},  // bottom: 100 - 40 + 8
        {0, -500, -8, -8},    // top-left corner
    };
    // The steps form one continuous drag, and each depends on the grab point left by the one
    // before. After the left edge the grab is at 8 instead of 10, so a pointer at 40 gives x = 40
    // - 8 = 32, not 30.
    for (const auto& s : steps) {
        manager.MouseMove(s.mx, s.my);
        EXPECT_EQ(dialog->x, s.x) << s.mx << "," << s.my;
        EXPECT_EQ(dialog->y, s.y) << s.mx << "," << s.my;
    }
    manager.MouseUp(0, -500, 1);
    EXPECT_FALSE(dialog->dragging);
    // The log covers the whole drag, so the moves in between must not add cursor changes of their
    // own.
    EXPECT_EQ(manager.cursors, (std::vector<int>{2, 0}));
    // Only a single left click drags.
    for (int code : {-1, 2, 3}) {
        // The dialog still lies at (-8, -8) and covers up to (71, 31), so (10, 10) hits it and the
        // click code alone is what prevents the drag.
        manager.MouseDown(10, 10, code);
        EXPECT_FALSE(dialog->dragging) << code;
        manager.MouseUp(10, 10, code);
    }
    manager.RemoveWidget(dialog.get());
}

// A dialog grabbed in its border and dragged until it stops against one edge
// used to jump by itself on the next event at the same pointer position.
TEST_F(DialogFixture, APointerHeldStillNeverMovesTheDialog) {
    auto dialog = Make(0);
    dialog->Resize(50, 30, 80, 40);
    manager.AddWidget(dialog.get());
    manager.MouseMove(127, 40);
    manager.MouseDown(127, 40, 1);  // grabbed at (77, 10): in the right border
    // x = 140 - 77 = 63, while y = -20 - 10 = -30 is stopped at -8. Stopping in y must leave the
    // horizontal grab at 77; pulling it inwards would shift x on the next event.
    manager.MouseMove(140, -20);    // stops at the top; x follows the pointer
    EXPECT_EQ(dialog->GetRect(), Rect(63, -8, 80, 40));
    for (int i = 0; i < 3; ++i) {
        manager.MouseMove(140, -20);
        EXPECT_EQ(dialog->GetRect(), Rect(63, -8, 80, 40)) << i;
    }
    manager.MouseUp(140, -20, 1);
    manager.RemoveWidget(dialog.get());
}

// The same over random click-and-drag sequences of a player clicking about a
// window with a modal dialog open: the dialog moves only while a press that
// began on it is held, and never while the pointer stays where it is.
TEST_F(DialogFixture, DialogsMoveOnlyWithAHeldPointerThatMoves) {
    for (int seed = 0; seed < 2000; ++seed) {
        // The generator's sequence is fixed by the standard, so a seed named in a failure replays
        // the same events.
        std::mt19937 random(seed);
        // A fresh manager for each seed keeps a press still held after the last step from leaking
        // into the next run.
        TestManager window;
        auto dialog = Make(1);
        dialog->Resize(60, 30, 80, 40);
        window.AddWidget(dialog.get());
        window.SetModalWidget(dialog.get());
        bool held = false;
        // Far enough back that a press at step 0 counts as a single click.
        int lastDown = -10;
        for (int step = 0; step < 40; ++step) {
            const Rect before = dialog->GetRect();
            const int px = static_cast<int>(random() % 200), py = static_cast<int>(random() % 100);
            const int action = static_cast<int>(random() % 4);
            // Repeats the current pointer position, whether or not a press is held. This is the
            // case where nothing may move, even in mid-drag.
            if (action == 0) {
                window.MouseMove(window.mouseX, window.mouseY);
                ASSERT_EQ(dialog->GetRect(), before) << "seed " << seed << " step " << step;
            } else if (held) {
                window.MouseMove(px, py);  // a drag: the dialog may follow
                window.MouseUp(px, py, 1);
                held = false;
            } else if (action == 1) {
                window.MouseMove(px, py);
                ASSERT_EQ(dialog->GetRect(), before) << "seed " << seed << " step " << step;
            } else {
                window.MouseMove(px, py);
                // A release takes a step of its own, so two presses are at least 2 steps apart.
                // Presses at steps 4 and 6 pair up as a double click; at 4 and 7 they do not.
                window.MouseDown(px, py, step - lastDown <= 2 ? 2 : 1);  // quick clicks pair up
                lastDown = step;
                held = true;
                ASSERT_EQ(dialog->GetRect(), before) << "seed " << seed << " step " << step;
            }
        }
        window.RemoveWidget(dialog.get());
    }
}

TEST_F(DialogFixture, ButtonsMoveWithTheDialog) {
    auto dialog = Make(3);
    dialog->Resize(10, 20, 200, 100);
    manager.AddWidget(dialog.get());
    dialog->Move(0, 0);
    // The dialog moved by (-10, -20), which takes the button from (34, 84) to (24, 64) with its
    // size unchanged.
    EXPECT_EQ(dialog->acceptButton->GetRect(), Rect(24, 64, 152, 12));
    manager.RemoveWidget(dialog.get());
}

TEST_F(DialogFixture, TextsAndHeight) {
    // Recording fonts: ascent 10, height 14, 7 pixels a character.
    const struct {
        int mode;
        std::vector<TextDraw> texts;
        int height;
    } cases[] = {
        {0,
         {{82, 34, "Title", Color(255, 255, 255)},
          {82, 58, "Hello", Color(255, 255, 0)},
          {86, 84, "Foot", Color(255, 255, 255)}},
         108},
        {2,
         {{82, 34, "Title", Color(255, 255, 255)},
          {82, 58, "Hello", Color(255, 255, 0)},
          {86, 84, "Foot", Color(255, 255, 255)}},
         136},
        // One button labelled with the footer: no footer line.
        {3, {{82, 34, "Title", Color(255, 255, 255)}, {82, 58, "Hello", Color(255, 255, 0)}}, 114},
    };
    for (const auto& c : cases) {
        auto dialog = Make(c.mode);
        manager.AddWidget(dialog.get());
        // The button row adds 28 to the height, 136 against 108. Dropping the footer line in mode
        // 3 takes 22 off again, giving 114.
        EXPECT_EQ(dialog->ComputeHeight(200), c.height) << c.mode;
        dialog->Resize(0, 0, 200, 150);
        manager.text->clear();
        Graphics g;
        dialog->Draw(&g);
        // Lines are centred: "Title" is 35 wide, so x = (200 - 35) / 2 = 82. The button labels are
        // absent because the buttons are widgets of their own and this draws just the dialog.
        EXPECT_EQ(*manager.text, c.texts) << c.mode;
        manager.RemoveWidget(dialog.get());
    }
    // These first two entries come from the first case, and show that the title font is made
    // before the text font.
    EXPECT_EQ(manager.fontsMade[0], "SansSerif/14/1");
    EXPECT_EQ(manager.fontsMade[1], "SansSerif/12/1");
}

TEST_F(DialogFixture, FontsGivenAreDuplicated) {
    auto dialog = Make(2);
    // Declared after the dialog and so destroyed before it; a dialog that kept this pointer would
    // be left with a dangling one.
    Testing::RecordingFont font(manager.text, "given", 1, 0);
    dialog->SetTitleFont(&font);
    dialog->SetTextFont(&font);
    dialog->SetButtonLabelFont(&font);
    EXPECT_NE(dialog->titleFont, &font);
    EXPECT_EQ(static_cast<Testing::RecordingFont*>(dialog->titleFont)->face, "given");
    EXPECT_EQ(static_cast<Testing::RecordingFont*>(dialog->acceptButton->font)->face, "given");
    EXPECT_EQ(static_cast<Testing::RecordingFont*>(dialog->declineButton->font)->face, "given");
    Graphics g;
    dialog->Draw(&g);
    EXPECT_TRUE(manager.fontsMade.empty());
}

TEST(DialogButtonTest, BoxImageLabelAndPressShift) {
    TestManager manager;
    ButtonLog listener;
    auto box = CoordImage(9, 9);  // corner cells of 3
    DialogButton button(box.get(), 1, &listener);
    button.label = "OK";  // x = (30 - 14) / 2 = 8; y = (12 + 10 - 1 - 0 - 1) / 2 = 10
    button.Resize(0, 0, 30, 12);
    manager.AddWidget(&button);
    // White sets untouched pixels apart from source (0, 0), which is opaque black.
    auto screen = SolidImage(30, 12, 0xFFFFFFFFu);
    Graphics g(screen.get());
    button.Draw(&g);
    EXPECT_EQ(Pixel(*screen, 0, 0), 0xFF000000u);                       // source (0, 0)
    // The colour carries the source coordinates, so this shows the far corner of the 9 x 9 image
    // landing unscaled in the far corner of the 30 x 12 button.
    EXPECT_EQ(Pixel(*screen, 29, 11), 0xFF000000u | 8 << 16 | 8 << 8);  // source (8, 8)
    ASSERT_EQ(manager.text->size(), 1u);
    EXPECT_EQ(manager.text->back(), (TextDraw{8, 10, "OK", Color(255, 255, 255)}));
    EXPECT_EQ(manager.fontsMade, (std::vector<std::string>{"SansSerif/12/1"}));

    // A new white image, because the first drawing would hide the row and column the shift
    // uncovers.
    auto pressed = SolidImage(30, 12, 0xFFFFFFFFu);
    Graphics gp(pressed.get());
    button.isDown = button.isOver = true;
    button.Draw(&gp);
    EXPECT_EQ(Pixel(*pressed, 0, 0), 0xFFFFFFFFu);  // the box moved by (1, 1)
    EXPECT_EQ(Pixel(*pressed, 1, 1), 0xFF000000u);
    EXPECT_EQ(manager.text->back(), (TextDraw{9, 11, "OK", Color(255, 255, 255)}));
    // The flags were set by hand, without mouse events, so they are cleared by hand before the
    // button leaves the manager.
    button.isDown = button.isOver = false;
    manager.RemoveWidget(&button);
}

}  // namespace
}  // namespace Kesto
