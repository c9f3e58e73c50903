/*
 * Completes an animation record in a fixed order: the frame map, then the delays, then their sum,
 * since the map decides how many frames need a delay.
 */
#include "graphics/AnimationInfo.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Kesto {

void AnimationInfo::Compute(int cels, int beginDelay, int endDelay) {
    celCount = cels <= 0 ? 1 : cels;
    if (frameDelay <= 0) frameDelay = 1;

    if (animationKind == ANIMATION_PINGPONG && celCount > 1) {
        frameMap.clear();
        for (int i = 0; i < celCount; ++i) frameMap.push_back(i);
        // The way back leaves out both ends: four cels give 0 1 2 3 2 1, six frames, so neither
        // end is shown twice running.
        for (int i = celCount - 2; i >= 1; --i) frameMap.push_back(i);
    }
    if (!frameMap.empty()) celCount = static_cast<int>(frameMap.size());

    if (beginDelay > 0) {
        if (perFrameDelay.empty()) perFrameDelay.resize(1);
        perFrameDelay[0] = beginDelay;
    }
    if (endDelay > 0) {
        if (static_cast<int>(perFrameDelay.size()) < celCount) perFrameDelay.resize(celCount);
        perFrameDelay[celCount - 1] = endDelay;
    }

    // Delays come from data files: their sum is taken wide and held in range.
    int64_t total = 0;
    if (!perFrameDelay.empty()) {
        perFrameDelay.resize(celCount);
        for (int& delay : perFrameDelay) {
            // Slots not set get the common delay: three frames of 10 with a begin delay of 50 take
            // 70.
            if (delay < 1) delay = frameDelay;
            total += delay;
        }
    } else {
        total = static_cast<int64_t>(celCount) * frameDelay;
    }
    cycleTime = static_cast<int>(std::clamp<int64_t>(total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (!frameMap.empty()) frameMap.resize(celCount);
}

}  // namespace Kesto
