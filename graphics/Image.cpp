/*
 * Supplies the default drawing behaviour of an image. Outlines and spans are broken down into
 * calls to the virtual FillRect, and a polygon is handed to ShapeRasterizer, which draws back onto
 * this same image through FillSpans, so a derived class that overrides FillRect gets these shapes
 * without more code. FillRect itself, ClearRect, DrawLine and the blits have empty bodies here and
 * draw nothing until overridden.
 */
#include "graphics/Image.h"

#include "graphics/ShapeRasterizer.h"

#include <vector>

namespace Kesto {

Image::Image(const Image& other)
    : width(other.width), height(other.height), celRows(other.celRows), celColumns(other.celColumns) {
    // The copy owns a separate animation record; a still image leaves it null.
    if (other.animationInfo) animationInfo = std::make_unique<AnimationInfo>(*other.animationInfo);
}

Image::~Image() = default;

bool Image::FillPolygon(const Point* points, int count, const Rect& clip, const Color& color, int mode,
                        int translateX, int translateY, bool) {
    if (points == nullptr || count < 3) return false;
    std::vector<PointF> corners;
    corners.reserve(static_cast<size_t>(count));
    // Converting before adding keeps the sum in double, so large coordinates cannot overflow an
    // int.
    for (int i = 0; i < count; ++i)
        corners.emplace_back(static_cast<double>(points[i].x) + translateX,
                             static_cast<double>(points[i].y) + translateY);
    ShapeRasterizer shape;
    shape.AddPolygon(corners.data(), count);
    shape.Draw(*this, clip, color, mode, false);
    return true;
}

void Image::FillRect(const Rect&, const Color&, int) {}

void Image::DrawRect(const Rect& rect, const Color& color, int mode) {
    // The rows own the corners and the columns fit between them, so a translucent colour does not
    // blend twice there. For (0, 0, 4, 3) the rows are 5 pixels at y 0 and 3, and the columns
    // cover y 1 to 2 at x 0 and 4.
    FillRect(Rect(rect.x, rect.y, rect.width + 1, 1), color, mode);
    FillRect(Rect(rect.x, rect.y + rect.height, rect.width + 1, 1), color, mode);
    FillRect(Rect(rect.x, rect.y + 1, 1, rect.height - 1), color, mode);
    FillRect(Rect(rect.x + rect.width, rect.y + 1, 1, rect.height - 1), color, mode);
}

void Image::ClearRect(const Rect&) {}

void Image::DrawLine(double, double, double, double, const Color&, int) {}

void Image::FillSpans(const Span* spans, int count, const Color& color, int mode) {
    for (int i = 0; i < count; ++i) FillRect(Rect(spans[i].x, spans[i].y, spans[i].length, 1), color, mode);
}

void Image::Blit(Image*, int, int, const Rect&, const Color&, int) {}
void Image::BlitAtFloat(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}
void Image::BlitRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double, double, double) {}
void Image::BlitStretched(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}
void Image::BlitMirrored(Image*, int, int, const Rect&, const Color&, int) {}
void Image::BlitStretchedMirrored(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}

}  // namespace Kesto
