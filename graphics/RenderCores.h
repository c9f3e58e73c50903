// Geometry shared by the plain and fast routines: the rotated blit's box,
// spans and bilinear sample; the stretch rectangle mapping; the smooth
// stretch; the surface pixel rules for blits, fills and lines; and the line
// stepper. Internal to the software renderer.
#pragma once

#include "graphics/MemoryImage.h"
#include "graphics/PixelMath.h"
#include "graphics/SoftwareRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Kesto {

// --- rotation --------------------------------------------------------------

/// One row of a rotated blit: samples k = start..end at u = uStart + k * du,
/// v = vStart + k * dv (16.16, relative to the source rectangle), written to
/// destination (x0 + k, y).
struct RotatedRow {
    /// Destination row and the column of sample 0.
    ///@{
    int y = 0;
    int x0 = 0;
    ///@}
    /// The samples drawn, first and last; none when end < start.
    ///@{
    int64_t start = 0;
    int64_t end = -1;
    ///@}
    /// Source position of sample 0, 16.16.
    ///@{
    int64_t uStart = 0;
    int64_t vStart = 0;
    ///@}
};

/// A rotated blit laid out as rows: the per-sample source step and the
/// drawable rows.
struct RotatedSetup {
    /// Source step per destination column, 16.16.
    ///@{
    int64_t du = 0;
    int64_t dv = 0;
    ///@}
    /// The rows with something to draw, top to bottom.
    std::vector<RotatedRow> rows;
};

/// Computes the clipped box, the per-row start samples and the drawable spans.
/// Pixels whose 2 x 2 neighbourhood would leave the source rectangle are cut
/// from the ends of a span, so sampling never reads outside the source.
inline bool SetupRotation(const RenderRequest& q, int destW, int destH, RotatedSetup& setup) {
    const MemoryImage& src = *q.source;
    const Rect& sr = q.sourceRect;
    if (sr.x < 0 || sr.y < 0 || sr.width < 2 || sr.height < 2 || sr.x + sr.width > src.width ||
        sr.y + sr.height > src.height)
        return false;
    const double C = std::cos(q.angle);
    const double N = std::sin(q.angle);
    const float cf = static_cast<float>(C), nf = static_cast<float>(N);
    const float x = static_cast<float>(q.fx), y = static_cast<float>(q.fy);
    const float cx = static_cast<float>(q.centerX), cy = static_cast<float>(q.centerY);
    const float px[4] = {0.0f, static_cast<float>(sr.width), 0.0f, static_cast<float>(sr.width)};
    const float py[4] = {0.0f, 0.0f, static_cast<float>(sr.height), static_cast<float>(sr.height)};
    float minX = 10000000.0f, minY = 10000000.0f, maxX = -10000000.0f, maxY = -10000000.0f;
    for (int i = 0; i < 4; ++i) {
        const float X = x + cx + (px[i] - cx) * cf + (py[i] - cy) * nf;
        const float Y = y + cy - (px[i] - cx) * nf + (py[i] - cy) * cf;
        minX = std::min(minX, X);
        maxX = std::max(maxX, X);
        minY = std::min(minY, Y);
        maxY = std::max(maxY, Y);
    }
    const Rect clip = q.clip.Intersection(Rect(0, 0, destW, destH));
    const double left = std::max<double>(minX, clip.x);
    const double top = std::max<double>(minY, clip.y);
    const double right = std::min<double>(maxX, static_cast<double>(clip.x) + clip.width);
    const double bottom = std::min<double>(maxY, static_cast<double>(clip.y) + clip.height);
    const double boxW = right - left, boxH = bottom - top;
    if (!(boxW > 0.0) || !(boxH > 0.0)) return false;

    const int64_t W = sr.width, H = sr.height;
    const int64_t du = static_cast<int64_t>(65536.0 * C);
    const int64_t dv = static_cast<int64_t>(65536.0 * N);
    setup.du = du;
    setup.dv = dv;
    setup.rows.clear();
    const int x0 = static_cast<int>(left);
    const double dcx = q.centerX, dcy = q.centerY, dx0 = x, dy0 = y;
    for (int i = 0; i < boxH; ++i) {
        RotatedRow row;
        row.y = static_cast<int>(top) + i;
        row.x0 = x0;
        int64_t end = static_cast<int64_t>(boxW - 1.0);
        int64_t start = 0;
        const double dx = x0 - dcx - dx0;
        const double dy = (row.y - dcy) - dy0;
        const int64_t uStart = static_cast<int64_t>(65536.0 * (dcx + C * dx - N * dy));
        const int64_t vStart = static_cast<int64_t>(65536.0 * (dcy + N * dx + C * dy));
        if (du <= -2) {
            start = std::max<int64_t>(0, (W * 65536 - uStart - 0x27FFF) / du);
            end = std::min(end, (0x7FFF - uStart) / du);
        } else if (du >= 1) {
            start = std::max<int64_t>(0, (0x10000 - uStart) / du);
            end = std::min(end, (W * 65536 - uStart - 0x17FFF) / du);
        } else if (uStart < 0 || uStart >= (W - 1) * 65536) {
            end = -1;
        }
        if (dv <= -1) {
            start = std::max(start, (H * 65536 - vStart - 0x27FFF) / dv);
            end = std::min(end, -(vStart / dv));
        } else if (dv >= 1) {
            start = std::max(start, (0x10000 - vStart) / dv);
            end = std::min(end, (H * 65536 - vStart - 0x17FFF) / dv);
        } else if (vStart < 0 || vStart >= (H - 1) * 65536) {
            end = start - 1;
        }
        auto inside = [&](int64_t k) {
            const int64_t u = uStart + k * du, v = vStart + k * dv;
            return u >= 0 && u < (W - 1) * 65536 && v >= 0 && v < (H - 1) * 65536;
        };
        while (start <= end && !inside(start)) ++start;
        while (end >= start && !inside(end)) --end;
        if (start > end) continue;
        row.start = start;
        row.end = end;
        row.uStart = uStart;
        row.vStart = vStart;
        setup.rows.push_back(row);
    }
    return true;
}

