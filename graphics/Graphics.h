// The drawing context: a destination image, a translation, a clip rectangle
// in destination pixels, the current colour, draw mode and font, and two
// flags. It owns nothing; to change state temporarily, work on a copy.
#pragma once

#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/Image.h"
#include "graphics/PointF.h"
#include "graphics/Rect.h"

#include <string>

namespace Kesto {

class Font;
class ShapeRasterizer;

/// The drawing context: a destination image, a translation, a clip rectangle
/// in destination pixels, the current colour, draw mode and font, and two
/// flags. It owns nothing; to change state temporarily, work on a copy.
class Graphics {
public:
    /// Without an image the context measures but never draws.
    explicit Graphics(Image* destination = nullptr);
    /// A copy draws into the same image; its state changes stay its own.
    ///@{
    Graphics(const Graphics& other) = default;
    Graphics& operator=(const Graphics& other) = default;
    ///@}
    virtual ~Graphics() = default;

    /// A heap copy of this context; the caller deletes it.
    Graphics* Create() const { return new Graphics(*this); }

    /// The font for text; not owned.
    ///@{
    void SetFont(Font* f) { font = f; }
    Font* GetFont() const { return font; }
    ///@}
    /// The colour of fills, lines and text (and the tint of images when tinting).
    ///@{
    void SetColor(const Color& c) { color = c; }
    const Color& GetColor() const { return color; }
    ///@}
    /// 0 normal, 1 additive.
    ///@{
    void SetDrawMode(int mode) { drawMode = mode; }
    int GetDrawMode() const { return drawMode; }
    ///@}
    /// Images are drawn tinted by the current colour.
    void SetTintImages(bool tint) { tintImages = tint; }
    /// Moves the origin of later drawing by (dx, dy).
    void Translate(int dx, int dy) {
        originX += static_cast<float>(dx);
        originY += static_cast<float>(dy);
    }
    /// Narrows the clip to its overlap with the rectangle (in this context's
    /// coordinates); it never widens.
    void NarrowClip(int x, int y, int w, int h);

    /// Fills the rectangle in the current colour; a transparent colour draws nothing.
    ///@{
    void FillRect(int x, int y, int w, int h);
    void FillRect(const Rect& r) { FillRect(r.x, r.y, r.width, r.height); }
    ///@}
    /// An outline of the rectangle, w+1 by h+1 pixels.
    void DrawRect(int x, int y, int w, int h);
    /// A line between the two points in the current colour.
    void DrawLine(int x1, int y1, int x2, int y2);
    /// Shapes (circles, ellipses, polygons and wide lines) get smooth edges:
    /// each pixel is covered by the share of its 4 x 4 sample points inside
    /// the shape (see ShapeRasterizer). Off, a pixel is drawn when its centre
    /// is inside. Rectangles, DrawLine() and text are not affected.
    ///@{
    void SetAntiAlias(bool on) { antiAlias = on; }
    bool GetAntiAlias() const { return antiAlias; }
    ///@}
    /// A disc of the radius about (cx, cy), in the current colour; the centre
    /// of pixel (x, y) is (x + 0.5, y + 0.5), so a disc about (10, 10) is
    /// symmetric about the corner shared by four pixels. Every pixel is
    /// written once, so a translucent colour blends evenly.
    void FillCircle(double cx, double cy, double radius);
    /// The ellipse with the radii along x and y, filled like FillCircle().
    void FillEllipse(double cx, double cy, double radiusX, double radiusY);
    /// The outline of the circle: a ring `lineWidth` wide centred on it
    /// (from radius - lineWidth / 2 to radius + lineWidth / 2).
    void DrawCircle(double cx, double cy, double radius, double lineWidth = 1.0);
    /// The outline of the ellipse: the points inside the ellipse with both
    /// radii grown by lineWidth / 2 and not inside the one with both shrunk
    /// by lineWidth / 2.
    void DrawEllipse(double cx, double cy, double radiusX, double radiusY, double lineWidth = 1.0);
    /// The polygon through the points (closed, any shape, self-crossing ones
    /// filled by the nonzero rule); fewer than 3 points draw nothing.
    void FillPolygon(const PointF* points, int count);
    /// The closed outline of the polygon: each side as DrawThickLine(), and a
    /// disc `lineWidth` across at each corner, so corners are round. Two
    /// points draw one line; fewer draw nothing.
    void DrawPolygon(const PointF* points, int count, double lineWidth = 1.0);
    /// A line `width` wide between the points, with flat ends through them;
    /// unlike DrawLine() it draws on every destination and follows the shape
    /// rule (pixels whose centre, or samples, are inside the rectangle).
    void DrawThickLine(double x1, double y1, double x2, double y2, double width);

