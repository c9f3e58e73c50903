// Pixel storage, derived caches and the drawing entry points of MemoryImage.
// The per-pixel rules are in the software renderer's routines.
#include "graphics/MemoryImage.h"

#include "graphics/ImageRegistry.h"
#include "graphics/SoftwareRenderer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace Kesto {

namespace {

// Whether any alpha is 0 (`trans`) and any is strictly between 0 and 255
// (`partial`), copying the words to `to` on the way when it is given.
// Without branches inside a block the compiler keeps the test in vector
// registers; a scan alone stops once both answers are known.
void CopyAndScanAlpha(const uint32_t* from, uint32_t* to, size_t count, bool& trans, bool& partial) {
    trans = partial = false;
    for (size_t start = 0; start < count; start += 4096) {
        // Only a pure scan may stop early; a copy has to reach the last word whatever the flags
        // say.
        if (to == nullptr && trans && partial) return;
        const size_t end = std::min(count, start + 4096);
        uint32_t zero = 0, between = 0;
        if (to != nullptr) {
            for (size_t i = start; i < end; ++i) {
                const uint32_t p = from[i];
                to[i] = p;
                zero |= (p >> 24) == 0 ? 1u : 0u;
                // One unsigned comparison tests both ends: alpha 0 wraps to 0xFFFFFFFF and 255
                // becomes 254, so both fail, while 1 to 254 pass.
                between |= (p >> 24) - 1u < 254u ? 1u : 0u;
            }
        } else {
            for (size_t i = start; i < end; ++i) {
                const uint32_t a = from[i] >> 24;
                zero |= a == 0 ? 1u : 0u;
                between |= a - 1u < 254u ? 1u : 0u;
            }
        }
        trans = trans || zero != 0;
        partial = partial || between != 0;
    }
}

// The wide loop when the renderer's fast routines are on: a fresh picture's
// copy is half the cost of drawing it once.
void ScanAlpha(const uint32_t* from, uint32_t* to, size_t count, bool& trans, bool& partial) {
    // When the fast routine returns false the plain loop does the whole job again, starting by
    // resetting both flags.
    if (SoftwareRenderer::FastPathsEnabled() &&
        FastRoutines::CopyAndScanAlpha(from, to, count, trans, partial))
        return;
    CopyAndScanAlpha(from, to, count, trans, partial);
}

}  // namespace

uint32_t PremultiplyToFormat(uint32_t s, const PixelFormat& f) {
    // Alpha plus one gives a factor of 1 to 256, so after the shift by 8 an opaque pixel keeps its
    // exact channels and alpha 0 yields zero. Red 255 at alpha 127 is scaled by 128 to 127 in an
    // 8-bit channel, or to 15 in a 5-bit one. The largest product, 0xFF0000 * 256, still fits 32
    // bits.
    const uint32_t m = (s >> 24) + 1;
    const uint32_t r = (((s & 0x00FF0000u) * m) >> 8 >> (24 - f.redBits) << f.redShift) & f.redMask;
    const uint32_t g = (((s & 0x0000FF00u) * m) >> 8 >> (16 - f.greenBits) << f.greenShift) & f.greenMask;
    const uint32_t b = (((s & 0x000000FFu) * m) >> 8 >> (8 - f.blueBits) << f.blueShift) & f.blueMask;
    return r | g | b | (s & 0xFF000000u);
}

MemoryImage::MemoryImage(ImageRegistry* registry) : app(registry) {
    if (app != nullptr) app->RegisterImage(this);
}

// The registry is looked up once, at construction; a later SetCurrent() does not move images that
// already exist.
MemoryImage::MemoryImage() : MemoryImage(ImageRegistry::Current()) {}

