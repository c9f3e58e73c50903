// What the resource manifest says about an animated image (a sprite sheet
// played as cels), and the derived frame count and cycle time.
#pragma once

#include <vector>

namespace Kesto {

/// What the resource manifest says about an animated image (a sprite sheet
/// played as cels), and the derived frame count and cycle time.
class AnimationInfo {
public:
    /// How the cels play: not at all, once, forwards and back, or round and round.
    enum Kind { ANIMATION_NONE = 0, ANIMATION_ONCE = 1, ANIMATION_PINGPONG = 2, ANIMATION_LOOP = 3 };

    /// A Kind.
    int animationKind = ANIMATION_NONE;
    /// Time units per cel.
    int frameDelay = 1;  // time units per cel
    /// Cels in one pass.
    int celCount = 1;    // cels in one pass
    /// Delay of each frame of a pass; empty gives every frame `frameDelay`.
    std::vector<int> perFrameDelay;
    /// The cel shown at each frame of a pass; empty shows the cels in order.
    std::vector<int> frameMap;
    /// Sum of the delays of one pass.
    int cycleTime = 0;  // sum of the delays of one pass

    /// Completes the record after the manifest has set the kind, delays and
    /// map: `cels` is the larger of the image's rows and columns; a begin or
    /// end delay of 0 means none.
    void Compute(int cels, int beginDelay = 0, int endDelay = 0);
};

}  // namespace Kesto
