#include "widgets/Checkbox.h"

#include "widgets/CheckboxListener.h"

#include "graphics/Graphics.h"

namespace Kesto {

Checkbox::Checkbox(Image* off, Image* on, int boxId, CheckboxListener* boxListener)
    : listener(boxListener), id(boxId), offImage(off), onImage(on) {
    handCursor = true;
    navigable = true;
}

void Checkbox::Draw(Graphics* g) {
    if (onRect.width > 0) {
        g->DrawImage(offImage, 0, 0, checked ? onRect : offRect);
    } else {
        g->DrawImage(checked ? onImage : offImage, 0, 0);
    }
}

void Checkbox::MouseDown(int mx, int my, int clickCode) {
    Widget::MouseDown(mx, my, clickCode);
    checked = !checked;
    if (listener != nullptr) listener->OnCheckboxToggled(id, checked);
    // The look is a picture that may be translucent at its edges: what lies
    // below is repainted with it, or the edges would blend over themselves.
    InvalidateWithBelow();
}

void Checkbox::SetChecked(bool isChecked, bool notify) {
    checked = isChecked;
    if (notify && listener != nullptr) listener->OnCheckboxToggled(id, checked);
    InvalidateWithBelow();
}

void Checkbox::NavigatePress() {
    if (!disabled) SetChecked(!checked, true);
}

}  // namespace Kesto