// Existing caches are copied along with the pixels, which is why cacheFormat comes too. The change
// count and content stamp are not copied: the new image counts from 0 and has a stamp of its own.
MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other),
      hasTrans(other.hasTrans),
      hasAlpha(other.hasAlpha),
      isVolatile(other.isVolatile),
      transparencyStale(other.transparencyStale),
      app(other.app),
      cacheFormat(other.cacheFormat) {
    const size_t count = PixelCount();
    auto copyWords = [](const std::unique_ptr<uint32_t[]>& from, size_t n) {
        auto to = std::make_unique<uint32_t[]>(n);
        std::copy_n(from.get(), n, to.get());
        return to;
    };
    auto copyBytes = [](const std::unique_ptr<uint8_t[]>& from, size_t n) {
        auto to = std::make_unique<uint8_t[]>(n);
        std::copy_n(from.get(), n, to.get());
        return to;
    };
    // A source in palette form only has a premultiplied table of 256 words, any other source one
    // word a pixel; the copy below needs the right length to stay inside the buffer.
    const bool sourcePalettised = other.HasPaletteForm() && !other.bits;
    if (other.bits) bits = copyWords(other.bits, count);
    if (other.paletteColors) paletteColors = copyWords(other.paletteColors, 256);
    if (other.paletteIndices) paletteIndices = copyBytes(other.paletteIndices, count);
    if (other.premultipliedPixels) premultipliedPixels = copyWords(other.premultipliedPixels, sourcePalettised ? 256 : count);
    if (other.alphaRuns) alphaRuns = copyBytes(other.alphaRuns, count);
    if (other.additiveRuns) additiveRuns = copyBytes(other.additiveRuns, count);
    if (!other.bits && !other.HasPaletteForm()) {
        // Copy the (zeroed) pixels the source would give, and leave the source
        // as it was.
        auto& source = const_cast<MemoryImage&>(other);
        const uint32_t* pixels = source.GetPixels();
        bits = std::make_unique<uint32_t[]>(count);
        if (pixels != nullptr) std::copy_n(pixels, count, bits.get());
        source.bits.reset();
    }
    if (app != nullptr) app->RegisterImage(this);
}

// Unregistering comes first, while the buffers still exist, so the registry does not list an image
// that is half torn down. Called from here, DeleteTextureData() is this class's own version, even
// for a derived object.
MemoryImage::~MemoryImage() {
    if (app != nullptr) app->UnregisterImage(this);
    DeleteTextureData();
}

// --- derived data ----------------------------------------------------------

namespace {

// Run coding shared by both run tables: per row, each byte is the number of
// pixels from it to the end of its run of equal class, capped at 255.
template <typename ClassOf>
void BuildRuns(uint8_t* out, int width, int height, ClassOf classOf) {
    // Each row is walked from right to left, because a pixel's count is its right neighbour's plus
    // one when the classes match. Classes 0 0 1 1 1 give 2 1 3 2 1. The start value -1 equals no
    // class, so runs end at the row's edge. Only the stored byte is capped: in a run of 300 the
    // first 46 pixels hold 255, and a reader that skips 255 lands inside the same run.
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * width;
        int run = 0;
        int previousClass = -1;
        for (int x = width - 1; x >= 0; --x) {
            const int c = classOf(x, y);
            run = (c == previousClass) ? run + 1 : 1;
            previousClass = c;
            row[x] = static_cast<uint8_t>(std::min(run, 255));
        }
    }
}

// The numbers are mere labels for BuildRuns, which only compares them for equality.
int AlphaClass(uint32_t pixel) {
    const uint32_t a = pixel >> 24;
    return a == 0 ? 0 : (a == 255 ? 1 : 2);
}

}  // namespace

// The returned buffer belongs to the image and lasts until the caches are dropped or another
// format is asked for. Committing first means that hasTrans and hasAlpha match the pixels the
// words are made from, unless they are forced.
uint32_t* MemoryImage::GetPremultipliedPixels(const PixelFormat& format) {
    CommitPixels();
    if (premultipliedPixels && cacheFormat == format) return premultipliedPixels.get();
    premultipliedPixels.reset();
    // Whether a word is black depends on the format: an opaque blue of 7 survives in 8 bits but
    // becomes 0 in 5. The alpha runs look at source alpha only and stay valid.
    additiveRuns.reset();
    cacheFormat = format;
    // In palette form the table is indexed by palette entry, not by pixel, so a reader must go
    // through paletteIndices.
    if (HasPaletteForm() && !bits) {
        premultipliedPixels = std::make_unique<uint32_t[]>(256);
        for (int i = 0; i < 256; ++i) premultipliedPixels[i] = PremultiplyToFormat(paletteColors[i], format);
        return premultipliedPixels.get();
    }
    const uint32_t* pixels = GetPixels();
    const size_t count = PixelCount();
    premultipliedPixels = std::make_unique<uint32_t[]>(count);
    for (size_t i = 0; i < count; ++i) premultipliedPixels[i] = PremultiplyToFormat(pixels[i], format);
    return premultipliedPixels.get();
}

uint8_t* MemoryImage::GetAlphaRuns() {
    CommitPixels();
    if (alphaRuns) return alphaRuns.get();
    alphaRuns = std::make_unique<uint8_t[]>(PixelCount());
    // PixelAt() needs one of the two forms; an image that has neither gets zeroed pixels here and
    // so comes out as fully transparent runs.
    if (!bits && !HasPaletteForm()) GetPixels();
    BuildRuns(alphaRuns.get(), width, height, [this](int x, int y) { return AlphaClass(PixelAt(x, y)); });
    return alphaRuns.get();
}

