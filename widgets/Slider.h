// A horizontal slider: a track drawn from three cells of one image (left
// end, repeated middle, right end) and a thumb dragged along it. The value
// runs from 0 (thumb at the left) to 1 (thumb at the right).
#pragma once

#include "widgets/Widget.h"

namespace Kesto {

class SliderListener;

/// A horizontal slider: a track drawn from three cells of one image (left
/// end, repeated middle, right end) and a thumb dragged along it. The value
/// runs from 0 (thumb at the left) to 1 (thumb at the right).
class Slider : public Widget {
public:
    /// The images are not owned; `listener` may be null.
    Slider(Image* railImage, Image* knobImage, int id, SliderListener* listener);

    bool NavigateAdjust(int direction) override;
    void Draw(Graphics* g) override;
    void MouseMove(int mx, int my) override;
    void MouseDown(int mx, int my, int clickCode) override;
    using Widget::MouseUp;
    void MouseUp(int mx, int my) override;
    void MouseDrag(int mx, int my) override;
    void MouseLeave() override;
    /// Stores the value as given: no clamping, no notification.
    virtual void SetValue(double newValue);
    /// True: the slider's images have transparent parts.
    virtual bool HasTransparencies() { return true; }

    /// The thumb's left edge in the slider's coordinates.
    int ThumbX() const;
    /// The thumb's size in pixels, from its image.
    ///@{
    int ThumbWidth() const;
    int ThumbHeight() const;
    ///@}

    /// Hears the moves; may be null. Not owned.
    SliderListener* listener;
    /// The value, 0..1.
    double value = 0.0;
    /// Reported to the listener.
    int id;
    /// The track's image; null draws only the thumb. Not owned.
    Image* railImage;  // not owned; may be null (then only the thumb is drawn)
    /// The thumb's image; not owned.
    Image* knobImage;
    /// The thumb is being dragged.
    bool dragging = false;
    /// Where in the thumb it was grabbed.
    int dragOffset = 0;  // where in the thumb it was grabbed
};

}  // namespace Kesto
