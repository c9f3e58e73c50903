// An integer position in pixels.
#pragma once

#include <cstdint>

namespace Kesto {

/// An integer position in pixels.
struct Point {
    /// The coordinates.
    ///@{
    int32_t x = 0;
    int32_t y = 0;
    ///@}
    constexpr Point() = default;
    /// The point (px, py).
    constexpr Point(int32_t px, int32_t py) : x(px), y(py) {}
    /// Equal coordinates.
    constexpr bool operator==(const Point&) const = default;
};

}  // namespace Kesto
