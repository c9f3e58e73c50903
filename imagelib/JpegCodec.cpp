// JPEG through libjpeg. Only pictures that decode to three components (RGB)
// are read; writing drops the alpha byte and uses quality 80, baseline.
//
// libjpeg's fatal errors end in error_exit, which here keeps the library's
// message (for LastError()) and longjmps back to the Run functions; those hold only plain
// locals, and everything with a destructor lives in the caller's frame.
#include "imagelib/ImageLib.h"

#include "platform/FileSystem.h"

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace ImageLib {

namespace {

// Real progressive files have a dozen scans; thousands of tiny scans only
// make a small file very slow to decode.
constexpr int kMaxScans = 256;

// ErrorExit and LimitScans get only libjpeg's err pointer and cast it back to this struct, so
// `standard` must stay the first member.
struct ErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];  // the library's words, for LastError()
};

// Must not return: libjpeg carries on as if nothing had happened when error_exit comes back. The
// text is formatted before the jump, while the library's state still describes the error.
void ErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Installed as the progress monitor, which libjpeg calls repeatedly while it works, so a long run
// of scans is cut off in the middle of decoding. Scan 256 still passes and scan 257 ends the
// picture through the same jump as a library error.
void LimitScans(j_common_ptr info) {
    if (!info->is_decompressor) return;
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans) {
        auto* errors = reinterpret_cast<ErrorManager*>(info->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
        std::longjmp(errors->jump, 1);
    }
}

// Lives in DecodeJpeg's frame, so a longjmp out of libjpeg skips no destructor of `picture` or
// `row`. `data` is only a view; the bytes must outlive the decode.
struct JpegDecode {
    std::span<const uint8_t> data;
    std::unique_ptr<Image> picture;
    std::vector<uint8_t> row;
};

// Fills job.picture and returns true, or sets LastError() and returns false. After a false return
// job.picture may hold a half-filled picture, which the caller has to drop.
bool RunDecode(JpegDecode& job) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = ErrorExit;
    // Set before jpeg_create_decompress because that call can already raise an error. Destroying
    // is valid even then: `info` starts zeroed, and libjpeg skips the release when no memory
    // manager exists yet.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        SetLastError(std::string("is damaged: ") + errors.message);
        return false;
    }
    jpeg_create_decompress(&info);
    // Has to follow jpeg_create_decompress, which clears the structure apart from a few fields
    // such as err; a monitor set earlier would be lost.
    progress.progress_monitor = LimitScans;
    info.progress = &progress;
    jpeg_mem_src(&info, job.data.data(), static_cast<unsigned long>(job.data.size()));
    jpeg_read_header(&info, TRUE);
    // The header alone gives the size, so an oversized picture is turned away before libjpeg
    // allocates its working buffers. PlausibleSize has already set the message.
    if (!PlausibleSize(info.image_width, info.image_height, job.data.size(), kCompressedPixelsPerFileByte)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    // output_components is settled by jpeg_start_decompress, hence the late check. Greyscale files
    // arrive with 1 component and CMYK files with 4; the loop below steps three bytes per pixel
    // and would misread both.
    if (info.output_components != 3) {
        SetLastError("is not a colour (RGB) JPEG picture: it has " + std::to_string(info.output_components) +
                     " components");
        jpeg_destroy_decompress(&info);
        return false;
    }
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    job.picture = std::make_unique<Image>(width, height);
    job.row.resize(static_cast<size_t>(width) * 3);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {job.row.data()};
        // Leaving the loop early does not pass off a partial picture as whole:
        // jpeg_finish_decompress raises an error when rows are still unread, and that ends in the
        // setjmp branch.
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        uint32_t* out = job.picture->bits + static_cast<size_t>(y) * width;
        const uint8_t* in = job.row.data();
        // The bytes 0x12, 0x34, 0x56 become 0xFF123456; JPEG has no alpha, so every pixel is
        // opaque.
        for (int x = 0; x < width; ++x, in += 3) out[x] = 0xFF000000u | (in[0] << 16) | (in[1] << 8) | in[2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct JpegEncode {
    std::FILE* file = nullptr;
    const Image* picture = nullptr;
    std::vector<uint8_t> row;
};

// Writes the picture to job.file, which stays open in either case; WriteJpeg closes it.
bool RunEncode(JpegEncode& job) {
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = ErrorExit;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, job.file);
    info.image_width = static_cast<JDIMENSION>(job.picture->width);
    info.image_height = static_cast<JDIMENSION>(job.picture->height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space to choose the file's own colour space, so the input fields must be set
    // first. It also resets the other parameters, so the quality has to come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    jpeg_start_compress(&info, TRUE);
    const int width = job.picture->width;
    job.row.resize(static_cast<size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        // next_scanline is advanced by jpeg_write_scanlines, so it serves as both loop counter and
        // row index.
        const uint32_t* in = job.picture->bits + static_cast<size_t>(info.next_scanline) * width;
        uint8_t* out = job.row.data();
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<uint8_t>(in[x] >> 16);
            out[1] = static_cast<uint8_t>(in[x] >> 8);
            out[2] = static_cast<uint8_t>(in[x]);
        }
        JSAMPROW rows[1] = {job.row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::unique_ptr<Image> DecodeJpeg(std::span<const uint8_t> data) {
    if (data.empty()) return nullptr;
    JpegDecode job;
    job.data = data;
    if (!RunDecode(job)) return nullptr;
    // The move is needed because `picture` is a member of `job`, which a plain return would try to
    // copy.
    return std::move(job.picture);
}

bool WriteJpeg(const std::string& fileName, const Image& picture) {
    if (picture.width <= 0 || picture.height <= 0 || picture.bits == nullptr) return false;
    JpegEncode job;
    job.picture = &picture;
    job.file = Kesto::FileSystem::Open(fileName, "wb");
    if (job.file == nullptr) return false;
    bool ok = RunEncode(job);
    // Buffered bytes may reach the disk only here, so a full disk can show up as a failing fclose
    // after an encode that succeeded. The file is closed before it is removed.
    if (std::fclose(job.file) != 0) ok = false;
    if (!ok) std::remove(Kesto::FileSystem::NativePath(fileName).c_str());
    return ok;
}

}  // namespace ImageLib
