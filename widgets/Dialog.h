// A message box drawn inside the game screen: a stretchable box image with a
// header line, word-wrapped body lines, an optional footer line and up to two
// DialogButtons, which are widgets of their own kept directly above it. The
// dialog can be dragged by a left click anywhere outside its buttons, until
// at most 8 pixels of it leave the screen.
//
// The application's dialog registry opens, numbers and closes dialogs and
// fills in `host`, through which the dialog reaches the application without
// knowing it.
//
// Colour table: 0 header, 1 lines, 2 footer, 3 button label, 4 button label
// while the mouse is over it.
#pragma once

#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

#include <functional>
#include <string>
#include <vector>

namespace Kesto {

class DialogButton;

/// What a dialog needs of the application; set by the registry.
struct DialogHost {
    /// Receives the dialog's button events (the application itself).
    ButtonListener* listener = nullptr;
    /// Runs the main loop until the dialog has a result or the program quits.
    std::function<void(int dialogId)> runLoop;
    /// Closes the dialog of that number.
    std::function<bool(int dialogId)> close;
};

/// A message box drawn inside the game screen: a stretchable box image with
/// a header line, word-wrapped body lines, an optional footer line and up to
/// two DialogButtons kept directly above it. It can be dragged by a left
/// click outside its buttons, until at most 8 pixels of it leave the screen.
/// The application's dialog registry opens, numbers and closes dialogs and
/// fills in `host`. Colour table: 0 header, 1 lines, 2 footer, 3 button
/// label, 4 button label while the mouse is over it.
class Dialog : public Widget, public ButtonListener {
public:
    /// buttonSet: 0 no buttons, 1 "YES" and "NO", 2 "OK" and "CANCEL", 3 one
    /// button labelled with the footer text (then no footer line is drawn).
    Dialog(Image* frameImage, Image* faceImage, int dialogId, bool isModal, const std::string& header,
           const std::string& lines, const std::string& footer, int buttonSet);
    ~Dialog() override;

    void OnAddedToManager(WidgetManager* theManager) override;
    void OnRemovedFromManager(WidgetManager* theManager) override;
    void OrderChanged() override;
    void SetColor(int index, const Color& color) override;
    using Widget::Resize;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void Draw(Graphics* g) override;
    void MouseDown(int mx, int my, int clickCode) override;
    using Widget::MouseUp;
    void MouseUp(int mx, int my) override;
    void MouseDrag(int mx, int my) override;

    /// Keeps a duplicate of the font given.
    virtual void SetButtonLabelFont(Font* font);
    /// Both keep a duplicate of the font given.
    ///@{
    virtual void SetTitleFont(Font* font);
    virtual void SetTextFont(Font* font);
    ///@}
    /// The height that fits header, lines, footer and buttons at this width.
    virtual int ComputeHeight(int atWidth);
    /// A modal dialog keeps the mouse from the widgets below it.
    virtual bool IsModal() { return isModal; }
    /// Runs the application's loop until this dialog has a result (or the
    /// program quits), closes it when `autoKill`, and returns the result.
    virtual int AwaitResult(bool autoKill);

    using ButtonListener::OnButtonPressed;
    /// Only its own buttons' events count; they pass on to the host's listener,
    /// and a click sets `result`.
    ///@{
    void OnButtonPressed(int buttonId) override;
    void OnButtonClicked(int buttonId) override;
    void OnButtonHeld(int buttonId) override;
    ///@}

    /// The ids of its first and second button.
    ///@{
    int AcceptId() const { return dialogId + 2000; }
    int DeclineId() const { return dialogId + 3000; }
    ///@}

    /// A widget of the dialog's own (a slider, a field, a list), kept in the
    /// manager just above the dialog while the dialog is there; not owned.
    /// `focus` gives it the keyboard when the dialog opens.
    void AddControl(Widget* control, bool focus = false);

    /// The box image; not owned.
    Image* frameImage;                      // not owned
    /// The buttons, owned; null when the button set has none.
    ///@{
    DialogButton* acceptButton = nullptr;   // owned
    DialogButton* declineButton = nullptr;  // owned
    ///@}
    /// The controls added by AddControl(); not owned.
    std::vector<Widget*> controls;          // not owned
    /// The control that gets the keyboard when the dialog opens.
    Widget* focusControl = nullptr;
    /// The texts as given.
    ///@{
    std::string header, footer, lines;
    ///@}
    /// As given to the constructor.
    int buttonSet;
    /// Owned; made on first use.
    ///@{
    Font* titleFont = nullptr;  // owned; made on first use
    Font* textFont = nullptr;   // owned; made on first use
    ///@}
    /// 0 centred, -1 left, 1 right.
    int linesJustify = 0;       // 0 centred, -1 left, 1 right
    /// Added to the text font's line spacing.
    int lineSpacingOffset = 0;
    /// Margins of the box image inside the rectangle, and of the text inside the box.
    ///@{
    int contentInsetLeft = 0, contentInsetTop = 0, contentInsetRight = 0, contentInsetBottom = 0;
    int textInsetLeft = 24, textInsetTop = 24, textInsetRight = 24, textInsetBottom = 24;
    ///@}
    /// Space below the header.
    int titleGap = 10;
    /// Space between the two buttons.
    int buttonSpacing = 8;
    /// Extra space left and right of the buttons.
    int buttonSideMargin = 0;
    /// A left-button drag is moving the dialog, from the anchor point.
    ///@{
    bool dragging = false;
    int dragAnchorX = 0, dragAnchorY = 0;
    ///@}
    /// The dialog's number, as the registry keeps it.
    int dialogId;
    /// Keeps the mouse from the widgets below it.
    bool isModal;
    /// -1 none yet; 1 first button; 0 second button, or closed unanswered.
    int result = -1;  // -1 none yet; 1 first button; 0 second button, or closed unanswered
    /// Set by the registry.
    DialogHost host;

private:
    void MakeFonts();
    int ButtonImageHeight() const;

    /// Set while AwaitResult runs: the loop may close and delete this dialog.
    bool* deletedFlag = nullptr;
    int* finalResult = nullptr;
};

}  // namespace Kesto
