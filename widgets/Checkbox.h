// A two-state box drawn from an off and an on image (or two rectangles of
// the off image). Any mouse button toggles it.
#pragma once

#include "widgets/Widget.h"

namespace Kesto {

class CheckboxListener;

class Checkbox : public Widget {
public:
    Checkbox(Image* offImage, Image* onImage, int id, CheckboxListener* listener);

    void Draw(Graphics* g) override;
    void MouseDown(int mx, int my, int clickCode) override;
    virtual void SetChecked(bool isChecked, bool notify);
    virtual bool IsChecked() { return checked; }

    CheckboxListener* listener;  // may be null: then nobody hears the toggles
    int id;
    bool checked = false;
    Image* offImage;  // not owned
    Image* onImage;
    Rect onRect, offRect;  // parts of offImage when onRect has a width
};

}  // namespace Kesto
