// A block of pixels in the display's PixelFormat (16 or 32 bits per pixel),
// made by the display device: the draw surface, the cursor areas and the
// surface copies of DDImages. An optional source colour key marks pixels
// that copies between surfaces skip.
#pragma once

#include "graphics/PixelFormat.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Kesto {

/// A block of pixels in the display's PixelFormat (16 or 32 bits per pixel),
/// made by the display device: the draw surface, the cursor areas and the
/// surface copies of DDImages. An optional source colour key marks pixels
/// that copies between surfaces skip.
class Surface {
public:
    /// A zeroed surface, `w` by `h` pixels.
    Surface(int w, int h, const PixelFormat& f, bool inVideoMemory)
        : width(w), height(h), format(f), pitch(w * (f.bitsPerPixel / 8)), videoMemory(inVideoMemory),
          pixels(static_cast<size_t>(pitch) * static_cast<size_t>(h), 0) {}

    /// 2 or 4.
    int BytesPerPixel() const { return format.bitsPerPixel / 8; }
    /// The pixels, `pitch` bytes a row.
    ///@{
    uint8_t* Data() { return pixels.data(); }
    const uint8_t* Data() const { return pixels.data(); }
    ///@}
    /// The first byte of row y.
    ///@{
    uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * pitch; }
    const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * pitch; }
    ///@}

    /// The display word at (x, y); no bounds check.
    uint32_t Get(int x, int y) const {
        const uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel();
        if (BytesPerPixel() == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    /// Writes the display word at (x, y); no bounds check.
    void Set(int x, int y, uint32_t value) {
        uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel();
        if (BytesPerPixel() == 2) {
            const auto v = static_cast<uint16_t>(value);
            std::memcpy(p, &v, 2);
        } else {
            std::memcpy(p, &value, 4);
        }
    }

    /// Size in pixels.
    ///@{
    const int width;
    const int height;
    ///@}
    /// The pixel layout.
    const PixelFormat format;
    /// Bytes per row.
    const int pitch;  // bytes per row
    /// Made in video memory (a flag the display reports).
    const bool videoMemory;
    /// Copies between surfaces skip pixels equal to colorKey.
    ///@{
    bool hasColorKey = false;
    uint32_t colorKey = 0;
    ///@}

private:
    std::vector<uint8_t> pixels;
};

}  // namespace Kesto
