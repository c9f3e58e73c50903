// What a slider reports to whoever listens to it: the value 0..1.
#pragma once

namespace Kesto {

/// What a slider reports to whoever listens to it.
class SliderListener {
public:
    /// The user moved the thumb; the value runs from 0 (left) to 1 (right).
    virtual void OnSliderMoved(int id, double value) { (void)id, (void)value; }

protected:
    ~SliderListener() = default;
};

}  // namespace Kesto