/// The bilinear sample at (u, v): total weight and per-channel sums (r, g, b).
inline void SampleBilinear(const MemoryImage& src, const Rect& sr, int64_t u, int64_t v, uint32_t& weight,
                           uint32_t sum[3]) {
    using namespace PixelMath;
    const int sx = sr.x + static_cast<int>(u >> 16);
    const int sy = sr.y + static_cast<int>(v >> 16);
    const uint32_t fx = (static_cast<uint32_t>(u & 0xFFFF) & ~1u) + 1;
    const uint32_t fy = (static_cast<uint32_t>(v & 0xFFFF) & ~1u) + 1;
    const uint32_t gx = 0xFFFF - fx, gy = 0xFFFF - fy;
    const uint32_t p00 = src.PixelAt(sx, sy), p10 = src.PixelAt(sx + 1, sy);
    const uint32_t p01 = src.PixelAt(sx, sy + 1), p11 = src.PixelAt(sx + 1, sy + 1);
    const uint32_t w00 = (A(p00) * ((gx * gy) >> 16)) >> 16;
    const uint32_t w10 = (A(p10) * ((fx * gy) >> 16)) >> 16;
    const uint32_t w01 = (A(p01) * ((gx * fy) >> 16)) >> 16;
    const uint32_t w11 = (A(p11) * ((fx * fy) >> 16)) >> 16;
    weight = w00 + w10 + w01 + w11;
    sum[0] = R(p00) * w00 + R(p10) * w10 + R(p01) * w01 + R(p11) * w11;
    sum[1] = G(p00) * w00 + G(p10) * w10 + G(p01) * w01 + G(p11) * w11;
    sum[2] = B(p00) * w00 + B(p10) * w10 + B(p01) * w01 + B(p11) * w11;
}

