// Makes every data file of Pairs and writes it into the data folder: the
// pictures (rendered by code from shapes), two image fonts (glyphs of the
// installed DejaVu Sans through FreeType), the sound effects (synthesised)
// and the music (a four-channel tracker module composed here). The same
// input gives the same bytes on every run, so the committed files only
// change when this program does.
//
// Sections: canvas; pictures; fonts; sounds; music; main.
//
// Usage: MakePairsData <data folder>
#include "base/StringUtil.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Shapes are yes/no tests on points and paints are functions from points to colours; a Canvas
// samples them into float pixels, and Save packs those into a PNG. Sounds and music are computed
// as waveforms and then laid out byte by byte as WAV and module files. The generators share
// gFolder, which main sets before calling them, and gOk, which a failed output clears. A failure
// there does not stop the generators that follow, but it turns the exit code into 1.
constexpr double kPi = 3.14159265358979323846;
std::string gFolder;
// Once false it stays false. The writers put the write call on the left of `&& gOk`, so a file is
// still written after an earlier one has failed.
bool gOk = true;

// --- canvas ------------------------------------------------------------------

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// Takes 0xRRGGBB with alpha apart: 0xFB8C00 gives r = 251/255, g = 140/255 and b = 0.
Rgba Hex(uint32_t rgb, float a = 1) {
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a};
}
// Alpha is mixed along with the colour. The weight is not clamped here, so callers keep `t` within
// 0..1.
Rgba Mix(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

using Shape = std::function<bool(float x, float y)>;
using Paint = std::function<Rgba(float x, float y)>;

// Straight colours; shapes are covered by 4x4 samples a pixel, so edges are
// smooth without any outside rasteriser.
struct Canvas {
    int w, h;
    // Row by row, so pixel (x, y) is at y * w + x. Every pixel starts fully transparent.
    std::vector<Rgba> px;
    Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, Rgba{0, 0, 0, 0}) {}

    // Source-over blending for colours not multiplied by alpha. The division by the resulting
    // alpha keeps soft edges from darkening: red 1 at cover 0.25 on an empty pixel gives alpha
    // 0.25 and red 0.25 / 0.25 = 1. The early return for zero alpha also keeps that division from
    // being 0 / 0. Points off the canvas are ignored.
    void Blend(int x, int y, Rgba c, float cover) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const float sa = std::clamp(c.a * cover, 0.0f, 1.0f);
        if (sa <= 0) return;
        Rgba& d = px[static_cast<size_t>(y) * w + x];
        const float a = sa + d.a * (1 - sa);
        d = {(c.r * sa + d.r * d.a * (1 - sa)) / a, (c.g * sa + d.g * d.a * (1 - sa)) / a,
             (c.b * sa + d.b * d.a * (1 - sa)) / a, a};
    }
    // The samples of a pixel lie at offsets 0.125, 0.375, 0.625 and 0.875 on both axes, and the
    // share of hits becomes the cover: 4 of 16 gives 0.25. The paint is asked once, at the pixel's
    // centre, so detail finer than a pixel belongs in the shape. A negative x1 selects the full
    // width and height, whatever y1 holds.
    void Fill(const Shape& inside, const Paint& paint, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
        if (x1 < 0) x1 = w, y1 = h;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                int hits = 0;
                for (int s = 0; s < 16; ++s) hits += inside(x + (s % 4 + 0.5f) / 4, y + (s / 4 + 0.5f) / 4);
                if (hits > 0) Blend(x, y, paint(x + 0.5f, y + 0.5f), hits / 16.0f);
            }
        }
    }
    void Fill(const Shape& inside, Rgba colour) {
        Fill(inside, [colour](float, float) { return colour; });
    }
    // Pastes `c` at (ox, oy), replacing what lay there.
    void Put(const Canvas& c, int ox, int oy) {
        // Pixels are copied with their alpha and without a bounds check, so the pasted canvas must
        // fit wholly inside this one at the given offset.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) px[static_cast<size_t>(y + oy) * w + x + ox] = c.px[static_cast<size_t>(y) * c.w + x];
    }
};

void Save(const Canvas& c, const std::string& name) {
    ImageLib::Image image(c.w, c.h);
    for (size_t i = 0; i < c.px.size(); ++i) {
        // Rounds to the nearest step, so 0.5 becomes 128. The four bytes are packed with alpha on
        // top, then red, green and blue, and the colour is stored without being multiplied by
        // alpha.
        auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        const Rgba& p = c.px[i];
        image.bits[i] = byte(p.a) << 24 | byte(p.r) << 16 | byte(p.g) << 8 | byte(p.b);
    }
    if (!ImageLib::WritePng(gFolder + name, image)) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        gOk = false;
    }
}

