// DDImage: which copy is authoritative, surface creation with the colour
// key search, read-back, and the per-operation choice between the surface
// routines and the MemoryImage rules.
#include "graphics/DDImage.h"

#include "graphics/D3DInterface.h"
#include "graphics/DDInterface.h"
#include "graphics/PixelMath.h"
#include "graphics/RenderCores.h"
#include "graphics/Surface.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Kesto {

// The owner's application serves as the image registry; without an owner both are null and the
// image works in memory only.
DDImage::DDImage(DDInterface* owner) : DDImage(owner, owner != nullptr ? owner->GetApp() : nullptr) {}

// The display keeps a list of its images; the destructor takes this one out again, so the display
// must outlive it.
DDImage::DDImage(DDInterface* owner, ImageRegistry* registry) : MemoryImage(registry), display(owner) {
    if (display != nullptr) display->AddDDImage(this);
}

// The surface is not shared with the copy, nor are its lock and adopted state. The copy starts
// with pixels in memory and makes a surface of its own when one is needed.
DDImage::DDImage(const DDImage& other) : MemoryImage(other), display(other.display), videoMemory(other.videoMemory) {
    if (!bits && !HasPaletteForm() && other.surface) {
        // The source lives as a surface only: copy what it reads back.
        auto& source = const_cast<DDImage&>(other);
        // GetPixels leaves its read-back in the source. Remembering whether it had pixels before
        // lets the copy drop them again, so the source stays as it was.
        const bool hadBits = source.bits != nullptr;
        const uint32_t* pixels = source.GetPixels();
        bits = std::make_unique<uint32_t[]>(PixelCount());
        // If the surface cannot be read, the new array keeps its zeros and the copy is fully
        // transparent.
        if (pixels != nullptr) std::copy_n(pixels, PixelCount(), bits.get());
        if (!hadBits) source.bits.reset();
    }
    if (display != nullptr) display->AddDDImage(this);
}

DDImage::~DDImage() {
    ReleaseSurface();
    if (display != nullptr) display->RemoveDDImage(this);
}

// --- storage ----------------------------------------------------------------

void DDImage::ReleaseSurface() {
    // Nothing is saved first: callers must already hold the pixels in memory or mean to lose them.
    // The view is cleared as well because it points into the surface's data.
    surface.reset();
    adopted = false;
    lockCount = 0;
    view = SurfaceView();
}

// Called once the surface holds the newer picture; keeping the old pixels would make GetPixels
// return them instead of reading the surface.
void DDImage::DropMemoryCopies() {
    if (!surface) return;  // the memory copy is the only one
    bits.reset();
    paletteColors.reset();
    paletteIndices.reset();
    DropSoftwareCaches();
}

// Here the memory pixels are the newer copy. An own surface is simply dropped and rebuilt at the
// next lock, while an adopted one must stay in place and gets the pixels written into it.
void DDImage::PixelsChanged() {
    MemoryImage::PixelsChanged();
    if (adopted) WriteBackToAdopted();
    else ReleaseSurface();
}

void DDImage::WriteBackToAdopted() {
    // When locking is forbidden the pixels stay in `bits`, so the change is not lost.
    if (!bits || !surface || noLock) return;
    const PixelMath::Channels ch(surface->format);
    // Image and surface may differ in size; only the part they share is written.
    const int w = std::min(width, surface->width), h = std::min(height, surface->height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = bits[static_cast<size_t>(y) * width + x];
            surface->Set(x, y, ch.Write(PixelMath::R(p), 0) | ch.Write(PixelMath::G(p), 1) | ch.Write(PixelMath::B(p), 2));
        }
    }
    // The surface is authoritative again, and the next GetPixels reads from it.
    bits.reset();
}

// With a surface present the flags stay as they were when it was made or adopted; the commit is
// for images that still live in memory.
void DDImage::CommitPixels() {
    if (surface) return;
    MemoryImage::CommitPixels();
}

void DDImage::Create(int w, int h) {
    bits.reset();
    paletteColors.reset();
    paletteIndices.reset();
    width = std::max(w, 0);
    height = std::max(h, 0);
    if (adopted) {
        // The adopted surface keeps its size; a new size means a new image.
        adopted = false;
    }
    // As `adopted` is now false, this releases the surface rather than writing to it.
    PixelsChanged();
}