/// The bilinear result scaled by a non-white tint (normal mode): colour and
/// weight both scale, so a tinted rotation composites like a tinted Blit.
inline void TintSample(const Color& t, uint32_t& weight, uint32_t q[3]) {
    const int64_t tc[3] = {t.red, t.green, t.blue};
    for (int c = 0; c < 3; ++c)
        q[c] = static_cast<uint32_t>(std::max<int64_t>(0, (static_cast<int64_t>(q[c]) * tc[c] * t.alpha) / (255 * 255)));
    weight = static_cast<uint32_t>(std::max<int64_t>(0, (static_cast<int64_t>(weight) * t.alpha) / 255));
}

/// Normal-mode rotation result over an 8-bit destination pixel.
inline void RotatedOver(uint32_t weight, const uint32_t q[3], const uint32_t dc[3], uint32_t dA, uint32_t out[3],
                 uint32_t& outA) {
    if (weight >= 251) {
        for (int c = 0; c < 3; ++c) out[c] = q[c] / 256;
        outA = 255;
        return;
    }
    const uint32_t k = 256 - weight;
    const uint32_t newA = 256 - ((256 - dA) * k) / 256;
    for (int c = 0; c < 3; ++c) out[c] = ((q[c] & ~255u) + ((dc[c] * dA) / 256) * k) / newA;
    outA = newA - 1;
}

/// Additive-mode rotation result: the sample added to the destination's
/// channels, saturated.
inline void RotatedAdditive(const Color& t, const uint32_t q[3], const uint32_t dc[3], uint32_t out[3]) {
    const bool white = PixelMath::IsWhite(t);
    const int64_t k[3] = {PixelMath::TintFactor(t.red, t.alpha), PixelMath::TintFactor(t.green, t.alpha), PixelMath::TintFactor(t.blue, t.alpha)};
    for (int c = 0; c < 3; ++c)
        out[c] = PixelMath::Sat8(SoftwareRenderer::Saturate8(), dc[c] + (white ? q[c] / 256 : (k[c] * q[c]) / 65536));
}

/// Calls fn(X, Y, weight, sums) for every drawable pixel with weight > 0.
template <typename Fn>
void RotateSpans(const RenderRequest& q, int destW, int destH, Fn fn) {
    RotatedSetup setup;
    if (!SetupRotation(q, destW, destH, setup)) return;
    for (const RotatedRow& row : setup.rows) {
        for (int64_t k = row.start; k <= row.end; ++k) {
            uint32_t weight, sum[3];
            SampleBilinear(*q.source, q.sourceRect, row.uStart + k * setup.du, row.vStart + k * setup.dv, weight, sum);
            if (weight == 0) continue;
            fn(row.x0 + static_cast<int>(k), row.y, weight, sum);
        }
    }
}

// --- stretching ------------------------------------------------------------

/// Where each destination pixel of a stretch samples the source, in
/// floating point and in 16.16; samples are clamped inside the source.
struct StretchMapping {
    /// The clipped destination.
    Rect c;                       // clipped destination
    /// The source rectangle mapped onto it.
    ///@{
    double mx = 0, my = 0, mw = 0, mh = 0;  // mapped source rectangle
    ///@}
    /// Source pixels per destination pixel.
    ///@{
    double stepX = 0, stepY = 0;
    ///@}
    /// The same mapping in 16.16.
    ///@{
    int64_t x16 = 0, y16 = 0, stepX16 = 0, stepY16 = 0;
    ///@}
    /// The sampling limits, inside the source.
    ///@{
    int minX = 0, maxX = 0, minY = 0, maxY = 0;  // sampling limits (inside the source)
    ///@}

    /// A source column or row clamped into the sampling limits.
    ///@{
    int ClampX(int64_t v) const { return static_cast<int>(std::clamp<int64_t>(v, minX, maxX)); }
    int ClampY(int64_t v) const { return static_cast<int>(std::clamp<int64_t>(v, minY, maxY)); }
    ///@}
    /// The source column or row of destination column j or row i of the
    /// clipped area, from the floating-point or the 16.16 mapping.
    ///@{
    int SourceColumn(int j) const { return ClampX(static_cast<int64_t>(mx + j * stepX)); }
    int SourceRow(int i) const { return ClampY(static_cast<int64_t>(my + i * stepY)); }
    int SourceColumn16(int j) const { return ClampX((x16 + j * stepX16) >> 16); }
    int SourceRow16(int i) const { return ClampY((y16 + i * stepY16) >> 16); }
    ///@}
};

