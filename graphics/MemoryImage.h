// An image whose pixels live in memory as 32-bit 0xAARRGGBB words (not
// premultiplied, rows top to bottom without gaps), or after Palletize as
// 8-bit indices into a 256-entry palette. It also keeps the derived buffers
// the blitters read (premultiplied display-format words and run-length
// tables); these are caches, dropped by PixelsChanged after every write and
// rebuilt on first use.
#pragma once

#include "graphics/Image.h"
#include "graphics/PixelFormat.h"

#include <cstdint>
#include <memory>

namespace Kesto {

class ImageRegistry;

/// The record the hardware path keeps per image; no hardware path exists yet,
/// so this is never filled.
struct TextureData {
    virtual ~TextureData() = default;
    /// Bytes the hardware copy uses.
    virtual int64_t MemoryUsage() const { return 0; }
    /// 0 A8R8G8B8, 1 A4R4G4B4, 2 R5G6B5, 3 palettised (the memory report's rows).
    virtual int PixelFormatIndex() const { return 0; }
};

/// An image whose pixels live in memory as 32-bit 0xAARRGGBB words (not
/// premultiplied, rows top to bottom without gaps), or after Palletize() as
/// 8-bit indices into a 256-entry palette. The derived buffers the blitters
/// read are caches, dropped by PixelsChanged() and rebuilt on first use.
class MemoryImage : public Image {
public:
    /// Registers with `app` (the process-wide registry by default); may be null.
    explicit MemoryImage(ImageRegistry* app);
    MemoryImage();
    /// Copies the pixels and palette form; the caches are built again.
    MemoryImage(const MemoryImage& other);
    MemoryImage& operator=(const MemoryImage&) = delete;
    ~MemoryImage() override;

    /// Drawing operations (the pixel rules live in the software renderer).
    ///@{
    void FillRect(const Rect& rect, const Color& color, int mode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode) override;
    void Blit(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) override;
    void BlitAtFloat(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color,
                     int mode) override;
    void BlitRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color,
                     int mode, double angle, double centerX, double centerY) override;
    void BlitStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                       const Color& color, int mode, bool fast) override;

