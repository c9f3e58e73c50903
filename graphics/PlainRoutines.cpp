// The plain routines: one per (operation, mode, destination kind), each a
// literal transcription of the integer rules, pixel by pixel, without run
// tables or other shortcuts. They are the reference the fast routines are
// tested against, and the fallback wherever no fast routine exists.
//
// Sections: memory blits; rotation; stretching; surface blits; fills and
// lines; registration.
#include "graphics/MemoryImage.h"
#include "graphics/PixelMath.h"
#include "graphics/RenderCores.h"
#include "graphics/SoftwareRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Kesto::PlainRoutines {

using namespace PixelMath;

namespace {

// Sat8 limits its index to 0..511 before reading this table, so callers may pass any sum of a
// destination channel and an added amount.
const uint8_t* S8() { return SoftwareRenderer::Saturate8(); }

// Rows follow each other without padding, so the stride is the width in pixels. The cast comes
// before the multiplication so the offset is computed as size_t rather than int. Nothing checks y;
// callers must pass a row inside the view.
uint32_t* MemRow(const MemoryView& view, int y) { return view.bits + static_cast<size_t>(y) * view.width; }

// --- memory blits ------------------------------------------------------------

void BlitNormalMemory(const RenderRequest& q) {
    const MemoryView& dest = q.memory;
    MemoryImage& src = *q.source;
    const Rect& sr = q.sourceRect;
    const bool white = IsWhite(q.color);
    // A tint rules out the opaque path even when the destination has no alpha, because OverOpaque
    // knows nothing of the tint.
    const bool opaqueDest = white && !dest.hasAlpha && !dest.hasTrans;
    if (opaqueDest) src.CommitPixels();  // this path reads the source's alpha runs, which commit first
    for (int j = 0; j < sr.height; ++j) {
        uint32_t* row = MemRow(dest, q.y + j) + q.x;
        for (int i = 0; i < sr.width; ++i) {
            // Source and destination advance together with no bounds test here, so the request
            // must already be clipped to both images.
            const uint32_t s = src.PixelAt(sr.x + i, sr.y + j);
            uint32_t& d = row[i];
            if (opaqueDest) {
                const uint32_t a = A(s);
                // Full alpha is copied rather than sent through OverOpaque, whose weights would
                // leave 1/256 of the old pixel: 200 over 100 at alpha 255 gives (200 * 255 + 100)
                // / 256 = 199, not 200.
                if (a == 255) d = s;
                else if (a != 0) d = OverOpaque(s, d);
            } else if (white) {
                // Composite divides by the resulting alpha, which is 0 when both pixels are fully
                // transparent. Testing the source alpha first keeps that case out.
                if (A(s) > 0) d = Composite(s, d);
            } else {
                // The word is filled only when CompositeTinted returns true, so it must not be
                // used otherwise. A tint alpha of 1 over a source alpha of 254 gives 254 / 255 =
                // 0, and the pixel stays as it was.
                uint32_t out;
                if (CompositeTinted(s, d, q.color, out)) d = out;
            }
        }
    }
}

void BlitAdditiveMemory(const RenderRequest& q) {
    const MemoryView& dest = q.memory;
    const MemoryImage& src = *q.source;
    const Rect& sr = q.sourceRect;
    // The tint factors are worked out once for the whole blit. A tint channel of 128 with tint
    // alpha 128 gives 128 * 128 / 255 = 64, so a source value of 200 without alpha adds 200 * 64 /
    // 256 = 50.
    const AdditiveAmounts amounts(q.color, src.hasAlpha);
    for (int j = 0; j < sr.height; ++j) {
        uint32_t* row = MemRow(dest, q.y + j) + q.x;
        // Apply keeps the destination's alpha byte and changes just the three colour channels.
        for (int i = 0; i < sr.width; ++i) row[i] = amounts.Apply(S8(), src.PixelAt(sr.x + i, sr.y + j), row[i]);
    }
}

// --- rotation ------------------------------------------------------------------

void BlitRotatedMemory(const RenderRequest& q) {
    const MemoryView& dest = q.memory;
    const bool white = IsWhite(q.color);
    // One callback serves both draw modes: RotateSpans supplies the position, the weight and the
    // three channel sums, and the callback does the blending with the pixel already there.
    RotateSpans(q, dest.width, dest.height, [&](int X, int Y, uint32_t weight, uint32_t sum[3]) {
        uint32_t& d = MemRow(dest, Y)[X];
        const uint32_t dc[3] = {R(d), G(d), B(d)};
        uint32_t out[3];
        if (q.mode == 0) {
            if (!white) TintSample(q.color, weight, sum);
            // A weight of 0 leaves the destination untouched. The test stands after the tint step
            // and before RotatedOver, so no blending is done for such a sample.
            if (weight == 0) return;
            uint32_t outA;
            RotatedOver(weight, sum, dc, A(d), out, outA);
            // Pack does not mask its arguments, so each channel is cut to a byte first; a larger
            // value would spill into the channel above it.
            d = Pack(outA, out[0] & 0xFF, out[1] & 0xFF, out[2] & 0xFF);
        } else {
            RotatedAdditive(q.color, sum, dc, out);
            // The destination's alpha is kept and 0 is packed in its place. The channels go in
            // unmasked, so this line relies on RotatedAdditive giving values from 0 to 255.
            d = (d & 0xFF000000u) | Pack(0, out[0], out[1], out[2]);
        }
    });
}

// --- stretching -------------------------------------------------------------------

void StretchFastMemory(const RenderRequest& q) {
    const MemoryView& dest = q.memory;
    const MemoryImage& src = *q.source;
    const bool white = IsWhite(q.color);
    StretchMapping map;
    // The mapping may be used only after MapStretch returns true; on false nothing is drawn.
    if (!MapStretch(q, dest.width, dest.height, false, map)) return;
    // Every sampled pixel is composited the same way whatever the draw mode.
    for (int i = 0; i < map.c.height; ++i) {
        // The source row depends on the destination row alone, so it is looked up once outside the
        // column loop.
        const int sy = map.SourceRow(i);
        uint32_t* row = MemRow(dest, map.c.y + i) + map.c.x;
        for (int j = 0; j < map.c.width; ++j) {
            const uint32_t s = src.PixelAt(map.SourceColumn(j), sy);
            // Besides saving work, this skip meets Composite's need for a source alpha above 0.
            if (A(s) == 0) continue;
            uint32_t& d = row[j];
            if (white) d = Composite(s, d);
            else {
                uint32_t out;
                if (CompositeTinted(s, d, q.color, out)) d = out;
            }
        }
    }
}

// The destination is passed separately from the request, which lets StretchSmoothSurface reuse the
// same core with a temporary image as its target.
void StretchSmoothMemory(const RenderRequest& q) { SmoothStretchInto(q, q.memory); }

// --- surface blits ---------------------------------------------------------------

template <typename Word>
Word* SurfRow(const SurfaceView& s, int y) {
    // The pitch is applied before the cast to Word, so it is not counted in Words, unlike the
    // width in MemRow. Callers add x to the returned pointer, where it does count in Words.
    return reinterpret_cast<Word*>(s.pixels + static_cast<size_t>(y) * s.pitch);
}

template <typename Word>
void BlitNormalSurface(const RenderRequest& q) {
    const SurfaceView& dest = q.surface;
    MemoryImage& src = *q.source;
    src.CommitPixels();  // native words are built after a commit
    // The rules depend on the display tables and the tint, not on the pixel, so one object serves
    // the whole blit.
    const SurfacePixelRules rules(*dest.tables, q.color);
    const Rect& sr = q.sourceRect;
    for (int j = 0; j < sr.height; ++j) {
        Word* row = SurfRow<Word>(dest, q.y + j) + q.x;
        for (int i = 0; i < sr.width; ++i) {
            // Mirroring reverses the reading order within the source rectangle, not the writing
            // order. With sr.x = 10 and a width of 4, i = 0 reads column 13 and i = 3 reads column
            // 10.
            const int sx = q.mirrored ? sr.x + sr.width - 1 - i : sr.x + i;
            const uint32_t native = PremultiplyToFormat(src.PixelAt(sx, sr.y + j), dest.tables->format);
            row[i] = static_cast<Word>(rules.Normal(row[i], native));
        }
    }
}

template <typename Word>
void BlitAdditiveSurface(const RenderRequest& q) {
    const SurfaceView& dest = q.surface;
    MemoryImage& src = *q.source;
    src.CommitPixels();  // native words are built after a commit
    const SurfacePixelRules rules(*dest.tables, q.color);
    const Rect& sr = q.sourceRect;
    for (int j = 0; j < sr.height; ++j) {
        Word* row = SurfRow<Word>(dest, q.y + j) + q.x;
        for (int i = 0; i < sr.width; ++i) {
            const int sx = q.mirrored ? sr.x + sr.width - 1 - i : sr.x + i;
            const uint32_t native = PremultiplyToFormat(src.PixelAt(sx, sr.y + j), dest.tables->format);
            // A word whose low 24 bits are all zero has no colour to add. The top byte is ignored,
            // so a word with bits only there is skipped too.
            if ((native & 0x00FFFFFFu) == 0) continue;
            row[i] = static_cast<Word>(rules.Additive(row[i], native));
        }
    }
}

template <typename Word>
void BlitMirroredNormalSurface(const RenderRequest& q) {
    // The request is const, so the flag is set on a copy; the source image itself is shared
    // through its pointer.
    RenderRequest mirrored = q;
    mirrored.mirrored = true;
    BlitNormalSurface<Word>(mirrored);
}

template <typename Word>
void BlitMirroredAdditiveSurface(const RenderRequest& q) {
    RenderRequest mirrored = q;
    mirrored.mirrored = true;
    BlitAdditiveSurface<Word>(mirrored);
}

template <typename Word>
void BlitRotatedSurface(const RenderRequest& q) {
    const SurfaceView& dest = q.surface;
    const Channels ch(dest.tables->format);
    const bool white = IsWhite(q.color);
    RotateSpans(q, dest.width, dest.height, [&](int X, int Y, uint32_t weight, uint32_t sum[3]) {
        Word& d = SurfRow<Word>(dest, Y)[X];
        // Channels are widened to 8 bits by shifting, with zeros in the low bits: a 5-bit red of
        // 31 reads as 248, and Write turns 248 back into 31.
        const uint32_t dc[3] = {ch.Read(d, 0), ch.Read(d, 1), ch.Read(d, 2)};
        uint32_t out[3];
        if (q.mode == 0) {
            if (!white) TintSample(q.color, weight, sum);
            if (weight == 0) return;
            uint32_t outA;
            // A surface pixel counts as fully opaque, hence the fixed 255. The resulting alpha is
            // not used afterwards.
            RotatedOver(weight, sum, dc, 255, out, outA);
        } else {
            RotatedAdditive(q.color, sum, dc, out);
        }
        // The word is rebuilt from the three channel fields alone, so bits outside the masks, such
        // as the top byte of an 8-8-8 word, become 0.
        d = static_cast<Word>(ch.Write(out[0] & 0xFF, 0) | ch.Write(out[1] & 0xFF, 1) | ch.Write(out[2] & 0xFF, 2));
    });
}

// The direction comes from the argument, not from q.mirrored, so the two wrappers below decide it
// whatever the request says.
template <typename Word>
void StretchFastSurfaceImpl(const RenderRequest& q, bool mirrored) {
    const SurfaceView& dest = q.surface;
    MemoryImage& src = *q.source;
    src.CommitPixels();  // native words are built after a commit
    const SurfacePixelRules rules(*dest.tables, q.color);
    StretchMapping map;
    if (!MapStretch(q, dest.width, dest.height, mirrored, map)) return;
    for (int i = 0; i < map.c.height; ++i) {
        const int sy = map.SourceRow16(i);
        Word* row = SurfRow<Word>(dest, map.c.y + i) + map.c.x;
        for (int j = 0; j < map.c.width; ++j) {
            // Only the column index is flipped; rows keep their order. In an area 5 pixels wide, j
            // = 0 uses index 4 when mirrored.
            const int sx = map.SourceColumn16(mirrored ? map.c.width - 1 - j : j);
            const uint32_t native = PremultiplyToFormat(src.PixelAt(sx, sy), dest.tables->format);
            // This tests the whole word in both modes, whereas BlitAdditiveSurface looks at the
            // low 24 bits alone.
            if (native == 0) continue;
            row[j] = static_cast<Word>(q.mode == 0 ? rules.Normal(row[j], native) : rules.Additive(row[j], native));
        }
    }
}

template <typename Word>
void StretchFastSurface(const RenderRequest& q) {
    StretchFastSurfaceImpl<Word>(q, false);
}
template <typename Word>
void StretchFastMirroredSurface(const RenderRequest& q) {
    StretchFastSurfaceImpl<Word>(q, true);
}

// Smooth stretching onto a surface goes through a temporary image of the
// clipped size, which is then blitted with the caller's tint and mode.
void StretchSmoothSurface(const RenderRequest& q) {
    // The intersection can have a negative size when nothing overlaps, so the test below must come
    // before the temporary image is created.
    const Rect c = q.destRect.Intersection(q.clip).Intersection(Rect(0, 0, q.surface.width, q.surface.height));
    if (c.width <= 0 || c.height <= 0) return;
    MemoryImage temp(nullptr);
    temp.Create(c.width, c.height);
    RenderRequest inner = q;
    inner.kind = DestKind::Memory;
    inner.memory.bits = temp.GetPixels();
    inner.memory.width = c.width;
    inner.memory.height = c.height;
    // The full stretch rectangle is moved into the temporary's coordinates rather than shrunk to
    // the clip, which keeps the scale. A destination at x = -20, 100 wide and cut at 0, stays at
    // -20 over an 80-pixel image, so its first 20 columns are dropped.
    inner.destRect = Rect(q.destRect.x - c.x, q.destRect.y - c.y, q.destRect.width, q.destRect.height);
    inner.clip = Rect(0, 0, c.width, c.height);
    SmoothStretchInto(inner, inner.memory);
    // The pixels were written through a raw pointer, so the image has to be told before the blit
    // reads it.
    temp.PixelsChanged();
    // This starts again from the caller's request, not from inner, so the surface destination,
    // tint and mode are back in force. The source points at a local image, which lives only until
    // this function returns.
    RenderRequest blit = q;
    blit.source = &temp;
    blit.x = c.x;
    blit.y = c.y;
    blit.sourceRect = Rect(0, 0, c.width, c.height);
    SoftwareRenderer::Run(q.mirrored ? RenderOp::BlitMirrored : RenderOp::Blit, blit);
}

// --- fills and lines ---------------------------------------------------------------

void FillMemory(const RenderRequest& q) {
    const MemoryView& dest = q.memory;
    const Color& color = q.color;
    const Rect& r = q.rect;
    // The draw mode is not consulted: Register enters this routine for both modes, so an additive
    // fill of memory blends like a normal one.
    if (color.alpha == 0) return;
    // An opaque colour overwrites without reading. The blend below would fall short, as white over
    // black with weight 255 gives 255 * 255 / 256 = 254.
    if (color.alpha == 255) {
        const uint32_t word = 0xFF000000u | (static_cast<uint32_t>(color.red) << 16) |
                              (static_cast<uint32_t>(color.green) << 8) | static_cast<uint32_t>(color.blue);
        for (int y = r.y; y < r.y + r.height; ++y) std::fill_n(MemRow(dest, y) + r.x, r.width, word);
        return;
    }
    const int64_t a = color.alpha;
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint32_t* row = MemRow(dest, y) + r.x;
        for (int i = 0; i < r.width; ++i) {
            const uint32_t d = row[i];
            const int64_t dA = A(d);
            const int64_t outA = dA + ((255 - dA) * a) / 255;
            if (outA <= 0) continue;
            // The weight is the fill's share of the resulting alpha. Alpha 128 over an opaque
            // pixel gives 128, so 200 over 100 becomes 150; over a fully transparent pixel it
            // gives 255.
            const int64_t w = (a * 255) / outA;
            const int64_t red = (color.red * w + R(d) * (256 - w)) / 256;
            const int64_t green = (color.green * w + G(d) * (256 - w)) / 256;
            // Blue truncates each product separately, so it can end one lower than red or green.
            // With weight 128 and 101 on both sides, red gives 101 but blue gives 50 + 50 = 100.
            const int64_t blue = (B(d) * (256 - w)) / 256 + (color.blue * w) / 256;
            row[i] = Pack(static_cast<uint32_t>(outA) & 0xFF, static_cast<uint32_t>(red) & 0xFF,
                          static_cast<uint32_t>(green) & 0xFF, static_cast<uint32_t>(blue) & 0xFF);
        }
    }
}

