// What the resource manifest says about an animated image (a sprite sheet
// played as cels), and the derived frame count and cycle time.
#pragma once

#include <vector>

namespace Kesto {

class AnimationInfo {
public:
    enum Kind { ANIMATION_NONE = 0, ANIMATION_ONCE = 1, ANIMATION_PINGPONG = 2, ANIMATION_LOOP = 3 };

    int animationKind = ANIMATION_NONE;
    int frameDelay = 1;  // time units per cel
    int celCount = 1;    // cels in one pass
    std::vector<int> perFrameDelay;
    std::vector<int> frameMap;
    int cycleTime = 0;  // sum of the delays of one pass

    /// Completes the record after the manifest has set the kind, delays and
    /// map: `cels` is the larger of the image's rows and columns; a begin or
    /// end delay of 0 means none.
    void Compute(int cels, int beginDelay = 0, int endDelay = 0);
};

}  // namespace Kesto