/// Maps the stretch of `q` onto a destination of `destW` by `destH`; false
/// when nothing is drawn.
inline bool MapStretch(const RenderRequest& q, int destW, int destH, bool mirrored, StretchMapping& map) {
    const Rect& dr = q.destRect;
    const Rect& sr = q.sourceRect;
    if (dr.width <= 0 || dr.height <= 0 || sr.width <= 0 || sr.height <= 0) return false;
    const Rect inside = sr.Intersection(Rect(0, 0, q.source->width, q.source->height));
    if (inside.width <= 0 || inside.height <= 0) return false;
    map.c = dr.Intersection(q.clip).Intersection(Rect(0, 0, destW, destH));
    const Rect& c = map.c;
    if (c.width <= 0 || c.height <= 0) return false;
    const double sx = static_cast<double>(sr.width) / dr.width;
    const double sy = static_cast<double>(sr.height) / dr.height;
    map.mx = mirrored ? sr.x + (dr.x + dr.width - c.x - c.width) * sx : sr.x + (c.x - dr.x) * sx;
    map.my = sr.y + (c.y - dr.y) * sy;
    map.mw = sr.width + (c.width - dr.width) * sx;
    map.mh = sr.height + (c.height - dr.height) * sy;
    if (!(map.mw > 0.0) || !(map.mh > 0.0)) return false;
    map.stepX = map.mw / c.width;
    map.stepY = map.mh / c.height;
    map.x16 = static_cast<int64_t>(map.mx * 65536.0);
    map.y16 = static_cast<int64_t>(map.my * 65536.0);
    map.stepX16 = static_cast<int64_t>(map.stepX * 65536.0);
    map.stepY16 = static_cast<int64_t>(map.stepY * 65536.0);
    map.minX = inside.x;
    map.maxX = inside.x + inside.width - 1;
    map.minY = inside.y;
    map.maxY = inside.y + inside.height - 1;
    return true;
}

