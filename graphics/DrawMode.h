// How a drawn colour meets the destination.
#pragma once

namespace Kesto {

/// How a drawn colour meets the destination: source-over blending, or the
/// source scaled by its alpha and added with saturation per channel.
enum DrawMode : int {
    BLEND_NORMAL = 0,    // source-over alpha blending
    BLEND_ADDITIVE = 1,  // source scaled by its alpha, added with saturation per channel
};

}  // namespace Kesto
