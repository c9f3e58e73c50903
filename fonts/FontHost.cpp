/*
 * Reads pictures through ImageLib into new MemoryImage objects that the caller must delete, passes
 * a failed read on as null, and reports fatal errors by printing a line and returning, so the
 * program goes on.
 */
#include "fonts/FontHost.h"

#include "graphics/MemoryImage.h"
#include "imagelib/ImageLib.h"

#include <cstdio>

namespace Kesto {

MemoryImage* FontHost::LoadImageFile(const std::string& path) {
    std::unique_ptr<ImageLib::Image> picture = ImageLib::ReadPicture(path);
    if (!picture) return nullptr;
    auto* image = new MemoryImage();
    image->SetPixels(picture->bits, picture->width, picture->height);
    return image;
}

MemoryImage* FontHost::CopyImage(MemoryImage* image) { return new MemoryImage(*image); }

void FontHost::FatalErrorBox(const std::string& text) { std::fprintf(stderr, "FATAL ERROR: %s\n", text.c_str()); }

}  // namespace Kesto
