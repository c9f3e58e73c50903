// The drawing context: a destination image, a translation, a clip rectangle
// in destination pixels, the current colour, draw mode and font, and two
// flags. It owns nothing; to change state temporarily, work on a copy.
#pragma once

#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/Image.h"
#include "graphics/Rect.h"

#include <string>

namespace Kesto {

class Font;

class Graphics {
public:
    /// Without an image the context measures but never draws.
    explicit Graphics(Image* destination = nullptr);
    Graphics(const Graphics& other) = default;
    Graphics& operator=(const Graphics& other) = default;
    virtual ~Graphics() = default;

    /// A heap copy of this context; the caller deletes it.
    Graphics* Create() const { return new Graphics(*this); }

    void SetFont(Font* f) { font = f; }
    Font* GetFont() const { return font; }
    void SetColor(const Color& c) { color = c; }
    const Color& GetColor() const { return color; }
    void SetDrawMode(int mode) { drawMode = mode; }
    int GetDrawMode() const { return drawMode; }
    void SetTintImages(bool tint) { tintImages = tint; }
    void Translate(int dx, int dy) {
        originX += static_cast<float>(dx);
        originY += static_cast<float>(dy);
    }
    void NarrowClip(int x, int y, int w, int h);

    void FillRect(int x, int y, int w, int h);
    void FillRect(const Rect& r) { FillRect(r.x, r.y, r.width, r.height); }
    void DrawRect(int x, int y, int w, int h);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawImage(Image* image, int x, int y);
    void DrawImage(Image* image, int x, int y, const Rect& source);
    /// Stretches the source rectangle (or the whole image) onto destRect.
    void DrawImage(Image* image, const Rect& destRect, const Rect& source, bool fast = false);
    void DrawImageF(Image* image, float x, float y);
    void DrawRotatedImageFloat(Image* image, float x, float y, double angle, int centerX, int centerY,
                               const Rect* source);
    void DrawRotatedImageFloat(Image* image, float x, float y, double angle, const Rect* source);
    void DrawRotatedImage(Image* image, int x, int y, double angle, const Rect* source);
    void DrawCel(Image* image, int x, int y, int cel);
    void DrawBoxFrame(const Rect& source, const Rect& dest, Image* image);
    void DrawBoxFrame(const Rect& dest, Image* image);

    void DrawString(const std::string& s, int x, int y);
    /// Draws (or only measures) s[offset, offset+length) with colour codes
    /// ("^RRGGBB^" sets the colour, "^^" is a '^') and justification (-1 left,
    /// 0 centred, 1 right, within width); returns the width in pixels.
    int DrawTextRun(const std::string& s, int x, int y, int width, int justify, bool draw = true, int offset = 0,
                    int length = -1);
    /// Word-wrapped text in area; returns the height used.
    int DrawWordWrapped(const Rect& area, const std::string& s, int lineSpacing = -1, int justify = -1,
                        int* maxWidth = nullptr);
    int MeasureWordWrapped(int width, const std::string& s, int lineSpacing = -1, int* maxWidth = nullptr);

    Image* targetImage;
    float originX = 0.0f;
    float originY = 0.0f;
    Rect clipRect;
    Color color;
    Font* font = nullptr;
    int drawMode = 0;
    bool tintImages = false;
    bool colorCodesOn = true;

private:
    const Color& ImageTint() const { return tintImages ? color : Color::White; }
    int TX(int x) const { return static_cast<int>(static_cast<float>(x) + originX); }
    int TY(int y) const { return static_cast<int>(static_cast<float>(y) + originY); }
};

}  // namespace Kesto
