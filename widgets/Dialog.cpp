/*
 * Lays out and paints a message box with header, wrapped text, footer and up to two buttons, lets
 * the user drag it, and can wait for its answer. Buttons and added controls are widgets of the
 * manager beside the dialog, not inside it, so the dialog adds, removes and restacks them along
 * with itself. A click on one of its buttons is stored in result and passed to the host's
 * listener. AwaitResult() runs the host's loop and returns that result, even if the dialog was
 * deleted meanwhile, because the destructor leaves it in the waiting call's variables.
 */
#include "widgets/Dialog.h"

#include "widgets/DialogButton.h"
#include "widgets/WidgetManager.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

#include <algorithm>

namespace Kesto {

namespace {
constexpr int kArrow = 0;
constexpr int kDraggingHand = 2;
}  // namespace

Dialog::Dialog(Image* frame, Image* faceImage, int id, bool modal, const std::string& headerText,
               const std::string& linesText, const std::string& footerText, int buttons)
    : frameImage(frame),
      header(headerText),
      footer(footerText),
      lines(linesText),
      buttonSet(buttons),
      dialogId(id),
      isModal(modal) {
    seeThrough = true;
    dirtyPropagatesDown = true;
    // Header, text and footer, then the two label colours of the buttons, which SetColor() passes
    // on.
    colors = {Color(255, 255, 255), Color(255, 255, 0), Color(255, 255, 255), Color(255, 255, 255),
              Color(255, 255, 255)};
    // Sets 1 and 2 make two buttons and 3 makes one, labelled with the footer text, which is then
    // not painted as a footer. Any other value makes none, so both pointers must be tested before
    // use.
    if (buttonSet == 1 || buttonSet == 2) {
        acceptButton = new DialogButton(faceImage, AcceptId(), this);
        acceptButton->label = buttonSet == 1 ? "YES" : "OK";
        declineButton = new DialogButton(faceImage, DeclineId(), this);
        declineButton->label = buttonSet == 1 ? "NO" : "CANCEL";
    } else if (buttonSet == 3) {
        acceptButton = new DialogButton(faceImage, AcceptId(), this);
        acceptButton->label = footer;
    }
}

Dialog::~Dialog() {
    // Both pointers lead into the innermost AwaitResult() still waiting on this dialog and are
    // null when nobody waits. The controls from AddControl() are not deleted here, unlike the two
    // buttons.
    if (deletedFlag != nullptr) *deletedFlag = true;
    if (finalResult != nullptr) *finalResult = result;
    delete acceptButton;
    delete declineButton;
    delete titleFont;
    delete textFont;
}

// Before the dialog has a manager the control is only listed, and OnAddedToManager() adds it
// later; afterwards it joins the manager at once.
void Dialog::AddControl(Widget* control, bool focus) {
    controls.push_back(control);
    if (focus) focusControl = control;
    if (manager != nullptr) manager->AddWidget(control);
}

void Dialog::OnAddedToManager(WidgetManager* theManager) {
    Widget::OnAddedToManager(theManager);
    if (acceptButton != nullptr) theManager->AddWidget(acceptButton);
    if (declineButton != nullptr) theManager->AddWidget(declineButton);
    for (Widget* control : controls) theManager->AddWidget(control);
    // Comes last, so that the control is already in the manager when it gets the focus.
    if (focusControl != nullptr) theManager->SetFocus(focusControl);
}

// Takes the buttons out before the destructor deletes them; otherwise the manager would be left
// with dangling pointers.
void Dialog::OnRemovedFromManager(WidgetManager* theManager) {
    Widget::OnRemovedFromManager(theManager);
    if (acceptButton != nullptr) theManager->RemoveWidget(acceptButton);
    if (declineButton != nullptr) theManager->RemoveWidget(declineButton);
    for (Widget* control : controls) theManager->RemoveWidget(control);
}

// A change of the dialog's place in the stack does not carry its buttons and controls along, so
// each is put above it again.
void Dialog::OrderChanged() {
    if (manager == nullptr) return;
    if (acceptButton != nullptr) manager->PutAbove(acceptButton, this);
    if (declineButton != nullptr) manager->PutAbove(declineButton, this);
    for (Widget* control : controls) manager->PutAbove(control, this);
}

void Dialog::SetColor(int index, const Color& color) {
    Widget::SetColor(index, color);
    // Entries 3 and 4 become entries 0 and 1 of each button, the label and its colour under the
    // mouse.
    if (index != 3 && index != 4) return;
    for (DialogButton* button : {acceptButton, declineButton}) {
        if (button != nullptr) button->SetColor(index - 3, color);
    }
}

// The accept button's image speaks for both, since they are built from the same one. Without it
// the height is 0.
int Dialog::ButtonImageHeight() const {
    if (acceptButton == nullptr || acceptButton->frameImage == nullptr) return 0;
    return acceptButton->frameImage->GetHeight();
}

void Dialog::Resize(int newX, int newY, int newWidth, int newHeight) {
    Widget::Resize(newX, newY, newWidth, newHeight);
    const int bh = ButtonImageHeight();
    const int bottom = y + height - textInsetBottom - contentInsetBottom - bh;
    if (acceptButton != nullptr && declineButton != nullptr) {
        // What remains after insets, margins and spacing is halved. With width 300, insets of 20 a
        // side, a side margin of 10 and a spacing of 10, each button is 115 wide; they start at x
        // + 30 and x + 155, and the second ends 30 short of the right edge.
        const int bw = (width - textInsetRight - contentInsetRight - 2 * buttonSideMargin - buttonSpacing -
                        textInsetLeft - contentInsetLeft) /
                       2;
        const int ax = x + buttonSideMargin + textInsetLeft + contentInsetLeft;
        acceptButton->Resize(ax, bottom, bw, bh);
        declineButton->Resize(ax + bw + buttonSpacing, bottom, bw, bh);
    } else if (acceptButton != nullptr) {
        // A single button fills the width between the insets; the side margin is not applied.
        acceptButton->Resize(x + contentInsetLeft + textInsetLeft, bottom,
                             width - textInsetRight - contentInsetRight - contentInsetLeft - textInsetLeft,
                             bh);
    }
}

// Fills in only missing fonts, so those set by the caller stay. Draw() and ComputeHeight() both
// call it and thus measure and paint with the same fonts.
void Dialog::MakeFonts() {
    if (titleFont == nullptr) titleFont = MakeSysFont("SansSerif", 14, 1, false);
    if (textFont == nullptr) textFont = MakeSysFont("SansSerif", 12, 1, false);
}

void Dialog::Draw(Graphics* g) {
    MakeFonts();
    g->DrawBoxFrame(Rect(contentInsetLeft, contentInsetTop, width - contentInsetLeft - contentInsetRight,
                         height - contentInsetTop - contentInsetBottom),
                    frameImage);
    int ty = textInsetTop + contentInsetTop;
    if (!header.empty() && titleFont != nullptr) {
        g->SetFont(titleFont);
        g->SetColor(GetColor(0));
        // Text is placed by its baseline. Leaving out the padding above the glyphs puts their
        // visible top at ty.
        DrawCenteredText(g, ty + titleFont->GetAscent() - titleFont->GetAscentPadding(), header);
        ty += titleFont->GetHeight() - titleFont->GetAscentPadding() + titleGap;
    }
    if (textFont != nullptr) {
        g->SetFont(textFont);
        g->SetColor(GetColor(1));
        // The 2 pixels on each side are the 4 that ComputeHeight() subtracts; change both
        // together, or the text may wrap into a different number of lines than was measured.
        const Rect area(textInsetLeft + contentInsetLeft + 2, ty,
                        width - textInsetRight - textInsetLeft - contentInsetLeft - contentInsetRight - 4, 0);
        ty += DrawWrappedText(g, area, lines, textFont->GetLineSpacing() + lineSpacingOffset, linesJustify);
    }
    if (!footer.empty() && buttonSet != 3 && titleFont != nullptr) {
        ty += titleFont->GetLineSpacing() + 8;
        g->SetFont(titleFont);
        g->SetColor(GetColor(2));
        DrawCenteredText(g, ty, footer);
    }
}

// Adds up the parts that Draw() paints, with a gap only where something stands before. With insets
// of 80 in all, no header, text 40 high and buttons 30 high, the result is 80 + 40 + 8 + 30 + 8 =
// 166.
int Dialog::ComputeHeight(int atWidth) {
    MakeFonts();
    int h = textInsetTop + textInsetBottom + contentInsetTop + contentInsetBottom;
    bool somethingBefore = false;
    if (!header.empty() && titleFont != nullptr) {
        h += titleFont->GetHeight() - titleFont->GetAscentPadding();
        somethingBefore = true;
    }
    if (!lines.empty() && textFont != nullptr) {
        if (somethingBefore) h += titleGap;
        Graphics g;
        g.SetFont(textFont);
        h += MeasureWrappedText(
            &g, atWidth - textInsetRight - textInsetLeft - contentInsetRight - contentInsetLeft - 4, lines,
            textFont->GetLineSpacing() + lineSpacingOffset);
        somethingBefore = true;
    }
    if (!footer.empty() && buttonSet != 3 && titleFont != nullptr) {
        if (somethingBefore) h += 8;
        h += titleFont->GetLineSpacing();
        somethingBefore = true;
    }
    if (acceptButton != nullptr) {
        if (somethingBefore) h += 8;
        // Resize() sets the buttons directly on the bottom inset, so this 8 also ends up above
        // them: 16 pixels in all after text.
        h += ButtonImageHeight() + 8;
    }
    return h;
}

void Dialog::SetButtonLabelFont(Font* font) {
    if (acceptButton != nullptr) acceptButton->SetFont(font);
    if (declineButton != nullptr) declineButton->SetFont(font);
}

// Null drops the font, and MakeFonts() puts the default in its place at the next drawing or
// measuring.
void Dialog::SetTitleFont(Font* font) {
    delete titleFont;
    titleFont = font != nullptr ? font->Duplicate() : nullptr;
}

void Dialog::SetTextFont(Font* font) {
    delete textFont;
    textFont = font != nullptr ? font->Duplicate() : nullptr;
}

void Dialog::MouseDown(int mx, int my, int clickCode) {
    Widget::MouseDown(mx, my, clickCode);
    if (clickCode != 1) return;
    RequestCursor(kDraggingHand);
    dragging = true;
    // The grab point, in dialog coordinates; MouseDrag() moves the dialog so that this point stays
    // under the pointer.
    dragAnchorX = mx;
    dragAnchorY = my;
}

void Dialog::MouseDrag(int mx, int my) {
    if (!dragging || manager == nullptr) return;
    const int oldX = x, oldY = y;
    // With x at 100, grabbed at 40 and the pointer now at 55, the dialog goes to 115.
    int newX = x + mx - dragAnchorX;
    int newY = y + my - dragAnchorY;
    // The dialog may stick out by 8 pixels on each side: 300 wide in a manager 800 wide, its x
    // runs from -8 to 508.
    if (newX < -8) {
        newX = -8;
    } else if (newX > manager->width - width + 8) {
        newX = manager->width - width + 8;
    }
    if (newY < -8) {
        newY = -8;
    } else if (newY > manager->height - height + 8) {
        newY = manager->height - height + 8;
    }
    // Where the dialog stops at a limit, the grab point slides (to no nearer
    // than 8 pixels from the edge) so that it follows the pointer back at once.
    // Along an axis that did not stop the grab point stays, even in the
    // border, or a pointer held still would move the dialog on the next event.
    if (newX != x + mx - dragAnchorX) dragAnchorX = std::clamp(mx + oldX - newX, 8, std::max(width - 9, 8));
    // For example, y 0, grab point 40 and pointer 10 ask for -30 and get -8; the grab point
    // becomes 10 + 0 + 8 = 18, where the pointer now is in the moved dialog. The inner max keeps
    // the upper bound from falling below 8 in a very low dialog, which std::clamp does not allow.
    if (newY != y + my - dragAnchorY) dragAnchorY = std::clamp(my + oldY - newY, 8, std::max(height - 9, 8));
    Move(newX, newY);
}

void Dialog::MouseUp(int mx, int my) {
    Widget::MouseUp(mx, my);
    dragging = false;
    RequestCursor(kArrow);
}

// Waits may nest on one dialog: each call puts its own variables in place and keeps the outer
// call's pointers to restore them. Without a loop from the host it returns the present result at
// once.
int Dialog::AwaitResult(bool autoKill) {
    // The loop may close this dialog and delete it at its next safe point;
    // the destructor then leaves its last result here.
    bool deleted = false;
    int lastResult = result;
    bool* const outerFlag = deletedFlag;
    int* const outerResult = finalResult;
    // Both addresses are taken back below before this frame ends, or the
    // dialog is gone; GCC cannot see that through the loop.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    deletedFlag = &deleted;
    finalResult = &lastResult;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // Copied because the member may be gone once the loop returns.
    const int id = dialogId;
    if (host.runLoop) host.runLoop(id);
    // From here on only local variables may be used, as the dialog no longer exists. The
    // destructor reached just the innermost wait, so each wait informs the next one out.
    if (deleted) {
        // Tell an enclosing wait on this dialog as well.
        if (outerFlag != nullptr) *outerFlag = true;
        if (outerResult != nullptr) *outerResult = lastResult;
        return lastResult;
    }
    // Otherwise a later destructor would write into this finished call's variables.
    deletedFlag = outerFlag;
    finalResult = outerResult;
    if (autoKill && host.close) {
        host.close(id);  // deletion is deferred, so the result is still here
    }
    return result;
}

void Dialog::OnButtonPressed(int buttonId) {
    if (buttonId != AcceptId() && buttonId != DeclineId()) return;
    if (host.listener != nullptr) host.listener->OnButtonPressed(buttonId);
}

void Dialog::OnButtonHeld(int buttonId) {
    if (buttonId != AcceptId() && buttonId != DeclineId()) return;
    if (host.listener != nullptr) host.listener->OnButtonHeld(buttonId);
}

void Dialog::OnButtonClicked(int buttonId) {
    if (buttonId != AcceptId() && buttonId != DeclineId()) return;
    // Stored before the listener is called, so the listener already finds the answer: 1 for
    // accept, 0 for decline.
    result = buttonId == AcceptId() ? 1 : 0;
    if (host.listener != nullptr) host.listener->OnButtonClicked(buttonId);
}

}  // namespace Kesto
