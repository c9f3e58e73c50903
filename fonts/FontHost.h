// What fonts need from the application: loading an image file, copying an
// image and showing a fatal error. The application overrides these (its
// images then live on the display); the defaults here work without one, so
// tools and tests can load fonts: images become plain memory images and
// errors go to standard error.
#pragma once

#include <string>

namespace Kesto {

class MemoryImage;

/// What fonts need from the application: loading an image file, copying an
/// image and showing a fatal error. The defaults work without one (tools and
/// tests): images become plain memory images and errors go to standard error.
class FontHost {
public:
    virtual ~FontHost() = default;

    /// The picture at `path` (extension optional, alpha companion searched),
    /// as a new image owned by the caller; null when nothing loads.
    virtual MemoryImage* LoadImageFile(const std::string& path);
    /// A new image with the same pixels, owned by the caller.
    virtual MemoryImage* CopyImage(MemoryImage* image);
    /// Shows (or logs) an error the user must see.
    virtual void FatalErrorBox(const std::string& text);
};

}  // namespace Kesto
