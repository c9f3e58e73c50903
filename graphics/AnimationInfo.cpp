#include "graphics/AnimationInfo.h"

namespace Kesto {

void AnimationInfo::Compute(int cels, int beginDelay, int endDelay) {
    celCount = cels <= 0 ? 1 : cels;
    if (frameDelay <= 0) frameDelay = 1;

    if (animationKind == ANIMATION_PINGPONG && celCount > 1) {
        frameMap.clear();
        for (int i = 0; i < celCount; ++i) frameMap.push_back(i);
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

    if (!perFrameDelay.empty()) {
        perFrameDelay.resize(celCount);
        cycleTime = 0;
        for (int& delay : perFrameDelay) {
            if (delay < 1) delay = frameDelay;
            cycleTime += delay;
        }
    } else {
        cycleTime = celCount * frameDelay;
    }
    if (!frameMap.empty()) frameMap.resize(celCount);
}

}  // namespace Kesto
