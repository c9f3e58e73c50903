// Per-display lookup tables derived from the PixelFormat: per-channel
// saturation tables (entry i of a k-bit channel is min(i, 2^k - 1), indexed
// with the sum of two channel values shifted down to bit 0) and the 8-bit to
// channel-field conversion tables ((mask * j) / 255, masked).
#pragma once

#include "graphics/PixelFormat.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Kesto {

/// Per-display lookup tables derived from the PixelFormat: per-channel
/// saturation tables and the 8-bit to channel-field conversion tables.
struct DisplayTables {
    /// The format the tables were built for.
    PixelFormat format;
    /// Red, green, blue: entry i of a k-bit channel is min(i, 2^k - 1), indexed
    /// with the sum of two channel values shifted down to bit 0.
    std::array<std::vector<uint8_t>, 3> saturation;  // red, green, blue
    /// Red, green, blue: the 8-bit value j as a masked channel field,
    /// (mask * j) / 255.
    std::array<std::array<uint32_t, 256>, 3> conversion;

    DisplayTables() { Build(PixelFormat::X8R8G8B8()); }
    /// The tables for `f`.
    explicit DisplayTables(const PixelFormat& f) { Build(f); }

    /// Rebuilds every table for `f`.
    void Build(const PixelFormat& f) {
        format = f;
        const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
        const int widths[3] = {f.redBits, f.greenBits, f.blueBits};
        for (int c = 0; c < 3; ++c) {
            const uint32_t m = (1u << widths[c]) - 1u;
            saturation[c].resize(2 * m + 1);
            for (uint32_t i = 0; i <= 2 * m; ++i) saturation[c][i] = static_cast<uint8_t>(i < m ? i : m);
            for (uint32_t j = 0; j < 256; ++j)
                conversion[c][j] = static_cast<uint32_t>((static_cast<uint64_t>(masks[c]) * j) / 255) & masks[c];
        }
    }
};

}  // namespace Kesto
