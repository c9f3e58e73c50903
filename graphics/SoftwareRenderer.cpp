#include "graphics/SoftwareRenderer.h"

#include "graphics/MemoryImage.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace Kesto {

namespace {

struct Table {
    RoutineEntry entries[RENDER_OP_COUNT][2][DEST_KIND_COUNT];
    Table() {
        PlainRoutines::Register(entries);
        FastRoutines::Register(entries);
    }
};

const Table& TheTable() {
    static const Table table;
    return table;
}

std::atomic<bool> fastPaths{true};

const std::array<uint8_t, 512> saturate8 = [] {
    std::array<uint8_t, 512> t{};
    for (int i = 0; i < 512; ++i) t[i] = static_cast<uint8_t>(i < 256 ? i : 255);
    return t;
}();

// Keeps a blit inside both images: the rectangles come clipped from
// Graphics, but a bad caller must not write or read outside the pixels.
bool ClipBlit(RenderRequest& q, int destW, int destH, bool mirrored) {
    Rect& sr = q.sourceRect;
    const Rect inSource = sr.Intersection(Rect(0, 0, q.source->width, q.source->height));
    if (inSource != sr) {
        const int cutLeft = inSource.x - sr.x, cutRight = (sr.x + sr.width) - (inSource.x + inSource.width);
        q.x += mirrored ? cutRight : cutLeft;
        q.y += inSource.y - sr.y;
        sr = inSource;
    }
    if (sr.width <= 0 || sr.height <= 0) return false;
    const Rect placed(q.x, q.y, sr.width, sr.height);
    const Rect inDest = placed.Intersection(Rect(0, 0, destW, destH));
    if (inDest.width <= 0 || inDest.height <= 0) return false;
    const int cutLeft = inDest.x - placed.x, cutRight = (placed.x + placed.width) - (inDest.x + inDest.width);
    sr.x += mirrored ? cutRight : cutLeft;
    sr.y += inDest.y - placed.y;
    sr.width = inDest.width;
    sr.height = inDest.height;
    q.x = inDest.x;
    q.y = inDest.y;
    return true;
}

}  // namespace

// A stretch onto a memory image composites every sample alike whatever the
// draw mode, so any mode finds the normal mode's routines; every other
// drawing knows only 0 and 1, and another mode finds none.
const RoutineEntry& SoftwareRenderer::Entry(RenderOp op, int mode, DestKind kind) {
    static const RoutineEntry none;
    const bool modeless = (op == RenderOp::StretchSmooth || op == RenderOp::StretchFast) && kind == DestKind::Memory;
    if (mode != 0 && mode != 1) {
        if (!modeless) return none;
        mode = 0;
    }
    return TheTable().entries[static_cast<int>(op)][mode][static_cast<int>(kind)];
}

void SoftwareRenderer::SetFastPathsEnabled(bool enabled) { fastPaths = enabled; }
bool SoftwareRenderer::FastPathsEnabled() { return fastPaths; }
const uint8_t* SoftwareRenderer::Saturate8() { return saturate8.data(); }

void SoftwareRenderer::Run(RenderOp op, const RenderRequest& request) {
    // Entry checks the mode: an unknown one draws nothing, except where the
    // mode does not matter.
    const RoutineEntry& entry = Entry(op, request.mode, request.kind);
    RenderRoutine routine = (fastPaths && entry.fast != nullptr) ? entry.fast : entry.plain;
    if (routine == nullptr) return;
    const int destW = request.kind == DestKind::Memory ? request.memory.width : request.surface.width;
    const int destH = request.kind == DestKind::Memory ? request.memory.height : request.surface.height;
    if (op == RenderOp::Blit || op == RenderOp::BlitMirrored) {
        if (request.source == nullptr) return;
        RenderRequest clipped = request;
        if (!ClipBlit(clipped, destW, destH, op == RenderOp::BlitMirrored)) return;
        routine(clipped);
        return;
    }
    if (op == RenderOp::FillRect) {
        RenderRequest clipped = request;
        clipped.rect = request.rect.Intersection(Rect(0, 0, destW, destH));
        if (clipped.rect.width <= 0 || clipped.rect.height <= 0) return;
        routine(clipped);
        return;
    }
    if (op != RenderOp::DrawLine && request.source == nullptr) return;
    routine(request);
}

}  // namespace Kesto