// dx and dy measure how far a point lies outside the rectangle shrunk by r. Along a straight edge
// one of them is 0, so the circle test bites just in the corners. With (0, 0, 92, 116, 10), point
// (1, 50) has dx = 9, dy = 0 and is inside, while (1, 1) has 81 + 81 > 100 and is cut off.
Shape RoundRect(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        const float dx = std::max({x0 + r - x, 0.0f, x - (x1 - r)}), dy = std::max({y0 + r - y, 0.0f, y - (y1 - r)});
        return x >= x0 && x < x1 && y >= y0 && y < y1 && dx * dx + dy * dy <= r * r;
    };
}
Shape Circle(float cx, float cy, float r) {
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
// Even-odd rule over the points, given around (cx, cy) in units of `scale`.
Shape Polygon(std::vector<std::pair<float, float>> points, float cx, float cy, float scale) {
    // The points are scaled once here, and the returned shape keeps its own copy, so it can
    // outlive the caller's list.
    for (auto& [px, py] : points) px = cx + px * scale, py = cy + py * scale;
    return [points](float x, float y) {
        bool in = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            // An edge counts when its ends lie on different sides of the sample's row and it
            // crosses to the right of x. The first test also skips horizontal edges, whose yj - yi
            // would make the division fail.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
}
// Corners lie on a circle of radius 1, the first one straight up because y grows downwards; `turn`
// is in radians. A positive `inner` doubles the points and pulls every second one in, so (5, 0.45,
// 0) gives the ten points of a five-pointed star, while (4, 0, 0) gives a square standing on its
// tip.
std::vector<std::pair<float, float>> Regular(int corners, float inner, float turn) {
    std::vector<std::pair<float, float>> points;
    const int n = inner > 0 ? corners * 2 : corners;
    for (int i = 0; i < n; ++i) {
        const float r = inner > 0 && i % 2 == 1 ? inner : 1.0f;
        const float a = static_cast<float>(turn + 2 * kPi * i / n);
        points.push_back({r * std::sin(a), -r * std::cos(a)});
    }
    return points;
}
// Above y0 the colour stays `top` and below y1 it stays `bottom`. The two heights must differ, as
// their distance is the divisor.
Paint Vertical(Rgba top, Rgba bottom, float y0, float y1) {
    return [=](float, float y) { return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

// --- pictures ------------------------------------------------------------------

constexpr int kCardW = 92, kCardH = 116;

// The card's own rounded shape with a soft edge line, used by faces and back.
Canvas CardBlank(Rgba top, Rgba bottom, Rgba edge) {
    Canvas c(kCardW, kCardH);
    // The edge colour is laid over the whole card and the body covers all but a 2-pixel rim. The
    // body's radius is smaller by the same 2 pixels, which keeps the rim equally wide round the
    // corners.
    c.Fill(RoundRect(0, 0, kCardW, kCardH, 10), edge);
    c.Fill(RoundRect(2, 2, kCardW - 2, kCardH - 2, 8), Vertical(top, bottom, 0, kCardH));
    return c;
}

// Twelve symbols, each in its own colour, so no two faces are alike even
// to a player who tells colours apart badly.
void Faces() {
    const float cx = kCardW / 2.0f, cy = kCardH / 2.0f, s = 30;
    const Shape ring = [=](float x, float y) {
        const float d = std::hypot(x - cx, y - cy);
        return d <= s && d >= s * 0.55f;
    };
    const Shape heart = [=](float x, float y) {
        // The curve expects y to grow upwards, hence the minus sign. The 0.25 moves its origin
        // about 7 pixels below the card's centre (0.25 * 30 / 1.1), so that the long lower tip and
        // the two lobes look balanced.
        const float u = (x - cx) / s, v = -(y - cy) / s * 1.1f + 0.25f;
        const float q = u * u + v * v - 1;
        return q * q * q - u * u * v * v * v <= 0;
    };
    const Shape moon = [=](float x, float y) { return Circle(cx, cy, s)(x, y) && !Circle(cx + 14, cy - 8, s * 0.8f)(x, y); };
    const Shape cross = [=](float x, float y) {
        return (std::abs(x - cx) < 9 && std::abs(y - cy) < s) || (std::abs(y - cy) < 9 && std::abs(x - cx) < s);
    };
    // A disc of radius 20 with a triangle on top, both placed from a centre 8 pixels below the
    // card's. The tip is 1.4 * 30 = 42 pixels above that centre, and the triangle's base is about
    // as wide as the disc there, so the outlines join without a step.
    const Shape drop = [=](float x, float y) {
        return Circle(cx, cy + 8, 20)(x, y) || Polygon({{0, -1.4f}, {0.67f, 0.2f}, {-0.67f, 0.2f}}, cx, cy + 8, 30)(x, y);
    };
    // The position in this list is the position in the strip: symbol i fills the columns from i *
    // 92, so reordering the entries changes which face each index shows.
    const std::vector<std::pair<Shape, uint32_t>> symbols = {
        {Circle(cx, cy, s), 0xE53935},
        {RoundRect(cx - 26, cy - 26, cx + 26, cy + 26, 4), 0x1E88E5},
        {Polygon(Regular(3, 0, 0), cx, cy + 6, 36), 0x43A047},
        {Polygon(Regular(4, 0, 0), cx, cy, 36), 0xFB8C00},
        {Polygon(Regular(5, 0.45f, 0), cx, cy + 3, 36), 0xFDD835},
        {heart, 0xD81B60},
        {cross, 0x00897B},
        {ring, 0x8E24AA},
        {moon, 0x3949AB},
        {Polygon(Regular(6, 0, 0), cx, cy, 32), 0x6D4C41},
        {drop, 0x039BE5},
        {Polygon({{0.25f, -1}, {-0.6f, 0.12f}, {-0.05f, 0.12f}, {-0.3f, 1}, {0.6f, -0.18f}, {0.05f, -0.18f}}, cx, cy, 42),
         0xF4511E},
    };
    Canvas strip(kCardW * static_cast<int>(symbols.size()), kCardH);
    for (size_t i = 0; i < symbols.size(); ++i) {
        // The layers go down in the order blank, rim, symbol. The rim samples the shape at (x -
        // 1.5, y - 2), which shifts it right and down, and the symbol then covers all but a sliver
        // of it.
        Canvas card = CardBlank(Hex(0xFFFFFF), Hex(0xECE6DA), Hex(0x8A7F6E));
        const Rgba colour = Hex(symbols[i].second);
        const Shape& shape = symbols[i].first;
        // A darker rim under the symbol gives it some body on the pale card.
        card.Fill([&](float x, float y) { return shape(x - 1.5f, y - 2); }, Mix(colour, Hex(0x000000), 0.45f));
        card.Fill(shape, Vertical(Mix(colour, Hex(0xFFFFFF), 0.35f), colour, cy - s, cy + s));
        strip.Put(card, static_cast<int>(i) * kCardW, 0);
    }
    Save(strip, "images/faces.png");
}

void Back() {
    Canvas c = CardBlank(Hex(0x2D5DA8), Hex(0x1B3A70), Hex(0x0E1F3D));
    // A lattice of small diamonds inside a pale border.
    c.Fill([](float x, float y) {
        const bool border = RoundRect(8, 8, kCardW - 8, kCardH - 8, 5)(x, y) && !RoundRect(11, 11, kCardW - 11, kCardH - 11, 3)(x, y);
        // x + y and x - y are constant along the two diagonals, so each condition below draws
        // stripes 2 wide in every 14. x - y can fall to about -116, where fmod would turn negative
        // and pass the `v < 2` test everywhere. Adding 140 prevents this, and as a multiple of 14
        // it leaves the pattern where it was.
        const float u = std::fmod(x + y, 14.0f), v = std::fmod(x - y + 140, 14.0f);
        const bool lattice = RoundRect(14, 14, kCardW - 14, kCardH - 14, 2)(x, y) && (u < 2 || v < 2);
        return border || lattice;
    }, Hex(0xC9D8F2, 0.8f));
    Save(c, "images/card_back.png");
}

// The glow drawn behind a matched pair: a golden frame fading outwards.
void Glow() {
    // Eight pixels wider than a card on each side, so it has to be drawn 8 pixels up and left of
    // the card.
    Canvas c(kCardW + 16, kCardH + 16);
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            // Distance to the card-sized middle, which spans columns 8 to 99 of 108. Inside it d
            // is 0 and the gold is solid; at column 4 the cover is 1 - 4/8 = 0.5, and at column 0
            // it reaches 0, so the picture's border shows no hard edge.
            const float dx = std::max({8.0f - x, 0.0f, x - (c.w - 9.0f)}), dy = std::max({8.0f - y, 0.0f, y - (c.h - 9.0f)});
            const float d = std::hypot(dx, dy);
            c.Blend(x, y, Hex(0xFFD54F), std::clamp(1 - d / 8, 0.0f, 1.0f));
        }
    }
    Save(c, "images/glow.png");
}

void Table() {
    Canvas c(800, 600);
    // Felt: darker towards the edges.
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            // The bright spot is centred at x = 330 rather than 400 because the side panel takes
            // the right of the picture. The pixels are set directly, not blended, and are opaque.
            const float d = std::hypot((x - 330.0f) / 520, (y - 300.0f) / 420);
            c.px[static_cast<size_t>(y) * c.w + x] = Mix(Hex(0x2E7D4F), Hex(0x123A25), std::clamp(d, 0.0f, 1.0f));
        }
    }
    // The side panel.
    c.Fill(RoundRect(640, 16, 786, 584, 12), Hex(0x000000, 0.35f));
    c.Fill(RoundRect(642, 18, 784, 582, 10), Vertical(Hex(0x1C2C3C, 0.8f), Hex(0x0F1822, 0.8f), 18, 582));
    Save(c, "images/table.png");
}