    /// The image (or its `source` rectangle) with its top-left corner at (x, y);
    /// a null image draws nothing.
    ///@{
    void DrawImage(Image* image, int x, int y);
    void DrawImage(Image* image, int x, int y, const Rect& source);
    ///@}
    /// Stretches the source rectangle (or the whole image) onto destRect.
    void DrawImage(Image* image, const Rect& destRect, const Rect& source, bool fast = false);
    /// The image at a fractional position.
    void DrawImageF(Image* image, float x, float y);
    /// The image (or its `source` rectangle) turned by `angle` radians about
    /// (centerX, centerY) of the source, or about its middle.
    ///@{
    void DrawRotatedImageFloat(Image* image, float x, float y, double angle, int centerX, int centerY,
                               const Rect* source);
    void DrawRotatedImageFloat(Image* image, float x, float y, double angle, const Rect* source);
    void DrawRotatedImage(Image* image, int x, int y, double angle, const Rect* source);
    ///@}
    /// One cel of a sprite sheet, counted along the row, or down the column
    /// when the sheet has several rows; a cel out of range draws nothing.
    void DrawCel(Image* image, int x, int y, int cel);
    /// The image (or its `source` rectangle) cut into 3 by 3 parts and
    /// stretched over `dest`: the corners kept, the edges and middle repeated.
    ///@{
    void DrawBoxFrame(const Rect& source, const Rect& dest, Image* image);
    void DrawBoxFrame(const Rect& dest, Image* image);
    ///@}

    /// The string in the current font and colour, baseline at y; nothing
    /// without a font.
    void DrawString(const std::string& s, int x, int y);
    /// Draws (or only measures) s[offset, offset+length) with colour codes
    /// ("^RRGGBB^" sets the colour, "^^" is a '^') and justification (-1 left,
    /// 0 centred, 1 right, within width); returns the width in pixels.
    int DrawTextRun(const std::string& s, int x, int y, int width, int justify, bool draw = true, int offset = 0,
                    int length = -1);
    /// Word-wrapped text in area; returns the height used.
    int DrawWordWrapped(const Rect& area, const std::string& s, int lineSpacing = -1, int justify = -1,
                        int* maxWidth = nullptr);
    /// The height DrawWordWrapped() would use, drawing nothing.
    int MeasureWordWrapped(int width, const std::string& s, int lineSpacing = -1, int* maxWidth = nullptr);

    /// Where drawing goes; not owned.
    Image* targetImage;
    /// The translation, added to every coordinate.
    ///@{
    float originX = 0.0f;
    float originY = 0.0f;
    ///@}
    /// Drawing is clipped to it, in destination pixels.
    Rect clipRect;
    /// See SetColor().
    Color color;
    /// See SetFont().
    Font* font = nullptr;
    /// See SetDrawMode().
    int drawMode = 0;
    /// See SetTintImages().
    bool tintImages = false;
    /// "^RRGGBB^" colour codes in text change the colour.
    bool colorCodesOn = true;
    /// See SetAntiAlias().
    bool antiAlias = false;

private:
    const Color& ImageTint() const { return tintImages ? color : Color::White; }
    int TX(int x) const { return static_cast<int>(static_cast<float>(x) + originX); }
    int TY(int y) const { return static_cast<int>(static_cast<float>(y) + originY); }
    void DrawShape(const ShapeRasterizer& shape);
};

}  // namespace Kesto
