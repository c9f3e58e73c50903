// GIF: the first image of the file, decoded by our own LZW reader. Pixels
// the data never reaches, indices beyond the colour table and the
// transparent index all give 0 (transparent black).
#include "imagelib/ImageLib.h"

#include <array>

namespace ImageLib {

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeWidth = 12;

// A cursor over the file's bytes; reads past the end report failure.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> d) : data(d) {}
    bool AtEnd() const { return pos >= data.size(); }
    int Byte() { return pos < data.size() ? data[pos++] : -1; }
    bool Word(int& value) {
        if (data.size() - pos < 2 || pos > data.size()) return false;
        value = data[pos] | (data[pos + 1] << 8);
        pos += 2;
        return true;
    }
    bool Skip(size_t count) {
        if (count > data.size() - pos) return false;
        pos += count;
        return true;
    }
    const uint8_t* Take(size_t count) {
        if (count > data.size() - pos) return nullptr;
        const uint8_t* p = data.data() + pos;
        pos += count;
        return p;
    }

private:
    std::span<const uint8_t> data;
    size_t pos = 0;
};

// A colour table as opaque pixel words; false when the file ends inside it.
bool ReadColourTable(ByteReader& in, int packed, std::array<uint32_t, 256>& table, int& entries) {
    entries = 1 << ((packed & 7) + 1);
    const uint8_t* rgb = in.Take(static_cast<size_t>(entries) * 3);
    if (rgb == nullptr) return false;
    for (int i = 0; i < entries; ++i, rgb += 3) table[i] = 0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
    return true;
}

// The LZW codes of an image, least significant bit first, taken from the
// data sub-blocks. Returns -1 when the blocks or the file run out.
class CodeReader {
public:
    explicit CodeReader(ByteReader& r) : in(r) {}
    int Next(int width) {
        while (bitCount < width) {
            if (blockLeft == 0) {
                if (ended) return -1;
                const int length = in.Byte();
                if (length <= 0) {
                    ended = true;
                    return -1;
                }
                blockLeft = length;
            }
            const int byte = in.Byte();
            if (byte < 0) {
                ended = true;
                return -1;
            }
            --blockLeft;
            bits |= static_cast<uint32_t>(byte) << bitCount;
            bitCount += 8;
        }
        const int code = static_cast<int>(bits & ((1u << width) - 1));
        bits >>= width;
        bitCount -= width;
        return code;
    }

private:
    ByteReader& in;
    uint32_t bits = 0;
    int bitCount = 0;
    int blockLeft = 0;
    bool ended = false;
};

// Places decoded indices row by row, in the interlaced pass order when asked.
class PixelSink {
public:
    PixelSink(Image& p, const std::array<uint32_t, 256>& t, int e, int transparent, bool interlaced)
        : picture(p), table(t), entries(e), transparentIndex(transparent), interlace(interlaced) {}

    // False once every row is filled.
    bool Put(int index) {
        if (row >= picture.height) return false;
        uint32_t colour = 0;
        if (index != transparentIndex && index < entries) colour = table[index];
        picture.bits[static_cast<size_t>(row) * picture.width + column] = colour;
        if (++column == picture.width) {
            column = 0;
            NextRow();
        }
        return row < picture.height;
    }

private:
    void NextRow() {
        if (!interlace) {
            ++row;
            return;
        }
        static const int start[4] = {0, 4, 2, 1};
        static const int step[4] = {8, 8, 4, 2};
        row += step[pass];
        while (row >= picture.height && pass < 3) {
            ++pass;
            row = start[pass];
        }
    }

    Image& picture;
    const std::array<uint32_t, 256>& table;
    int entries;
    int transparentIndex;
    bool interlace;
    int row = 0;
    int column = 0;
    int pass = 0;
};

