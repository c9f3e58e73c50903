// Image files to plain 32-bit pictures and back. Targa and GIF are decoded
// here; PNG and JPEG go through libpng and libjpeg. Every reader treats its
// input as hostile: a truncated, corrupt or malicious file gives "none",
// never a read or write outside the buffers, and never an allocation the
// file could not plausibly fill (see the limits below).
//
// A reader that gives no picture says why through LastError(), as errno
// does: the file is missing, not a file, unreadable, too large or damaged
// (and where, as far as the decoder knows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ImageLib {

/// A decoded picture: `width` x `height` words 0xAARRGGBB, not premultiplied,
/// rows from the top without gaps. Owns `bits`.
class Image {
public:
    Image() = default;
    /// Zero-filled pixels, `w` by `h`.
    Image(int w, int h);  // zero-filled pixels
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    /// Size in pixels.
    ///@{
    int width = 0;
    int height = 0;
    ///@}
    /// The pixels; owned.
    uint32_t* bits = nullptr;
};

/// Limits on the pictures the readers accept. No picture may exceed
/// kMaxPicturePixels (8192 x 8192 words, 256 MiB). Besides, a picture must be
/// plausible for the size of its file: a Targa file has to hold every pixel;
/// a GIF may have at most kGifPixelsPerFileByte pixels per byte of file (the
/// best LZW stream yields about 1,340); PNG and JPEG at most
/// kCompressedPixelsPerFileByte (deflate peaks at 1,032 bytes per input byte,
/// 8 pixels a byte at one bit per pixel).
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;
/// See kMaxPicturePixels.
///@{
inline constexpr int64_t kGifPixelsPerFileByte = 2048;
inline constexpr int64_t kCompressedPixelsPerFileByte = 16384;
///@}

/// Why the last read on this thread gave no picture: "not found", or the
/// file's name followed by "is not a regular file", "may not be read
/// (permission denied)", "cannot be read: ...", "is too large: ..." or "is
/// damaged: ..." (where, as far as the decoder knows). Empty after a read
/// that gave a picture.
const std::string& LastError();
/// Sets what LastError() gives; for the readers.
void SetLastError(std::string why);

/// While one lives, the readers on this thread refuse a picture wider than
/// `maxWidth` or taller than `maxHeight` from its header, before decoding
/// it: a program knows how large a picture its layout can use. 0 leaves a
/// side to kMaxPicturePixels alone. Limits nest; the innermost holds.
class SizeLimit {
public:
    /// Sets the limit for this thread until the object goes.
    SizeLimit(int maxWidth, int maxHeight);
    /// Gives back the limit that held before.
    ~SizeLimit();
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;

private:
    int savedWidth, savedHeight;
};

/// Loads a picture. Without an extension ".tga", ".jpg", ".png" and ".gif"
/// are tried in that order; with one, only the matching reader is tried.
/// With `lookForAlphaImage` a companion "_name" (or else "name_") gives the
/// alpha channel through its low byte.
std::unique_ptr<Image> ReadPicture(const std::string& path, bool lookForAlphaImage = true);

/// One reader each, on a file; null when the file is not a whole picture of
/// that kind.
///@{
std::unique_ptr<Image> ReadTarga(const std::string& fileName);
std::unique_ptr<Image> ReadJpeg(const std::string& fileName);
std::unique_ptr<Image> ReadPng(const std::string& fileName);
///@}
/// The first image of the file; pixels the data never reaches are 0.
std::unique_ptr<Image> ReadGif(const std::string& fileName);

/// JPEG at quality 80, baseline, alpha dropped. Both give false (and leave no
/// file behind) when the picture is empty or the file cannot be written.
///@{
[[nodiscard]] bool WriteJpeg(const std::string& fileName, const Image& picture);
[[nodiscard]] bool WritePng(const std::string& fileName, const Image& picture);
///@}

/// The decoders behind the readers, on a file's bytes.
///@{
std::unique_ptr<Image> DecodeTarga(std::span<const uint8_t> data);
std::unique_ptr<Image> DecodeGif(std::span<const uint8_t> data);
std::unique_ptr<Image> DecodePng(std::span<const uint8_t> data);
std::unique_ptr<Image> DecodeJpeg(std::span<const uint8_t> data);
///@}

/// True when a width x height picture is within kMaxPicturePixels and the
/// thread's SizeLimit, and at most `pixelsPerByte` x `fileSize` pixels. Both
/// sizes must be positive. False sets LastError() (without the file name).
bool PlausibleSize(int64_t width, int64_t height, size_t fileSize, int64_t pixelsPerByte);

}  // namespace ImageLib
