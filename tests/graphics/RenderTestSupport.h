// Small fixtures for renderer tests: a display-format buffer with its
// tables, and helpers to build images and requests.
#pragma once

#include "graphics/DisplayTables.h"
#include "graphics/MemoryImage.h"
#include "graphics/SoftwareRenderer.h"

#include <cstring>
#include <vector>

namespace Kesto::Testing {

// Supplies renderer tests with a tightly packed pixel buffer in a chosen display format. The
// constructor sizes and fills it, Request describes it to a renderer, and At reads back the native
// words that were drawn. A request points into the fixture's own bytes and tables, so the fixture
// must outlive it and stay in place.
struct TestSurface {
    PixelFormat format;
    DisplayTables tables;
    int width, height;
    std::vector<uint8_t> bytes;

    TestSurface(const PixelFormat& f, int w, int h, uint32_t fill) : format(f), tables(f), width(w), height(h) {
        bytes.resize(static_cast<size_t>(w) * h * Bytes());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Set(x, y, fill);
    }
    // The depth must be 16 or 32 bits, since At and Set handle whatever is not two bytes wide as
    // four.
    int Bytes() const { return format.bitsPerPixel / 8; }
    uint32_t At(int x, int y) const {
        const uint8_t* p = bytes.data() + (static_cast<size_t>(y) * width + x) * Bytes();
        if (Bytes() == 2) {
            // Copying through memcpy avoids reading the byte buffer through a wider pointer type.
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    void Set(int x, int y, uint32_t value) {
        uint8_t* p = bytes.data() + (static_cast<size_t>(y) * width + x) * Bytes();
        if (Bytes() == 2) {
            const auto v = static_cast<uint16_t>(value);
            std::memcpy(p, &v, 2);
        } else {
            std::memcpy(p, &value, 4);
        }
    }
    RenderRequest Request() {
        RenderRequest q;
        q.kind = Bytes() == 2 ? DestKind::Surface16 : DestKind::Surface32;
        q.surface.pixels = bytes.data();
        q.surface.pitch = width * Bytes();
        q.surface.width = width;
        q.surface.height = height;
        q.surface.tables = &tables;
        return q;
    }
};

// The vector must hold at least w * h words, row by row.
inline MemoryImage ImageOf(int w, int h, const std::vector<uint32_t>& pixels) {
    MemoryImage image(nullptr);
    image.SetPixels(pixels.data(), w, h);
    return image;
}

inline MemoryImage Filled(int w, int h, uint32_t pixel) {
    return ImageOf(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, pixel));
}

}  // namespace Kesto::Testing