// Memory pixels are returned if there are any; otherwise the surface is read back into a new array
// that stays as a second copy. Writing to the result does not reach the surface until
// PixelsChanged is called. Null comes back when the surface may not or cannot be locked.
uint32_t* DDImage::GetPixels() {
    if (bits) return bits.get();
    if (!surface) return MemoryImage::GetPixels();
    if (noLock || !LockSurface()) return nullptr;
    const PixelMath::Channels ch(surface->format);
    auto readBack = std::make_unique<uint32_t[]>(PixelCount());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t word = surface->Get(x, y);
            uint32_t pixel = 0;  // colour-keyed pixels come back transparent
            if (!surface->hasColorKey || word != surface->colorKey)
                pixel = PixelMath::Pack(255, ch.Read(word, 0), ch.Read(word, 1), ch.Read(word, 2));
            readBack[static_cast<size_t>(y) * width + x] = pixel;
        }
    }
    // The unlock also issues a new content stamp, although the pixels were only read here.
    UnlockSurface();
    bits = std::move(readBack);
    return bits.get();
}

bool DDImage::Palletize() {
    if (!MemoryImage::Palletize()) return false;
    // The palette form replaces the picture, so an own surface is released; an adopted one stays
    // attached.
    if (!adopted) ReleaseSurface();
    palletized = true;
    return true;
}

void DDImage::UseVideoMemory(bool video) {
    if (video == videoMemory) return;
    videoMemory = video;
    // The surface lies in the wrong kind of memory. Its pixels are fetched first, and it is
    // released only if that worked, since it may be the only copy; CreateSurfaceCopy later makes
    // one of the new kind.
    if (surface && !adopted) {
        GetPixels();
        if (bits) ReleaseSurface();
    }
}

// Converts the memory pixels to the display's format and marks transparent ones with a colour key.
// The surface is attached only at the very end, so a failure on the way leaves the image without
// one.
bool DDImage::CreateSurfaceCopy() {
    if (surface) return true;
    if (display == nullptr) return false;
    CommitPixels();
    // A surface pixel is either shown or keyed out, so an image flagged with alpha cannot be
    // stored in one.
    if (hasAlpha) return false;
    surfaceGenerated = true;
    const uint32_t* pixels = GetPixels();  // expands a palette form
    // A null pointer is accepted for an image without pixels, such as one of width 0.
    if (pixels == nullptr && PixelCount() > 0) return false;

    std::lock_guard<std::recursive_mutex> guard(display->GetLock());
    std::shared_ptr<Surface> made = display->CreateSurface(width, height, videoMemory);
    if (!made || (made->format.bitsPerPixel != 16 && made->format.bitsPerPixel != 32)) return false;
    const PixelMath::Channels ch(made->format);
    auto convert = [&](uint32_t p) {
        return ch.Write(PixelMath::R(p), 0) | ch.Write(PixelMath::G(p), 1) | ch.Write(PixelMath::B(p), 2);
    };
    const size_t count = PixelCount();
    bool keyed = false;
    uint32_t key = 0;
    // The first pixel that is not opaque proposes its own colour as the key.
    if (hasTrans) {
        for (size_t i = 0; i < count; ++i) {
            if ((pixels[i] >> 24) < 255) {
                key = convert(pixels[i]);
                keyed = true;
                break;
            }
        }
    }
    if (keyed) {
        // The key must differ from every opaque colour; otherwise take the
        // smallest value no opaque pixel uses.
        const bool sixteen = made->format.bitsPerPixel == 16;
        // One flag for each possible colour: 65536 for 16 bits, 16777216 for 32 bits, where the
        // mask below keeps the value inside the table.
        std::vector<bool> used(sixteen ? 0x10000 : 0x1000000, false);
        bool clash = false;
        for (size_t i = 0; i < count; ++i) {
            if ((pixels[i] >> 24) != 255) continue;
            const uint32_t value = convert(pixels[i]) & (sixteen ? 0xFFFFu : 0xFFFFFFu);
            used[value] = true;
            if (value == key) clash = true;
        }
        // Example: a transparent black pixel proposes key 0, but an opaque black one also converts
        // to 0. The search then starts at 0, finds it used and takes 1 unless an opaque pixel has
        // that value too.
        if (clash) {
            const auto free = std::find(used.begin(), used.end(), false);
            key = static_cast<uint32_t>(free - used.begin());
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            // Pixels that are not opaque lose their own colour and all receive the one key.
            made->Set(x, y, keyed && (p >> 24) < 255 ? key : convert(p));
        }
    }
    made->hasColorKey = keyed;
    made->colorKey = key;
    surface = std::move(made);
    return true;
}

