// The narrow view graphics has of the application: every MemoryImage
// registers itself on construction and unregisters on destruction, so the
// application can list live images and the display can restore surfaces
// after a mode change. The application implements this (taking the display
// device's lock around its set) and installs itself as the current registry;
// with no registry installed (tests, tools) images simply do not register.
#pragma once

#include <string>

namespace Kesto {

class MemoryImage;

/// The narrow view graphics has of the application: every MemoryImage
/// registers itself on construction and unregisters on destruction, so the
/// application can list live images and restore surfaces after a mode
/// change. With no registry installed (tests, tools) images do not register.
class ImageRegistry {
public:
    virtual ~ImageRegistry() = default;
    /// An image was made, or is being destroyed; the registry must not touch it
    /// afterwards.
    ///@{
    virtual void RegisterImage(MemoryImage* image) = 0;
    virtual void UnregisterImage(MemoryImage* image) = 0;
    ///@}

    /// True when drawing goes through the hardware path; images then keep
    /// memory copies instead of surfaces. No hardware path exists yet.
    virtual bool Is3DActive() const { return false; }
    /// An error of the hardware drawing path while running; the application
    /// keeps it so that the next start can leave acceleration off.
    virtual void Report3DError(const std::string& text) { (void)text; }

    /// The process-wide registry, null when no application exists.
    static ImageRegistry* Current() { return current; }
    /// Installs the process-wide registry (null removes it); not owned.
    static void SetCurrent(ImageRegistry* registry) { current = registry; }

private:
    static inline ImageRegistry* current = nullptr;
};

}  // namespace Kesto
