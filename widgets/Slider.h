// A horizontal slider: a track drawn from three cells of one image (left
// end, repeated middle, right end) and a thumb dragged along it. The value
// runs from 0 (thumb at the left) to 1 (thumb at the right).
#pragma once

#include "widgets/Widget.h"

namespace Kesto {

class SliderListener;

class Slider : public Widget {
public:
    Slider(Image* railImage, Image* knobImage, int id, SliderListener* listener);

    void Draw(Graphics* g) override;
    void MouseMove(int mx, int my) override;
    void MouseDown(int mx, int my, int clickCode) override;
    using Widget::MouseUp;
    void MouseUp(int mx, int my) override;
    void MouseDrag(int mx, int my) override;
    void MouseLeave() override;
    /// Stores the value as given: no clamping, no notification.
    virtual void SetValue(double newValue);
    virtual bool HasTransparencies() { return true; }

    /// The thumb's left edge in the slider's coordinates.
    int ThumbX() const;
    int ThumbWidth() const;
    int ThumbHeight() const;

    SliderListener* listener;
    double value = 0.0;
    int id;
    Image* railImage;  // not owned; may be null (then only the thumb is drawn)
    Image* knobImage;
    bool dragging = false;
    int dragOffset = 0;  // where in the thumb it was grabbed
};

}  // namespace Kesto