/// The smooth (area-weighted when shrinking, linear when enlarging) stretch
/// into a memory destination, always compositing normally; the tint and the
/// mode are not used.
inline void SmoothStretchInto(const RenderRequest& q, const MemoryView& dest) {
    using namespace PixelMath;
    StretchMapping map;
    if (!MapStretch(q, dest.width, dest.height, q.mirrored, map)) return;
    const MemoryImage& src = *q.source;
    const int SW = src.width, SH = src.height;
    const int cx = map.c.x, cy = map.c.y, cw = map.c.width, ch = map.c.height;
    const double mx = map.mx, my = map.my, mw = map.mw, mh = map.mh;

    int64_t x0 = static_cast<int64_t>(std::floor(mx));
    int64_t y0 = static_cast<int64_t>(std::floor(my));
    int64_t nx = static_cast<int64_t>(std::ceil(mx - x0 + mw));
    int64_t ny = static_cast<int64_t>(std::ceil(my - y0 + mh));
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    if (x0 + nx > SW) nx = SW - x0;
    if (y0 + ny > SH) ny = SH - y0;
    if (nx < 1 || ny < 1) return;

    const int64_t stride = cw + 4;
    std::vector<uint32_t> hbuf(static_cast<size_t>(ny * stride * 4), 0u);  // b, g, r, a per cell
    auto addCell = [&](uint32_t* row, int64_t cell, uint32_t weight, uint32_t p) {
        if (cell < 0 || cell >= stride) return;
        uint32_t* c = row + cell * 4;
        c[0] += weight * B(p);
        c[1] += weight * G(p);
        c[2] += weight * R(p);
        c[3] += weight * A(p);
    };
    for (int64_t j = 0; j < ny; ++j) {
        uint32_t* row = hbuf.data() + j * stride * 4;
        const int sy = static_cast<int>(y0 + j);
        if (cw <= mw) {
            const double r = cw / mw;
            for (int64_t i = 0; i < nx; ++i) {
                const uint32_t p = src.PixelAt(static_cast<int>(x0 + i), sy);
                const double s = (x0 - mx) * r + 1 + i * r;
                const int64_t L = static_cast<int64_t>(s), M = static_cast<int64_t>(s + r);
                if (L == M) {
                    addCell(row, L, static_cast<uint32_t>(r * 257), p);
                } else {
                    addCell(row, L, static_cast<uint32_t>((M - s) * 257), p);
                    addCell(row, L + 1, static_cast<uint32_t>((s + r - M) * 257), p);
                }
            }
        } else {
            double step = cw > 1 ? (mw - 1) / (cw - 1) : 0.0;
            if (step < 0) step = 0;  // a source narrower than one pixel: hold its first column
            for (int k = 1; k <= cw; ++k) {
                const double pos = (k - 1) * step + mx;
                int64_t col = static_cast<int64_t>(pos);
                const uint32_t wl = static_cast<uint32_t>((1 - (pos - col)) * 257);
                const uint32_t wr = 257 - wl;
                col = std::clamp<int64_t>(col, 0, SW - 1);
                const int64_t next = col + 1 < SW ? col + 1 : col;
                const uint32_t pl = src.PixelAt(static_cast<int>(col), sy);
                const uint32_t pr = src.PixelAt(static_cast<int>(next), sy);
                uint32_t* c = row + k * 4;
                c[0] = wl * B(pl) + wr * B(pr);
                c[1] = wl * G(pl) + wr * G(pr);
                c[2] = wl * R(pl) + wr * R(pr);
                c[3] = wl * A(pl) + wr * A(pr);
            }
        }
    }

    std::vector<uint32_t> vbuf(static_cast<size_t>((ch + 4) * stride * 4), 0u);
    auto addRow = [&](int64_t target, uint32_t weight, int64_t j) {
        if (target < 0 || target >= ch + 4) return;
        uint32_t* out = vbuf.data() + target * stride * 4;
        const uint32_t* in = hbuf.data() + j * stride * 4;
        for (int64_t n = 0; n < stride * 4; ++n) out[n] += weight * in[n];
    };
    if (ch <= mh) {
        const double r = ch / mh;
        const double t0 = (y0 - my) * r + 1;
        for (int64_t j = 0; j < ny; ++j) {
            const double s = t0 + j * r;
            const int64_t L = static_cast<int64_t>(std::floor(s)), M = static_cast<int64_t>(std::floor(s + r));
            if (L == M) {
                addRow(L, static_cast<uint32_t>(r * 256), j);
            } else {
                addRow(L, static_cast<uint32_t>((M - s) * 256), j);
                addRow(M, static_cast<uint32_t>((s + r - M) * 256), j);
            }
        }
    } else {
        double step = ch > 1 ? (mh - 1) / (ch - 1) : 0.0;
        if (step < 0) step = 0;
        const double frac = my - std::trunc(my);
        for (int k = 1; k <= ch; ++k) {
            const double pos = frac + (k - 1) * step;
            int64_t top = static_cast<int64_t>(pos);
            const uint32_t wt = static_cast<uint32_t>((1 - (pos - top)) * 256);
            const uint32_t wb = 256 - wt;
            top = std::clamp<int64_t>(top, 0, ny - 1);
            const int64_t lower = top == ny - 1 ? top : top + 1;
            uint32_t* out = vbuf.data() + k * stride * 4;
            const uint32_t* a = hbuf.data() + top * stride * 4;
            const uint32_t* b = hbuf.data() + lower * stride * 4;
            for (int64_t n = 4; n < (cw + 1) * 4; ++n) out[n] = wt * a[n] + wb * b[n];
        }
    }

    for (int i = 0; i < ch; ++i) {
        uint32_t* drow = dest.bits + static_cast<size_t>(cy + i) * dest.width + cx;
        const uint32_t* vrow = vbuf.data() + (i + 1) * stride * 4;
        for (int j = 0; j < cw; ++j) {
            const uint32_t* cell = vrow + (j + 1) * 4;
            const uint32_t o = cell[3] >> 16;
            if (o == 0) continue;
            drow[j] = CompositeShifted(o, cell[2] >> 16, cell[1] >> 16, cell[0] >> 16, drow[j]);
        }
    }
}

