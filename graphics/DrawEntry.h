// One drawing operation as a DrawRecorder notes it: the pixels it may
// change and a key for everything those pixels depend on. Kept apart from
// the recorder so that widgets can hold a recording without the image
// interface.
#pragma once

#include "graphics/Rect.h"

#include <cstdint>

namespace Kesto {

/// One drawing operation as a DrawRecorder notes it.
struct DrawEntry {
    /// The pixels the operation may change (already clipped).
    Rect painted;
    /// What a narrowed clip must contain whole for the operation to give
    /// the same pixels: `painted` itself for operations cut pixel by pixel.
    Rect extent;
    /// Everything the pixels depend on, mixed; equal keys and equal areas
    /// mean the same pixels over the same pixels.
    uint64_t key = 0;
    /// A narrowed clip changes the pixels unless it holds `extent` whole.
    bool clipSensitive = false;
    /// The same operation over the same pixels.
    bool operator==(const DrawEntry&) const = default;
};

}  // namespace Kesto