uint8_t* MemoryImage::GetAdditiveRuns(const PixelFormat& format) {
    // This call has to precede the test for existing runs: when the format differs from the cached
    // one it drops them, and testing first would return runs of the old format.
    const uint32_t* native = GetPremultipliedPixels(format);
    if (additiveRuns) return additiveRuns.get();
    additiveRuns = std::make_unique<uint8_t[]>(PixelCount());
    const bool palettised = HasPaletteForm() && !bits;
    BuildRuns(additiveRuns.get(), width, height, [&](int x, int y) {
        const size_t index = static_cast<size_t>(y) * width + x;
        const uint32_t word = palettised ? native[paletteIndices[index]] : native[index];
        // The alpha byte is masked off, otherwise opaque black would count as non-black.
        return (word & 0x00FFFFFFu) != 0 ? 1 : 0;
    });
    return additiveRuns.get();
}

void MemoryImage::DropSoftwareCaches() {
    premultipliedPixels.reset();
    additiveRuns.reset();
    alphaRuns.reset();
}

void MemoryImage::DeleteTextureData() { textureData.reset(); }

void MemoryImage::DropAllCaches() {
    DropSoftwareCaches();
    DeleteTextureData();
}

// The atomic increment hands each caller a different number, also across threads. Relaxed order is
// enough because no other data is published through the stamp. Counting starts at 1, so 0 is not
// given out.
uint64_t MemoryImage::NewContentStamp() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// The flags are only marked stale here, so a series of draws pays for at most one scan, at the
// next CommitPixels(). Raising the count also invalidates what SetPixels() saw. The hardware copy
// is not dropped.
void MemoryImage::PixelsChanged() {
    ++pixelChangeCount;
    contentStamp = NewContentStamp();
    transparencyStale = true;
    premultipliedPixels.reset();
    alphaRuns.reset();
    additiveRuns.reset();
}

void MemoryImage::CommitPixels() {
    // With forced flags the stale mark stays set and the given values stand.
    if (!transparencyStale || forcedMode) return;
    hasAlpha = false;
    // The answer recorded by SetPixels() holds only while no write has come after it; equal counts
    // prove that.
    if (bits && scannedChangeCount == pixelChangeCount) {
        hasTrans = scannedTrans;
        hasAlpha = scannedPartial;
    } else if (bits) {
        bool trans = false, partial = false;
        ScanAlpha(bits.get(), nullptr, PixelCount(), trans, partial);
        hasTrans = trans;
        hasAlpha = partial;
    } else if (HasPaletteForm()) {
        hasTrans = false;
        // The palette is scanned instead of the pixels, so an entry that no pixel uses still
        // counts towards the flags.
        for (int i = 0; i < 256; ++i) {
            const uint32_t a = paletteColors[i] >> 24;
            if (a == 0) hasTrans = true;
            else if (a != 255) hasAlpha = true;
        }
    } else {
        // With no pixels in either form GetPixels() would give zeroes, so the image counts as
        // transparent without allocating them.
        hasTrans = true;
    }
    transparencyStale = false;
}

// The alpha runs stay, since they do not depend on the display format.
void MemoryImage::DropDisplayCaches() {
    premultipliedPixels.reset();
    additiveRuns.reset();
}

// --- storage ---------------------------------------------------------------

void MemoryImage::Clear() {
    // GetPixels() expands a palette form first, so a cleared image is always in 32-bit form.
    uint32_t* pixels = GetPixels();
    if (pixels != nullptr) std::fill_n(pixels, PixelCount(), 0u);
    PixelsChanged();
}

void MemoryImage::SetPixels(const uint32_t* pixels, int w, int h) {
    // Negative sizes count as 0, here and in the stored size, so they cannot turn into huge
    // unsigned counts.
    const size_t count = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
    // The same pixel count keeps its storage: a picture replaced every frame
    // costs a copy, not fresh pages from the system each time.
    if (!bits || PixelCount() != count) bits = std::make_unique_for_overwrite<uint32_t[]>(count);
    paletteColors.reset();
    paletteIndices.reset();
    // The size is stored only now because the storage test above needs PixelCount() of the old
    // one. Going from 100 by 50 to 50 by 100 keeps the buffer, as both hold 5000 pixels.
    width = std::max(w, 0);
    height = std::max(h, 0);
    bool trans = false, partial = false;
    if (pixels != nullptr) {
        ScanAlpha(pixels, bits.get(), count, trans, partial);
    } else {
        std::fill_n(bits.get(), count, 0u);
        // A null source gives transparent black throughout, unless there are no pixels at all.
        trans = count > 0;
    }
    // This must run before the scan result is stored: it raises pixelChangeCount, and a count
    // noted earlier would not match, making CommitPixels() scan the pixels a second time.
    PixelsChanged();
    // The copy has seen every alpha: CommitPixels takes the answer from it.
    scannedTrans = trans;
    scannedPartial = partial;
    scannedChangeCount = pixelChangeCount;
    CommitPixels();
}

