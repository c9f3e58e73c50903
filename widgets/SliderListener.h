// What a slider reports to whoever listens to it: the value 0..1.
#pragma once

namespace Kesto {

class SliderListener {
public:
    virtual void OnSliderMoved(int id, double value) { (void)id, (void)value; }

protected:
    ~SliderListener() = default;
};

}  // namespace Kesto