// --- surface pixel rules ------------------------------------------------------

/// Blit rules onto a display word for one premultiplied source word.
struct SurfacePixelRules {
    /// The display's channel layout.
    PixelMath::Channels ch;
    /// The display's tables.
    const DisplayTables& tables;
    /// The tint is white.
    bool white;
    /// The tint's alpha, 0..255.
    uint64_t tintAlpha;
    /// The tint factor of red, green and blue.
    uint64_t k[3];
    /// The rules for a tint on a display with these tables.
    SurfacePixelRules(const DisplayTables& t, const Color& tint)
        : ch(t.format), tables(t), white(PixelMath::IsWhite(tint)), tintAlpha(static_cast<uint64_t>(std::clamp(tint.alpha, 0, 255))) {
        k[0] = static_cast<uint64_t>(std::max<int64_t>(0, PixelMath::TintFactor(tint.red, tint.alpha)));
        k[1] = static_cast<uint64_t>(std::max<int64_t>(0, PixelMath::TintFactor(tint.green, tint.alpha)));
        k[2] = static_cast<uint64_t>(std::max<int64_t>(0, PixelMath::TintFactor(tint.blue, tint.alpha)));
    }
    /// Normal mode: the display word `d` with the premultiplied word `p` over it.
    uint32_t Normal(uint32_t d, uint32_t p) const {
        const uint64_t a = p >> 24;
        if (a == 0) return d;
        uint64_t out = 0;
        if (white) {
            if (a == 255) return p;
            for (int c = 0; c < 3; ++c) {
                const uint64_t m = ch.mask[c];
                out += (p & m) + ((((d & m) * (256 - a)) >> 8) & m);
            }
        } else if (a == 255 && tintAlpha == 255) {
            for (int c = 0; c < 3; ++c) {
                const uint64_t m = ch.mask[c];
                out += (((p & m) * k[c]) >> 8) & m;
            }
        } else {
            const uint64_t f = 256 - (a * tintAlpha) / 255;
            for (int c = 0; c < 3; ++c) {
                const uint64_t m = ch.mask[c];
                out += ((((d & m) * f) + (p & m) * k[c]) >> 8) & m;
            }
        }
        return static_cast<uint32_t>(out);
    }
    /// Additive mode: `p`'s channels added to `d`'s, saturated.
    uint32_t Additive(uint32_t d, uint32_t p) const {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            uint64_t pc = (p & ch.mask[c]) >> ch.shift[c];
            if (!white) pc = (pc * k[c]) / 256;
            const uint64_t dc = (d & ch.mask[c]) >> ch.shift[c];
            const auto& sat = tables.saturation[c];
            const uint64_t index = std::min<uint64_t>(dc + pc, sat.size() - 1);
            out |= static_cast<uint32_t>(sat[index]) << ch.shift[c];
        }
        return out;
    }
};

