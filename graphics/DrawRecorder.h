// A destination that draws nothing: it notes, for every drawing operation,
// which pixels it may change and a key for everything those pixels depend on
// (the source's content stamp, the geometry, the colour, the mode, the clip).
// Two recordings of one drawing compared entry by entry tell where the
// pictures can differ, so a widget whose drawing barely moves from frame to
// frame can be repainted in those areas only (WidgetManager does this for
// widgets with `partialRepaint`).
//
// Some operations do not give the same pixels when the clip is narrowed: a
// line is cut geometrically before it is rasterised, and a rotated or
// fractional blit starts its sampling steps at the clip's edge. Their entries
// carry an extent, the area a narrowed clip must hold whole for the pixels to
// stay exactly those of a full repaint; ChangedAreas() grows its areas to it.
#pragma once

#include "graphics/DrawEntry.h"
#include "graphics/Image.h"

#include <cstdint>
#include <vector>

namespace Kesto {

/// A destination that draws nothing and notes where each operation would
/// draw and what its pixels depend on.
class DrawRecorder : public Image {
public:
    /// One drawing operation.
    using Entry = DrawEntry;

    /// A recorder standing in for a destination of this size.
    DrawRecorder(int w, int h);

    /// What was drawn, in order.
    std::vector<Entry> entries;

    /// For drawers that write pixels themselves (a system font): an
    /// operation that may change `painted`, whose pixels depend on `key`;
    /// `clipSensitive` when a narrower clip than the one given would change
    /// the pixels unless it held `extent` whole.
    void Note(const Rect& painted, uint64_t key, bool clipSensitive = false, const Rect& extent = Rect());
    /// Graphics cuts lines to its clip before they reach the destination;
    /// it tells the recorder the whole line first, which becomes the next
    /// line's extent.
    void NoteWholeLine(double x1, double y1, double x2, double y2);

    /// Mixes a value (an integer, the bits of a real number, a rectangle, a
    /// colour) into the key `h`.
    ///@{
    static uint64_t Mix(uint64_t h, uint64_t value);
    static uint64_t MixFloat(uint64_t h, double value);
    static uint64_t MixRect(uint64_t h, const Rect& r);
    static uint64_t MixColor(uint64_t h, const Color& c);
    ///@}
    /// What a source's pixels are known by: its content stamp when it is an
    /// image that keeps one, else a value never seen before (its drawing
    /// always counts as changed).
    static uint64_t SourceKey(const Image* source);

    /// The areas where a drawing recorded as `after` can differ from one
    /// recorded as `before`, joined with `extra`, cut to `bounds`: a few
    /// rectangles that do not overlap and hold the extent of every entry of
    /// `after` and `before` they touch. Empty when nothing differs.
    static std::vector<Rect> ChangedAreas(const std::vector<Entry>& before, const std::vector<Entry>& after,
                                          const std::vector<Rect>& extra, const Rect& bounds);
    /// The rectangles joined into at most this many.
    static constexpr size_t kMaxAreas = 24;

    /// Each operation notes its entry and draws nothing; a polygon (and any
    /// shape) arrives as the spans and pixels it would fill.
    ///@{
    void FillRect(const Rect& rect, const Color& color, int mode) override;
    void DrawRect(const Rect& rect, const Color& color, int mode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode) override;
    void FillSpans(const Span* spans, int count, const Color& color, int mode) override;
    void Blit(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) override;
    void BlitAtFloat(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color,
                     int mode) override;
    void BlitRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip, const Color& color,
                     int mode, double angle, double centerX, double centerY) override;
    void BlitStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                       const Color& color, int mode, bool fast) override;
    void BlitMirrored(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) override;
    void BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                               const Color& color, int mode, bool fast) override;
    ///@}

private:
    /// An operation cut pixel by pixel: its extent is what it paints.
    void NoteExact(const Rect& painted, uint64_t key);
    /// An operation whose whole drawing covers `whole`, shown through `clip`.
    void NoteClipped(const Rect& whole, const Rect& clip, uint64_t key);
    /// The plain and the mirrored forms of a blit and of a stretch.
    void NoteBlit(uint64_t op, Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode);
    void NoteStretched(uint64_t op, Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                       const Color& color, int mode, bool fast);

    Rect wholeLine;
    bool hasWholeLine = false;
};

}  // namespace Kesto
