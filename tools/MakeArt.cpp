// Renders Zorbit's pictures by code and writes them as PNG files into the
// data folder: the table, the shaded balls, eyes, star sparks, the aim, the
// intro and side panels, the loader, the toolkit controls and the cursors. Everything is
// computed here; nothing is taken from elsewhere.
//
// Sections: canvas and shading helpers; the pictures; main.
//
// Usage: MakeArt <data folder>
#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// --- canvas and shading helpers ---------------------------------------------

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba Mix(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float SmoothStep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// A canvas of straight (not premultiplied) colours in 0..1.
class Canvas {
public:
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}

    Rgba& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgba& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    // Source-over blend of `c` with coverage `cover`.
    void Blend(int x, int y, Rgba c, float cover = 1) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        const float sa = Clamp01(c.a * cover);
        if (sa <= 0) return;
        Rgba& d = At(x, y);
        const float outA = sa + d.a * (1 - sa);
        if (outA <= 0) return;
        d.r = (c.r * sa + d.r * d.a * (1 - sa)) / outA;
        d.g = (c.g * sa + d.g * d.a * (1 - sa)) / outA;
        d.b = (c.b * sa + d.b * d.a * (1 - sa)) / outA;
        d.a = outA;
    }

    // Paints every pixel with a shader of the pixel centre; the shader gives
    // a colour whose alpha is the coverage.
    void Shade(const std::function<Rgba(float, float)>& shader) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) Blend(x, y, shader(x + 0.5f, y + 0.5f));
        }
    }

    void Place(const Canvas& other, int ox, int oy) {
        for (int y = 0; y < other.height; ++y) {
            for (int x = 0; x < other.width; ++x) Blend(ox + x, oy + y, other.At(x, y));
        }
    }

    // A soft drop shadow of this canvas's alpha, for pictures drawn on top.
    Canvas Shadow(int blur, float strength) const {
        Canvas out(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                float sum = 0;
                int n = 0;
                for (int dy = -blur; dy <= blur; ++dy) {
                    for (int dx = -blur; dx <= blur; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx >= 0 && sy >= 0 && sx < width && sy < height) sum += At(sx, sy).a;
                        ++n;
                    }
                }
                out.At(x, y) = {0, 0, 0, strength * sum / n};
            }
        }
        return out;
    }

    bool Save(const std::string& path) const {
        ImageLib::Image picture(width, height);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const Rgba& p = pixels[i];
            auto byte = [](float v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255)); };
            picture.bits[i] = (byte(p.a) << 24) | (byte(p.r) << 16) | (byte(p.g) << 8) | byte(p.b);
        }
        if (!ImageLib::WritePng(path, picture)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    }

    int width, height;
    std::vector<Rgba> pixels;
};

// Smooth value noise in 0..1, repeatable for a seed.
float Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777215.0f;
}