void MemoryImage::Create(int w, int h) {
    bits.reset();
    paletteColors.reset();
    paletteIndices.reset();
    width = std::max(w, 0);
    height = std::max(h, 0);
    // These values are provisional. If no pixels have been made by the next commit, it keeps
    // hasTrans and clears hasAlpha, unless the flags are forced.
    hasTrans = true;
    hasAlpha = true;
    PixelsChanged();
}

uint32_t* MemoryImage::GetPixels() {
    if (bits) return bits.get();
    const size_t count = PixelCount();
    bits = std::make_unique<uint32_t[]>(count);  // zeroed
    if (HasPaletteForm()) {
        // Expansion changes the storage but no pixel value, so the flags, the run tables and the
        // content stamp remain valid and PixelsChanged() is not needed.
        for (size_t i = 0; i < count; ++i) bits[i] = paletteColors[paletteIndices[i]];
        paletteIndices.reset();
        paletteColors.reset();
        premultipliedPixels.reset();  // a 256-entry table no longer fits
    }
    return bits.get();
}

// An empty image still gets a non-null, zero-length array from GetPixels(), so emptiness has to be
// judged by the pixel count.
uint32_t* MemoryImage::WritablePixels() {
    uint32_t* pixels = GetPixels();
    return PixelCount() == 0 ? nullptr : pixels;
}

// The given values outlast later SetPixels() calls and drawing, because CommitPixels() returns
// early from now on.
void MemoryImage::ForceTransparencyFlags(bool trans, bool alpha) {
    forcedMode = true;
    hasTrans = trans;
    hasAlpha = alpha;
}

void MemoryImage::MarkVolatile(bool isVolatileNow) { isVolatile = isVolatileNow; }

bool MemoryImage::Palletize() {
    // The flags are settled from the real pixels before the conversion. Scanned afterwards, the
    // unused zero entries of the palette would report transparency that an opaque picture does not
    // have.
    CommitPixels();
    if (HasPaletteForm() && !bits) return true;
    const uint32_t* pixels = GetPixels();
    const size_t count = PixelCount();
    if (pixels == nullptr || count == 0) return false;

    auto colors = std::make_unique<uint32_t[]>(256);  // unused entries stay 0
    auto indices = std::make_unique<uint8_t[]>(count);
    // Sorting by colour allows a binary search, while the stored index keeps the order of first
    // appearance. Blue, black, blue gives palette entries blue and black and indices 0, 1, 0,
    // though black sorts first here.
    std::vector<std::pair<uint32_t, uint8_t>> seen;  // sorted by colour
    seen.reserve(256);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t value = pixels[i];
        auto it = std::lower_bound(seen.begin(), seen.end(), value,
                                   [](const std::pair<uint32_t, uint8_t>& e, uint32_t v) { return e.first < v; });
        if (it != seen.end() && it->first == value) {
            indices[i] = it->second;
            continue;
        }
        // The test comes before the insertion, so an index never exceeds 255 and fits its byte.
        // The new tables are still local at this point and are simply discarded.
        if (seen.size() == 256) return false;  // a 257th colour: the image keeps its bits
        const auto index = static_cast<uint8_t>(seen.size());
        colors[index] = value;
        seen.insert(it, {value, index});
        indices[i] = index;
    }
    paletteColors = std::move(colors);
    paletteIndices = std::move(indices);
    bits.reset();
    // One word a pixel no longer fits the 256-entry layout expected of a palette image. The run
    // tables describe unchanged pixel values and are kept.
    premultipliedPixels.reset();
    return true;
}

// A palette costs 256 * 4 = 1024 bytes plus one byte a pixel. A 100 by 100 palette image takes
// 11024 bytes before caches, against 40000 in 32-bit form.
int64_t MemoryImage::MemoryUsage() const {
    const int64_t count = static_cast<int64_t>(PixelCount());
    int64_t total = 0;
    if (bits) total += count * 4;
    if (HasPaletteForm()) total += count + 1024;
    if (premultipliedPixels) total += (HasPaletteForm() && !bits) ? 1024 : count * 4;
    if (alphaRuns) total += count;
    if (additiveRuns) total += count;
    if (textureData) total += textureData->MemoryUsage();
    return total;
}

