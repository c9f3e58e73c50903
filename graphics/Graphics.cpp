// Graphics: translation and clipping of every request, then one call of the
// destination image's drawing operation. Text layout (colour codes,
// justification, word wrapping) is here too, measured through the Font.
#include "graphics/Graphics.h"

#include "base/Utf8.h"

#include "graphics/DrawRecorder.h"
#include "graphics/Font.h"
#include "graphics/ShapeRasterizer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Kesto {

namespace {

// Drawing into it does nothing; a context made without an image uses it.
Image& EmptyImage() {
    // A function-local static is built on first use and stays valid until the program ends, so
    // contexts made without an image can all keep pointing to this one object.
    static Image empty;
    return empty;
}

// Both letter cases are accepted, and a character that is no hex digit counts as 0, so a malformed
// colour code still yields a colour. "FF" gives 15 * 16 + 15 = 255.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

// The clip starts as the whole destination and is read through targetImage, so targetImage must
// stay declared before clipRect in the class: members are initialised in declaration order. The
// size is taken once, here.
Graphics::Graphics(Image* destination)
    : targetImage(destination != nullptr ? destination : &EmptyImage()),
      clipRect(0, 0, targetImage->width, targetImage->height) {}

// Only the position is translated. The result is kept in destination pixels, so a later
// Translate() does not move a clip that is already set.
void Graphics::NarrowClip(int x, int y, int w, int h) { clipRect = clipRect.Intersection(Rect(TX(x), TY(y), w, h)); }

void Graphics::FillRect(int x, int y, int w, int h) {
    if (color.alpha == 0) return;
    const Rect r = Rect(TX(x), TY(y), w, h).Intersection(clipRect);
    if (r.width <= 0 || r.height <= 0) return;
    targetImage->FillRect(r, color, drawMode);
}

// The right and bottom sides lie at x + w and y + h, hence the extra pixel. The vertical sides
// leave out the corner rows, so with positive w and h a translucent colour is not blended twice
// there. DrawRect(0, 0, 9, 4) covers 10 by 5 pixels, its vertical sides rows 1 to 3.
void Graphics::DrawRect(int x, int y, int w, int h) {
    FillRect(x, y, w + 1, 1);
    FillRect(x, y + h, w + 1, 1);
    FillRect(x, y + 1, 1, h - 1);
    FillRect(x + w, y + 1, 1, h - 1);
}

// Cuts the line to the clip before handing it on, first in x and then in y. Each pass orders the
// ends so that the first has the smaller coordinate, which means the ends may reach the image in
// swapped order. The last pixel inside the clip is R - 1 or B - 1.
void Graphics::DrawLine(int ix1, int iy1, int ix2, int iy2) {
    double x1 = ix1 + static_cast<double>(originX), y1 = iy1 + static_cast<double>(originY);
    double x2 = ix2 + static_cast<double>(originX), y2 = iy2 + static_cast<double>(originY);
    const double wholeX1 = x1, wholeY1 = y1, wholeX2 = x2, wholeY2 = y2;
    const double L = clipRect.x, R = static_cast<double>(clipRect.x) + clipRect.width;
    const double T = clipRect.y, B = static_cast<double>(clipRect.y) + clipRect.height;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x1 < L) {
        if (x2 < L) return;
        // Here x1 < L <= x2, so the divisor cannot be zero. With L = 0, a line from (-10, 0) to
        // (10, 20) gets y1 = 0 + 20 / 20 * 10 = 10 and then starts at (0, 10).
        y1 += (y2 - y1) / (x2 - x1) * (L - x1);
        x1 = L;
    }
    if (x2 >= R) {
        // An empty clip also ends here: R equals L, and x1 is at least L after the cut above.
        if (R <= x1) return;
        y2 += (y2 - y1) / (x2 - x1) * ((R - 1) - x2);
        x2 = R - 1;
    }
    // Ordered again by y, because the x pass says nothing about which end is higher. The ends are
    // swapped whole, so the slope is unchanged.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 < T) {
        if (y2 < T) return;
        x1 += (x2 - x1) / (y2 - y1) * (T - y1);
        y1 = T;
    }
    if (y2 >= B) {
        if (B <= y1) return;
        x2 += (x2 - x1) / (y2 - y1) * ((B - 1) - y2);
        y2 = B - 1;
    }
    // Cutting the line moves its ends, so a recording needs the whole line
    // to know what a narrower clip would change.
    if (auto* recorder = dynamic_cast<DrawRecorder*>(targetImage)) recorder->NoteWholeLine(wholeX1, wholeY1, wholeX2, wholeY2);
    targetImage->DrawLine(x1, y1, x2, y2, color, drawMode);
}

