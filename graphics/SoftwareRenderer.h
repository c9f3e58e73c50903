// The software renderer's dispatch: every pixel-writing request is a
// RenderRequest sent to the routine registered for its (operation, draw mode,
// destination kind). Each entry has one plain routine that follows the
// integer rules literally, and may have a fast routine that must produce the
// same pixels; SetFastPathsEnabled(false) routes everything to the plain
// ones so tests can compare the two.
//
// Callers own the bookkeeping: a MemoryImage destination is prepared with
// GetPixels before and PixelsChanged after; a surface destination is locked
// around the call.
#pragma once

#include "graphics/Color.h"
#include "graphics/DisplayTables.h"
#include "graphics/Rect.h"

#include <cstdint>

namespace Kesto {

class MemoryImage;

/// What a routine writes into: memory words, or a 16- or 32-bit surface.
enum class DestKind { Memory = 0, Surface16 = 1, Surface32 = 2 };
/// Destination kinds, for table sizes.
inline constexpr int DEST_KIND_COUNT = 3;

/// The pixel-writing operations, one routine set each.
enum class RenderOp {
    Blit = 0,
    BlitMirrored,
    BlitRotated,
    StretchFast,
    StretchFastMirrored,
    StretchSmooth,
    FillRect,
    DrawLine,
};
/// Operations, for table sizes.
inline constexpr int RENDER_OP_COUNT = 8;

/// A destination in the display's pixel format (16 or 32 bits per pixel).
struct SurfaceView {
    /// The first byte of the top row.
    uint8_t* pixels = nullptr;
    /// Bytes per row.
    int pitch = 0;  // bytes per row
    /// Size in pixels.
    ///@{
    int width = 0;
    int height = 0;
    ///@}
    /// The display format's tables; not owned.
    const DisplayTables* tables = nullptr;
};

/// A 32-bit ARGB destination and the transparency flags as they stand.
struct MemoryView {
    /// The first pixel of the top row; rows have no gaps.
    uint32_t* bits = nullptr;
    /// Size in pixels.
    ///@{
    int width = 0;
    int height = 0;
    ///@}
    /// Some pixel is partly transparent; some pixel is fully transparent.
    ///@{
    bool hasAlpha = false;
    bool hasTrans = false;
    ///@}
};

/// One pixel-writing request: the destination, the source and the
/// parameters of its operation; unused fields are ignored.
struct RenderRequest {
    /// Which destination view is used.
    DestKind kind = DestKind::Memory;
    /// The destination views.
    ///@{
    MemoryView memory;
    SurfaceView surface;
    ///@}
    /// The image drawn from; not owned.
    MemoryImage* source = nullptr;
    /// Blit position.
    ///@{
    int x = 0, y = 0;              // Blit position
    ///@}
    /// BlitRotated position.
    ///@{
    double fx = 0.0, fy = 0.0;     // BlitRotated position
    ///@}
    /// The part of the source drawn.
    Rect sourceRect;
    /// Stretch target before clipping.
    Rect destRect;                 // stretch target before clipping
    /// Clip rectangle in destination pixels.
    Rect clip;
    /// The rectangle FillRect fills.
    Rect rect;                     // FillRect
    /// The line's ends (DrawLine).
    ///@{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // DrawLine
    ///@}
    /// Tint, or the fill and line colour.
    Color color = Color::White;    // tint, or the fill / line colour
    /// Draw mode: 0 normal, 1 additive.
    int mode = 0;
    /// The turn in radians and its centre in source pixels (BlitRotated).
    ///@{
    double angle = 0.0, centerX = 0.0, centerY = 0.0;
    ///@}
    /// A smooth stretch onto a surface maps the source mirrored.
    bool mirrored = false;  // smooth stretch onto a surface: mirrored mapping

    /// The source side of each image drawing; the destination is set apart
    /// (a memory view or a surface).
    RenderRequest& SetBlit(MemoryImage* src, int px, int py, const Rect& from, const Color& tint, int drawMode) {
        source = src;
        x = px;
        y = py;
        sourceRect = from;
        color = tint;
        mode = drawMode;
        return *this;
    }
    /// As SetBlit(), for BlitRotated.
    RenderRequest& SetRotated(MemoryImage* src, double px, double py, const Rect& from, const Rect& clipTo,
                              const Color& tint, int drawMode, double turn, double cx, double cy) {
        source = src;
        fx = px;
        fy = py;
        sourceRect = from;
        clip = clipTo;
        color = tint;
        mode = drawMode;
        angle = turn;
        centerX = cx;
        centerY = cy;
        return *this;
    }
    /// As SetBlit(), for the stretches.
    RenderRequest& SetStretched(MemoryImage* src, const Rect& to, const Rect& from, const Rect& clipTo,
                                const Color& tint, int drawMode) {
        source = src;
        destRect = to;
        sourceRect = from;
        clip = clipTo;
        color = tint;
        mode = drawMode;
        return *this;
    }
};

/// One routine of the dispatch table.
using RenderRoutine = void (*)(const RenderRequest&);

/// The routines of one (operation, mode, destination kind): the plain one,
/// always there, and a fast one that may be null.
struct RoutineEntry {
    /// Follows the integer rules literally.
    RenderRoutine plain = nullptr;
    /// Must write the same pixels as the plain one; may be null.
    RenderRoutine fast = nullptr;
};

/// Runs pixel-writing requests through the dispatch table.
class SoftwareRenderer {
public:
    /// Runs the routine for the request; modes other than normal and additive
    /// draw nothing.
    static void Run(RenderOp op, const RenderRequest& request);
    /// Any mode may be asked for: a stretch onto memory treats every mode as
    /// normal, other drawings have no routines for modes other than 0 and 1.
    static const RoutineEntry& Entry(RenderOp op, int mode, DestKind kind);
    /// Off, every request runs its plain routine (tests compare the two).
    ///@{
    static void SetFastPathsEnabled(bool enabled);
    static bool FastPathsEnabled();
    ///@}

    /// The byte saturation table: S8[i] = min(i, 255) for i in 0..511.
    static const uint8_t* Saturate8();
};

// Routine sets, registered into the table by the renderer.
namespace PlainRoutines {
void Register(RoutineEntry table[RENDER_OP_COUNT][2][DEST_KIND_COUNT]);
}
namespace FastRoutines {
void Register(RoutineEntry table[RENDER_OP_COUNT][2][DEST_KIND_COUNT]);
/// MemoryImage's copy and alpha scan with wide registers: the same answers
/// and words as the plain loop; false (nothing done) where the processor has
/// no AVX2.
bool CopyAndScanAlpha(const uint32_t* from, uint32_t* to, size_t count, bool& trans, bool& partial);
/// Off, the AVX2 kernels run where the processor also has AVX-512, so that
/// tests compare both widths with the plain routines.
void SetAvx512Enabled(bool enabled);
/// The processor has AVX-512 (F and BW), whether or not it is switched off.
bool Avx512Available();
}

}  // namespace Kesto