// Three looks side by side: normal, mouse over, pressed.
void Button() {
    const int w = 136, h = 40;
    Canvas c(w * 3, h);
    const std::array<std::pair<uint32_t, uint32_t>, 3> looks = {{{0xF7B733, 0xE0841A}, {0xFFD15C, 0xF29A2E}, {0xC96E12, 0xE89A34}}};
    for (int i = 0; i < 3; ++i) {
        Canvas b(w, h);
        b.Fill(RoundRect(0, 0, w, h, 12), Hex(0x5A3208));
        b.Fill(RoundRect(2, 2, w - 2, h - 2, 10), Vertical(Hex(looks[i].first), Hex(looks[i].second), 2, h - 2));
        // A highlight over the upper half. The pressed look gets a fainter one, and its gradient
        // runs from dark to light instead of light to dark, so the button seems pushed in.
        b.Fill(RoundRect(6, 4, w - 6, h / 2.0f, 8), Hex(0xFFFFFF, i == 2 ? 0.08f : 0.22f));
        c.Put(b, i * w, 0);
    }
    Save(c, "images/button.png");
}

// A frame cut in nine: 20-pixel corners around a stretchable middle.
void Frame(const std::string& name, int w, int h, float r, Rgba top, Rgba bottom, Rgba edge) {
    Canvas c(w, h);
    // The edge colour lies under the whole picture, so a body with alpha 0.97 blends with 3
    // percent of the edge colour and the result is opaque.
    c.Fill(RoundRect(0, 0, w, h, r), edge);
    c.Fill(RoundRect(3, 3, w - 3, h - 3, r - 2), Vertical(top, bottom, 0, h));
    Save(c, name);
}