// All the smooth shapes end here. Their coordinates already include the origin as fractions, not
// cut to whole pixels as TX() and TY() do, and the clip is applied by the rasterizer.
void Graphics::DrawShape(const ShapeRasterizer& shape) {
    shape.Draw(*targetImage, clipRect, color, drawMode, antiAlias);
}

void Graphics::FillCircle(double cx, double cy, double radius) {
    FillEllipse(cx, cy, radius, radius);
}

void Graphics::FillEllipse(double cx, double cy, double radiusX, double radiusY) {
    ShapeRasterizer shape;
    shape.AddEllipse(cx + originX, cy + originY, radiusX, radiusY);
    DrawShape(shape);
}

void Graphics::DrawCircle(double cx, double cy, double radius, double lineWidth) {
    DrawEllipse(cx, cy, radius, radius, lineWidth);
}

void Graphics::DrawEllipse(double cx, double cy, double radiusX, double radiusY, double lineWidth) {
    // Written as a negated comparison so that a NaN width is rejected too.
    if (!(lineWidth > 0.0)) return;
    const double half = lineWidth / 2;
    ShapeRasterizer shape;
    // A radius of 10 with lineWidth 2 gives a ring from 9 to 11. A line wider than the diameter
    // makes the inner radius negative, and it is passed on like that.
    shape.AddRing(cx + originX, cy + originY, radiusX + half, radiusY + half, radiusX - half, radiusY - half);
    DrawShape(shape);
}

void Graphics::FillPolygon(const PointF* points, int count) {
    if (points == nullptr || count < 3) return;
    // The caller's points are const, so the translation is applied to a copy.
    std::vector<PointF> moved(points, points + count);
    for (PointF& p : moved) p = PointF(p.x + originX, p.y + originY);
    ShapeRasterizer shape;
    shape.AddPolygon(moved.data(), count);
    DrawShape(shape);
}

// Sides and corner discs are gathered in one shape and drawn by a single call. Drawn one by one,
// they would blend a translucent colour twice where they overlap.
void Graphics::DrawPolygon(const PointF* points, int count, double lineWidth) {
    if (points == nullptr || count < 2 || !(lineWidth > 0.0)) return;
    ShapeRasterizer shape;
    // Two points are one side, not a side there and back.
    const int sides = count == 2 ? 1 : count;
    for (int i = 0; i < sides; ++i) {
        const PointF& a = points[i];
        // The remainder leads from the last point back to the first, which closes the outline.
        const PointF& b = points[(i + 1) % count];
        shape.AddThickLine(a.x + originX, a.y + originY, b.x + originX, b.y + originY, lineWidth);
    }
    // This runs over the points, not the sides, so a single line between two points gets a round
    // cap at both ends.
    for (int i = 0; i < count; ++i)
        shape.AddEllipse(points[i].x + originX, points[i].y + originY, lineWidth / 2, lineWidth / 2);
    DrawShape(shape);
}

void Graphics::DrawThickLine(double x1, double y1, double x2, double y2, double width) {
    ShapeRasterizer shape;
    shape.AddThickLine(x1 + originX, y1 + originY, x2 + originX, y2 + originY, width);
    DrawShape(shape);
}

void Graphics::DrawImage(Image* image, int x, int y) {
    if (image == nullptr) return;
    const Rect d(TX(x), TY(y), image->width, image->height);
    const Rect c = d.Intersection(clipRect);
    if (c.width < 1 || c.height < 1) return;
    // What the clip cuts off the left or top is skipped in the source as well. A 10 pixel wide
    // image at x = -3, with the clip starting at 0, is drawn at 0 from source column 3, 7 pixels
    // wide.
    targetImage->Blit(image, c.x, c.y, Rect(c.x - d.x, c.y - d.y, c.width, c.height), ImageTint(), drawMode);
}

