// The picture type, the size limits and ReadPicture's search for a file and
// its alpha companion. The format decoders live in their own files.
#include "imagelib/ImageLib.h"

#include "platform/FileSystem.h"

#include <cctype>
#include <vector>

namespace ImageLib {

Image::Image(int w, int h) : width(w), height(h), bits(new uint32_t[static_cast<size_t>(w) * h]()) {}

Image::~Image() { delete[] bits; }

bool PlausibleSize(int64_t width, int64_t height, size_t fileSize, int64_t pixelsPerByte) {
    if (width <= 0 || height <= 0 || width > kMaxPicturePixels || height > kMaxPicturePixels) return false;
    const int64_t pixels = width * height;
    if (pixels > kMaxPicturePixels) return false;
    return static_cast<uint64_t>(pixels) <= static_cast<uint64_t>(pixelsPerByte) * fileSize;
}

namespace {

std::unique_ptr<Image> ReadWith(const std::string& fileName,
                                std::unique_ptr<Image> (*decode)(std::span<const uint8_t>)) {
    std::vector<uint8_t> data;
    if (!Kesto::FileSystem::ReadFile(fileName, data)) return nullptr;
    return decode(data);
}

bool SameIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// Position of the later of the last '/' and the last '\', or npos.
size_t LastSeparator(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t backslash = path.rfind('\\');
    if (slash == std::string::npos) return backslash;
    if (backslash == std::string::npos) return slash;
    return slash > backslash ? slash : backslash;
}

}  // namespace

std::unique_ptr<Image> ReadTarga(const std::string& fileName) { return ReadWith(fileName, DecodeTarga); }
std::unique_ptr<Image> ReadJpeg(const std::string& fileName) { return ReadWith(fileName, DecodeJpeg); }
std::unique_ptr<Image> ReadPng(const std::string& fileName) { return ReadWith(fileName, DecodePng); }
std::unique_ptr<Image> ReadGif(const std::string& fileName) { return ReadWith(fileName, DecodeGif); }

std::unique_ptr<Image> ReadPicture(const std::string& path, bool lookForAlphaImage) {
    const size_t separator = LastSeparator(path);
    const size_t dot = path.rfind('.');
    std::string extension;
    std::string base = path;
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) {
        extension = path.substr(dot);
        base = path.substr(0, dot);
    }

    struct Reader {
        const char* extension;
        std::unique_ptr<Image> (*read)(const std::string&);
    };
    static const Reader readers[] = {
        {".tga", ReadTarga}, {".jpg", ReadJpeg}, {".png", ReadPng}, {".gif", ReadGif}};

    std::unique_ptr<Image> picture;
    for (const Reader& reader : readers) {
        if (!extension.empty() && !SameIgnoringCase(extension, reader.extension)) continue;
        picture = reader.read(base + reader.extension);
        if (picture) break;
    }

    if (!lookForAlphaImage) return picture;

    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    std::unique_ptr<Image> alpha = ReadPicture(path.substr(0, nameStart) + "_" + path.substr(nameStart), false);
    if (!alpha) alpha = ReadPicture(path + "_", false);
    if (!alpha) return picture;

    if (picture) {
        if (picture->width == alpha->width && picture->height == alpha->height) {
            const size_t count = static_cast<size_t>(picture->width) * picture->height;
            for (size_t i = 0; i < count; ++i)
                picture->bits[i] = (picture->bits[i] & 0x00FFFFFF) | ((alpha->bits[i] & 0xFF) << 24);
        }
        return picture;
    }

    const size_t count = static_cast<size_t>(alpha->width) * alpha->height;
    for (size_t i = 0; i < count; ++i) alpha->bits[i] = ((alpha->bits[i] & 0xFF) << 24) | 0x00FFFFFF;
    return alpha;
}

}  // namespace ImageLib