template <typename Word>
void FillNormalSurface(const RenderRequest& q) {
    const SurfaceView& dest = q.surface;
    // The last argument tells the rules whether display words are 16 bits wide, taken from the
    // Word type that Register chose for the destination kind.
    const SurfaceFillRules rules(*dest.tables, q.color, sizeof(Word) == 2);
    const Rect& r = q.rect;
    for (int y = r.y; y < r.y + r.height; ++y) {
        Word* row = SurfRow<Word>(dest, y) + r.x;
        for (int i = 0; i < r.width; ++i) row[i] = static_cast<Word>(rules.FillNormal(row[i]));
    }
}

template <typename Word>
void FillAdditiveSurface(const RenderRequest& q) {
    const SurfaceView& dest = q.surface;
    const SurfaceFillRules rules(*dest.tables, q.color, sizeof(Word) == 2);
    const Rect& r = q.rect;
    for (int y = r.y; y < r.y + r.height; ++y) {
        Word* row = SurfRow<Word>(dest, y) + r.x;
        for (int i = 0; i < r.width; ++i) row[i] = static_cast<Word>(rules.Additive(row[i]));
    }
}

template <typename Word>
void LineSurface(const RenderRequest& q) {
    const SurfaceView& dest = q.surface;
    const SurfaceFillRules rules(*dest.tables, q.color, sizeof(Word) == 2);
    // Horizontal and vertical lines become one-pixel-thick fills. A single point has equal y
    // values and takes the first branch, as a 1 by 1 rectangle.
    if (q.y1 == q.y2 || q.x1 == q.x2) {
        RenderRequest fill = q;
        if (q.y1 == q.y2) {
            const int left = static_cast<int>(std::min(q.x1, q.x2));
            const int right = static_cast<int>(std::max(q.x1, q.x2));
            // Both end points belong to the line, hence the + 1: x from 3 to 7 covers 5 pixels.
            // Taking the minimum and maximum first makes the order of the ends irrelevant.
            fill.rect = Rect(left, static_cast<int>(q.y1), right - left + 1, 1);
        } else {
            const int top = static_cast<int>(std::min(q.y1, q.y2));
            const int bottom = static_cast<int>(std::max(q.y1, q.y2));
            fill.rect = Rect(static_cast<int>(q.x1), top, 1, bottom - top + 1);
        }
        // The copied request carries the tint, mode and destination kind, so the fill follows the
        // same draw mode as the line.
        SoftwareRenderer::Run(RenderOp::FillRect, fill);
        return;
    }
    StepLine(q.x1, q.y1, q.x2, q.y2, [&](int x, int y) {
        // This return leaves only the callback, so stepping goes on and a line that starts outside
        // the surface still draws the part within it.
        if (x < 0 || y < 0 || x >= dest.width || y >= dest.height) return;
        Word& d = SurfRow<Word>(dest, y)[x];
        d = static_cast<Word>(q.mode == 0 ? rules.LineNormal(d) : rules.Additive(d));
    });
}

}  // namespace