// Locks nest: only the first fills the view, later ones just count, and each needs its own
// UnlockSurface. A missing surface is created on the spot, so this fails where CreateSurfaceCopy
// does.
bool DDImage::LockSurface() {
    if (lockCount > 0) {
        ++lockCount;
        return true;
    }
    if (!surface && !CreateSurfaceCopy()) return false;
    view.pixels = surface->Data();
    view.pitch = surface->pitch;
    view.width = surface->width;
    view.height = surface->height;
    view.tables = &display->Tables();
    lockCount = 1;
    return true;
}

bool DDImage::UnlockSurface() {
    // An unlock without a lock is refused and changes nothing.
    if (lockCount <= 0) return false;
    if (--lockCount == 0) {
        view = SurfaceView();
        // Whoever held the lock may have written pixels.
        contentStamp = NewContentStamp();
    }
    return true;
}

// The image takes over the surface's size and forgets its own pixels, palette and locks. The
// transparency flags are cleared without looking at the pixels, which lets ChoosePath draw
// straight on the surface. Passing null detaches the surface but keeps the old size.
void DDImage::AdoptSurface(std::shared_ptr<Surface> adoptedSurface) {
    bits.reset();
    paletteColors.reset();
    paletteIndices.reset();
    DropSoftwareCaches();
    surface = std::move(adoptedSurface);
    lockCount = 0;
    view = SurfaceView();
    adopted = surface != nullptr;
    if (surface) {
        width = surface->width;
        height = surface->height;
    }
    noLock = false;
    hasTrans = false;
    hasAlpha = false;
    transparencyStale = false;
}

void DDImage::MoveToSurface() {
    if (!CreateSurfaceCopy()) return;  // images with alpha stay in memory
    surfaceOnly = true;
    DropMemoryCopies();
}

// An adopted surface is left alone. An own one is released only after its pixels have been read
// back; if that fails it stays, being the only copy.
void DDImage::PurgeSurface() {
    if (!surface || adopted) return;
    GetPixels();
    if (bits) ReleaseSurface();
}

// --- drawing dispatch -------------------------------------------------------------

DDImage::Path DDImage::ChoosePath() {
    // Path::Surface is returned with the surface locked, so the caller must end with
    // FinishSurfaceDraw. The other two paths hold no lock.
    if (display == nullptr) return Path::Memory;
    CommitPixels();
    // Surface drawing would lose alpha and transparency, so such images are drawn in memory. While
    // 3D is active the same holds for images other than the screen.
    if (hasAlpha || hasTrans || (display->Is3DActive() && this != display->GetScreenImage())) return Path::Memory;
    if (noLock || !LockSurface()) return Path::Skip;
    return Path::Surface;
}

// Valid only while the surface is locked, because the view has no tables otherwise. Depths other
// than 16 count as 32; CreateSurfaceCopy makes no others.
RenderRequest DDImage::SurfaceRequest() const {
    RenderRequest q;
    q.kind = view.tables->format.bitsPerPixel == 16 ? DestKind::Surface16 : DestKind::Surface32;
    q.surface = view;
    return q;
}

// Ends a draw begun by ChoosePath: releases its lock, then drops the memory pixels, which no
// longer match the surface.
void DDImage::FinishSurfaceDraw() {
    UnlockSurface();
    DropMemoryCopies();
    ++pixelChangeCount;
    contentStamp = NewContentStamp();
}

namespace {

MemoryImage* SourceOf(Image* source) {
    auto* memory = dynamic_cast<MemoryImage*>(source);
    if (memory == nullptr) return nullptr;
    // GetPixels is tried last because it may have to read a surface back; a source that yields
    // nothing is not drawn.
    if (!memory->bits && !memory->HasPaletteForm() && memory->GetPixels() == nullptr) return nullptr;
    return memory;
}

}  // namespace

// Hardware drawing applies to the screen image alone, and only while 3D is active. Callers treat
// null as a sign to use the software paths.
D3DInterface* DDImage::HardwarePath() const {
    if (display == nullptr || !display->Is3DActive() || this != display->GetScreenImage()) return nullptr;
    return display->GetD3D();
}

namespace {

// A source the hardware path can draw: any image with pixels but this one.
MemoryImage* HardwareSource(Image* source, const Image* target) {
    if (source == target) return nullptr;
    return dynamic_cast<MemoryImage*>(source);
}

}  // namespace

bool DDImage::FillPolygon(const Point* points, int count, const Rect& clip, const Color& color, int mode,
                          int translateX, int translateY, bool unused) {
    // The hardware may decline by returning false, and the software version below then draws
    // instead. The other drawing methods follow the same pattern.
    if (D3DInterface* d3d = HardwarePath()) {
        if (d3d->FillPolygon(points, count, clip, color, mode, translateX, translateY)) return true;
    }
    return MemoryImage::FillPolygon(points, count, clip, color, mode, translateX, translateY, unused);
}