void Controls() {
    Canvas box(56, 28);  // off and on, 28 pixels each
    for (int i = 0; i < 2; ++i) {
        const float x0 = i * 28.0f;
        box.Fill(RoundRect(x0 + 2, 2, x0 + 26, 26, 5), Hex(0x0E1F3D));
        box.Fill(RoundRect(x0 + 4, 4, x0 + 24, 24, 3), Vertical(Hex(0xFFFFFF), Hex(0xD6DEEA), 4, 24));
    }
    // The tick is centred at x = 42, the middle of the second 28-pixel cell, so the first cell
    // stays an empty box.
    box.Fill(Polygon({{-0.8f, 0}, {-0.3f, 0.55f}, {0.8f, -0.6f}, {0.6f, -0.8f}, {-0.3f, 0.15f}, {-0.6f, -0.2f}}, 42, 14, 10),
             Hex(0x2E7D32));
    Save(box, "images/checkbox.png");

    Canvas track(30, 12);  // left end, middle, right end
    track.Fill(RoundRect(1, 2, 29, 10, 4), Hex(0x0E1F3D));
    track.Fill(RoundRect(3, 4, 27, 8, 2), Hex(0x7FA7D9));
    Save(track, "images/slider_track.png");

    Canvas thumb(22, 26);
    thumb.Fill(RoundRect(1, 1, 21, 25, 6), Hex(0x5A3208));
    thumb.Fill(RoundRect(3, 3, 19, 23, 4), Vertical(Hex(0xFFD15C), Hex(0xE0841A), 3, 23));
    Save(thumb, "images/slider_thumb.png");

    Canvas bar(400, 18);
    bar.Fill(RoundRect(0, 0, 400, 18, 9), Vertical(Hex(0xFFE082), Hex(0xF29A2E), 0, 18));
    bar.Fill(RoundRect(6, 3, 394, 8, 3), Hex(0xFFFFFF, 0.35f));
    Save(bar, "images/loader_bar.png");
}

// The desktop icon: two cards, one face up.
void Icon() {
    Canvas c(64, 64);
    c.Fill(RoundRect(4, 10, 34, 52, 5), Hex(0x0E1F3D));
    c.Fill(RoundRect(6, 12, 32, 50, 4), Vertical(Hex(0x2D5DA8), Hex(0x1B3A70), 12, 50));
    // Drawn after the blue card, so it hides the strip where the two overlap, from x = 28 to 34.
    c.Fill(RoundRect(28, 6, 60, 50, 5), Hex(0x8A7F6E));
    c.Fill(RoundRect(30, 8, 58, 48, 4), Hex(0xFFFFFF));
    c.Fill(Polygon(Regular(5, 0.45f, 0), 44, 29, 12), Hex(0xF9A825));
    Save(c, "images/icon.png");
}

// --- fonts ------------------------------------------------------------------

