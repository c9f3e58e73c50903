// The renderer's per-pixel formulas, one named helper per rule, shared by
// the plain and the fast routines so each formula is written once. All
// divisions truncate toward zero on non-negative values.
#pragma once

#include "graphics/Color.h"
#include "graphics/PixelFormat.h"

#include <cstdint>

namespace Kesto::PixelMath {

/// A pixel word's alpha, red, green and blue.
///@{
inline uint32_t A(uint32_t p) { return p >> 24; }
inline uint32_t R(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t G(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t B(uint32_t p) { return p & 0xFF; }
///@}
/// A pixel word from its channels.
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

/// The colour is opaque white (no tint).
inline bool IsWhite(const Color& c) { return c == Color::White; }

/// Blit onto an opaque destination, partial source alpha a: out alpha 255.
inline uint32_t OverOpaque(uint32_t s, uint32_t d) {
    const uint32_t a = A(s);
    const uint32_t r = (R(s) * a + R(d) * (256 - a)) / 256;
    const uint32_t g = (G(s) * a + G(d) * (256 - a)) / 256;
    const uint32_t b = (B(s) * a) / 256 + (B(d) * (256 - a)) / 256;
    return Pack(255, r, g, b);
}

/// Blit with a white tint onto a destination that may be transparent; a > 0.
inline uint32_t Composite(uint32_t s, uint32_t d) {
    const uint32_t a = A(s);
    const uint32_t dA = A(d);
    const uint32_t outA = dA + ((255 - dA) * a) / 255;
    const uint32_t w = (a * 255) / outA;
    const uint32_t r = (R(s) * w + R(d) * (256 - w)) / 256;
    const uint32_t g = (G(s) * w + G(d) * (256 - w)) / 256;
    const uint32_t b = (B(d) * (256 - w)) / 256 + (B(s) * w) / 256;
    return Pack(outA, r, g, b);
}

/// Blit with a tint; returns false when the tinted alpha is 0 (pixel left alone).
inline bool CompositeTinted(uint32_t s, uint32_t d, const Color& t, uint32_t& out) {
    const int64_t a = (static_cast<int64_t>(t.alpha) * A(s)) / 255;
    if (a == 0) return false;
    const int64_t dA = A(d);
    const int64_t outA = dA + ((255 - dA) * a) / 255;
    if (outA <= 0) return false;
    const int64_t w = (a * 255) / outA;
    const int64_t sr = R(s), sg = G(s), sb = B(s), dr = R(d), dg = G(d), db = B(d);
    const int64_t r = (sr * t.red * w + dr * (256 - w) * 256) / 65536;
    const int64_t g = ((sg * t.green * w) / 256 + dg * (256 - w)) / 256;
    const int64_t b = (sb * t.blue * w) / 65536 + (db * (256 - w)) / 256;
    out = (static_cast<uint32_t>(outA) << 24) | ((static_cast<uint32_t>(r) & 0xFF) << 16) |
          ((static_cast<uint32_t>(g) & 0xFF) << 8) | (static_cast<uint32_t>(b) & 0xFF);
    return true;
}

/// Saturated byte add through the 512-entry table.
inline uint32_t Sat8(const uint8_t* s8, int64_t sum) { return s8[sum < 0 ? 0 : (sum > 511 ? 511 : sum)]; }

/// The tint factor of a channel: (T_c * T.alpha) / 255.
inline int64_t TintFactor(int32_t c, int32_t alpha) { return (static_cast<int64_t>(c) * alpha) / 255; }

/// Additive blit onto memory: the added amount per channel.
struct AdditiveAmounts {
    /// The tint is white; the source has partial alpha.
    ///@{
    bool white;
    bool sourceHasAlpha;
    ///@}
    /// The tint factor of red, green and blue.
    int64_t k[3];
    /// The amounts for tint `t` over a source with or without alpha.
    AdditiveAmounts(const Color& t, bool hasAlpha) : white(IsWhite(t)), sourceHasAlpha(hasAlpha) {
        k[0] = TintFactor(t.red, t.alpha);
        k[1] = TintFactor(t.green, t.alpha);
        k[2] = TintFactor(t.blue, t.alpha);
    }
    /// The destination word with the source added, saturated through `s8`.
    uint32_t Apply(const uint8_t* s8, uint32_t s, uint32_t d) const {
        const int64_t a = A(s);
        int64_t add[3];
        const int64_t sc[3] = {R(s), G(s), B(s)};
        if (white) {
            for (int c = 0; c < 3; ++c) add[c] = sourceHasAlpha ? (sc[c] * a) / 256 : sc[c];
        } else if (sourceHasAlpha) {
            add[0] = (sc[0] * k[0] * a) / 65536;
            add[1] = (sc[1] * k[1] * a) / 65536;
            add[2] = ((sc[2] * k[2]) / 256 * a) / 256;
        } else {
            for (int c = 0; c < 3; ++c) add[c] = (sc[c] * k[c]) / 256;
        }
        return (d & 0xFF000000u) | (Sat8(s8, R(d) + add[0]) << 16) | (Sat8(s8, G(d) + add[1]) << 8) |
               Sat8(s8, B(d) + add[2]);
    }
};

/// The smooth stretch's final compositing (shifted products).
inline uint32_t CompositeShifted(uint32_t o, uint32_t rr, uint32_t gg, uint32_t bb, uint32_t d) {
    const uint32_t dA = A(d);
    const uint32_t outA = dA + ((255 - dA) * o) / 255;
    const uint32_t w = (o * 255) / outA;
    const uint32_t r = ((R(d) * (256 - w)) >> 8) + ((w * rr) >> 8);
    const uint32_t g = ((G(d) * (256 - w)) >> 8) + ((w * gg) >> 8);
    const uint32_t b = ((B(d) * (256 - w)) >> 8) + ((w * bb) >> 8);
    return Pack(outA, r & 0xFF, g & 0xFF, b & 0xFF);
}

/// Channel layout of a display format as arrays, red, green, blue.
struct Channels {
    /// Each channel's mask, lowest bit and width, red, green, blue.
    ///@{
    uint32_t mask[3];
    int shift[3];
    int bits[3];
    ///@}
    /// The channels of `f`.
    explicit Channels(const PixelFormat& f)
        : mask{f.redMask, f.greenMask, f.blueMask},
          shift{f.redShift, f.greenShift, f.blueShift},
          bits{f.redBits, f.greenBits, f.blueBits} {}
    /// An 8-bit channel value read back from a display word.
    uint32_t Read(uint32_t word, int c) const { return (((word & mask[c]) >> shift[c]) << (8 - bits[c])) & 0xFF; }
    /// An 8-bit channel value truncated into its display field.
    uint32_t Write(uint32_t value, int c) const { return ((value >> (8 - bits[c])) << shift[c]) & mask[c]; }
};

}  // namespace Kesto::PixelMath