void DDImage::BlitAtFloat(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
                          const Color& color, int mode) {
    if (D3DInterface* d3d = HardwarePath()) {
        MemoryImage* src = HardwareSource(source, this);
        if (src != nullptr && d3d->BlitAtFloat(src, x, y, sourceRect, clip, color, mode)) return;
    }
    // Goes to the memory version without asking ChoosePath, as FillPolygon does.
    MemoryImage::BlitAtFloat(source, x, y, sourceRect, clip, color, mode);
}

void DDImage::FillRect(const Rect& rect, const Color& color, int mode) {
    if (D3DInterface* d3d = HardwarePath()) {
        if (d3d->FillRect(rect, color, mode)) return;
    }
    // The choice locks the surface when it returns Path::Surface, hence the FinishSurfaceDraw at
    // the end.
    const Path path = ChoosePath();
    if (path == Path::Memory) return MemoryImage::FillRect(rect, color, mode);
    if (path == Path::Skip) return;
    RenderRequest q = SurfaceRequest();
    q.rect = rect;
    q.color = color;
    q.mode = mode;
    SoftwareRenderer::Run(RenderOp::FillRect, q);
    FinishSurfaceDraw();
}

void DDImage::ClearRect(const Rect& rect) {
    if (D3DInterface* d3d = HardwarePath()) {
        // The frame has no transparency: cleared pixels show black.
        if (d3d->FillRect(rect, Color(0, 0, 0, 255), 0)) return;
    }
    const Path path = ChoosePath();
    if (path == Path::Memory) return MemoryImage::ClearRect(rect);
    if (path == Path::Skip) return;
    // The bytes are written directly, so the area must first be cut to the surface. In a 16-bit
    // row x = 10 starts at byte 20, in a 32-bit row at byte 40; zero bytes are black in both.
    const Rect r = rect.Intersection(Rect(0, 0, view.width, view.height));
    const int bytes = view.tables->format.bitsPerPixel / 8;
    for (int y = r.y; y < r.y + r.height; ++y)
        std::fill_n(view.pixels + static_cast<size_t>(y) * view.pitch + static_cast<size_t>(r.x) * bytes,
                    static_cast<size_t>(r.width) * bytes, uint8_t{0});
    FinishSurfaceDraw();
}

void DDImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode) {
    if (D3DInterface* d3d = HardwarePath()) {
        if (d3d->DrawLine(x1, y1, x2, y2, color, mode)) return;
    }
    // Path::Memory also returns here, so an image with alpha or transparency gets no line.
    if (ChoosePath() != Path::Surface) return;  // lines exist on surfaces only
    RenderRequest q = SurfaceRequest();
    q.x1 = x1, q.y1 = y1, q.x2 = x2, q.y2 = y2;
    q.color = color;
    q.mode = mode;
    SoftwareRenderer::Run(RenderOp::DrawLine, q);
    FinishSurfaceDraw();
}

void DDImage::Blit(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) {
    if (D3DInterface* d3d = HardwarePath()) {
        MemoryImage* src = HardwareSource(source, this);
        if (src != nullptr && d3d->Blit(src, x, y, sourceRect, color, mode, false)) return;
    }
    const Path path = ChoosePath();
    if (path == Path::Memory) return MemoryImage::Blit(source, x, y, sourceRect, color, mode);
    if (path == Path::Skip) return;
    // An image cannot be its own source. Without a usable source nothing is drawn, but
    // FinishSurfaceDraw must still run to release the lock.
    MemoryImage* src = source != this ? SourceOf(source) : nullptr;
    if (src != nullptr) {
        RenderRequest q = SurfaceRequest();
        q.SetBlit(src, x, y, sourceRect, color, mode);
        SoftwareRenderer::Run(RenderOp::Blit, q);
    }
    FinishSurfaceDraw();
}

void DDImage::BlitMirrored(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) {
    if (D3DInterface* d3d = HardwarePath()) {
        MemoryImage* src = HardwareSource(source, this);
        if (src != nullptr && d3d->BlitMirrored(src, x, y, sourceRect, color, mode)) return;
    }
    // On the memory path nothing is drawn, unlike Blit, which has a version for it.
    if (ChoosePath() != Path::Surface) return;  // mirroring exists on surfaces only
    MemoryImage* src = source != this ? SourceOf(source) : nullptr;
    if (src != nullptr) {
        RenderRequest q = SurfaceRequest();
        q.SetBlit(src, x, y, sourceRect, color, mode);
        SoftwareRenderer::Run(RenderOp::BlitMirrored, q);
    }
    FinishSurfaceDraw();
}