///@}
    /// Derived data; each is built after CommitPixels and cached until the next
    /// PixelsChanged. Premultiplied words are in `format`'s layout with the
    /// source alpha in the top byte (256 words for a palettised image).
    virtual uint32_t* GetPremultipliedPixels(const PixelFormat& format);
    /// Per pixel: the count of pixels from it to the end of its run of equal
    /// class (transparent / opaque / partial), capped at 255.
    virtual uint8_t* GetAlphaRuns();
    /// The same run coding over black / non-black premultiplied words.
    virtual uint8_t* GetAdditiveRuns(const PixelFormat& format);
    /// Frees the premultiplied words and the run tables.
    virtual void DropSoftwareCaches();
    /// Frees the hardware copy.
    virtual void DeleteTextureData();
    /// Frees every cache, software and hardware.
    virtual void DropAllCaches();
    /// Every writer calls this after changing pixels: the caches are dropped and
    /// the transparency flags recomputed on the next commit.
    virtual void PixelsChanged();
    /// Recomputes hasTrans / hasAlpha when they are stale and not forced.
    virtual void CommitPixels();
    /// Drops the caches that depend on the display's pixel format.
    virtual void DropDisplayCaches();
    /// Makes every pixel transparent black.
    virtual void Clear();
    /// Copies `w` by `h` pixels (0xAARRGGBB) and drops the palette form.
    virtual void SetPixels(const uint32_t* pixels, int w, int h);
    /// New size, no pixels until the next GetPixels (which gives zeroes).
    virtual void Create(int w, int h);
    /// The 32-bit pixels, made from the palette form or zeroed when missing.
    /// Does not mark the pixels changed: writers call PixelsChanged.
    virtual uint32_t* GetPixels();
    /// Fixes hasTrans and hasAlpha as given; commits no longer recompute them.
    virtual void ForceTransparencyFlags(bool trans, bool alpha);
    /// A volatile image changes every frame: it is blitted without building caches.
    virtual void MarkVolatile(bool isVolatileNow);
    /// Converts to the palette form; false (image unchanged) past 256 colours
    /// or when there are no pixels.
    [[nodiscard]] virtual bool Palletize();

    /// The image holds the 8-bit palette form.
    bool HasPaletteForm() const { return paletteColors != nullptr && paletteIndices != nullptr; }
    /// The pixel word at (x, y) from whichever form is authoritative; the
    /// image must have one.
    uint32_t PixelAt(int x, int y) const {
        const size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        return bits ? bits[index] : paletteColors[paletteIndices[index]];
    }
    /// Bytes held by pixels and caches (for the image list dump); an image
    /// with a display surface counts 4 bytes a pixel for it as well.
    virtual int64_t MemoryUsage() const;
    /// The registry the image is counted in; may be null.
    ImageRegistry* GetApp() const { return app; }
    /// The format the display-dependent caches were built for.
    const PixelFormat& CachedFormat() const { return cacheFormat; }

    /// The 0xAARRGGBB pixels; null in the palette form only, or before any pixels.
    std::unique_ptr<uint32_t[]> bits;
    /// Counts PixelsChanged() calls; caches remember the count they were built at.
    int pixelChangeCount = 0;
    /// Names these pixels: no other image, and this one after any change,
    /// ever has the same stamp in the process, so drawings that used the
    /// image can be compared without its pixels (see DrawRecorder).
    uint64_t contentStamp = NewContentStamp();
    /// A stamp no image has had yet.
    static uint64_t NewContentStamp();
    /// The hardware copy; never filled yet.
    std::unique_ptr<TextureData> textureData;
    /// Hints for the hardware copy's format.
    uint32_t textureFlags = 0;
    /// The palette form: 256 colours and one index a pixel.
    ///@{
    std::unique_ptr<uint32_t[]> paletteColors;
    std::unique_ptr<uint8_t[]> paletteIndices;
    ///@}
    /// hasTrans and hasAlpha are fixed by ForceTransparencyFlags().
    bool forcedMode = false;
    /// Some pixel is fully transparent; some pixel is partly transparent.
    ///@{
    bool hasTrans = false;
    bool hasAlpha = false;
    ///@}
    /// See MarkVolatile().
    bool isVolatile = false;
    /// The caches; see GetPremultipliedPixels(), GetAlphaRuns() and GetAdditiveRuns().
    ///@{
    std::unique_ptr<uint32_t[]> premultipliedPixels;
    std::unique_ptr<uint8_t[]> alphaRuns;
    std::unique_ptr<uint8_t[]> additiveRuns;
    ///@}
    /// hasTrans and hasAlpha need recomputing on the next CommitPixels().
    bool transparencyStale = false;
    /// The pixelChangeCount of the last draw that converted the pixels as it
    /// blitted instead of building the caches (fast routines).
    int freshDrawChangeCount = -1;

protected:
    /// width * height.
    size_t PixelCount() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
    /// Pixel words for writing, or null for an empty image.
    uint32_t* WritablePixels();

    /// The registry the image is counted in; may be null.
    ImageRegistry* app = nullptr;
    /// The format the premultiplied words and additive runs were built for.
    PixelFormat cacheFormat;  // the format premultipliedPixels and additiveRuns were built for
    /// What SetPixels saw while copying, valid while pixelChangeCount is
    /// still scannedChangeCount.
    /// What SetPixels saw while copying, valid while pixelChangeCount is still
    /// scannedChangeCount.
    ///@{
    bool scannedTrans = false, scannedPartial = false;
    int scannedChangeCount = -1;
    ///@}
};

/// Builds the premultiplied display word of one ARGB pixel (alpha kept on top).
uint32_t PremultiplyToFormat(uint32_t pixel, const PixelFormat& format);

}  // namespace Kesto