/// Fill and line rules onto a display word for one colour.
struct SurfaceFillRules {
    /// The display's channel layout.
    PixelMath::Channels ch;
    /// The display's tables.
    const DisplayTables& tables;
    /// The colour's alpha and channels, clamped to 0..255.
    ///@{
    uint64_t a;
    uint64_t c[3];
    ///@}
    /// A 16-bit display (its rounding differs).
    bool sixteen;
    /// Display words precomputed for opaque and translucent fills and lines.
    ///@{
    uint32_t opaqueFill = 0, sourceFill = 0, opaqueLine = 0, sourceLine = 0;
    ///@}
    /// Per-channel amounts added in additive mode.
    uint64_t additive[3];
    /// The rules for `color` on a display with these tables.
    SurfaceFillRules(const DisplayTables& t, const Color& color, bool is16)
        : ch(t.format), tables(t), a(static_cast<uint64_t>(std::clamp(color.alpha, 0, 255))), sixteen(is16) {
        c[0] = static_cast<uint64_t>(std::clamp(color.red, 0, 255));
        c[1] = static_cast<uint64_t>(std::clamp(color.green, 0, 255));
        c[2] = static_cast<uint64_t>(std::clamp(color.blue, 0, 255));
        const uint64_t bias = sixteen ? 128 : 127;
        for (int i = 0; i < 3; ++i) {
            const uint64_t m = ch.mask[i];
            opaqueFill |= static_cast<uint32_t>(((m * (c[i] + 1)) >> 8) & m);
            sourceFill += static_cast<uint32_t>(((m * (((a * c[i] + bias) >> 8) + 1)) >> 8) & m);
            opaqueLine |= static_cast<uint32_t>(((m / 2 + m * c[i]) >> 8) & m);
            sourceLine += static_cast<uint32_t>(((m / 2 + m * ((a * c[i] + 128) >> 8)) >> 8) & m);
            additive[i] = ((a * c[i]) / 255) >> (8 - ch.bits[i]);
        }
    }
    /// A normal-mode fill over the display word `d`.
    uint32_t FillNormal(uint32_t d) const {
        if (a == 255) return opaqueFill;
        uint64_t out = sourceFill;
        for (int i = 0; i < 3; ++i) {
            const uint64_t m = ch.mask[i];
            out += sixteen ? ((((d & m) * (256 - a) + m) >> 8) & m) : ((((d & m) * (256 - a)) >> 8) & m);
        }
        return static_cast<uint32_t>(out);
    }
    /// A normal-mode line pixel over the display word `d`.
    uint32_t LineNormal(uint32_t d) const {
        if (a == 255) return opaqueLine;
        uint64_t out = sourceLine;
        for (int i = 0; i < 3; ++i) {
            const uint64_t m = ch.mask[i];
            out += ((m / 2 + (d & m) * (256 - a)) >> 8) & m;
        }
        return static_cast<uint32_t>(out);
    }
    /// An additive-mode fill or line pixel over the display word `d`.
    uint32_t Additive(uint32_t d) const {
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            const uint64_t dc = (d & ch.mask[i]) >> ch.shift[i];
            const auto& sat = tables.saturation[i];
            const uint64_t index = std::min<uint64_t>(additive[i] + dc, sat.size() - 1);
            out |= static_cast<uint32_t>(sat[index]) << ch.shift[i];
        }
        return out;
    }
};

// --- lines --------------------------------------------------------------------

/// Midpoint stepping along the major axis from the end with the smaller major
/// coordinate, both ends included, until the position leaves the bounding box
/// of the end points.
template <typename Plot>
void StepLine(double x1, double y1, double x2, double y2, Plot plot) {
    const bool xMajor = std::fabs(x2 - x1) > std::fabs(y2 - y1);
    if (xMajor ? x1 > x2 : y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double majorExtent = xMajor ? std::fabs(x2 - x1) : std::fabs(y2 - y1);
    const double minorExtent = xMajor ? std::fabs(y2 - y1) : std::fabs(x2 - x1);
    const double minorStart = xMajor ? y1 : x1;
    const double minorEnd = xMajor ? y2 : x2;
    const int minorDir = minorEnd > minorStart ? 1 : -1;
    double error = (minorStart - std::trunc(minorStart)) * 2 * minorExtent + 2 * minorExtent - majorExtent;
    const int bx0 = static_cast<int>(std::min(x1, x2)), bx1 = static_cast<int>(std::max(x1, x2));
    const int by0 = static_cast<int>(std::min(y1, y2)), by1 = static_cast<int>(std::max(y1, y2));
    int x = static_cast<int>(x1), y = static_cast<int>(y1);
    while (x >= bx0 && x <= bx1 && y >= by0 && y <= by1) {
        plot(x, y);
        if (error < 1) {
            error += 2 * minorExtent;
        } else {
            (xMajor ? y : x) += minorDir;
            error += 2 * (minorExtent - majorExtent);
        }
        (xMajor ? x : y) += 1;
    }
}

}  // namespace Kesto