// --- drawing ---------------------------------------------------------------

namespace {

// The view borrows the pixel pointer and copies the size and flags, so it describes the image only
// for the request being built.
MemoryView ViewOf(MemoryImage& image, uint32_t* pixels) {
    MemoryView view;
    view.bits = pixels;
    view.width = image.width;
    view.height = image.height;
    view.hasAlpha = image.hasAlpha;
    view.hasTrans = image.hasTrans;
    return view;
}

// A source that can be drawn: a MemoryImage with pixels in some form.
MemoryImage* DrawableSource(Image* source) {
    // A null source and an image of another kind both give null here, and the callers then draw
    // nothing.
    auto* memory = dynamic_cast<MemoryImage*>(source);
    if (memory == nullptr) return nullptr;
    if (!memory->bits && !memory->HasPaletteForm()) memory->GetPixels();
    return memory;
}

}  // namespace

void MemoryImage::FillRect(const Rect& rect, const Color& color, int) {
    // This test comes before WritablePixels(), which would expand a palette image to 32 bits for a
    // fill that draws nothing.
    if (rect.width <= 0 || rect.height <= 0) return;
    uint32_t* pixels = WritablePixels();
    if (pixels == nullptr) return;
    RenderRequest request;
    request.memory = ViewOf(*this, pixels);
    request.rect = rect;
    request.color = color;
    request.mode = 0;  // memory fills always blend normally
    SoftwareRenderer::Run(RenderOp::FillRect, request);
    PixelsChanged();
}

// There is no clipping here: the rectangle must already lie inside the image, or the fill writes
// outside the buffer. Zeroes are stored directly, since blending a transparent colour would leave
// the old pixels.
void MemoryImage::ClearRect(const Rect& rect) {
    uint32_t* pixels = WritablePixels();
    if (pixels != nullptr && rect.width > 0) {
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            std::fill_n(pixels + static_cast<size_t>(y) * width + rect.x, rect.width, 0u);
    }
    PixelsChanged();
}

void MemoryImage::DrawLine(double, double, double, double, const Color&, int) {}

void MemoryImage::Blit(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) {
    MemoryImage* src = DrawableSource(source);
    // Leaving here, before WritablePixels(), keeps the destination's form, caches and content
    // stamp as they were.
    if (src == nullptr || (mode != 0 && mode != 1)) return;
    uint32_t* pixels = WritablePixels();
    if (pixels == nullptr || sourceRect.width <= 0 || sourceRect.height <= 0) return;
    RenderRequest request;
    request.memory = ViewOf(*this, pixels);
    request.SetBlit(src, x, y, sourceRect, color, mode);
    SoftwareRenderer::Run(RenderOp::Blit, request);
    // The change is announced after the run, so that any cache built from this image while it was
    // drawn onto itself is dropped as well.
    PixelsChanged();
}

void MemoryImage::BlitAtFloat(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
                              const Color& color, int mode) {
    // An angle of zero leaves just the fractional position and the clip, so the rotated path
    // serves both operations and applies the same checks on source and mode.
    BlitRotated(source, x, y, sourceRect, clip, color, mode, 0.0, 0.0, 0.0);
}

void MemoryImage::BlitRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
                              const Color& color, int mode, double angle, double centerX, double centerY) {
    MemoryImage* src = DrawableSource(source);
    if (src == nullptr || (mode != 0 && mode != 1)) return;
    uint32_t* pixels = WritablePixels();
    if (pixels == nullptr) return;
    RenderRequest request;
    request.memory = ViewOf(*this, pixels);
    // Unlike Blit(), the clip travels with the request, because the area a turned rectangle covers
    // is not known to the caller as a plain source rectangle.
    request.SetRotated(src, x, y, sourceRect, clip, color, mode, angle, centerX, centerY);
    SoftwareRenderer::Run(RenderOp::BlitRotated, request);
    PixelsChanged();
}

void MemoryImage::BlitStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                                const Color& color, int mode, bool fast) {
    MemoryImage* src = DrawableSource(source);
    // Stretching onto memory composites alike in every mode: any mode draws.
    if (src == nullptr) return;
    uint32_t* pixels = WritablePixels();
    if (pixels == nullptr) return;
    RenderRequest request;
    request.memory = ViewOf(*this, pixels);
    request.SetStretched(src, destRect, sourceRect, clip, color, mode);
    // The flag selects only the operation; the request is the same for both.
    SoftwareRenderer::Run(fast ? RenderOp::StretchFast : RenderOp::StretchSmooth, request);
    PixelsChanged();
}

}  // namespace Kesto
