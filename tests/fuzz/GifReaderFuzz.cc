// Feeds arbitrary bytes to the Gif decoder: it must return a picture or
// none, never read or write out of bounds, hang or over-allocate.
#include "imagelib/ImageLib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto picture = ImageLib::DecodeGif({data, size});
    if (picture) {
        // Every pixel is readable and the size is what the limits allow.
        if (!ImageLib::PlausibleSize(picture->width, picture->height, size, ImageLib::kCompressedPixelsPerFileByte))
            __builtin_trap();
        uint32_t sum = 0;
        for (size_t i = 0; i < static_cast<size_t>(picture->width) * picture->height; ++i) sum += picture->bits[i];
        asm volatile("" : : "r"(sum));
    }
    return 0;
}
