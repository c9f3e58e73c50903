// PNG through libpng: every colour type is expanded to 8-bit BGRA words in
// memory (0xAARRGGBB), with an opaque filler when the file has no alpha.
// Files with 16 bits per channel are reduced to 8 and interlaced files are
// de-interlaced by the library, so every valid PNG loads.
//
// libpng reports errors by longjmp back to the setjmp in the Run functions;
// those functions therefore hold only plain locals, and everything with a
// destructor lives in the caller's frame.
#include "imagelib/ImageLib.h"

#include "platform/FileSystem.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ImageLib {

namespace {

struct PngSource {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->data.size() - source->pos) png_error(png, "file ends early");
    std::memcpy(out, source->data.data() + source->pos, count);
    source->pos += count;
}

void Quiet(png_structp, png_const_charp) {}

// libpng's own words for what is wrong (a chunk's name leads most of them).
void KeepMessage(png_structp png, png_const_charp message) {
    auto* kept = static_cast<std::string*>(png_get_error_ptr(png));
    if (kept != nullptr && kept->empty()) *kept = message;
    png_longjmp(png, 1);
}

// libpng buffers an ancillary chunk whole at the length its header claims.
// A chunk that claims more than the rest of the file is a lie (or a cut
// file) and could ask for gigabytes; IDAT data is streamed, so only other
// chunks are checked.
bool ChunksFitTheFile(std::span<const uint8_t> data) {
    size_t pos = 8;
    while (data.size() >= pos + 8) {
        const uint8_t* p = data.data() + pos;
        const uint32_t length = (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        const bool idat = std::memcmp(p + 4, "IDAT", 4) == 0;
        if (std::memcmp(p + 4, "IEND", 4) == 0) return true;
        const size_t remaining = data.size() - pos - 8;
        if (length > remaining) return idat;
        pos += size_t{12} + length;
    }
    return true;
}

struct PngDecode {
    PngSource source;
    std::unique_ptr<Image> picture;
    std::string error;
};

bool RunDecode(PngDecode& job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job.error, KeepMessage, Quiet);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &job.source, ReadFromMemory);
    // Ancillary chunks (text, profiles) are buffered whole, at the length
    // their header claims, and inflated up to this limit too: no chunk can
    // hold more than the file, inflated at deflate's best ratio.
    const size_t chunkLimit = std::clamp<size_t>(job.source.data.size() * 1032, size_t{1} << 16, size_t{1} << 26);
    png_set_chunk_malloc_max(png, chunkLimit);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!PlausibleSize(width, height, job.source.data.size(), kCompressedPixelsPerFileByte)) {
        job.error.clear();  // PlausibleSize said why
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    job.picture = std::make_unique<Image>(static_cast<int>(width), static_cast<int>(height));
    uint32_t* bits = job.picture->bits;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 row = 0; row < height; ++row)
            png_read_row(png, reinterpret_cast<png_bytep>(bits + static_cast<size_t>(row) * width), nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct PngEncode {
    std::FILE* file = nullptr;
    const Image* picture = nullptr;
};

bool RunEncode(PngEncode& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, Quiet);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, job.file);
    png_color_8 significant{};
    significant.red = significant.green = significant.blue = significant.alpha = 8;
    png_set_sBIT(png, info, &significant);
    png_set_IHDR(png, info, job.picture->width, job.picture->height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The words' memory order is blue, green, red, alpha.
    png_set_bgr(png);
    for (int row = 0; row < job.picture->height; ++row)
        png_write_row(png, reinterpret_cast<png_const_bytep>(job.picture->bits +
                                                             static_cast<size_t>(row) * job.picture->width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::unique_ptr<Image> DecodePng(std::span<const uint8_t> data) {
    if (!ChunksFitTheFile(data)) {
        SetLastError("is damaged: a chunk claims more bytes than the file has left");
        return nullptr;
    }
    PngDecode job;
    job.source.data = data;
    if (!RunDecode(job)) {
        if (!job.error.empty()) SetLastError("is damaged: " + job.error);
        return nullptr;
    }
    return std::move(job.picture);
}

bool WritePng(const std::string& fileName, const Image& picture) {
    if (picture.width <= 0 || picture.height <= 0 || picture.bits == nullptr) return false;
    PngEncode job;
    job.picture = &picture;
    job.file = Kesto::FileSystem::Open(fileName, "wb");
    if (job.file == nullptr) return false;
    bool ok = RunEncode(job);
    if (std::fclose(job.file) != 0) ok = false;
    if (!ok) std::remove(Kesto::FileSystem::NativePath(fileName).c_str());
    return ok;
}

}  // namespace ImageLib