// One image font: a glyph sheet for the tinted body and one for the layer
// beneath it (an outline grown from the glyph, or a soft shadow), plus the
// descriptor that tells the framework where each character lies.
void MakeFont(const char* name, const char* pattern, int pixels, int pad, bool outline, const char* under) {
    FcInit();
    FcPattern* query = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    FcConfigSubstitute(nullptr, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, query, &result);
    FcChar8* file = nullptr;
    std::string path;
    // The string returned belongs to the match pattern, so it is copied into `path` before that
    // pattern is destroyed.
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(query);
    FT_Library library;
    FT_Face face;
    // Fontconfig answers with its closest font even when the wanted one is not installed, so the
    // path itself is checked; an empty path fails the same test. The order matters: FreeType
    // starts after the path is accepted, and the face is opened after FreeType has started.
    if (path.find("DejaVu") == std::string::npos || FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "no DejaVu face for \"%s\" (found \"%s\")\n", pattern, path.c_str());
        gOk = false;
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    // FreeType measures in 64ths of a pixel, and adding 63 before the shift rounds up: 2381 (37.2
    // pixels) gives 2444 >> 6 = 38. The descender is negative, hence the sign change below. The
    // cell gets `pad` free pixels above and below.
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int cellH = ascent + static_cast<int>((-face->size->metrics.descender + 63) >> 6) + 2 * pad;
    struct Glyph {
        // `left` and `top` place the bitmap relative to the pen and the baseline. The cell values
        // are the glyph's place on the sheet, padding included; all cells share the height cellH.
        int code, advance, left, top, cellX, cellY, cellW;
        std::vector<float> cover;  // cellW x cellH
    };
    std::vector<Glyph> glyphs;
    int x = 0, y = 0, sheetW = 0;
    for (int code = 32; code < 127; ++code) {
        // A character that cannot be loaded is left out altogether. The descriptor's lists are
        // built from the same glyph vector, so their entries still match one to one.
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // The advance is rounded to the nearest pixel: 600 / 64 gives 632 >> 6 = 9. The coverage
        // has to be copied out below, because the next FT_Load_Char reuses the slot.
        Glyph g{code, static_cast<int>((slot->advance.x + 32) >> 6), slot->bitmap_left, slot->bitmap_top, 0, 0,
                static_cast<int>(bitmap.width) + 2 * pad, {}};
        // Starts a new row of cells once the current one would pass 512 pixels. The sheet ends up
        // as wide as its widest row.
        if (x + g.cellW > 512) x = 0, y += cellH;
        g.cellX = x, g.cellY = y;
        x += g.cellW;
        sheetW = std::max(sheetW, x);
        g.cover.assign(static_cast<size_t>(g.cellW) * cellH, 0);
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            for (unsigned col = 0; col < bitmap.width; ++col) {
                // The baseline lies pad + ascent rows down in every cell. With pad 3, ascent 38
                // and a bitmap reaching 29 above the baseline, its first row lands at 12. Rows
                // that would leave the cell are dropped.
                const int cy = pad + ascent - g.top + static_cast<int>(row);
                if (cy >= 0 && cy < cellH)
                    g.cover[static_cast<size_t>(cy) * g.cellW + pad + col] = bitmap.buffer[row * bitmap.pitch + col] / 255.0f;
            }
        }
        glyphs.push_back(std::move(g));
    }
    Canvas body(sheetW, y + cellH), back(sheetW, y + cellH);
    std::string chars, rects, widths, offsets;
    for (const Glyph& g : glyphs) {
        for (int cy = 0; cy < cellH; ++cy) {
            for (int cx = 0; cx < g.cellW; ++cx) {
                // The body runs from white to a light grey, so a tint keeps some depth.
                const float grey = 1.0f - 0.18f * cy / cellH;
                body.Blend(g.cellX + cx, g.cellY + cy, {grey, grey, grey, 1}, g.cover[static_cast<size_t>(cy) * g.cellW + cx]);
                // Two results come from one pass over the neighbours within `pad`. `best` grows
                // the glyph: with pad 3 a covered pixel counts fully up to distance 2.5, half at 3
                // and not at all from 3.5. `sum / weight` is a Gaussian blur, strengthened by 1.5
                // below. Reading the glyph's own cover instead of the sheet keeps adjoining cells
                // from bleeding in.
                float best = 0, sum = 0, weight = 0;
                for (int dy = -pad; dy <= pad; ++dy) {
                    for (int dx = -pad; dx <= pad; ++dx) {
                        const int sx = cx + dx, sy = cy + dy;
                        if (sx < 0 || sy < 0 || sx >= g.cellW || sy >= cellH) continue;
                        const float a = g.cover[static_cast<size_t>(sy) * g.cellW + sx];
                        const float d = std::hypot(static_cast<float>(dx), static_cast<float>(dy));
                        best = std::max(best, a * std::clamp(pad + 0.5f - d, 0.0f, 1.0f));
                        const float wgt = std::exp(-(dx * dx + dy * dy) / 2.0f);
                        sum += a * wgt, weight += wgt;
                    }
                }
                back.Blend(g.cellX + cx, g.cellY + cy, {1, 1, 1, 1}, outline ? best : std::min(1.0f, 1.5f * sum / weight));
            }
        }
        // The descriptor quotes characters with single quotes, so the apostrophe itself goes into
        // double quotes and the backslash is doubled.
        chars += g.code == '\'' ? " \"'\"" : g.code == '\\' ? " '\\\\'" : std::string(" '") + static_cast<char>(g.code) + "'";
        rects += Kesto::FormatText(" (%d %d %d %d)", g.cellX, g.cellY, g.cellW, cellH);
        widths += Kesto::FormatText(" %d", g.advance);
        // Takes the padding back out, so the glyph stands where it would without it: a left
        // bearing of 2 with pad 3 gives an x offset of -1.
        offsets += Kesto::FormatText(" (%d %d)", g.left - pad, -pad);
    }
    Save(body, std::string("fonts/") + name + "_body.png");
    Save(back, std::string("fonts/") + name + "_back.png");
    const std::string base = name;
    std::string text = "# Pairs image font \"" + base + "\": DejaVu glyphs at " + std::to_string(pixels) +
                       " pixels; layer Main is the tinted body, layer Back lies beneath it.\n\n";
    text += "Define Chars (" + chars + " );\nDefine Rects (" + rects + " );\n";
    text += "Define Widths (" + widths + " );\nDefine Offsets (" + offsets + " );\n\n";
    text += Kesto::FormatText("SetDefaultPointSize %d;\n\nCreateLayer Main;\n", pixels);
    text += "LayerSetImage Main '" + base + "_body.png';\n";
    text += Kesto::FormatText("LayerSetPointSize Main %d;\nLayerSetAscent Main %d;\n", pixels, ascent);
    text += "LayerSetCharOffsets Main Chars Offsets;\nLayerSetImageMap Main Chars Rects;\n";
    text += "LayerSetCharWidths Main Chars Widths;\nLayerSetBaseOrder Main 0;\n\n";
    text += "CreateLayerFrom Back Main;\nLayerSetImage Back '" + base + "_back.png';\n";
    text += "LayerSetImageMap Back Chars Rects;\n";
    text += std::string("LayerSetColorMult Back ") + under + ";\n";
    // The outline sits 1 pixel lower than the body, the shadow 1 right and 2 down. Order -1
    // against the body's 0 puts this layer beneath.
    text += Kesto::FormatText("LayerSetOffset Back (%d %d);\nLayerSetBaseOrder Back -1;\n", outline ? 0 : 1, outline ? 1 : 2);
    const std::string descriptor = gFolder + "fonts/" + base + ".txt";
    gOk = Kesto::FileSystem::WriteFileAtomically(descriptor, text.data(), text.size()) && gOk;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// --- sounds ------------------------------------------------------------------

