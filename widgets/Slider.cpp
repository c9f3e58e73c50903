/*
 * Turns mouse drags and left or right steps into a value, and draws the thumb where that value
 * puts it. The thumb's position is not stored: ThumbX() derives it from `value` for drawing and
 * hit tests alike. A press on the thumb opens a drag, MouseDrag() does nothing without one, and
 * MouseUp() closes it.
 */
#include "widgets/Slider.h"

#include "widgets/SliderListener.h"

#include "graphics/Graphics.h"
#include "graphics/Image.h"

#include <algorithm>

namespace Kesto {

namespace {
constexpr int kArrow = 0;
constexpr int kDraggingHand = 2;
}  // namespace

Slider::Slider(Image* rail, Image* knob, int sliderId, SliderListener* sliderListener)
    : listener(sliderListener), id(sliderId), railImage(rail), knobImage(knob) {
    navigable = true;
}

int Slider::ThumbWidth() const {
    return knobImage != nullptr ? knobImage->GetWidth() : 0;
}
int Slider::ThumbHeight() const {
    return knobImage != nullptr ? knobImage->GetHeight() : 0;
}
int Slider::ThumbX() const {
    return static_cast<int>((width - ThumbWidth()) * value);
}

void Slider::Draw(Graphics* g) {
    if (railImage != nullptr) {
        const int cell = railImage->GetWidth() / 3;
        const int railHeight = railImage->GetHeight();
        const int ty = (height - railHeight) / 2;
        g->DrawImage(railImage, 0, ty, Rect(0, 0, cell, railHeight));
        if (cell > 0) {
            Graphics middle(*g);
            middle.NarrowClip(cell, ty, width - 2 * cell, railHeight);
            // Counts the tiles that start left of the right end cell; the clip cuts off the last
            // one's excess. With width 100 and cell 30, (100 - 30 - 1) / 30 = 2 tiles start at 30
            // and 60, and the clip ends at 70.
            const int copies = (width - cell - 1) / cell;
            for (int i = 1; i <= copies; ++i)
                middle.DrawImage(railImage, i * cell, ty, Rect(cell, 0, cell, railHeight));
        }
        g->DrawImage(railImage, width - cell, ty, Rect(2 * cell, 0, cell, railHeight));
    }
    g->DrawImage(knobImage, ThumbX(), (height - ThumbHeight()) / 2);
}

void Slider::MouseMove(int mx, int my) {
    (void)my;
    const int thumbX = ThumbX();
    RequestCursor(mx >= thumbX && mx < thumbX + ThumbWidth() ? kDraggingHand : kArrow);
}

void Slider::MouseDown(int mx, int my, int clickCode) {
    (void)my, (void)clickCode;
    const int thumbX = ThumbX();
    if (mx < thumbX || mx >= thumbX + ThumbWidth()) return;  // beside the thumb: nothing
    RequestCursor(kDraggingHand);
    dragging = true;
    // Keeps the grabbed pixel under the mouse, so the thumb does not jump when the drag starts.
    dragOffset = mx - thumbX;
}

void Slider::MouseDrag(int mx, int my) {
    (void)my;
    if (!dragging) return;
    const int travel = width - ThumbWidth();
    if (travel <= 0) return;  // a thumb as wide as the track cannot move
    // Inverts ThumbX(): with width 120, thumb 20 and grab offset 7, the mouse at 82 gives 75 / 100
    // = 0.75.
    const double moved = std::clamp(static_cast<double>(mx - dragOffset) / travel, 0.0, 1.0);
    if (moved == value) return;
    value = moved;
    if (listener != nullptr) listener->OnSliderMoved(id, value);
    InvalidateWithBelow();
}

void Slider::MouseUp(int mx, int my) {
    Widget::MouseUp(mx, my);
    dragging = false;
    RequestCursor(kArrow);
    // Reports the value even if it did not change.
    if (listener != nullptr) listener->OnSliderMoved(id, value);
}

void Slider::MouseLeave() {
    Widget::MouseLeave();
    // A drag keeps its cursor when the mouse strays off the slider.
    if (!dragging) RequestCursor(kArrow);
}

void Slider::SetValue(double newValue) {
    value = newValue;
    InvalidateWithBelow();
}

bool Slider::NavigateAdjust(int direction) {
    // Ten steps from one end to the other, as a player expects of a volume.
    const double moved = std::clamp(value + 0.1 * direction, 0.0, 1.0);
    if (moved != value) {
        value = moved;
        if (listener != nullptr) listener->OnSliderMoved(id, value);
        InvalidateWithBelow();
    }
    // Taken even at either end, so the walk does not move on to another widget.
    return true;
}

}  // namespace Kesto
