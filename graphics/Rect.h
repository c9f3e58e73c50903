// An integer rectangle in pixels: top-left corner and size.
#pragma once

#include <algorithm>
#include <cstdint>

namespace Kesto {

/// An integer rectangle in pixels: top-left corner and size.
struct Rect {
    /// The top-left corner and the size.
    ///@{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    ///@}

    constexpr Rect() = default;
    /// The rectangle at (px, py), `w` by `h` pixels.
    constexpr Rect(int32_t px, int32_t py, int32_t w, int32_t h) : x(px), y(py), width(w), height(h) {}

    /// The overlap of the two rectangles. When they do not overlap the size
    /// comes out zero or negative; callers test width and height before use.
    constexpr Rect Intersection(const Rect& other) const {
        const int32_t left = std::max(x, other.x);
        const int32_t top = std::max(y, other.y);
        const int32_t right = std::min(x + width, other.x + other.width);
        const int32_t bottom = std::min(y + height, other.y + other.height);
        return Rect(left, top, right - left, bottom - top);
    }
    /// The point lies inside: the right and bottom edges are outside.
    constexpr bool Contains(int32_t px, int32_t py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    /// Equal corner and size.
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace Kesto
