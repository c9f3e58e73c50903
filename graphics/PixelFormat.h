// The display's pixel layout (16 or 32 bits per pixel), described by channel
// masks. Shifts and widths are derived from the masks, so code that packs or
// unpacks display words stays generic over 5-6-5 and 8-8-8.
#pragma once

#include <cstdint>

namespace Kesto {

/// The display's pixel layout (16 or 32 bits per pixel), described by channel
/// masks. Shifts and widths are derived from the masks, so code that packs or
/// unpacks display words stays generic over 5-6-5 and 8-8-8.
struct PixelFormat {
    /// 16 or 32.
    int bitsPerPixel = 32;
    /// The channels' bits in a display word.
    ///@{
    uint32_t redMask = 0x00FF0000;
    uint32_t greenMask = 0x0000FF00;
    uint32_t blueMask = 0x000000FF;
    ///@}
    /// The lowest bit of each mask.
    ///@{
    int redShift = 16;
    int greenShift = 8;
    int blueShift = 0;
    ///@}
    /// The width of each mask in bits.
    ///@{
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    ///@}

    /// Fills shifts (lowest set bit) and widths (lowest to highest set bit).
    static PixelFormat FromMasks(int bitsPerPixel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask);
    /// The 32-bit layout, 8 bits a channel.
    static PixelFormat X8R8G8B8() { return FromMasks(32, 0x00FF0000, 0x0000FF00, 0x000000FF); }
    /// The 16-bit layout, 5-6-5.
    static PixelFormat R5G6B5() { return FromMasks(16, 0xF800, 0x07E0, 0x001F); }

    /// Equal layouts.
    bool operator==(const PixelFormat&) const = default;
};

/// The lowest set bit of the mask, and its width up to the highest (0 for
/// an empty mask).
///@{
inline int LowestBit(uint32_t mask) {
    if (mask == 0) return 0;
    return __builtin_ctz(mask);
}
inline int MaskWidth(uint32_t mask) {
    if (mask == 0) return 0;
    return 32 - __builtin_clz(mask) - __builtin_ctz(mask);
}
///@}

inline PixelFormat PixelFormat::FromMasks(int bpp, uint32_t r, uint32_t g, uint32_t b) {
    PixelFormat f;
    f.bitsPerPixel = bpp;
    f.redMask = r;
    f.greenMask = g;
    f.blueMask = b;
    f.redShift = LowestBit(r);
    f.greenShift = LowestBit(g);
    f.blueShift = LowestBit(b);
    f.redBits = MaskWidth(r);
    f.greenBits = MaskWidth(g);
    f.blueBits = MaskWidth(b);
    return f;
}

}  // namespace Kesto
