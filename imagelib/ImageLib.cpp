// The picture type, the size limits and ReadPicture's search for a file and
// its alpha companion. The format decoders live in their own files.
#include "imagelib/ImageLib.h"

#include "platform/FileSystem.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ImageLib {

// The trailing () zeroes the pixels, so any a decoder never writes stay transparent black. The
// width is widened before multiplying so that the product is not formed in int.
Image::Image(int w, int h) : width(w), height(h), bits(new uint32_t[static_cast<size_t>(w) * h]()) {}

Image::~Image() { delete[] bits; }

namespace {

// Per thread, as errno: the loading thread and the main thread read pictures
// side by side.
thread_local std::string lastError;
// A limit of 0 or less leaves that side unlimited. Each thread has its own pair, so a SizeLimit
// affects only pictures decoded on the thread that made it.
thread_local int limitWidth = 0;
thread_local int limitHeight = 0;

std::string Size(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

// The reference is to the calling thread's own string, which the next read on that thread
// overwrites; copy it to keep the text.
const std::string& LastError() {
    return lastError;
}

void SetLastError(std::string why) {
    lastError = std::move(why);
}

// Replaces the limits in force, even with looser ones, and keeps the old pair for the destructor.
// Nested limits must therefore end in reverse order, on the thread that made them.
SizeLimit::SizeLimit(int maxWidth, int maxHeight) : savedWidth(limitWidth), savedHeight(limitHeight) {
    limitWidth = maxWidth;
    limitHeight = maxHeight;
}

SizeLimit::~SizeLimit() {
    limitWidth = savedWidth;
    limitHeight = savedHeight;
}

// Judges a header's size before pixels are allocated for it. A refusal leaves its reason in
// LastError() without the file's name, which ReadWith() puts in front.
bool PlausibleSize(int64_t width, int64_t height, size_t fileSize, int64_t pixelsPerByte) {
    if (width <= 0 || height <= 0) {
        SetLastError("is damaged: its header gives a size of " + Size(width, height) + " pixels");
        return false;
    }
    if ((limitWidth > 0 && width > limitWidth) || (limitHeight > 0 && height > limitHeight)) {
        // An unlimited side is shown with the picture's own size: with limits 1000 and 0, a 2000 x
        // 500 picture is reported as more than 1000 x 500.
        SetLastError("is too large: " + Size(width, height) + " pixels, more than the " +
                     Size(limitWidth > 0 ? limitWidth : width, limitHeight > 0 ? limitHeight : height) +
                     " this program allows");
        return false;
    }
    // The sides are compared singly first, so the product is formed only from two bounded numbers.
    if (width > kMaxPicturePixels || height > kMaxPicturePixels || width * height > kMaxPicturePixels) {
        SetLastError("is too large: " + Size(width, height) + " pixels, more than " +
                     std::to_string(kMaxPicturePixels) + " in all");
        return false;
    }
    // At 10 pixels per byte a 100-byte file can hold 1000 pixels: 40 x 25 passes, 40 x 26 is
    // refused.
    if (static_cast<uint64_t>(width * height) > static_cast<uint64_t>(pixelsPerByte) * fileSize) {
        SetLastError("is damaged: its header claims " + Size(width, height) + " pixels, more than its " +
                     std::to_string(fileSize) + " bytes can hold");
        return false;
    }
    return true;
}

namespace {

std::unique_ptr<Image> ReadWith(const std::string& fileName, const char* kind,
                                std::unique_ptr<Image> (*decode)(std::span<const uint8_t>)) {
    // Cleared first, because text found here after a failed decode is taken as the decoder's own
    // reason.
    lastError.clear();
    const std::string shown = Kesto::FileSystem::NativePath(fileName);
    struct stat st {};
    if (::stat(shown.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            // ReadPicture() compares against this exact text to tell a missing file from a bad
            // one, so it carries no path and must change in both places.
            SetLastError("not found");
        } else {
            SetLastError(shown + " cannot be read: " + std::strerror(error));
        }
        return nullptr;
    }
    // A FIFO would block the read, a folder has no bytes to decode.
    if (!S_ISREG(st.st_mode)) {
        SetLastError(shown + " is not a regular file");
        return nullptr;
    }
    std::vector<uint8_t> data;
    // Reset so that the value looked at after a failed ReadFile() is not left over from an earlier
    // call.
    errno = 0;
    if (!Kesto::FileSystem::ReadFile(fileName, data)) {
        const int error = errno;
        SetLastError(shown + (error == EACCES || error == EPERM
                                  ? std::string(" may not be read (permission denied)")
                                  : " cannot be read: " + std::string(std::strerror(error))));
        return nullptr;
    }
    std::unique_ptr<Image> picture = decode(data);
    if (picture) {
        lastError.clear();
    } else {
        // A decoder may fail without giving a reason, as DecodeGif() does on a wrong signature;
        // the general message then stands in.
        const std::string why =
            lastError.empty() ? std::string("is damaged: not a whole ") + kind + " picture" : lastError;
        SetLastError(shown + " " + why);
    }
    return picture;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // tolower() is undefined for negative values, hence the casts to unsigned char.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// Position of the later of the last '/' and the last '\', or npos.
size_t LastSeparator(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t backslash = path.rfind('\\');
    // npos is the largest size_t, so simply taking the larger position would pick a separator that
    // is not there.
    if (slash == std::string::npos) return backslash;
    if (backslash == std::string::npos) return slash;
    return slash > backslash ? slash : backslash;
}

}  // namespace

std::unique_ptr<Image> ReadTarga(const std::string& fileName) {
    return ReadWith(fileName, "Targa", DecodeTarga);
}
std::unique_ptr<Image> ReadJpeg(const std::string& fileName) {
    return ReadWith(fileName, "JPEG", DecodeJpeg);
}
std::unique_ptr<Image> ReadPng(const std::string& fileName) {
    return ReadWith(fileName, "PNG", DecodePng);
}
std::unique_ptr<Image> ReadGif(const std::string& fileName) {
    return ReadWith(fileName, "GIF", DecodeGif);
}

// Tries one format when the path has an extension, otherwise all four in table order until one
// decodes. With lookForAlphaImage, a companion picture then supplies the opacity, or stands alone
// when the main picture failed.
std::unique_ptr<Image> ReadPicture(const std::string& path, bool lookForAlphaImage) {
    const size_t separator = LastSeparator(path);
    const size_t dot = path.rfind('.');
    std::string extension;
    std::string base = path;
    // A dot in a folder name starts no extension: in "maps.v2/tree" the dot comes before the
    // separator, so the whole path is the base.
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
    std::string why;  // of the first file that is there but gave no picture
    bool tried = false;
    for (const Reader& reader : readers) {
        if (!extension.empty() && !SameIgnoringCase(extension, reader.extension)) continue;
        tried = true;
        // The table's lower-case spelling is what gets opened: "tree.PNG" is read as "tree.png".
        picture = reader.read(base + reader.extension);
        if (picture) break;
        // Keeps the first real failure, so a damaged .tga is still reported after the other
        // extensions turn out to be missing.
        if (why.empty() && LastError() != "not found") why = LastError();
    }
    if (!picture && !tried) {
        why = Kesto::FileSystem::NativePath(path) +
              " is not a kind of picture this program reads (.tga, .jpg, .png or .gif)";
    } else if (!picture && why.empty()) {
        why = "not found";
    }

    if (!lookForAlphaImage) {
        SetLastError(picture ? std::string() : why);
        return picture;
    }

    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    // For "art/tree" the companions are "art/_tree", then "art/tree_". Passing false stops these
    // calls from seeking companions of their own. They overwrite LastError(), so the outcome is
    // set again afterwards from `why`.
    std::unique_ptr<Image> alpha = ReadPicture(path.substr(0, nameStart) + "_" + path.substr(nameStart), false);
    if (!alpha) alpha = ReadPicture(path + "_", false);
    SetLastError(picture || alpha ? std::string() : why);
    if (!alpha) return picture;

    if (picture) {
        // The companion's lowest byte, its blue, replaces the picture's own alpha: 0xFF102030 with
        // 0xFF808080 gives 0x80102030. A companion of another size is ignored.
        if (picture->width == alpha->width && picture->height == alpha->height) {
            const size_t count = static_cast<size_t>(picture->width) * picture->height;
            for (size_t i = 0; i < count; ++i)
                picture->bits[i] = (picture->bits[i] & 0x00FFFFFF) | ((alpha->bits[i] & 0xFF) << 24);
        }
        return picture;
    }

    const size_t count = static_cast<size_t>(alpha->width) * alpha->height;
    // With no main picture the result is white with the companion's blue as alpha: 0xFF404040
    // becomes 0x40FFFFFF.
    for (size_t i = 0; i < count; ++i) alpha->bits[i] = ((alpha->bits[i] & 0xFF) << 24) | 0x00FFFFFF;
    return alpha;
}

}  // namespace ImageLib
