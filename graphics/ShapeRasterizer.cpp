// The shape rasteriser: per sample row, each part gives runs of sample
// columns that are inside it, the runs of all parts are joined, and the
// joined runs become spans (one sample a pixel) or coverage counts (4 x 4).
// Run ends are found from an estimate and then settled by testing the
// samples themselves with the inside rule, so the pixels are exactly those
// of the rule, whatever rounding the estimate had.
#include "graphics/ShapeRasterizer.h"

#include "graphics/Image.h"

#include <algorithm>
#include <cmath>

namespace Kesto {

namespace {

// The position of sample column (or row) k with n samples a pixel: exact
// in binary for n = 1 and n = 4.
double SamplePos(int64_t k, int n) {
    return (static_cast<double>(k) + 0.5) / n;
}

// The first sample column in [low, high) at or right of x; high when none.
int64_t FirstAtOrAbove(double x, int n, int64_t low, int64_t high) {
    // Settling both ends first also handles an empty range, and it leaves x between two sample
    // positions of the range, so the conversion to an integer below cannot overflow.
    if (low >= high || !(x > SamplePos(low, n))) return low;
    if (x > SamplePos(high - 1, n)) return high;
    // Solves (k + 0.5) / n >= x for k. With n = 4 and x = 2.3 this is ceil(8.7) = 9: sample 9 lies
    // at 2.375, while sample 8 at 2.125 is still left of x.
    auto k = static_cast<int64_t>(std::ceil(x * n - 0.5));
    k = std::clamp(k, low, high - 1);
    while (k > low && SamplePos(k - 1, n) >= x) --k;
    while (k < high && SamplePos(k, n) < x) ++k;
    return k;
}

// A point exactly on the outline counts as inside. Both radii must be non-zero because their
// squares are divisors; EllipseRun checks that before it gets here.
bool InEllipse(double px, double py, double cx, double cy, double rx, double ry) {
    const double dx = px - cx, dy = py - cy;
    return dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0;
}

// The samples of row py inside the ellipse, as [first, end) within
// [low, high); first >= end when none. The inside set of a row is one run,
// so the estimate's ends only need settling.
void EllipseRun(double cx, double cy, double rx, double ry, double py, int n, int64_t low, int64_t high,
                int64_t& first, int64_t& end) {
    first = end = low;
    // Written as a negated test so that a NaN radius is turned away too.
    if (!(rx > 0.0 && ry > 0.0) || low >= high) return;
    const double dy = py - cy;
    const double t = dy * dy / (ry * ry);
    if (t > 1.0) return;  // the x term cannot bring the sum back to 1
    // Half the width of the ellipse on this row. With rx = ry = 5 and dy = 3, t is 0.36 and half
    // is 5 * 0.8 = 4.
    const double half = rx * std::sqrt(1.0 - t);
    const int64_t e0 = FirstAtOrAbove(cx - half, n, low, high);
    const int64_t e1 = FirstAtOrAbove(cx + half, n, low, high);
    auto inside = [&](int64_t k) { return InEllipse(SamplePos(k, n), py, cx, cy, rx, ry); };
    // The search starts a little before the estimate and stops a little after it, so an ellipse
    // that slips between two samples is given up after a few tests instead of scanning the whole
    // row.
    int64_t k0 = std::max(low, e0 - 2);
    const int64_t limit = std::min(high, e1 + 3);
    while (k0 < limit && !inside(k0)) ++k0;
    if (k0 >= limit) return;
    while (k0 > low && inside(k0 - 1)) --k0;
    // e1 leaves out a sample lying exactly at cx + half, which the inside rule accepts, so the end
    // may have to grow as well as shrink. It stays at least k0 + 1 because k0 is known to be
    // inside.
    int64_t k1 = std::clamp(e1, k0 + 1, high);
    while (k1 < high && inside(k1)) ++k1;
    while (k1 > k0 + 1 && !inside(k1 - 1)) --k1;
    first = k0;
    end = k1;
}

bool Finite(double v) {
    return std::isfinite(v);
}

}  // namespace

void ShapeRasterizer::AddPolygon(const PointF* points, int count) {
    if (points == nullptr || count < 3) return;
    Part part;
    part.kind = Kind::Polygon;
    part.points.assign(points, points + count);
    part.top = part.bottom = points[0].y;
    for (const PointF& p : part.points) {
        // One non-finite point drops the whole polygon. Such a value could give NaN crossings in
        // PartRuns, which the sort there cannot order.
        if (!Finite(p.x) || !Finite(p.y)) return;
        part.top = std::min(part.top, p.y);
        part.bottom = std::max(part.bottom, p.y);
    }
    parts.push_back(std::move(part));
}

void ShapeRasterizer::AddEllipse(double cx, double cy, double radiusX, double radiusY) {
    AddRing(cx, cy, radiusX, radiusY, 0.0, 0.0);
}

void ShapeRasterizer::AddRing(double cx, double cy, double outerX, double outerY, double innerX,
                              double innerY) {
    for (double v : {cx, cy, outerX, outerY, innerX, innerY})
        if (!Finite(v)) return;
    if (outerX <= 0.0 || outerY <= 0.0) return;
    Part part;
    // Both inner radii must be positive for a hole; otherwise the part is a solid ellipse, which
    // is how AddEllipse uses this method.
    const bool hollow = innerX > 0.0 && innerY > 0.0;
    part.kind = hollow ? Kind::Ring : Kind::Ellipse;
    part.cx = cx, part.cy = cy, part.rx = outerX, part.ry = outerY;
    if (hollow) part.innerX = innerX, part.innerY = innerY;
    part.top = cy - outerY;
    part.bottom = cy + outerY;
    parts.push_back(std::move(part));
}

void ShapeRasterizer::AddThickLine(double x1, double y1, double x2, double y2, double width) {
    const double length = std::hypot(x2 - x1, y2 - y1);
    // A line without length has no direction, and the length is a divisor below.
    if (!(length > 0.0) || !(width > 0.0)) return;
    // The line's normal scaled to half the width. From (0, 0) to (10, 0) with width 2 it is (0,
    // 1), giving corners at y = 1 and y = -1; the ends are cut square at the end points.
    const double nx = -(y2 - y1) / length * (width / 2), ny = (x2 - x1) / length * (width / 2);
    const PointF corners[4] = {
        {x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}};
    AddPolygon(corners, 4);
}

// Appends to out without clearing it, so Runs can collect several parts. Runs of different parts
// may overlap here; Runs joins them.
void ShapeRasterizer::PartRuns(const Part& part, double py, int n, int64_t low, int64_t high,
                               std::vector<Run>& out) {
    if (part.kind == Kind::Polygon) {
        struct Crossing {
            double x;
            int winding;
        };
        std::vector<Crossing> crossings;
        const size_t count = part.points.size();
        for (size_t i = 0; i < count; ++i) {
            const PointF& a = part.points[i];
            const PointF& b = part.points[(i + 1) % count];
            // The half-open test counts a vertex on the row once where the outline passes through
            // it, and skips horizontal edges, so the division below never has a zero divisor.
            if (!(std::min(a.y, b.y) <= py && py < std::max(a.y, b.y))) continue;
            crossings.push_back({a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y), b.y > a.y ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        // Non-zero winding: a run opens when the sum leaves 0 and closes when it returns, so areas
        // the outline circles twice in the same direction stay filled.
        int winding = 0;
        double start = 0.0;
        for (const Crossing& c : crossings) {
            const int before = winding;
            winding += c.winding;
            if (before == 0 && winding != 0) start = c.x;
            if (before != 0 && winding == 0) {
                // A sample exactly on the opening crossing is in, one exactly on the closing
                // crossing is out.
                const int64_t first = FirstAtOrAbove(start, n, low, high);
                const int64_t end = FirstAtOrAbove(c.x, n, low, high);
                if (first < end) out.push_back({first, end});
            }
        }
        return;
    }
    int64_t first, end;
    EllipseRun(part.cx, part.cy, part.rx, part.ry, py, n, low, high, first, end);
    if (first >= end) return;
    if (part.kind == Kind::Ellipse) {
        out.push_back({first, end});
        return;
    }
    // The hole is cut out of the outer run: [10, 30) with hole [15, 25) leaves [10, 15) and [25,
    // 30). Samples on the inner outline belong to the hole.
    int64_t holeFirst, holeEnd;
    EllipseRun(part.cx, part.cy, part.innerX, part.innerY, py, n, low, high, holeFirst, holeEnd);
    if (holeFirst >= holeEnd || holeEnd <= first || end <= holeFirst) {
        out.push_back({first, end});
        return;
    }
    if (first < holeFirst) out.push_back({first, holeFirst});
    if (holeEnd < end) out.push_back({holeEnd, end});
}

void ShapeRasterizer::Runs(double py, int n, int64_t low, int64_t high, std::vector<Run>& out) const {
    out.clear();
    for (const Part& part : parts)
        if (part.top <= py && py <= part.bottom) PartRuns(part, py, n, low, high, out);
    if (out.size() < 2) return;
    std::sort(out.begin(), out.end(), [](const Run& l, const Run& r) { return l.first < r.first; });
    size_t kept = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        // Touching runs join as well: [2, 5), [5, 8), [10, 12) become [2, 8), [10, 12). Without
        // this, overlapping parts would blend a pixel twice or push its count above n * n.
        if (out[i].first <= out[kept].end)
            out[kept].end = std::max(out[kept].end, out[i].end);
        else
            out[++kept] = out[i];
    }
    out.resize(kept + 1);
}

void ShapeRasterizer::Draw(Image& target, const Rect& clip, const Color& color, int mode,
                           bool antiAlias) const {
    if (color.alpha <= 0 || parts.empty()) return;
    const Rect c = clip.Intersection(Rect(0, 0, target.width, target.height));
    if (c.width <= 0 || c.height <= 0) return;
    double top = parts[0].top, bottom = parts[0].bottom;
    for (const Part& part : parts) {
        top = std::min(top, part.top);
        bottom = std::max(bottom, part.bottom);
    }
    // Only the rows the parts can reach, worked out in doubles so that
    // shapes far outside the clip cannot overflow.
    const int rowFirst =
        top <= c.y ? c.y : static_cast<int>(std::min<double>(std::floor(top), c.y + c.height));
    const int rowEnd = bottom + 1.0 >= c.y + c.height
                           ? c.y + c.height
                           : std::max(rowFirst, static_cast<int>(std::floor(bottom)) + 1);
    std::vector<Span> spans;
    std::vector<Run> runs;
    if (!antiAlias) {
        for (int y = rowFirst; y < rowEnd; ++y) {
            Runs(y + 0.5, 1, c.x, c.x + c.width, runs);
            for (const Run& r : runs)
                spans.push_back({y, static_cast<int32_t>(r.first), static_cast<int32_t>(r.end - r.first)});
        }
        if (!spans.empty()) target.FillSpans(spans.data(), static_cast<int>(spans.size()), color, mode);
        return;
    }
    constexpr int n = kSamplesPerSide;
    constexpr int full = n * n;
    // One count per clip column, reused for every pixel row; the loop that reads a count also
    // resets it.
    std::vector<int> counts(static_cast<size_t>(c.width), 0);
    for (int y = rowFirst; y < rowEnd; ++y) {
        int lo = c.width, hi = 0;  // the touched columns, relative to c.x
        for (int j = 0; j < n; ++j) {
            Runs(SamplePos(static_cast<int64_t>(y) * n + j, n), n, static_cast<int64_t>(c.x) * n,
                 static_cast<int64_t>(c.x + c.width) * n, runs);
            for (const Run& r : runs) {
                // Clip columns start at 0 or later, so the division rounds down. With n = 4, run
                // [6, 13) touches pixels 1 to 3 and adds 2, 4 and 1 samples.
                const auto firstX = static_cast<int>(r.first / n), lastX = static_cast<int>((r.end - 1) / n);
                for (int x = firstX; x <= lastX; ++x) {
                    const int64_t from = std::max<int64_t>(r.first, static_cast<int64_t>(x) * n);
                    const int64_t to = std::min<int64_t>(r.end, static_cast<int64_t>(x + 1) * n);
                    counts[static_cast<size_t>(x - c.x)] += static_cast<int>(to - from);
                }
                lo = std::min(lo, firstX - c.x);
                hi = std::max(hi, lastX - c.x + 1);
            }
        }
        for (int i = lo; i < hi; ++i) {
            const int covered = counts[static_cast<size_t>(i)];
            counts[static_cast<size_t>(i)] = 0;
            if (covered == 0) continue;
            if (covered == full) {
                // Fully covered pixels are gathered into spans and filled together at the end;
                // partly covered ones are drawn at once. No pixel is in both groups, so the order
                // does not matter.
                if (!spans.empty() && spans.back().y == y && spans.back().x + spans.back().length == c.x + i)
                    ++spans.back().length;
                else
                    spans.push_back({y, c.x + i, 1});
                continue;
            }
            // Scales alpha by coverage, rounded to nearest: alpha 255 with 5 of 16 samples gives
            // 1283 / 16 = 80. A faint colour can round to 0 and is then skipped.
            const int alpha = (color.alpha * covered + full / 2) / full;
            if (alpha > 0)
                target.FillRect(Rect(c.x + i, y, 1, 1), Color(color.red, color.green, color.blue, alpha),
                                mode);
        }
    }
    if (!spans.empty()) target.FillSpans(spans.data(), static_cast<int>(spans.size()), color, mode);
}

}  // namespace Kesto