void Graphics::DrawImage(Image* image, int x, int y, const Rect& src) {
    if (image == nullptr) return;
    // A source rectangle reaching outside the image is refused as a whole, not cropped.
    if (src.x < 0 || src.y < 0 || src.x + src.width > image->width || src.y + src.height > image->height) return;
    const Rect d(TX(x), TY(y), src.width, src.height);
    const Rect c = d.Intersection(clipRect);
    if (c.width <= 0 || c.height <= 0) return;
    targetImage->Blit(image, c.x, c.y, Rect(src.x + c.x - d.x, src.y + c.y - d.y, c.width, c.height), ImageTint(),
                      drawMode);
}

void Graphics::DrawImage(Image* image, const Rect& destRect, const Rect& src, bool fast) {
    if (image == nullptr) return;
    const Rect d(TX(destRect.x), TY(destRect.y), destRect.width, destRect.height);
    // The clip is handed on instead of being applied to d, because cropping the destination
    // against an uncropped source would change the scale.
    targetImage->BlitStretched(image, d, src, clipRect, ImageTint(), drawMode, fast);
}

void Graphics::DrawImageF(Image* image, float x, float y) {
    if (image == nullptr) return;
    targetImage->BlitAtFloat(image, x + originX, y + originY, Rect(0, 0, image->width, image->height), clipRect,
                             ImageTint(), drawMode);
}

void Graphics::DrawRotatedImageFloat(Image* image, float x, float y, double angle, int centerX, int centerY,
                                     const Rect* source) {
    if (image == nullptr) return;
    const Rect src = source != nullptr ? *source : Rect(0, 0, image->width, image->height);
    targetImage->BlitRotated(image, x + originX, y + originY, src, clipRect, ImageTint(), drawMode, angle, centerX,
                             centerY);
}

// Picks the middle of the source rectangle, measured from that rectangle's own corner, and leaves
// the drawing to the overload with an explicit centre. Odd sizes round down: a width of 5 turns
// about 2.
void Graphics::DrawRotatedImageFloat(Image* image, float x, float y, double angle, const Rect* source) {
    if (image == nullptr) return;
    const int cx = source != nullptr ? source->width / 2 : image->width / 2;
    const int cy = source != nullptr ? source->height / 2 : image->height / 2;
    DrawRotatedImageFloat(image, x, y, angle, cx, cy, source);
}

void Graphics::DrawRotatedImage(Image* image, int x, int y, double angle, const Rect* source) {
    DrawRotatedImageFloat(image, static_cast<float>(x), static_cast<float>(y), angle, source);
}

// With fewer than two rows the cels run along the row; otherwise they run down, and only the first
// column is used. The range checks also keep the divisors above zero. A 96 by 32 sheet with 1 row
// and 4 columns has cel 2 at (48, 0), 24 by 32.
void Graphics::DrawCel(Image* image, int x, int y, int cel) {
    if (image == nullptr) return;
    const int rows = image->celRows, cols = image->celColumns, w = image->width, h = image->height;
    Rect src;
    if (rows < 2) {
        if (cel < 0 || rows <= 0 || cel >= cols) return;
        src = Rect(cel * (w / cols), 0, w / cols, h / rows);
    } else {
        if (cel < 0 || cel >= rows || cols <= 0) return;
        src = Rect(0, cel * (h / rows), w / cols, h / rows);
    }
    DrawImage(image, x, y, src);
}

