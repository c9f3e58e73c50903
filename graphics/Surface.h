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

class Surface {
public:
    Surface(int w, int h, const PixelFormat& f, bool inVideoMemory)
        : width(w), height(h), format(f), pitch(w * (f.bitsPerPixel / 8)), videoMemory(inVideoMemory),
          pixels(static_cast<size_t>(pitch) * static_cast<size_t>(h), 0) {}

    int BytesPerPixel() const { return format.bitsPerPixel / 8; }
    uint8_t* Data() { return pixels.data(); }
    const uint8_t* Data() const { return pixels.data(); }
    uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * pitch; }
    const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * pitch; }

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
    void Set(int x, int y, uint32_t value) {
        uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel();
        if (BytesPerPixel() == 2) {
            const auto v = static_cast<uint16_t>(value);
            std::memcpy(p, &v, 2);
        } else {
            std::memcpy(p, &value, 4);
        }
    }

    const int width;
    const int height;
    const PixelFormat format;
    const int pitch;  // bytes per row
    const bool videoMemory;
    bool hasColorKey = false;
    uint32_t colorKey = 0;

private:
    std::vector<uint8_t> pixels;
};

}  // namespace Kesto
