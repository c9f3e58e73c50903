// How a drawn colour meets the destination.
#pragma once

namespace Kesto {

enum DrawMode : int {
    BLEND_NORMAL = 0,    // source-over alpha blending
    BLEND_ADDITIVE = 1,  // source scaled by its alpha, added with saturation per channel
};

}  // namespace Kesto
