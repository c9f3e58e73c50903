// The blink of the balls' eyes and of the panel's eye: one cel further while
// closing, back while opening, idle again at cel 0.
#pragma once

#include <cstdint>

namespace Kesto {

// `cels` is the blink image's number of cels across (at least 1).
inline void StepBlink(int32_t& frame, int32_t& step, int cels) {
    frame += step;
    if (frame >= cels) {
        frame = cels - 1;
        step = -1;
    }
    if (frame < 0) {
        frame = 0;
        step = 0;
    }
}

}  // namespace Kesto
