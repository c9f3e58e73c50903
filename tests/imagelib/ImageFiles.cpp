/*
 * Builds small Targa and GIF files byte by byte in memory and puts them on disk for tests. Each
 * builder appends header, colour data and pixels to one byte vector in file order, and
 * ScratchDir::Write then stores such a vector in a folder that lives as long as its object. For
 * GIF the indices are first put in stream order, then LZW-coded, packed into bits and cut into
 * length-prefixed blocks. Options go into the headers unchecked, so a header can be made to
 * disagree with the data behind it.
 */
#include "imagelib/ImageFiles.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <unistd.h>

namespace TestImages {

// The process id keeps test programs running side by side apart. Within one process the name must
// be unique among live objects, since the constructor wipes a folder that already exists.
ScratchDir::ScratchDir(const std::string& name) {
    root = std::filesystem::temp_directory_path() / ("kesto_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
}

ScratchDir::~ScratchDir() { std::filesystem::remove_all(root); }

// The name may contain subfolders, which are created as needed. The stream closes on return, so
// the file can be read right after the call.
void ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path file = root / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first, as both formats want it: 300 is written as 0x2C 0x01. Bits above 16 are dropped.
void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Writes the 18-byte header, filler for the id and colour map, then the pixels in the order given.
// Each pixel takes four bytes, blue first and alpha last, whatever depth the header states.
std::vector<uint8_t> MakeTarga(int width, int height, const std::vector<uint32_t>& pixels,
                               const TargaOptions& o) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(o.idLength));
    out.push_back(static_cast<uint8_t>(o.colourMapType));
    out.push_back(static_cast<uint8_t>(o.imageType));
    PutWord(out, 0);
    PutWord(out, o.colourMapLength);
    out.push_back(static_cast<uint8_t>(o.colourMapEntryBits));
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(static_cast<uint8_t>(o.depth));
    out.push_back(static_cast<uint8_t>(o.descriptor));
    for (int i = 0; i < o.idLength; ++i) out.push_back(0xEE);
    // Entry sizes round up to whole bytes, so 15 bits take 2 bytes.
    for (int i = 0; i < o.colourMapLength * ((o.colourMapEntryBits + 7) / 8); ++i) out.push_back(0xDD);
    for (uint32_t p : pixels) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(p >> (8 * k)));
    }
    return out;
}

namespace {

void PutTable(std::vector<uint8_t>& out, const std::vector<uint32_t>& table) {
    for (uint32_t c : table) {
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
}

// Returns the n for which 2^(n+1) entries hold the table: 4 gives 1, 256 gives 7. The table is not
// padded, so its size must be a power of two.
int TableBits(size_t entries) {
    int bits = 0;
    while ((size_t{2} << bits) < entries) ++bits;
    return bits;
}

// Packs codes from the lowest bit up. Fewer than 8 bits stay in acc between calls, so a 12-bit
// code always fits.
class BitPacker {
public:
    void Put(int code, int width) {
        acc |= static_cast<uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            bytes.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            count -= 8;
        }
    }
    std::vector<uint8_t> Finish() {
        if (count > 0) bytes.push_back(static_cast<uint8_t>(acc));
        return bytes;
    }

private:
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int count = 0;
};

}  // namespace

std::vector<uint8_t> MakeGif(int width, int height, const std::vector<uint8_t>& indices, const GifOptions& o,
                             std::vector<size_t>* codeEnds) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(o.globalTable.empty() ? 0 : static_cast<uint8_t>(0x80 | TableBits(o.globalTable.size())));
    out.push_back(0);
    out.push_back(0);
    PutTable(out, o.globalTable);
    if (o.commentBlock) {
        for (int b : {0x21, 0xFE, 3, int{'a'}, int{'b'}, int{'c'}, 0}) out.push_back(static_cast<uint8_t>(b));
    }
    if (o.transparentIndex >= 0) {
        for (int b : {0x21, 0xF9, 4, 1, 0, 0, o.transparentIndex, 0}) out.push_back(static_cast<uint8_t>(b));
    }
    out.push_back(',');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, width);
    PutWord(out, height);
    uint8_t packed = o.interlaced ? 0x40 : 0;
    if (!o.localTable.empty()) packed |= static_cast<uint8_t>(0x80 | TableBits(o.localTable.size()));
    out.push_back(packed);
    PutTable(out, o.localTable);

    // Pixel order in the stream.
    std::vector<uint8_t> stream;
    // The four passes send every eighth row first and then fill the gaps. For height 8 the order
    // is 0, 4, 2, 6, 1, 3, 5, 7.
    if (o.interlaced) {
        const int start[4] = {0, 4, 2, 1};
        const int step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = start[pass]; y < height; y += step[pass])
                stream.insert(stream.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);
        }
    } else {
        stream = indices;
    }

    const int m = o.minimumCodeSize;
    const int clear = 1 << m;
    BitPacker bits;
    std::map<std::pair<int, int>, int> table;
    // Codes clear and clear + 1 (the end code) are reserved. With m = 2 they are 4 and 5, and the
    // first new string gets 6. Indices must be below clear.
    int free = clear + 2;
    int codeWidth = m + 1;
    size_t covered = 0;
    bits.Put(clear, codeWidth);
    int current = -1;
    size_t currentLength = 0;
    auto emit = [&](int code) {
        bits.Put(code, codeWidth);
        covered += currentLength;
        if (codeEnds) codeEnds->push_back(covered);
    };
    for (uint8_t index : stream) {
        if (current < 0) {
            current = index;
            currentLength = 1;
            continue;
        }
        auto found = table.find({current, index});
        if (found != table.end()) {
            current = found->second;
            ++currentLength;
            continue;
        }
        emit(current);
        // A reader adds its entries one code later, so the width grows only once free has reached
        // the limit, before the new entry is stored. With m = 2 the fourth data code is the first
        // with 4 bits.
        if (free == (1 << codeWidth) && codeWidth < 12) ++codeWidth;
        if (free < 4096) {
            table[{current, index}] = free++;
        } else if (o.clearWhenFull) {
            // The clear code still uses the old width, and only then do both sides start over.
            bits.Put(clear, codeWidth);
            table.clear();
            free = clear + 2;
            codeWidth = m + 1;
        }
        current = index;
        currentLength = 1;
    }
    if (current >= 0) {
        emit(current);
        // The reader also adds an entry after the last code, so the end code may need the wider
        // size.
        if (free == (1 << codeWidth) && codeWidth < 12) ++codeWidth;
    }
    bits.Put(clear + 1, codeWidth);
    std::vector<uint8_t> data = bits.Finish();

    out.push_back(static_cast<uint8_t>(m));
    // A block's length is one byte, so 600 bytes become blocks of 255, 255 and 90. A zero length
    // ends the list.
    for (size_t pos = 0; pos < data.size(); pos += 255) {
        const size_t n = std::min<size_t>(255, data.size() - pos);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + pos, data.begin() + pos + n);
    }
    out.push_back(0);
    out.push_back(';');
    return out;
}

}  // namespace TestImages
