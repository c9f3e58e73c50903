// A button drawn from a box image stretched over it (its corners kept, its
// edges and middle repeated), with a white label; the dialogs' buttons.
// Without a box image it draws exactly as a ButtonWidget.
#pragma once

#include "widgets/ButtonWidget.h"

namespace Kesto {

/// A button drawn from a box image stretched over it (its corners kept, its
/// edges and middle repeated), with a white label: the dialogs' buttons.
/// Without a box image it draws exactly as a ButtonWidget.
class DialogButton : public ButtonWidget {
public:
    /// `frameImage` is not owned and may be null.
    DialogButton(Image* frameImage, int id, ButtonListener* listener);
    void Draw(Graphics* g) override;

    /// The box image; not owned.
    Image* frameImage;                       // not owned
    /// Shift of image and label while pressed.
    ///@{
    int pressOffsetX = 1, pressOffsetY = 1;  // shift of image and text while pressed
    ///@}
    /// Shift of the label from the centre.
    ///@{
    int labelShiftX = 0, labelShiftY = 0;
    ///@}
};

}  // namespace Kesto