float Noise(float x, float y, int seed) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float Fbm(float x, float y, int seed, int octaves = 4) {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += Noise(x, y, seed + i * 17) * amplitude;
        total += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

// Coverage of a disc edge with one pixel of antialiasing.
float Disc(float distance, float radius) { return Clamp01(radius - distance + 0.5f); }

// Coverage inside a rounded rectangle (x0,y0)-(x1,y1) with corner radius r.
float RoundRect(float px, float py, float x0, float y0, float x1, float y1, float r) {
    const float cx = std::clamp(px, x0 + r, x1 - r);
    const float cy = std::clamp(py, y0 + r, y1 - r);
    return Disc(std::hypot(px - cx, py - cy), r);
}

// A lit sphere filling a square of `size`: grey-white shading (the game tints
// it), a highlight, rim darkening and a soft contact shadow in the corner.
Canvas Sphere(int size, float sheen, bool pearl) {
    Canvas c(size, size);
    const float radius = size / 2.0f - 1.0f;
    const float centre = size / 2.0f;
    // The shadow lies in the square's lower right corner, outside the sphere.
    c.Shade([&](float x, float y) {
        const float d = std::hypot(x - centre - 2.5f, y - centre - 3.0f);
        return Rgba{0, 0, 0, 0.30f * (1 - SmoothStep(radius - 3, radius + 2.5f, d))};
    });
    const float lx = -0.45f, ly = -0.6f, lz = 0.66f;
    c.Shade([&](float x, float y) {
        const float dx = (x - centre) / radius, dy = (y - centre) / radius;
        const float r2 = dx * dx + dy * dy;
        const float cover = Disc(std::hypot(x - centre, y - centre), radius);
        if (cover <= 0) return Rgba{};
        const float nz = std::sqrt(std::max(0.0f, 1 - r2));
        const float diffuse = std::max(0.0f, dx * lx + dy * ly + nz * lz);
        // Blinn highlight with the viewer straight above.
        const float hx = lx, hy = ly, hz = lz + 1;
        const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
        const float highlight = std::pow(std::max(0.0f, (dx * hx + dy * hy + nz * hz) / hl), 60.0f);
        const float rim = SmoothStep(0.75f, 1.0f, std::sqrt(r2));
        float value = 0.30f + 0.70f * diffuse - 0.18f * rim;
        // Light bouncing off the table brightens the lower edge a little.
        value += 0.12f * SmoothStep(0.5f, 1.0f, dy) * rim;
        Rgba colour{value, value, value, cover};
        if (pearl) {
            const float band = 0.5f + 0.5f * std::sin((dx - dy) * 5.0f);
            colour.r *= 0.92f + 0.08f * band;
            colour.b *= 0.96f + 0.04f * (1 - band);
        }
        colour.r = Clamp01(colour.r + highlight * sheen);
        colour.g = Clamp01(colour.g + highlight * sheen);
        colour.b = Clamp01(colour.b + highlight * sheen);
        return colour;
    });
    return c;
}

// --- the pictures -----------------------------------------------------------

Canvas Table() {
    Canvas c(626, 600);
    c.Shade([](float x, float y) {
        const float fibre = Fbm(x * 0.9f, y * 0.08f, 3, 3) * 0.5f + Fbm(x * 0.08f, y * 0.9f, 9, 3) * 0.5f;
        const float cloud = Fbm(x / 90.0f, y / 90.0f, 21);
        const float cx = x / 626.0f - 0.42f, cy = y / 600.0f - 0.40f;
        const float light = 1.0f - 0.75f * (cx * cx + cy * cy);
        // Near the edges the felt darkens: balls that cross it are gone.
        const float edge = std::min(std::min(x, 626 - x), std::min(y, 600 - y));
        const float rim = SmoothStep(0.0f, 46.0f, edge);
        float g = (0.36f + 0.10f * cloud + 0.05f * fibre) * light;
        g *= 0.55f + 0.45f * rim;
        // A faint diamond weave.
        const float weave = 0.5f + 0.5f * std::sin((x + y) * 0.35f) * std::sin((x - y) * 0.35f);
        g *= 0.97f + 0.03f * weave;
        return Rgba{g * 0.22f, g, g * 0.48f, 1};
    });
    // A thin line of light where the table ends.
    c.Shade([](float x, float y) {
        const float edge = std::min(std::min(x, 626 - x), std::min(y, 600 - y));
        const float line = 1 - SmoothStep(0.0f, 1.6f, std::fabs(edge - 5.0f));
        return Rgba{0.7f, 1.0f, 0.75f, 0.22f * line};
    });
    return c;
}

// Two eyes stacked across the look direction (+x); `open` 1 is wide open.
Canvas EyeCel(float open) {
    Canvas c(12, 22);
    for (float cy : {5.5f, 16.5f}) {
        c.Shade([&](float x, float y) {
            const float dx = (x - 6.0f) / std::max(0.15f, open), dy = y - cy;
            const float d = std::hypot(dx, dy);
            const float outline = Disc(d, 5.2f);
            return Rgba{0.08f, 0.08f, 0.10f, outline};
        });
        c.Shade([&](float x, float y) {
            const float dx = (x - 6.0f) / std::max(0.15f, open), dy = y - cy;
            const float cover = Disc(std::hypot(dx, dy), 4.2f);
            const float shade = 0.85f + 0.15f * Clamp01(-dy / 4.0f);
            return Rgba{shade, shade, shade * 1.02f, cover * Clamp01(open * 1.5f)};
        });
        if (open > 0.3f) {
            c.Shade([&](float x, float y) {
                const float cover = Disc(std::hypot((x - 8.2f) / open, y - cy), 2.3f);
                return Rgba{0.05f, 0.05f, 0.08f, cover};
            });
            c.Shade([&](float x, float y) {
                return Rgba{1, 1, 1, Disc(std::hypot(x - 8.8f, y - cy + 1.0f), 0.8f)};
            });
        }
    }
    return c;
}

Canvas Strip(const std::vector<Canvas>& cels) {
    Canvas c(cels[0].width * static_cast<int>(cels.size()), cels[0].height);
    for (size_t i = 0; i < cels.size(); ++i) c.Place(cels[i], static_cast<int>(i) * cels[0].width, 0);
    return c;
}

// A four-pointed sparkle with a glow, shrinking over its cels. The cels are
// 20 pixels square: the game places a spark's top-left corner 10 pixels up
// and left of the point it marks.
Canvas Star(float scale) {
    Canvas c(20, 20);
    c.Shade([&](float x, float y) {
        const float dx = x - 10, dy = y - 10;
        const float d2 = dx * dx + dy * dy;
        const float core = std::exp(-d2 / (4.0f * scale * scale));
        const float glow = std::exp(-d2 / (22.0f * scale * scale)) * 0.75f;
        const float rays = std::exp(-std::fabs(dx) * 1.2f) * std::exp(-std::fabs(dy) / (7.0f * scale)) +
                           std::exp(-std::fabs(dy) * 1.2f) * std::exp(-std::fabs(dx) / (7.0f * scale));
        return Rgba{1, 1, 1, Clamp01(core + glow + rays * scale)};
    });
    return c;
}

Canvas Arrow() {
    Canvas c(36, 20);
    c.Shade([](float x, float y) {
        // A shaft and a head pointing right, with a soft bevel.
        const float shaft = (x > 2 && x < 22 && std::fabs(y - 10) < 3.2f) ? 1.0f : 0.0f;
        const float head = (x >= 18 && x < 34 && std::fabs(y - 10) < (34 - x) * 0.56f) ? 1.0f : 0.0f;
        const float cover = std::max(shaft, head);
        const float shade = 0.8f + 0.2f * Clamp01((10 - y) / 8.0f);
        return Rgba{shade, shade, shade, cover};
    });
    return c;
}

Canvas Aim() {
    Canvas c(28, 28);
    c.Shade([](float x, float y) {
        const float d = std::hypot(x - 14, y - 14);
        const float ring = Clamp01(1.2f - std::fabs(d - 10.0f));
        const float dot = Disc(d, 2.0f);
        const bool tick = (std::fabs(x - 14) < 1.0f && std::fabs(y - 14) > 5 && std::fabs(y - 14) < 13) ||
                          (std::fabs(y - 14) < 1.0f && std::fabs(x - 14) > 5 && std::fabs(x - 14) < 13);
        return Rgba{1, 1, 1, std::max({ring, dot, tick ? 0.9f : 0.0f})};
    });
    return c;
}

// --- cursors: the display draws a cursor image centred on the pointer, so
// the hot spot (the arrow's tip, the finger's tip, the sight's centre) is
// the middle of each picture.

// Inside a polygon (even-odd), by the pixel centre.
bool InPolygon(const std::vector<std::pair<float, float>>& points, float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const auto [xi, yi] = points[i];
        const auto [xj, yj] = points[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// A white shape with a dark outline, four samples a pixel, with `points`
// relative to the hot spot at the canvas's centre.
Canvas OutlinedShape(int size, const std::vector<std::pair<float, float>>& points) {
    Canvas c(size, size);
    const float half = size / 2.0f;
    auto covered = [&](float x, float y, float grow) {
        int hits = 0;
        for (const float dy : {-0.25f, 0.25f}) {
            for (const float dx : {-0.25f, 0.25f}) {
                bool any = false;
                for (const float oy : {-grow, 0.0f, grow}) {
                    for (const float ox : {-grow, 0.0f, grow}) {
                        any = any || InPolygon(points, x + dx + ox - half, y + dy + oy - half);
                    }
                }
                hits += any ? 1 : 0;
            }
        }
        return hits / 4.0f;
    };
    c.Shade([&](float x, float y) { return Rgba{0.05f, 0.05f, 0.1f, covered(x, y, 1.3f)}; });
    c.Shade([&](float x, float y) { return Rgba{1, 1, 1, covered(x, y, 0)}; });
    return c;
}

Canvas CursorArrow() {
    return OutlinedShape(48, {{0.5f, 0.5f}, {0.5f, 17}, {4.5f, 13}, {7.5f, 20}, {10.5f, 19}, {7.5f, 12}, {13, 12}});
}

Canvas CursorHand() {
    // The index finger up, its tip the hot spot; three fingers folded and a thumb.
    return OutlinedShape(48, {{-1.5f, 0.5f},  {1.5f, 0.5f},  {2.5f, 2},  {2.5f, 8},   {4.5f, 7.5f},
                              {6.5f, 8.5f},   {8.5f, 8},     {10.5f, 9.5f}, {11, 16}, {8.5f, 21},
                              {-1.5f, 21},    {-4.5f, 15},   {-7.5f, 11}, {-6.5f, 9.5f}, {-2.5f, 12},
                              {-2.5f, 2}});
}

Canvas CursorAim() {
    // A sight with an open middle, in white over a dark rim.
    Canvas c(32, 32);
    auto sight = [](float x, float y, float grow) {
        const float d = std::hypot(x - 16, y - 16);
        const float ring = Clamp01(1.0f + grow - std::fabs(d - 8.0f));
        const bool tick = (std::fabs(x - 16) < 0.8f + grow && std::fabs(y - 16) > 3 - grow && std::fabs(y - 16) < 13 + grow) ||
                          (std::fabs(y - 16) < 0.8f + grow && std::fabs(x - 16) > 3 - grow && std::fabs(x - 16) < 13 + grow);
        return std::max(ring, tick ? 1.0f : 0.0f);
    };
    c.Shade([&](float x, float y) { return Rgba{0.05f, 0.05f, 0.1f, 0.9f * sight(x, y, 1.2f)}; });
    c.Shade([&](float x, float y) { return Rgba{1, 1, 1, sight(x, y, 0)}; });
    return c;
}

// A glossy panel: dark gradient body, light frame, a sheen on top.
Canvas Panel(int w, int h, float radius, Rgba top, Rgba bottom, Rgba frame, float opacity) {
    Canvas c(w, h);
    c.Shade([&](float x, float y) {
        const float cover = RoundRect(x, y, 0, 0, static_cast<float>(w), static_cast<float>(h), radius);
        Rgba colour = Mix(top, bottom, y / h);
        const float grain = Fbm(x / 6.0f, y / 6.0f, 5, 2);
        colour.r *= 0.95f + 0.1f * grain;
        colour.g *= 0.95f + 0.1f * grain;
        colour.b *= 0.95f + 0.1f * grain;
        colour.a = cover * opacity;
        return colour;
    });
    c.Shade([&](float x, float y) {
        const float outer = RoundRect(x, y, 1, 1, w - 1.0f, h - 1.0f, radius - 1);
        const float inner = RoundRect(x, y, 4, 4, w - 4.0f, h - 4.0f, std::max(1.0f, radius - 4));
        return Rgba{frame.r, frame.g, frame.b, frame.a * Clamp01(outer - inner)};
    });
    c.Shade([&](float x, float y) {
        const float inner = RoundRect(x, y, 5, 5, w - 5.0f, h * 0.45f, std::max(1.0f, radius - 5));
        return Rgba{1, 1, 1, 0.10f * inner * (1 - y / (h * 0.45f))};
    });
    return c;
}

void Text(Canvas& c, const std::string& text, int size, int x, int y, Rgba colour, bool bold, bool centred) {
    // Text goes through the framework's system font, which draws on display
    // surfaces: white on black on a display image, read back as coverage.
    static Kesto::DDInterface display(nullptr);
    if (!display.IsInitialized()) {
        display.SetScreenMode(64, 64, 32);
        if (display.Init(nullptr, true) != Kesto::DDInterface::RESULT_OK) {
            std::fprintf(stderr, "no display for text: %s\n", display.GetErrorText().c_str());
            return;
        }
    }
    Kesto::DDImage layer(&display);
    layer.Create(c.width, c.height);
    Kesto::Graphics g(&layer);
    g.SetColor(Kesto::Color(0, 0, 0, 255));
    g.FillRect(0, 0, c.width, c.height);
    Kesto::SysFont font(nullptr, "DejaVu Sans", size, 0, bold, false, false);
    g.SetFont(&font);
    g.SetColor(Kesto::Color(255, 255, 255, 255));
    const int left = centred ? x - font.StringWidth(text) / 2 : x;
    g.DrawString(text, left, y);
    const uint32_t* bits = layer.GetPixels();
    for (int py = 0; py < c.height; ++py) {
        for (int px = 0; px < c.width; ++px) {
            const float a = static_cast<float>((bits[py * c.width + px] >> 16) & 0xFF) / 255.0f;
            if (a > 0) c.Blend(px, py, colour, a);
        }
    }
}

Canvas ColouredBalls(int w, int h, const std::vector<std::tuple<float, float, int, Rgba>>& balls) {
    Canvas c(w, h);
    for (const auto& [bx, by, size, tint] : balls) {
        Canvas ball = Sphere(size, 0.9f, false);
        for (Rgba& p : ball.pixels) {
            if (p.a > 0 && (p.r > 0 || p.g > 0 || p.b > 0)) {
                p.r *= tint.r;
                p.g *= tint.g;
                p.b *= tint.b;
            }
        }
        c.Place(ball, static_cast<int>(bx) - size / 2, static_cast<int>(by) - size / 2);
    }
    return c;
}

Canvas IntroPanel() {
    Canvas c = Panel(400, 247, 18, {0.10f, 0.16f, 0.32f, 1}, {0.04f, 0.06f, 0.14f, 1}, {0.55f, 0.75f, 1.0f, 0.9f},
                     0.88f);
    // The band the level's name sits on, and the frame for its description.
    c.Shade([](float x, float y) {
        const float band = RoundRect(x, y, 18, 18, 382, 56, 10);
        return Rgba{0.35f, 0.55f, 0.95f, 0.22f * band};
    });
    c.Shade([](float x, float y) {
        const float outer = RoundRect(x, y, 14, 164, 386, 251, 8);
        const float inner = RoundRect(x, y, 15.5f, 165.5f, 384.5f, 249.5f, 7);
        return Rgba{0.6f, 0.8f, 1.0f, 0.35f * Clamp01(outer - inner) + 0.10f * inner};
    });
    return c;
}

Canvas SidePanel() {
    Canvas c(174, 600);
    c.Shade([](float x, float y) {
        const float grain = Fbm(x / 40.0f, y / 5.0f, 41, 3);
        const float v = 0.10f + 0.05f * grain + 0.05f * (1 - y / 600.0f);
        const float edge = SmoothStep(0.0f, 8.0f, x);
        return Rgba{v * 0.55f * edge, v * 0.75f * edge, v * 1.4f * edge, 1};
    });
    // A bright seam against the table.
    c.Shade([](float x, float) { return Rgba{0.5f, 0.7f, 1.0f, 0.6f * Clamp01(1.5f - std::fabs(x - 1.5f))}; });
    Text(c, "ZORBIT", 30, 87, 58, {0.85f, 0.92f, 1.0f, 1}, true, true);
    Text(c, "BALLS OUT", 11, 87, 88, {0.6f, 0.75f, 1.0f, 1}, true, true);
    // The counter's window.
    c.Place(Panel(120, 40, 10, {0.02f, 0.03f, 0.07f, 1}, {0.05f, 0.07f, 0.15f, 1}, {0.4f, 0.6f, 1.0f, 0.8f}, 1), 27,
            96);
    // The porthole with the watching eye; the blink cels close its lid.
    c.Shade([](float x, float y) {
        const float d = std::hypot(x - 111, y - 165);
        const float ring = Clamp01(1.5f - std::fabs(d - 22.0f)) * 0.8f;
        return Rgba{0.5f, 0.7f, 1.0f, ring};
    });
    c.Shade([](float x, float y) {
        const float d = std::hypot(x - 111, y - 165);
        const float white = Disc(d, 17.0f);
        const float shade = 0.78f + 0.2f * Clamp01((165 - y) / 17.0f);
        return Rgba{shade, shade, shade, white};
    });
    c.Shade([](float x, float y) {
        const float d = std::hypot(x - 114, y - 167);
        return Rgba{0.1f, 0.35f, 0.6f, Disc(d, 8.0f)};
    });
    c.Shade([](float x, float y) { return Rgba{0.02f, 0.02f, 0.05f, Disc(std::hypot(x - 114, y - 167), 4.0f)}; });
    c.Shade([](float x, float y) { return Rgba{1, 1, 1, Disc(std::hypot(x - 117, y - 163), 2.0f)}; });
    // Resting balls along the bottom.
    const Rgba colours[] = {{1, 0.13f, 0.13f, 1}, {0.13f, 1, 0.13f, 1}, {0.13f, 0.75f, 1, 1}, {1, 0.5f, 0.13f, 1}};
    c.Place(ColouredBalls(174, 140, {{40, 60, 40, colours[0]}, {86, 84, 44, colours[1]}, {132, 58, 38, colours[2]},
                                     {64, 112, 30, colours[3]}}),
            0, 420);
    Text(c, "aim, click, knock", 10, 87, 590, {0.45f, 0.6f, 0.9f, 1}, false, true);
    return c;
}

// The eyelid over the panel's eye: cel 0 is never drawn.
Canvas PanelBlink() {
    std::vector<Canvas> cels;
    for (int i = 0; i < 4; ++i) {
        Canvas cel(40, 40);
        const float closed = i / 3.0f;
        if (i > 0) {
            cel.Shade([&](float x, float y) {
                const float d = std::hypot(x - 20, y - 20);
                const float inside = Disc(d, 17.5f);
                const float lidEdge = -17.5f + 35.0f * closed;
                const float lid = Clamp01(lidEdge - (y - 20) + 0.5f);
                const float shade = 0.35f + 0.25f * Clamp01((y - 2) / 36.0f);
                return Rgba{shade * 0.6f, shade * 0.75f, shade * 1.2f, inside * lid};
            });
        }
        cels.push_back(cel);
    }
    return Strip(cels);
}

Canvas LoaderBar() {
    Canvas c(300, 18);
    c.Shade([](float x, float y) {
        const float cover = RoundRect(x, y, 0, 0, 300, 18, 9);
        const float t = x / 300.0f;
        Rgba colour = Mix({0.15f, 0.85f, 0.45f, 1}, {0.2f, 0.65f, 1.0f, 1}, t);
        const float gloss = 1 - SmoothStep(2.0f, 9.0f, y);
        colour.r = Clamp01(colour.r + 0.35f * gloss);
        colour.g = Clamp01(colour.g + 0.35f * gloss);
        colour.b = Clamp01(colour.b + 0.35f * gloss);
        colour.a = cover;
        return colour;
    });
    return c;
}

// The title screen's picture above its "click to continue" link: the name,
// a row of balls and a line that reads right while loading and after it, each
// in a band of its own so nothing overlaps.
Canvas LoadingPicture() {
    Canvas c(230, 100);
    Text(c, "ZORBIT", 34, 115, 40, {0.9f, 0.95f, 1.0f, 1}, true, true);
    const Rgba colours[] = {{1, 0.13f, 0.13f, 1},  {1, 0.55f, 0.1f, 1}, {1, 1, 1, 1},
                            {0.13f, 1, 0.13f, 1}, {0.13f, 0.6f, 1, 1}};
    std::vector<std::tuple<float, float, int, Rgba>> row;
    for (int i = 0; i < 5; ++i) row.emplace_back(71.0f + 22.0f * i, 64.0f, i == 2 ? 20 : 16, colours[i]);
    c.Place(ColouredBalls(230, 100, row), 0, 0);
    Text(c, "aim, click, knock them off", 11, 115, 93, {0.55f, 0.7f, 1.0f, 1}, false, true);
    return c;
}

Canvas Button(int w, int h, Rgba top, Rgba bottom, const std::string& label) {
    Canvas c = Panel(w, h, h / 2.0f, top, bottom, {0.8f, 0.9f, 1.0f, 0.9f}, 1);
    if (!label.empty()) Text(c, label, 13, w / 2, h / 2 + 5, {1, 1, 1, 1}, true, true);
    return c;
}

Canvas Checkbox() {
    std::vector<Canvas> cels;
    for (int checked = 0; checked < 2; ++checked) {
        Canvas cel = Panel(24, 24, 5, {0.16f, 0.2f, 0.35f, 1}, {0.07f, 0.09f, 0.18f, 1}, {0.6f, 0.8f, 1.0f, 1}, 1);
        if (checked != 0) {
            cel.Shade([](float x, float y) {
                // A tick: two strokes.
                auto segment = [](float px, float py, float ax, float ay, float bx, float by) {
                    const float vx = bx - ax, vy = by - ay;
                    const float t = Clamp01(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
                    return std::hypot(px - ax - vx * t, py - ay - vy * t);
                };
                const float d = std::min(segment(x, y, 6, 12, 10, 17), segment(x, y, 10, 17, 18, 6));
                return Rgba{0.4f, 1.0f, 0.5f, Clamp01(2.2f - d)};
            });
        }
        cels.push_back(cel);
    }
    return Strip(cels);
}

Canvas SliderTrack() {
    Canvas c(200, 12);
    c.Shade([](float x, float y) {
        const float cover = RoundRect(x, y, 0, 0, 200, 12, 6);
        const float v = 0.08f + 0.1f * (y / 12.0f);
        return Rgba{v, v * 1.3f, v * 2.2f, cover};
    });
    c.Shade([](float x, float y) {
        const float cover = RoundRect(x, y, 3, 5, 197, 7, 1);
        return Rgba{0.3f, 0.6f, 1.0f, 0.8f * cover};
    });
    return c;
}

Canvas SliderThumb() {
    Canvas c = Sphere(26, 1.0f, true);
    for (Rgba& p : c.pixels) {
        p.r *= 0.75f;
        p.g *= 0.9f;
    }
    return c;
}

Canvas BonusForce() {
    Canvas c(48, 48);
    c.Shade([](float x, float y) {
        const float d = std::hypot(x - 24, y - 24);
        const float glow = std::exp(-d * d / 200.0f);
        return Rgba{0.4f, 0.8f, 1.0f, glow};
    });
    c.Place(Sphere(30, 1.0f, true), 9, 9);
    c.Shade([](float x, float y) {
        // A lightning zigzag across the orb.
        const float path = std::fabs((x - 24) - 5 * std::sin((y - 24) * 0.5f));
        const float inside = (y > 12 && y < 36) ? 1.0f : 0.0f;
        return Rgba{1, 0.95f, 0.4f, inside * Clamp01(1.8f - path)};
    });
    return c;
}

// The program's icon: the hero ball in front of a red and a blue ball on a
// rounded square of table felt, drawn at each size rather than scaled.
Canvas Icon(int size) {
    const float s = static_cast<float>(size);
    Canvas c(size, size);
    c.Shade([s](float x, float y) {
        const float cover = RoundRect(x, y, 0.5f, 0.5f, s - 0.5f, s - 0.5f, s * 0.18f);
        const float n = Fbm(x * 6 / s, y * 6 / s, 11);
        const float edge = Clamp01(std::hypot(x / s - 0.5f, y / s - 0.5f) * 1.4f);
        return Rgba{0.04f + 0.05f * n, (0.46f + 0.12f * n) * (1 - 0.45f * edge), (0.2f + 0.05f * n) * (1 - 0.4f * edge),
                    cover};
    });
    const Rgba red{1, 0.16f, 0.16f, 1}, blue{0.16f, 0.55f, 1, 1};
    c.Place(ColouredBalls(size, size, {{s * 0.30f, s * 0.33f, static_cast<int>(s * 0.36f), red},
                                       {s * 0.71f, s * 0.31f, static_cast<int>(s * 0.32f), blue}}),
            0, 0);
    const Canvas hero = Sphere(static_cast<int>(s * 0.5f), 1.0f, true);
    c.Place(hero, size / 2 - hero.width / 2, static_cast<int>(s * 0.64f) - hero.height / 2);
    return c;
}

// --- main -------------------------------------------------------------------

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::string data = argv[1];
    const std::string images = data + "/images/";
    if (!Kesto::FileSystem::MakeDirectories(images)) {
        std::fprintf(stderr, "cannot make %s\n", images.c_str());
        return 1;
    }

    bool ok = true;
    auto save = [&](const Canvas& c, const char* name) { ok = c.Save(images + name) && ok; };

    save(Table(), "back_green.png");
    save(Sphere(52, 0.9f, true), "ball_hero.png");
    save(Sphere(40, 0.9f, false), "ball_tiny.png");
    save(Sphere(52, 0.9f, false), "ball_normal.png");
    save(Sphere(64, 0.9f, false), "ball_big.png");
    save(Strip({EyeCel(1.0f), EyeCel(0.6f), EyeCel(0.3f), EyeCel(0.08f)}), "eyes.png");
    {
        std::vector<Canvas> stars;
        for (int i = 0; i < 8; ++i) stars.push_back(Star(1.0f - i * 0.1f));
        save(Strip(stars), "particle_star.png");
    }
    save(Arrow(), "arrow.png");
    save(Aim(), "aim.png");
    save(IntroPanel(), "level_intro.png");
    const Rgba red{1, 0.13f, 0.13f, 1}, green{0.13f, 1, 0.13f, 1}, blue{0.13f, 0.75f, 1, 1};
    save(ColouredBalls(64, 64, {{20, 40, 26, red}, {44, 40, 26, green}, {32, 20, 26, blue}}), "info_balls.png");
    save(ColouredBalls(64, 64, {{22, 38, 36, red}, {44, 26, 32, blue}}), "info_big_balls.png");
    save(ColouredBalls(64, 64, {{16, 44, 16, red}, {32, 44, 16, green}, {48, 44, 16, blue}, {24, 28, 16, green},
                                {40, 28, 16, red}}),
         "info_tiny_balls.png");
    save(SidePanel(), "panel.png");
    save(PanelBlink(), "panel_blink.png");
    save(LoaderBar(), "loader_bar.png");
    save(LoadingPicture(), "loader_loading.png");
    save(Button(120, 34, {0.2f, 0.32f, 0.6f, 1}, {0.08f, 0.12f, 0.3f, 1}, "MENU"), "btn_options_normal.png");
    save(Button(120, 34, {0.3f, 0.45f, 0.8f, 1}, {0.12f, 0.2f, 0.45f, 1}, "MENU"), "btn_options_over.png");
    save(Button(120, 34, {0.06f, 0.1f, 0.25f, 1}, {0.15f, 0.25f, 0.5f, 1}, "MENU"), "btn_options_down.png");
    save(Checkbox(), "checkbox.png");
    // Opaque: the options and the level menu open over the intro and outcome
    // texts, which must not show through their labels.
    save(Panel(96, 96, 16, {0.12f, 0.18f, 0.36f, 1}, {0.05f, 0.07f, 0.16f, 1}, {0.55f, 0.75f, 1.0f, 1}, 1.0f),
         "dialog.png");
    save(Button(60, 30, {0.2f, 0.32f, 0.6f, 1}, {0.08f, 0.12f, 0.3f, 1}, ""), "dialog_button.png");
    save(SliderTrack(), "slider_track.png");
    save(SliderThumb(), "slider_thumb.png");
    save(BonusForce(), "bonus_force.png");
    save(CursorArrow(), "cursor_arrow.png");
    save(CursorHand(), "cursor_hand.png");
    save(CursorAim(), "cursor_aim.png");

    const std::string icons = data + "/icons/";
    if (!Kesto::FileSystem::MakeDirectories(icons)) {
        std::fprintf(stderr, "cannot make %s\n", icons.c_str());
        return 1;
    }
    for (int size : {48, 64, 128, 256}) ok = Icon(size).Save(icons + "zorbit-" + std::to_string(size) + ".png") && ok;
    return ok ? 0 : 1;
}