// Only the plain slot of an entry is written. Combinations not listed, such as lines or mirrored
// blits onto memory, keep whatever the table held before.
void Register(RoutineEntry table[RENDER_OP_COUNT][2][DEST_KIND_COUNT]) {
    auto set = [&](RenderOp op, int mode, DestKind kind, RenderRoutine routine) {
        table[static_cast<int>(op)][mode][static_cast<int>(kind)].plain = routine;
    };
    constexpr DestKind M = DestKind::Memory, S16 = DestKind::Surface16, S32 = DestKind::Surface32;
    set(RenderOp::Blit, 0, M, BlitNormalMemory);
    set(RenderOp::Blit, 1, M, BlitAdditiveMemory);
    set(RenderOp::BlitRotated, 0, M, BlitRotatedMemory);
    set(RenderOp::BlitRotated, 1, M, BlitRotatedMemory);
    set(RenderOp::StretchFast, 0, M, StretchFastMemory);
    set(RenderOp::StretchFast, 1, M, StretchFastMemory);
    set(RenderOp::StretchSmooth, 0, M, StretchSmoothMemory);
    set(RenderOp::StretchSmooth, 1, M, StretchSmoothMemory);
    set(RenderOp::FillRect, 0, M, FillMemory);
    set(RenderOp::FillRect, 1, M, FillMemory);

    set(RenderOp::Blit, 0, S16, BlitNormalSurface<uint16_t>);
    set(RenderOp::Blit, 0, S32, BlitNormalSurface<uint32_t>);
    set(RenderOp::Blit, 1, S16, BlitAdditiveSurface<uint16_t>);
    set(RenderOp::Blit, 1, S32, BlitAdditiveSurface<uint32_t>);
    set(RenderOp::BlitMirrored, 0, S16, BlitMirroredNormalSurface<uint16_t>);
    set(RenderOp::BlitMirrored, 0, S32, BlitMirroredNormalSurface<uint32_t>);
    set(RenderOp::BlitMirrored, 1, S16, BlitMirroredAdditiveSurface<uint16_t>);
    set(RenderOp::BlitMirrored, 1, S32, BlitMirroredAdditiveSurface<uint32_t>);
    // These operations share one routine for both modes: it either reads the mode itself or, like
    // StretchSmoothSurface, passes it on in the request. That one also needs no Word type, since
    // Run picks the final blit by destination kind.
    for (int mode = 0; mode < 2; ++mode) {
        set(RenderOp::BlitRotated, mode, S16, BlitRotatedSurface<uint16_t>);
        set(RenderOp::BlitRotated, mode, S32, BlitRotatedSurface<uint32_t>);
        set(RenderOp::StretchFast, mode, S16, StretchFastSurface<uint16_t>);
        set(RenderOp::StretchFast, mode, S32, StretchFastSurface<uint32_t>);
        set(RenderOp::StretchFastMirrored, mode, S16, StretchFastMirroredSurface<uint16_t>);
        set(RenderOp::StretchFastMirrored, mode, S32, StretchFastMirroredSurface<uint32_t>);
        set(RenderOp::StretchSmooth, mode, S16, StretchSmoothSurface);
        set(RenderOp::StretchSmooth, mode, S32, StretchSmoothSurface);
        set(RenderOp::DrawLine, mode, S16, LineSurface<uint16_t>);
        set(RenderOp::DrawLine, mode, S32, LineSurface<uint32_t>);
    }
    set(RenderOp::FillRect, 0, S16, FillNormalSurface<uint16_t>);
    set(RenderOp::FillRect, 0, S32, FillNormalSurface<uint32_t>);
    set(RenderOp::FillRect, 1, S16, FillAdditiveSurface<uint16_t>);
    set(RenderOp::FillRect, 1, S32, FillAdditiveSurface<uint32_t>);
}

}  // namespace Kesto::PlainRoutines
