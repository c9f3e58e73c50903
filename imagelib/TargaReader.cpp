// Targa: only uncompressed true-colour files with 32-bit pixels, eight alpha
// bits and the first row at the top. The pixel words are stored as they lie
// in the file (blue, green, red, alpha gives 0xAARRGGBB).
#include "imagelib/ImageLib.h"

namespace ImageLib {

namespace {

constexpr size_t kHeaderSize = 18;
constexpr uint8_t kUncompressedTrueColour = 2;
constexpr uint8_t kTopFirstEightAlphaBits = 0x28;

unsigned Word(const uint8_t* p) { return p[0] | (p[1] << 8); }

}  // namespace

std::unique_ptr<Image> DecodeTarga(std::span<const uint8_t> data) {
    if (data.size() < kHeaderSize) {
        SetLastError("is damaged: it ends inside its header");
        return nullptr;
    }
    const uint8_t* header = data.data();
    const unsigned idLength = header[0];
    const unsigned colourMapType = header[1];
    const unsigned imageType = header[2];
    const unsigned colourMapLength = Word(header + 5);
    const unsigned colourMapEntryBits = header[7];
    const unsigned width = Word(header + 12);
    const unsigned height = Word(header + 14);
    const unsigned depth = header[16];
    const unsigned descriptor = header[17];
    // Run-length coded or colour-mapped pixels would come out as noise.
    if (depth != 32 || descriptor != kTopFirstEightAlphaBits || imageType != kUncompressedTrueColour) {
        SetLastError("is not an uncompressed 32-bit Targa picture with its first row at the top");
        return nullptr;
    }

    // The pixels follow the image ID and the colour map, when present.
    size_t offset = kHeaderSize + idLength;
    if (colourMapType == 1) offset += static_cast<size_t>(colourMapLength) * ((colourMapEntryBits + 7) / 8);
    const size_t needed = static_cast<size_t>(width) * height * 4;
    // A file that ends before its last pixel is refused: it cannot fill
    // what its header claims.
    if (offset > data.size() || needed > data.size() - offset) {
        SetLastError("is damaged: it ends before its last pixel");
        return nullptr;
    }
    if (!PlausibleSize(width, height, data.size(), 1)) return nullptr;  // says why

    auto picture = std::make_unique<Image>(static_cast<int>(width), static_cast<int>(height));
    const uint8_t* p = data.data() + offset;
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i, p += 4)
        picture->bits[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return picture;
}

}  // namespace ImageLib