void Graphics::DrawBoxFrame(const Rect& src, const Rect& dest, Image* image) {
    if (image == nullptr) return;
    const int cw = src.width / 3, ch = src.height / 3;
    // The middle part takes the remainder of the division by three: a width of 32 splits into 10,
    // 12 and 10.
    const int mw = src.width - 2 * cw, mh = src.height - 2 * ch;
    DrawImage(image, dest.x, dest.y, Rect(src.x, src.y, cw, ch));
    DrawImage(image, dest.x + dest.width - cw, dest.y, Rect(src.x + cw + mw, src.y, cw, ch));
    DrawImage(image, dest.x, dest.y + dest.height - ch, Rect(src.x, src.y + ch + mh, cw, ch));
    DrawImage(image, dest.x + dest.width - cw, dest.y + dest.height - ch,
              Rect(src.x + cw + mw, src.y + ch + mh, cw, ch));
    // Rounded up, so that the tiles cover the whole gap. With parts of 10, 12 and 10 and a
    // destination 100 wide, (80 + 11) / 12 = 7 tiles span 84 pixels and the clip cuts the last 4.
    // A destination narrower than both corners gives no tiles.
    const int nx = mw > 0 ? (dest.width - 2 * cw + mw - 1) / mw : 0;
    const int ny = mh > 0 ? (dest.height - 2 * ch + mh - 1) / mh : 0;
    {
        // The clip is narrowed on a copy, so the overrun of the last tile cannot cover a corner
        // and this context's own clip stays as it was.
        Graphics g(*this);
        g.NarrowClip(dest.x + cw, dest.y, dest.width - 2 * cw, dest.height);
        for (int i = 0; i < nx; ++i) {
            g.DrawImage(image, dest.x + cw + i * mw, dest.y, Rect(src.x + cw, src.y, mw, ch));
            g.DrawImage(image, dest.x + cw + i * mw, dest.y + dest.height - ch, Rect(src.x + cw, src.y + ch + mh, mw, ch));
        }
    }
    {
        Graphics g(*this);
        g.NarrowClip(dest.x, dest.y + ch, dest.width, dest.height - 2 * ch);
        for (int j = 0; j < ny; ++j) {
            g.DrawImage(image, dest.x, dest.y + ch + j * mh, Rect(src.x, src.y + ch, cw, mh));
            g.DrawImage(image, dest.x + dest.width - cw, dest.y + ch + j * mh, Rect(src.x + cw + mw, src.y + ch, cw, mh));
        }
    }
    {
        Graphics g(*this);
        g.NarrowClip(dest.x + cw, dest.y + ch, dest.width - 2 * cw, dest.height - 2 * ch);
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                g.DrawImage(image, dest.x + cw + i * mw, dest.y + ch + j * mh, Rect(src.x + cw, src.y + ch, mw, mh));
    }
}

void Graphics::DrawBoxFrame(const Rect& dest, Image* image) {
    if (image == nullptr) return;
    DrawBoxFrame(Rect(0, 0, image->width, image->height), dest, image);
}

void Graphics::DrawString(const std::string& s, int x, int y) {
    // The position goes to the font untranslated, together with this context, while the clip is
    // already in destination pixels.
    if (font != nullptr) font->DrawString(this, x, y, s, color, clipRect);
}

// Collects plain characters into a piece and flushes it at each colour code, so that each piece is
// drawn in the colour in force before the code. When drawing, the last colour set stays in this
// context after the return; DrawWordWrapped() relies on that to carry a colour on to the next
// line. Measuring leaves the colour alone.
int Graphics::DrawTextRun(const std::string& s, int x, int y, int width, int justify, bool draw, int offset,
                          int length) {
    if (font == nullptr) return 0;
    if (draw && (justify == 0 || justify == 1)) {
        // The width is measured first by a call that does not draw, which also keeps the recursion
        // to one level. A run 40 wide in a width of 100 moves right by 30 when centred and by 60
        // when right-justified.
        const int w = DrawTextRun(s, x, y, width, -1, false, offset, length);
        x += justify == 0 ? (width - w) / 2 : width - w;
    }
    const int size = static_cast<int>(s.size());
    offset = std::clamp(offset, 0, size);
    int end = offset + length;
    // A negative length, or one reaching past the string, means up to the end.
    if (length < 0 || end > size) end = size;
    std::string piece;
    int sum = 0;
    int pos = offset;
    while (pos < end) {
        const char c = s[pos];
        if (c == '^' && colorCodesOn) {
            if (pos + 1 < end && s[pos + 1] == '^') {
                piece += '^';
                pos += 2;
                continue;
            }
            if (pos > end - 8) break;  // an incomplete code ends the text
            const int rr = HexDigit(s[pos + 1]) * 16 + HexDigit(s[pos + 2]);
            const int gg = HexDigit(s[pos + 3]) * 16 + HexDigit(s[pos + 4]);
            const int bb = HexDigit(s[pos + 5]) * 16 + HexDigit(s[pos + 6]);
            if (draw) {
                DrawString(piece, x + sum, y);
                // The code sets only red, green and blue; the alpha of the current colour is kept.
                color = Color(rr, gg, bb, color.alpha);
            }
            sum += font->StringWidth(piece);
            piece.clear();
            pos += 8;
            continue;
        }
        piece += c;
        ++pos;
    }
    if (draw) DrawString(piece, x + sum, y);
    return sum + font->StringWidth(piece);
}

