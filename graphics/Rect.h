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
    /// No pixels: a width or a height of zero or less.
    constexpr bool IsEmpty() const { return width <= 0 || height <= 0; }
    /// The two share at least one pixel.
    constexpr bool Overlaps(const Rect& other) const { return !Intersection(other).IsEmpty(); }
    /// The smallest rectangle holding both; an empty one adds nothing.
    constexpr Rect Union(const Rect& other) const {
        if (IsEmpty()) return other;
        if (other.IsEmpty()) return *this;
        const int32_t left = std::min(x, other.x);
        const int32_t top = std::min(y, other.y);
        const int32_t right = std::max(x + width, other.x + other.width);
        const int32_t bottom = std::max(y + height, other.y + other.height);
        return Rect(left, top, right - left, bottom - top);
    }
    /// The other lies wholly inside this one.
    constexpr bool Holds(const Rect& other) const {
        return other.x >= x && other.y >= y && other.x + other.width <= x + width &&
               other.y + other.height <= y + height;
    }
    /// The point lies inside: the right and bottom edges are outside.
    constexpr bool Contains(int32_t px, int32_t py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    /// Equal corner and size.
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace Kesto
