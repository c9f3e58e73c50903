// An image whose pixels can also live in a display surface. Opaque and
// colour-keyed images are drawn on as surfaces; images with partial alpha
// keep their pixels in memory and follow the MemoryImage rules. At most one
// copy is newer than the other: every memory-side write (PixelsChanged)
// releases the surface, every surface-side draw frees the memory copies.
#pragma once

#include "graphics/MemoryImage.h"
#include "graphics/SoftwareRenderer.h"

#include <memory>

namespace Kesto {

class D3DInterface;
class DDInterface;
class Surface;

/// An image whose pixels can also live in a display surface. Opaque and
/// colour-keyed images are drawn on as surfaces; images with partial alpha
/// keep their pixels in memory and follow the MemoryImage rules. At most one
/// copy is newer than the other: every memory-side write releases the
/// surface, every surface-side draw frees the memory copies.
class DDImage : public MemoryImage {
public:
    /// Registers with the display's image set (and with `app` like any image).
    explicit DDImage(DDInterface* display);
    /// Registers with the display's image set and with `app`.
    DDImage(DDInterface* display, ImageRegistry* app);
    /// Copies the pixels (read back from the surface when needed); the copy
    /// starts without a surface.
    DDImage(const DDImage& other);
    ~DDImage() override;

    /// Drawing: the hardware path when it is on and this is the screen, else
    /// surface routines when the image is opaque, else memory rules.
    ///@{
    bool FillPolygon(const Point* points, int count, const Rect& clip, const Color& color, int mode, int translateX,
                     int translateY, bool unused) override;
    void BlitAtFloat(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color,
                     int mode) override;
    void FillRect(const Rect& rect, const Color& color, int mode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode) override;
    void Blit(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) override;
    void BlitRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color,
                     int mode, double angle, double centerX, double centerY) override;
    void BlitStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                       const Color& color, int mode, bool fast) override;
    void BlitMirrored(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) override;
    void BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                               const Color& color, int mode, bool fast) override;
                               ///@}

    void PixelsChanged() override;
    /// Nothing to recompute while a surface exists: the surface holds no alpha.
    void CommitPixels() override;
    void Create(int w, int h) override;
    /// Reads the surface back when there is no memory copy; null with noLock
    /// or when the surface cannot be locked.
    uint32_t* GetPixels() override;
    [[nodiscard]] bool Palletize() override;

    /// Where later surfaces are made; a surface made elsewhere goes back to memory.
    virtual void UseVideoMemory(bool video);
    /// Makes the surface from the pixels; false for images with alpha.
    virtual bool CreateSurfaceCopy();
    /// Counted: the surface (made first when missing) can be written through
    /// LockedView() until the matching UnlockSurface(). False when it cannot be
    /// made, or when nothing was locked.
    ///@{
    virtual bool LockSurface();
    virtual bool UnlockSurface();
    ///@}
    /// Wraps an existing surface (the draw surface): its size becomes the image's.
    virtual void AdoptSurface(std::shared_ptr<Surface> adopted);

    /// CreateSurfaceCopy, then the memory copies go: the image lives as a surface.
    void MoveToSurface();
    /// Makes sure the memory copy exists, then releases the surface.
    void PurgeSurface();
    /// Frees the pixels and caches in memory; nothing without a surface (they
    /// are then the only copy).
    void DropMemoryCopies();
    /// Drops the surface; an adopted one is let go, not written back.
    void ReleaseSurface();

    /// A surface holds the image.
    bool HasSurface() const { return surface != nullptr; }
    int64_t MemoryUsage() const override {
        return MemoryImage::MemoryUsage() + (surface ? static_cast<int64_t>(PixelCount()) * 4 : 0);
    }
    /// The surface, or null; owned with the display.
    Surface* GetSurface() const { return surface.get(); }
    /// The display the image belongs to; not owned.
    DDInterface* GetDisplay() const { return display; }
    /// The locked surface as a renderer destination (valid while locked).
    const SurfaceView& LockedView() const { return view; }

    /// The display; not owned.
    DDInterface* display;
    /// The surface copy, when one exists.
    std::shared_ptr<Surface> surface;
    /// The surface is never read back (the video-only screen).
    bool noLock = false;
    /// Surfaces are made in video memory.
    bool videoMemory = false;
    /// A surface copy was made: it is made again after a display re-initialisation.
    bool surfaceGenerated = false;
    /// The image lives as a surface only (MoveToSurface()).
    bool surfaceOnly = false;
    /// Palletize() succeeded.
    bool palletized = false;
    /// Nesting depth of LockSurface().
    int lockCount = 0;

private:
    /// True when drawing goes to the surface (locked on return); false: memory rules.
    enum class Path { Memory, Surface, Skip };
    /// The hardware path when it draws this image (the screen), else null.
    D3DInterface* HardwarePath() const;
    Path ChoosePath();
    void FinishSurfaceDraw();
    RenderRequest SurfaceRequest() const;
    /// Writes the memory pixels into an adopted surface (which is never released).
    void WriteBackToAdopted();

    bool adopted = false;
    SurfaceView view;
};

}  // namespace Kesto
