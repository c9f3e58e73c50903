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
    /// The run's row, first column and pixel count.
    ///@{
    int32_t y;
    int32_t x;
    int32_t length;
    ///@}
};

/// The abstract image: a size, a sprite-sheet layout, an optional animation
/// record, and the table of drawing operations every destination kind
/// implements. Rectangles handed to these operations are already clipped by
/// the caller (Graphics), except where a clip rectangle is passed along. The
/// `mode` of an operation is the draw mode: 0 normal, 1 additive.
class Image {
public:
    Image() = default;
    /// Copies the size, the cel layout and the animation record.
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    /// Fills the polygon of the points moved by (translateX, translateY),
    /// inside `clip`, by the nonzero rule through FillSpans() (pixels whose
    /// centre is inside; see ShapeRasterizer); the hardware path draws it as
    /// a triangle fan instead. False, drawing nothing, for fewer than 3
    /// points. The last flag is not read.
    virtual bool FillPolygon(const Point* points, int count, const Rect& clip, const Color& color, int mode,
                             int translateX, int translateY, bool unused);
    /// Fills the rectangle with the colour.
    virtual void FillRect(const Rect& rect, const Color& color, int mode);
    /// Outline covering width+1 by height+1 pixels.
    virtual void DrawRect(const Rect& rect, const Color& color, int mode);
    /// Makes the rectangle's pixels transparent black.
    virtual void ClearRect(const Rect& rect);
    /// A line between the two points, in the colour.
    virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode);
    /// Fills each run in the colour.
    virtual void FillSpans(const Span* spans, int count, const Color& color, int mode);
    /// Draws `sourceRect` of `source` with its top-left corner at (x, y),
    /// tinted by `color`.
    virtual void Blit(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode);
    /// As Blit() at a fractional position, clipped to `clip`.
    virtual void BlitAtFloat(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
                             const Color& color, int mode);
    /// As BlitAtFloat(), turned by `angle` radians about (centerX, centerY) of
    /// the source rectangle.
    virtual void BlitRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
                             const Color& color, int mode, double angle, double centerX, double centerY);
    /// `sourceRect` scaled onto `destRect`; `fast` allows nearest-pixel sampling.
    virtual void BlitStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                               const Color& color, int mode, bool fast);
    /// As Blit(), mirrored left to right.
    virtual void BlitMirrored(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode);
    /// As BlitStretched(), mirrored left to right.
    virtual void BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& sourceRect,
                                       const Rect& clip, const Color& color, int mode, bool fast);

    /// Size in pixels.
    ///@{
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    ///@}
    /// Size of one cel of the sprite sheet.
    ///@{
    int GetCelWidth() const { return celColumns > 0 ? width / celColumns : width; }
    int GetCelHeight() const { return celRows > 0 ? height / celRows : height; }
    ///@}

    /// Size in pixels.
    ///@{
    int32_t width = 0;
    int32_t height = 0;
    ///@}
    /// The sprite sheet's layout: cel rows and columns.
    ///@{
    int32_t celRows = 1;
    int32_t celColumns = 1;
    ///@}
    /// How the cels play as an animation; null for a still image.
    std::unique_ptr<AnimationInfo> animationInfo;
};

}  // namespace Kesto
