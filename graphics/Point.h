// An integer position in pixels.
#pragma once

#include <cstdint>

namespace Kesto {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    constexpr Point() = default;
    constexpr Point(int32_t px, int32_t py) : x(px), y(py) {}
    constexpr bool operator==(const Point&) const = default;
};

}  // namespace Kesto