void DDImage::BlitRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
                          const Color& color, int mode, double angle, double centerX, double centerY) {
    if (D3DInterface* d3d = HardwarePath()) {
        MemoryImage* src = HardwareSource(source, this);
        if (src != nullptr && d3d->BlitRotated(src, x, y, clip, color, mode, angle, centerX, centerY, sourceRect))
            return;
    }
    const Path path = ChoosePath();
    if (path == Path::Memory)
        return MemoryImage::BlitRotated(source, x, y, sourceRect, clip, color, mode, angle, centerX, centerY);
    if (path == Path::Skip) return;
    // The same rule as in Blit: a source that is this image or has no pixels skips the drawing but
    // not the unlock.
    MemoryImage* src = source != this ? SourceOf(source) : nullptr;
    if (src != nullptr) {
        RenderRequest q = SurfaceRequest();
        q.SetRotated(src, x, y, sourceRect, clip, color, mode, angle, centerX, centerY);
        SoftwareRenderer::Run(RenderOp::BlitRotated, q);
    }
    FinishSurfaceDraw();
}

void DDImage::BlitStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                            const Color& color, int mode, bool fast) {
    if (D3DInterface* d3d = HardwarePath()) {
        MemoryImage* src = HardwareSource(source, this);
        if (src != nullptr && d3d->BlitStretched(src, destRect, sourceRect, clip, color, mode, fast, false)) return;
    }
    const Path path = ChoosePath();
    if (path == Path::Memory) return MemoryImage::BlitStretched(source, destRect, sourceRect, clip, color, mode, fast);
    if (path == Path::Skip) return;
    auto* ddSource = dynamic_cast<DDImage*>(source);
    // Words can be copied unchanged only if both surfaces share a format and neither tint, mode
    // nor alpha asks for blending. The source must already have a surface; none is made for this
    // shortcut.
    if (fast && mode == 0 && PixelMath::IsWhite(color) && ddSource != nullptr && ddSource != this &&
        ddSource->surface && !ddSource->hasAlpha && ddSource->surface->format == view.tables->format) {
        // The display's own stretching copy between surfaces, honouring the
        // source's colour key.
        RenderRequest q = SurfaceRequest();
        q.source = ddSource;
        q.destRect = destRect;
        q.sourceRect = sourceRect;
        q.clip = clip;
        StretchMapping map;
        const Surface& from = *ddSource->surface;
        Surface& to = *surface;
        // When there is nothing to map the loops are skipped, yet the lock is still released
        // below.
        if (MapStretch(q, view.width, view.height, false, map)) {
            for (int i = 0; i < map.c.height; ++i) {
                const int sy = map.SourceRow16(i);
                for (int j = 0; j < map.c.width; ++j) {
                    const uint32_t word = from.Get(map.SourceColumn16(j), sy);
                    // Keyed source pixels leave the destination as it is.
                    if (from.hasColorKey && word == from.colorKey) continue;
                    to.Set(map.c.x + j, map.c.y + i, word);
                }
            }
        }
        FinishSurfaceDraw();
        return;
    }
    MemoryImage* src = source != this ? SourceOf(source) : nullptr;
    if (src != nullptr) {
        RenderRequest q = SurfaceRequest();
        q.SetStretched(src, destRect, sourceRect, clip, color, mode);
        // `fast` picks the routine only; the request is the same for both.
        SoftwareRenderer::Run(fast ? RenderOp::StretchFast : RenderOp::StretchSmooth, q);
    }
    FinishSurfaceDraw();
}

void DDImage::BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                                    const Color& color, int mode, bool fast) {
    if (D3DInterface* d3d = HardwarePath()) {
        MemoryImage* src = HardwareSource(source, this);
        if (src != nullptr && d3d->BlitStretched(src, destRect, sourceRect, clip, color, mode, fast, true)) return;
    }
    // No memory version is called here, so without a surface nothing is drawn.
    if (ChoosePath() != Path::Surface) return;
    MemoryImage* src = source != this ? SourceOf(source) : nullptr;
    if (src != nullptr) {
        RenderRequest q = SurfaceRequest();
        q.SetStretched(src, destRect, sourceRect, clip, color, mode);
        // The smooth routine serves both directions and needs this flag to mirror, while the fast
        // one has a mirrored operation of its own.
        q.mirrored = true;
        SoftwareRenderer::Run(fast ? RenderOp::StretchFastMirrored : RenderOp::StretchSmooth, q);
    }
    FinishSurfaceDraw();
}

}  // namespace Kesto
