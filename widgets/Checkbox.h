// A two-state box drawn from an off and an on image (or two rectangles of
// the off image). Any mouse button toggles it.
#pragma once

#include "widgets/Widget.h"

namespace Kesto {

class CheckboxListener;

/// A two-state box drawn from an off and an on image (or two rectangles of
/// the off image). Any mouse button toggles it.
class Checkbox : public Widget {
public:
    /// The images are not owned; `listener` may be null.
    Checkbox(Image* offImage, Image* onImage, int id, CheckboxListener* listener);

    void NavigatePress() override;
    void Draw(Graphics* g) override;
    void MouseDown(int mx, int my, int clickCode) override;
    /// With `notify` the listener hears the change.
    virtual void SetChecked(bool isChecked, bool notify);
    /// The box is checked.
    virtual bool IsChecked() { return checked; }

    /// Hears the toggles; may be null. Not owned.
    CheckboxListener* listener;  // may be null: then nobody hears the toggles
    /// Reported to the listener.
    int id;
    /// The state; see SetChecked().
    bool checked = false;
    /// The off look, and the on look; not owned.
    ///@{
    Image* offImage;  // not owned
    Image* onImage;
    ///@}
    /// Parts of offImage for the two looks when onRect has a width.
    ///@{
    Rect onRect, offRect;  // parts of offImage when onRect has a width
    ///@}
};

}  // namespace Kesto