// Measures character by character until the width is exceeded, draws the line up to the last
// break, then goes back to just after that break and measures on from there. Only the width of the
// area limits the text; its height is not read.
int Graphics::DrawWordWrapped(const Rect& area, const std::string& s, int lineSpacing, int justify, int* maxWidth) {
    if (font == nullptr) return 0;
    const Color saved = color;
    int lineY = font->GetAscent() - font->GetAscentPadding();
    if (lineSpacing == -1) lineSpacing = font->GetLineSpacing();
    const int n = static_cast<int>(s.size());
    int lineStart = 0, lastSpace = -1, curWidth = 0, widest = 0;
    char prevChar = 0;
    int i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '^' && colorCodesOn && i + 1 < n) {
            if (s[i + 1] != '^') {
                // A colour code has no width, so its eight characters are skipped. This may step
                // past n, which simply ends the loop.
                i += 8;
                continue;
            }
            ++i;  // "^^" is measured as one '^'
        }
        if (c == ' ') {
            lastSpace = i;
        } else if (c == '\n') {
            lastSpace = i;
            // Forces the width over the limit, so a newline takes the same path as a full line,
            // with itself as the break.
            curWidth = area.width + 1;
        }
        // A character of several bytes is measured whole (and not kerned);
        // one byte, ASCII or Latin-1, as it always was.
        const int next = static_cast<int>(NextCharacter(s, static_cast<size_t>(i)));
        if (next == i + 1) {
            curWidth += font->CharAdvance(c, prevChar);
            prevChar = c;
        } else {
            curWidth += font->StringWidth(s.substr(static_cast<size_t>(i), static_cast<size_t>(next - i)));
            prevChar = 0;
        }
        if (curWidth <= area.width) {
            i = next;
            continue;
        }
        int drawn;
        if (lastSpace == -1) {
            if (i == lineStart) i = next;  // every line holds at least one character
            drawn = DrawTextRun(s, area.x, area.y + lineY, area.width, justify, true, lineStart, i - lineStart);
        } else {
            // At 10 pixels a character and a width of 50, "aaa bbb" overflows at the second 'b'
            // with 60. "aaa" is drawn, and measuring resumes at the first 'b'.
            drawn = DrawTextRun(s, area.x, area.y + lineY, area.width, justify, true, lineStart, lastSpace - lineStart);
            const bool newline = s[lastSpace] == '\n';
            i = lastSpace + 1;
            // Spaces at a wrap are swallowed so that the next line does not start indented; after
            // a real newline they are kept.
            if (!newline)
                while (i < n && s[i] == ' ') ++i;
        }
        widest = std::max(widest, drawn);
        lastSpace = -1;
        curWidth = 0;
        prevChar = 0;
        lineY += lineSpacing;
        lineStart = i;
    }
    // Draws what is left after the last break. A newline at the very end leaves nothing, so it
    // adds no empty line.
    if (lineStart < n) {
        const int drawn = DrawTextRun(s, area.x, area.y + lineY, area.width, justify, true, lineStart, n - lineStart);
        widest = std::max(widest, drawn);
        lineY += lineSpacing;
    }
    // Undoes whatever colour codes in the text have set.
    color = saved;
    if (maxWidth != nullptr) *maxWidth = widest;
    // lineY has already moved on past the last line, so one spacing is taken off again. With
    // ascent 12, padding 2, descent 4 and spacing 16, one line gives 10 + 4 = 14 and two give 30.
    return lineY - lineSpacing + font->GetDescent();
}

int Graphics::MeasureWordWrapped(int width, const std::string& s, int lineSpacing, int* maxWidth) {
    // Runs the same layout code in a context without an image, so the measured height comes from
    // the same wrapping and this context's colour is not touched.
    Graphics g(nullptr);
    g.font = font;
    return g.DrawWordWrapped(Rect(0, 0, width, 0), s, lineSpacing, -1, maxWidth);
}

}  // namespace Kesto