void DecodeLzw(ByteReader& in, int minimumCodeSize, PixelSink& sink) {
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    std::array<uint16_t, kMaxCodes> prefix{};
    std::array<uint8_t, kMaxCodes> suffix{};
    std::array<uint8_t, kMaxCodes + 1> stack{};
    for (int i = 0; i < clearCode; ++i) suffix[i] = static_cast<uint8_t>(i);

    CodeReader codes(in);
    int width = minimumCodeSize + 1;
    int nextFree = clearCode + 2;
    int previous = -1;
    uint8_t firstOfPrevious = 0;

    for (;;) {
        const int code = codes.Next(width);
        if (code < 0 || code > nextFree || code == endCode) return;
        if (code == clearCode) {
            width = minimumCodeSize + 1;
            nextFree = clearCode + 2;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            if (code >= clearCode) return;  // nothing defined yet to refer to
            if (!sink.Put(code)) return;
            previous = code;
            firstOfPrevious = static_cast<uint8_t>(code);
            continue;
        }

        // The string of `code` (or, for the code about to be defined, the
        // previous string plus its own first byte), built backwards.
        int depth = 0;
        int walk = code;
        if (code == nextFree) {
            stack[depth++] = firstOfPrevious;
            walk = previous;
        }
        while (walk >= clearCode) {
            stack[depth++] = suffix[walk];
            walk = prefix[walk];
        }
        stack[depth++] = static_cast<uint8_t>(walk);
        const uint8_t first = static_cast<uint8_t>(walk);
        while (depth > 0) {
            if (!sink.Put(stack[--depth])) return;
        }

        if (nextFree >= kMaxCodes) return;  // table full and no clear code
        prefix[nextFree] = static_cast<uint16_t>(previous);
        suffix[nextFree] = first;
        ++nextFree;
        if (nextFree == (1 << width) && width < kMaxCodeWidth) ++width;
        previous = code;
        firstOfPrevious = first;
    }
}

}  // namespace

std::unique_ptr<Image> DecodeGif(std::span<const uint8_t> data) {
    ByteReader in(data);
    const uint8_t* signature = in.Take(6);
    if (signature == nullptr) return nullptr;
    if (signature[0] != 'G' || signature[1] != 'I' || signature[2] != 'F' || signature[3] != '8' ||
        (signature[4] != '7' && signature[4] != '9'))
        return nullptr;

    int screenWidth = 0;
    int screenHeight = 0;
    if (!in.Word(screenWidth) || !in.Word(screenHeight)) return nullptr;
    const int screenPacked = in.Byte();
    if (screenPacked < 0 || !in.Skip(2)) return nullptr;

    std::array<uint32_t, 256> globalTable{};
    int globalEntries = 0;
    if ((screenPacked & 0x80) != 0 && !ReadColourTable(in, screenPacked, globalTable, globalEntries)) return nullptr;

    int transparentIndex = -1;
    for (;;) {
        const int introducer = in.Byte();
        if (introducer < 0 || introducer == ';') return nullptr;
        if (introducer == ',') break;
        if (introducer != '!') continue;
        const int label = in.Byte();
        if (label < 0) return nullptr;
        const uint8_t* last = nullptr;
        int lastLength = 0;
        for (;;) {
            const int length = in.Byte();
            if (length < 0) return nullptr;
            if (length == 0) break;
            const uint8_t* block = in.Take(static_cast<size_t>(length));
            if (block == nullptr) return nullptr;
            last = block;
            lastLength = length;
        }
        if (label == 0xF9 && last != nullptr && lastLength >= 4 && (last[0] & 1) != 0) transparentIndex = last[3];
    }

    int left = 0, top = 0, width = 0, height = 0;
    if (!in.Word(left) || !in.Word(top) || !in.Word(width) || !in.Word(height)) return nullptr;
    const int packed = in.Byte();
    if (packed < 0) return nullptr;
    // Sizes are signed 16-bit in the file: 1..32767.
    if (width < 1 || width > 32767 || height < 1 || height > 32767) return nullptr;
    if (!PlausibleSize(width, height, data.size(), kGifPixelsPerFileByte)) return nullptr;

    std::array<uint32_t, 256> localTable{};
    int localEntries = 0;
    const bool hasLocal = (packed & 0x80) != 0;
    if (hasLocal && !ReadColourTable(in, packed, localTable, localEntries)) return nullptr;
    const bool interlaced = (packed & 0x40) != 0;

    const int minimumCodeSize = in.Byte();
    // Sizes beyond 8 bits cannot name a colour of a 256-entry table and
    // would push the clear code past the 12-bit code space.
    if (minimumCodeSize < 1 || minimumCodeSize > 8) return nullptr;

    auto picture = std::make_unique<Image>(width, height);
    PixelSink sink(*picture, hasLocal ? localTable : globalTable, hasLocal ? localEntries : globalEntries,
                   transparentIndex, interlaced);
    DecodeLzw(in, minimumCodeSize, sink);
    return picture;
}

}  // namespace ImageLib