constexpr int kRate = 22050;
using Samples = std::vector<double>;

// Repeatable noise in -1..1.
double Noise(uint32_t& state) {
    // The unsigned product wraps round by definition, so a given seed yields the same series on
    // every platform. The top 24 bits are used: 12582912 / 8388608 - 1 = 0.5.
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
}

// A decaying sine from `start` seconds, its pitch gliding by `glide` octaves a second.
void Tone(Samples& out, double start, double frequency, double level, double decay, double glide = 0) {
    // The tone is added to what `out` already holds and runs to the end of the buffer. Summing the
    // phase step by step keeps the wave continuous while the pitch glides: 300 Hz at -1.5 octaves
    // a second is down to about 231 Hz after 0.25 seconds. The t * 2000 factor fades in over half
    // a millisecond, against a click at the start.
    double phase = 0;
    for (size_t i = static_cast<size_t>(start * kRate); i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate - start;
        phase += 2 * kPi * frequency * std::exp2(glide * t) / kRate;
        out[i] += level * std::exp(-decay * t) * std::sin(phase) * std::min(1.0, t * 2000);
    }
}

void WriteWav(const std::string& name, Samples s, double peak) {
    // Starts just above zero so that a silent buffer does not divide by zero below.
    double top = 1e-9;
    for (double v : s) top = std::max(top, std::abs(v));
    std::vector<uint8_t> out;
    // Low byte first, as WAV requires.
    auto put = [&out](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(s.size() * 2);
    for (char c : std::string("RIFF")) out.push_back(static_cast<uint8_t>(c));
    put(36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    // The format block: its length of 16, PCM, one channel, the sample rate, bytes a second, bytes
    // a sample frame and bits a sample. A change to the rate's type or the channel count must be
    // carried through the derived values here.
    put(16, 4), put(1, 2), put(1, 2), put(kRate, 4), put(kRate * 2, 4), put(2, 2), put(16, 2);
    for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
    put(dataBytes, 4);
    for (size_t i = 0; i < s.size(); ++i) {
        // A short fade at the end, so no sound stops with a click.
        const double fade = std::min(1.0, static_cast<double>(s.size() - i) / (0.005 * kRate));
        // Scales the loudest sample to `peak` of full range: 0.6 gives about 19660. `peak` must
        // not exceed 1, or the value no longer fits 16 bits.
        put(static_cast<uint16_t>(static_cast<int16_t>(std::lround(s[i] / top * peak * fade * 32767))), 2);
    }
    gOk = Kesto::FileSystem::WriteFileAtomically(gFolder + name, out.data(), out.size()) && gOk;
}

void Sounds() {
    // Flip: a papery swish (noise through a falling low pass) and a soft tap.
    Samples flip(static_cast<size_t>(0.12 * kRate));
    uint32_t seed = 7;
    double low = 0;
    for (size_t i = 0; i < flip.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The filter's step shrinks from 0.5 to about 0.025 over the 0.12 seconds, so the noise
        // grows duller as it fades. The half sine in the next line brings it to zero at both ends.
        low += (Noise(seed) - low) * (0.5 * std::exp(-t * 25));
        flip[i] = low * std::sin(kPi * t / 0.12);
    }
    Tone(flip, 0.05, 420, 0.4, 60);
    WriteWav("sounds/flip.wav", flip, 0.6);

    // Match: two bright notes a fifth apart.
    Samples match(static_cast<size_t>(0.5 * kRate));
    Tone(match, 0, 880, 0.6, 9), Tone(match, 0, 1760, 0.15, 14);
    Tone(match, 0.09, 1318.5, 0.6, 8), Tone(match, 0.09, 2637, 0.12, 14);
    WriteWav("sounds/match.wav", match, 0.7);

    // Miss: a short low "bonk" falling in pitch.
    Samples miss(static_cast<size_t>(0.25 * kRate));
    Tone(miss, 0, 300, 0.8, 14, -1.5), Tone(miss, 0, 450, 0.3, 20, -1.5);
    WriteWav("sounds/miss.wav", miss, 0.55);

    // Win: a rising major arpeggio with a held top note.
    Samples win(static_cast<size_t>(1.4 * kRate));
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (int i = 0; i < 4; ++i) {
        // The notes enter 0.11 seconds apart. The last one decays at 2.5 instead of 7, so it rings
        // on after the others are gone.
        Tone(win, i * 0.11, notes[i], 0.5, i == 3 ? 2.5 : 7);
        Tone(win, i * 0.11, notes[i] * 2, 0.12, 10);
    }
    WriteWav("sounds/win.wav", win, 0.75);

    // Click: for buttons.
    Samples click(static_cast<size_t>(0.04 * kRate));
    Tone(click, 0, 1800, 0.7, 180);
    WriteWav("sounds/click.wav", click, 0.45);
}

// --- music -------------------------------------------------------------------

// Samples play middle C (261.63 Hz) at the note the module calls C-3
// (Amiga period 214), which is 16574 samples a second.
constexpr double kModRate = 16574.0, kMiddleC = 261.6256;

struct Instrument {
    std::string name;
    std::vector<int8_t> data;
    int volume = 64, loopStart = 0, loopLength = 0;  // loop in bytes; 0 length: none
};
struct Cell {
    // All zeros is an empty cell. Instruments count from 1.
    int instrument = 0, period = 0, effect = 0, param = 0;
};
using Pattern = std::array<std::array<Cell, 4>, 64>;

Instrument Make(const std::string& name, int volume, double seconds, const std::function<double(double t)>& wave,
                bool loop) {
    Instrument in{name, {}, volume};
    const int periods = 40;  // a loop of whole periods sustains without a click
    // A looped sample ignores `seconds`: 40 periods at 16574 / 261.6256 = 63.35 samples come to
    // 2534.003, so rounding to 2534 barely detunes it. Clearing the low bit keeps the length even,
    // because the module counts lengths in 2-byte words.
    const int n = loop ? static_cast<int>(std::lround(kModRate / kMiddleC * periods)) & ~1 : static_cast<int>(kModRate * seconds) & ~1;
    for (int i = 0; i < n; ++i)
        in.data.push_back(static_cast<int8_t>(std::lround(std::clamp(wave(i / kModRate), -1.0, 1.0) * 120)));
    if (loop) in.loopLength = n;
    return in;
}

// Semitones above C-3 (negative below) as an Amiga period.
Cell Note(int instrument, int semitones, int volume = -1) {
    // A larger period is a lower note: 12 semitones up gives 107, 12 down gives 428. Effect 0xC
    // sets the volume for this note; without it the instrument's own volume applies.
    Cell c{instrument, static_cast<int>(std::lround(214 * std::exp2(-semitones / 12.0))), 0, 0};
    if (volume >= 0) c.effect = 0xC, c.param = volume;
    return c;
}

void Music() {
    const double w = 2 * kPi * kMiddleC;
    // The place in this list is the instrument number Note uses, counted from 1, so new entries
    // belong at the end. The pitched waves are written at middle C, which is what makes Note's
    // semitones come out right.
    std::vector<Instrument> instruments = {
        // 1: a marimba-like lead
        Make("marimba", 52, 0.7, [w](double t) {
            return 0.8 * std::sin(w * t) * std::exp(-t * 6) + 0.3 * std::sin(4 * w * t) * std::exp(-t * 25);
        }, false),
        // 2: a round bass, looped
        Make("bass", 50, 0, [w](double t) { return 0.8 * std::sin(w * t) + 0.2 * std::sin(2 * w * t); }, true),
        // 3: a soft bell for the chords
        Make("bell", 34, 1.0, [w](double t) {
            return (0.6 * std::sin(w * t) + 0.25 * std::sin(2.76 * w * t) * std::exp(-t * 3)) * std::exp(-t * 2.5);
        }, false),
        // 4: a closed hat
        Make("hat", 30, 0.06, [](double t) {
            // Static because the function is called once per sample and the noise has to carry on
            // from the last call.
            static uint32_t state = 99;
            return Noise(state) * std::exp(-t * 70);
        }, false),
        // 5: a soft kick
        Make("kick", 60, 0.25, [](double t) { return std::sin(2 * kPi * (50 * t + 10 * (1 - std::exp(-t * 30)))) * std::exp(-t * 10); },
             false),
    };
    // C, A minor, F, G: a bright, unhurried loop; chord tones in semitones above C.
    const std::array<std::array<int, 3>, 4> chords = {{{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}}};
    // Each pattern plays the four chords, four rows of 16th notes a beat.
    // The melody walks over the chord tones by rules, so the tune comes out
    // of code, not out of a table of notes.
    std::vector<Pattern> patterns;
    for (int variation = 0; variation < 3; ++variation) {
        Pattern p{};
        // Each variation starts from the same note, so its melody does not depend on the pattern
        // made before it.
        int previous = 7;
        for (int row = 0; row < 64; ++row) {
            const auto& chord = chords[row / 16];
            const int step = row % 16;
            if (step == 0) p[row][2] = Note(3, chord[0] + 12);
            if (step == 8) p[row][2] = Note(3, chord[1] + 12, 24);
            if (step % 4 == 0 || (variation > 0 && step == 14)) p[row][1] = Note(2, chord[0] - 24 + (step == 8 ? 12 : 0), 40);
            // Must follow the line above: on steps 4 and 12 it replaces the root note just set
            // with the chord's third tone.
            if (step % 8 == 4 && variation > 0) p[row][1] = Note(2, chord[2] - 24, 28);
            if (variation > 0) p[row][3] = step % 8 == 0 ? Note(5, -12) : step % 2 == 0 ? Note(4, 24) : Cell{};
            // Variation 0 plays steps 0, 4, 6, 8 and 12, variation 1 every even step, and
            // variation 2 adds 3, 7, 11 and 15.
            const bool play = variation == 0 ? step % 4 == 0 || step == 6 : step % 2 == 0 || (variation == 2 && step % 4 == 3);
            if (!play) continue;
            // The chord tone (in two octaves) nearest to a small step from the last note.
            const int target = previous + ((row * 5 + variation * 3) % 7 < 3 ? 2 : -2) * (previous > 14 ? -1 : 1);
            int best = chord[0] + 12, bestDistance = 99;
            for (int octave = 0; octave <= 24; octave += 12)
                for (int tone : chord)
                    if (std::abs(tone + octave - target) < bestDistance) best = tone + octave, bestDistance = std::abs(tone + octave - target);
            previous = best;
            p[row][0] = Note(1, best, step % 4 == 0 ? 52 : 38);
        }
        patterns.push_back(p);
    }
    // The drum channel is empty in variation 0, so this replaces no note. The order list begins
    // with pattern 0, so the speed holds from the first row.
    patterns[0][0][3] = {0, 0, 0xF, 7};  // speed 7 ticks a row
    const std::vector<int> order = {0, 1, 2, 1, 0, 2, 2, 1};
    std::vector<uint8_t> out;
    // High byte first, the opposite of the WAV writer.
    auto put16 = [&out](int v) { out.push_back(static_cast<uint8_t>(v >> 8)), out.push_back(static_cast<uint8_t>(v)); };
    const std::string title = "pairs";
    for (int i = 0; i < 20; ++i) out.push_back(i < static_cast<int>(title.size()) ? title[i] : 0);
    // The format has 31 instrument headers whatever the number used; the rest are filled with
    // zeros. Lengths and loops are in words, so the bass's 2534 bytes are stored as 1267, and a
    // loop length of 1 means no loop.
    for (int i = 0; i < 31; ++i) {
        const Instrument* in = i < static_cast<int>(instruments.size()) ? &instruments[i] : nullptr;
        for (int c = 0; c < 22; ++c) out.push_back(in != nullptr && c < static_cast<int>(in->name.size()) ? in->name[c] : 0);
        put16(in != nullptr ? static_cast<int>(in->data.size() / 2) : 0);
        out.push_back(0);  // finetune
        out.push_back(static_cast<uint8_t>(in != nullptr ? in->volume : 0));
        put16(in != nullptr ? in->loopStart / 2 : 0);
        put16(in != nullptr && in->loopLength > 0 ? in->loopLength / 2 : 1);
    }
    out.push_back(static_cast<uint8_t>(order.size()));
    out.push_back(0);  // restart at the top
    // The order table takes 128 bytes even for a short song; the count written above says how many
    // are played.
    for (int i = 0; i < 128; ++i) out.push_back(static_cast<uint8_t>(i < static_cast<int>(order.size()) ? order[i] : 0));
    for (char c : std::string("M.K.")) out.push_back(static_cast<uint8_t>(c));
    for (const Pattern& p : patterns) {
        for (const auto& row : p) {
            for (const Cell& c : row) {
                // The instrument number is split over two bytes to share room with the 12-bit
                // period and the effect. Instrument 2 at period 428 (0x1AC) with volume 40 becomes
                // 01 AC 2C 28.
                out.push_back(static_cast<uint8_t>((c.instrument & 0xF0) | ((c.period >> 8) & 0x0F)));
                out.push_back(static_cast<uint8_t>(c.period));
                out.push_back(static_cast<uint8_t>(((c.instrument & 0x0F) << 4) | c.effect));
                out.push_back(static_cast<uint8_t>(c.param));
            }
        }
    }
    // Sample data has no offsets of its own: a player finds each one by adding up the header
    // lengths, so the order must match the headers.
    for (const Instrument& in : instruments)
        for (int8_t v : in.data) out.push_back(static_cast<uint8_t>(v));
    gOk = Kesto::FileSystem::WriteFileAtomically(gFolder + "music/pairs.mod", out.data(), out.size()) && gOk;
}

}  // namespace

// --- main ----------------------------------------------------------------------

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    gFolder = std::string(argv[1]) + "/";
    // The folders must exist before a generator writes. Unlike a failed file, a failure here ends
    // the program at once.
    for (const char* sub : {"images", "fonts", "sounds", "music"}) {
        if (!Kesto::FileSystem::MakeDirectories(gFolder + sub)) {
            std::fprintf(stderr, "cannot make %s%s\n", gFolder.c_str(), sub);
            return 1;
        }
    }
    // These calls do not depend on one another, so their order is free.
    Faces(), Back(), Glow(), Table(), Button(), Controls(), Icon();
    // The dialog's middle is one colour: the framework tiles it to any size.
    Frame("images/dialog.png", 60, 60, 16, Hex(0x1F3A5C, 0.97f), Hex(0x1F3A5C, 0.97f), Hex(0xF7B733));
    Frame("images/dialog_button.png", 30, 30, 10, Hex(0xF7B733), Hex(0xE0841A), Hex(0x5A3208));
    MakeFont("title", "DejaVu Sans:bold", 40, 3, true, "(0.1 0.05 0 0.9)");
    MakeFont("body", "DejaVu Sans:bold", 18, 2, false, "(0 0 0 0.7)");
    Sounds();
    Music();
    if (!gOk) std::fprintf(stderr, "some data could not be made\n");
    return gOk ? 0 : 1;
}
