// A position with fractional coordinates, in pixels: the corners of the
// shapes Graphics draws (a pixel's centre is at +0.5 in both directions).
#pragma once

namespace Kesto {

/// A position with fractional coordinates, in pixels; the centre of pixel
/// (x, y) is (x + 0.5, y + 0.5).
struct PointF {
    /// The coordinates.
    ///@{
    double x = 0.0;
    double y = 0.0;
    ///@}
    constexpr PointF() = default;
    /// The point (px, py).
    constexpr PointF(double px, double py) : x(px), y(py) {}
    /// Equal coordinates.
    constexpr bool operator==(const PointF&) const = default;
};

}  // namespace Kesto
