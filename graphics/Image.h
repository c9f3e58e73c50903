// The abstract image: a size, a sprite-sheet layout, an optional animation
// record, and the table of drawing operations every destination kind
// implements. Rectangles handed to these operations are already clipped by
// the caller (Graphics), except where a clip rectangle is passed along.
#pragma once

#include "graphics/AnimationInfo.h"
#include "graphics/Color.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"

#include <cstdint>
#include <memory>

namespace Kesto {

/// One horizontal run for FillSpans.
struct Span {
    int32_t y;
    int32_t x;
    int32_t length;
};

class Image {
public:
    Image() = default;
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    /// Polygon filling exists only on the hardware path; false elsewhere.
    virtual bool FillPolygon(const Point* points, int count, const Rect& clip, const Color& color, int mode,
                             int translateX, int translateY, bool unused);
    virtual void FillRect(const Rect& rect, const Color& color, int mode);
    /// Outline covering width+1 by height+1 pixels.
    virtual void DrawRect(const Rect& rect, const Color& color, int mode);
    virtual void ClearRect(const Rect& rect);
    virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode);
    virtual void FillSpans(const Span* spans, int count, const Color& color, int mode);
    virtual void Blit(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode);
    virtual void BlitAtFloat(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
                             const Color& color, int mode);
    virtual void BlitRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
                             const Color& color, int mode, double angle, double centerX, double centerY);
    virtual void BlitStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                               const Color& color, int mode, bool fast);
    virtual void BlitMirrored(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode);
    virtual void BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& sourceRect,
                                       const Rect& clip, const Color& color, int mode, bool fast);

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetCelWidth() const { return celColumns > 0 ? width / celColumns : width; }
    int GetCelHeight() const { return celRows > 0 ? height / celRows : height; }

    int32_t width = 0;
    int32_t height = 0;
    int32_t celRows = 1;
    int32_t celColumns = 1;
    std::unique_ptr<AnimationInfo> animationInfo;
};

}  // namespace Kesto
