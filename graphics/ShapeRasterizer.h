// Filled shapes (polygons, ellipses, rings between two ellipses, wide lines)
// turned into pixels on any Image: whole pixels go out as FillSpans runs and
// the partly covered pixels of a smooth edge as one-pixel FillRects with a
// reduced alpha, so every destination (memory image, 16- or 32-bit surface,
// the hardware path, a recorder) draws shapes with the rules it already has
// for fills. The parts of one shape are joined before drawing: a pixel is
// written at most once, so translucent shapes have no darker overlaps.
//
// Where a pixel is inside is fixed by sample points, never by an estimate:
// - without smoothing the one sample is the pixel's centre (x + 0.5, y + 0.5);
// - with smoothing there are 4 x 4 samples at (x + (i + 0.5) / 4,
//   y + (j + 0.5) / 4), and a pixel that n of the 16 are inside is filled
//   with the colour's alpha a replaced by (a * n + 8) / 16 (all 16: the
//   colour itself; an alpha that comes to 0: nothing).
// A sample (px, py) is inside
// - a polygon when the edges it crosses to its left wind around it (nonzero
//   rule): edge (x0, y0) -> (x1, y1) counts when min(y0, y1) <= py <
//   max(y0, y1), crossing at x0 + (py - y0) * (x1 - x0) / (y1 - y0) <= px,
//   +1 downwards (y1 > y0), -1 upwards;
// - an ellipse when (px - cx)^2 / (rx * rx) + (py - cy)^2 / (ry * ry) <= 1,
//   computed as dx * dx / (rx * rx) + dy * dy / (ry * ry) (no ellipse for a
//   radius <= 0);
// - a ring when it is inside the outer ellipse and not inside the inner one;
// - a wide line when it is inside the polygon of its four corners (see
//   AddThickLine()).
#pragma once

#include "graphics/Color.h"
#include "graphics/PointF.h"
#include "graphics/Rect.h"

#include <cstdint>
#include <vector>

namespace Kesto {

class Image;

/// Collects the parts of one shape and draws their union onto an Image
/// through its FillSpans() and FillRect(); see the file comment for the exact
/// rule of which pixels are inside.
class ShapeRasterizer {
public:
    /// Samples along each side of a pixel when edges are smoothed (4 x 4).
    static constexpr int kSamplesPerSide = 4;

    /// A polygon filled by the nonzero rule; fewer than 3 points add nothing.
    void AddPolygon(const PointF* points, int count);
    /// A filled ellipse centred at (cx, cy) with the radii along x and y.
    void AddEllipse(double cx, double cy, double radiusX, double radiusY);
    /// The points inside the outer ellipse and not inside the inner one, both
    /// centred at (cx, cy); an inner radius <= 0 leaves the outer one whole.
    void AddRing(double cx, double cy, double outerX, double outerY, double innerX, double innerY);
    /// A line `width` wide with flat ends through its end points: the polygon
    /// (x1 + nx, y1 + ny), (x2 + nx, y2 + ny), (x2 - nx, y2 - ny),
    /// (x1 - nx, y1 - ny) with length = hypot(x2 - x1, y2 - y1),
    /// nx = -(y2 - y1) / length * (width / 2), ny = (x2 - x1) / length *
    /// (width / 2). Equal end points or a width <= 0 add nothing.
    void AddThickLine(double x1, double y1, double x2, double y2, double width);
    /// Nothing added yet.
    bool IsEmpty() const { return parts.empty(); }

    /// Draws the union of the parts inside `clip` (destination pixels, cut to
    /// the image) in the colour and draw mode, with smooth edges when
    /// `antiAlias`. Parts with a coordinate that is not finite are left out;
    /// a colour with alpha 0 draws nothing.
    void Draw(Image& target, const Rect& clip, const Color& color, int mode, bool antiAlias) const;

private:
    enum class Kind { Polygon, Ellipse, Ring };
    struct Part {
        Kind kind = Kind::Polygon;
        std::vector<PointF> points;                                     // Polygon
        double cx = 0, cy = 0, rx = 0, ry = 0, innerX = 0, innerY = 0;  // Ellipse, Ring
        double top = 0, bottom = 0;  // rows the part can touch: [top, bottom]
    };
    // A run of sample columns [first, end).
    struct Run {
        int64_t first;
        int64_t end;
    };

    void Runs(double py, int samples, int64_t low, int64_t high, std::vector<Run>& out) const;
    static void PartRuns(const Part& part, double py, int samples, int64_t low, int64_t high,
                         std::vector<Run>& out);

    std::vector<Part> parts;
};

}  // namespace Kesto
