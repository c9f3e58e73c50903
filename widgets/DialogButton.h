// A button drawn from a box image stretched over it (its corners kept, its
// edges and middle repeated), with a white label; the dialogs' buttons.
// Without a box image it draws exactly as a ButtonWidget.
#pragma once

#include "widgets/ButtonWidget.h"

namespace Kesto {

class DialogButton : public ButtonWidget {
public:
    DialogButton(Image* frameImage, int id, ButtonListener* listener);
    void Draw(Graphics* g) override;

    Image* frameImage;                       // not owned
    int pressOffsetX = 1, pressOffsetY = 1;  // shift of image and text while pressed
    int labelShiftX = 0, labelShiftY = 0;
};

}  // namespace Kesto
