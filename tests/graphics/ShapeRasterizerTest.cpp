// Shapes drawn through Graphics (circles, ellipses, polygons, wide lines,
// with and without smooth edges) on memory images and on 16- and 32-bit
// surfaces, against a reference written here: coverage decided sample by
// sample from the inside rules, each covered pixel then filled on its own
// with the destination's FillRect. Random cases are seeded by their number,
// so a failing one can be replayed alone.
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/DrawRecorder.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/ShapeRasterizer.h"
#include "graphics/Surface.h"

#include "graphics/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace Kesto {
namespace {

using Testing::Filled;

// --- the reference ----------------------------------------------------------

bool RefInPolygon(const std::vector<PointF>& points, double px, double py) {
    // Sums signed crossings at or to the left of the sample. A non-zero sum is inside, so the
    // direction in which the corners run does not matter.
    int winding = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const PointF& a = points[i];
        const PointF& b = points[(i + 1) % points.size()];
        // The half-open range gives a vertex shared by a rising and a following rising edge to
        // just one of them. A horizontal edge never spans, which also keeps the division below
        // from dividing by zero.
        const bool spans = (a.y <= py && py < b.y) || (b.y <= py && py < a.y);
        if (!spans) continue;
        const double crossing = a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y);
        // A crossing exactly at the sample counts, so left edges are inside and right edges
        // outside. For a square from 0.5 to 2.5, a sample at 0.5 counts one edge, but one at 2.5
        // counts both and they cancel.
        if (crossing <= px) winding += b.y > a.y ? 1 : -1;
    }
    return winding != 0;
}

bool RefInEllipse(double cx, double cy, double rx, double ry, double px, double py) {
    // A radius of zero or less covers nothing. The ring test relies on this: when half the width
    // reaches the radius, the inner ellipse vanishes and the outline becomes a full disc.
    if (!(rx > 0 && ry > 0)) return false;
    const double dx = px - cx, dy = py - cy;
    // A sample exactly on the boundary is inside.
    return dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0;
}

std::vector<PointF> LineCorners(double x1, double y1, double x2, double y2, double width) {
    const double length = std::hypot(x2 - x1, y2 - y1);
    // A line of no length has no direction to take a normal from, so callers get an empty list and
    // must check for it.
    if (!(length > 0.0) || !(width > 0.0)) return {};
    // The normal has half the line's width as its length. From (1, 2.5) to (4, 2.5) with width 2
    // it is (0, 1), giving corners at y = 3.5 and then y = 1.5, in order round the rectangle.
    const double nx = -(y2 - y1) / length * (width / 2), ny = (x2 - x1) / length * (width / 2);
    return {{x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}};
}

// The order is shared with kKindNames, which is indexed by value, and RandomShape draws from
// exactly seven kinds; a new kind has to be added in all three places.
enum class Kind { FillCircle, FillEllipse, DrawCircle, DrawEllipse, FillPolygon, DrawPolygon, ThickLine };
const char* const kKindNames[] = {"FillCircle",  "FillEllipse", "DrawCircle", "DrawEllipse",
                                  "FillPolygon", "DrawPolygon", "ThickLine"};

// One test case that can be drawn two ways: DrawWith sends it through Graphics, and DrawReference
// decides each pixel from Inside and Coverage. Both read the same fields, and each kind uses only
// some of them.
struct Shape {
    Kind kind = Kind::FillCircle;
    double cx = 0, cy = 0, rx = 0, ry = 0, width = 1;
    std::vector<PointF> points;  // polygons; the two ends of a line
    Color color;
    int mode = 0;
    bool antiAlias = false;
    int originX = 0, originY = 0;
    // In destination pixels, and not moved by the origin.
    Rect clip;

    void DrawWith(Graphics& g) const {
        g.Translate(originX, originY);
        // Assigned directly, after Translate, so the origin does not shift it; DrawReference
        // likewise uses the clip as it stands.
        g.clipRect = clip;
        g.SetColor(color);
        g.SetDrawMode(mode);
        g.SetAntiAlias(antiAlias);
        switch (kind) {
            case Kind::FillCircle:
                g.FillCircle(cx, cy, rx);
                break;
            case Kind::FillEllipse:
                g.FillEllipse(cx, cy, rx, ry);
                break;
            case Kind::DrawCircle:
                g.DrawCircle(cx, cy, rx, width);
                break;
            case Kind::DrawEllipse:
                g.DrawEllipse(cx, cy, rx, ry, width);
                break;
            case Kind::FillPolygon:
                g.FillPolygon(points.data(), static_cast<int>(points.size()));
                break;
            case Kind::DrawPolygon:
                g.DrawPolygon(points.data(), static_cast<int>(points.size()), width);
                break;
            case Kind::ThickLine:
                // A line needs exactly its two ends in points; RandomShape sees to that.
                g.DrawThickLine(points[0].x, points[0].y, points[1].x, points[1].y, width);
                break;
        }
    }

    // The corners moved by the origin, as Graphics moves them.
    std::vector<PointF> Moved() const {
        std::vector<PointF> moved;
        // The origin is added before any edge is computed, so that rounding does not differ from
        // the drawn shape where an edge passes exactly through a sample.
        for (const PointF& p : points) moved.emplace_back(p.x + originX, p.y + originY);
        return moved;
    }

    // Is the sample inside, in destination pixels?
    bool Inside(const std::vector<PointF>& moved, double px, double py) const {
        const double x = cx + originX, y = cy + originY;
        switch (kind) {
            case Kind::FillCircle:
                return RefInEllipse(x, y, rx, rx, px, py);
            case Kind::FillEllipse:
                return RefInEllipse(x, y, rx, ry, px, py);
            case Kind::DrawCircle:
            case Kind::DrawEllipse: {
                // A circle ignores ry and uses rx both ways.
                const double ry2 = kind == Kind::DrawCircle ? rx : ry;
                const double h = width / 2;
                // Inside the outer ellipse but not the inner one. Both include their boundary, so
                // a sample exactly on the inner edge belongs to the hole.
                return RefInEllipse(x, y, rx + h, ry2 + h, px, py) &&
                       !RefInEllipse(x, y, rx - h, ry2 - h, px, py);
            }
            case Kind::FillPolygon:
                // Fewer than three corners enclose nothing.
                return moved.size() >= 3 && RefInPolygon(moved, px, py);
            case Kind::DrawPolygon: {
                // Two points have one side between them; more points also get the side that closes
                // the outline.
                const size_t sides = moved.size() == 2 ? 1 : moved.size();
                for (size_t i = 0; i < sides; ++i) {
                    const PointF& a = moved[i];
                    const PointF& b = moved[(i + 1) % moved.size()];
                    const auto quad = LineCorners(a.x, a.y, b.x, b.y, width);
                    // A side of no length yields no quad and is skipped; the discs below still
                    // cover its ends.
                    if (!quad.empty() && RefInPolygon(quad, px, py)) return true;
                }
                // Each corner gets a disc as wide as the line, which rounds the joins and the
                // ends. Returning on the first hit makes the outline a union, so overlapping parts
                // count once.
                for (const PointF& p : moved)
                    if (RefInEllipse(p.x, p.y, width / 2, width / 2, px, py)) return true;
                return false;
            }
            case Kind::ThickLine: {
                // Unlike an outline, a thick line has flat ends: no discs are added.
                const auto quad = LineCorners(moved[0].x, moved[0].y, moved[1].x, moved[1].y, width);
                return !quad.empty() && RefInPolygon(quad, px, py);
            }
        }
        return false;
    }

    // Samples of 16 inside pixel (x, y): the centre counts for all 16 when
    // edges are not smoothed.
    int Coverage(const std::vector<PointF>& moved, int x, int y) const {
        if (!antiAlias) return Inside(moved, x + 0.5, y + 0.5) ? 16 : 0;
        // The samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel each way, so coordinates rounded
        // to eighths can meet them exactly.
        int n = 0;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) n += Inside(moved, x + (i + 0.5) / 4, y + (j + 0.5) / 4) ? 1 : 0;
        return n;
    }

    // What the reference draws: each covered pixel filled alone.
    void DrawReference(Image& image) const {
        // Cutting the clip to the image keeps every one-pixel fill within bounds.
        const Rect c = clip.Intersection(Rect(0, 0, image.width, image.height));
        const std::vector<PointF> moved = Moved();
        for (int y = c.y; y < c.y + c.height; ++y)
            for (int x = c.x; x < c.x + c.width; ++x) {
                const int n = Coverage(moved, x, y);
                if (n == 0 || color.alpha == 0) continue;
                // Partial coverage scales alpha, rounded to nearest. With one sample, alpha 8
                // gives (8 + 8) / 16 = 1, but alpha 7 gives 15 / 16 = 0 and the pixel is left
                // alone.
                const int alpha = n == 16 ? color.alpha : (color.alpha * n + 8) / 16;
                if (alpha == 0) continue;
                // Blending and conversion are left to the destination's own FillRect, so a
                // mismatch points at coverage, at the scaled alpha or at how the rasterizer fills
                // its spans.
                image.FillRect(Rect(x, y, 1, 1), Color(color.red, color.green, color.blue, alpha), mode);
            }
    }

    std::string Describe() const {
        std::ostringstream out;
        // Seventeen significant digits are enough to restore a double exactly, so a printed case
        // can be typed back in.
        out.precision(17);
        out << kKindNames[static_cast<int>(kind)] << " c=(" << cx << "," << cy << ") r=(" << rx << "," << ry
            << ") w=" << width << " points=";
        for (const PointF& p : points) out << "(" << p.x << "," << p.y << ")";
        out << " colour=" << std::hex << color.ToInt() << std::dec << " mode=" << mode << " aa=" << antiAlias
            << " origin=(" << originX << "," << originY << ") clip=(" << clip.x << "," << clip.y << ","
            << clip.width << "," << clip.height << ")";
        return out.str();
    }
};

// Half of the numbers fall on an eighth of a pixel, so edges run exactly
// through centres and samples and the tie rules are exercised.
double Coordinate(std::mt19937& rng, double low, double high) {
    std::uniform_real_distribution<double> real(low, high);
    const double v = real(rng);
    // For example 3.3 becomes round(26.4) / 8 = 3.25.
    return rng() % 2 == 0 ? std::round(v * 8) / 8 : v;
}

constexpr int kSize = 40;

Shape RandomShape(int seed) {
    // The fields are taken from one sequence, so adding, removing or moving a draw changes what
    // later fields get for a given seed.
    std::mt19937 rng(static_cast<uint32_t>(seed));
    Shape s;
    s.kind = static_cast<Kind>(rng() % 7);
    // Centres may lie up to 6 pixels outside the image, and corners up to 8, so shapes get cut by
    // its edges.
    s.cx = Coordinate(rng, -6, kSize + 6);
    s.cy = Coordinate(rng, -6, kSize + 6);
    s.rx = Coordinate(rng, 0, 18);
    s.ry = Coordinate(rng, 0, 18);
    // The lower bound of 0.2 rounds to 0.25 at the least, so a width is never zero, while the
    // radii above may be.
    s.width = Coordinate(rng, 0.2, 7);
    // Other kinds get 2 to 7 points, which includes polygons of just two.
    const int count = s.kind == Kind::ThickLine ? 2 : 2 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i)
        s.points.emplace_back(Coordinate(rng, -8, kSize + 8), Coordinate(rng, -8, kSize + 8));
    // A third of the cases are forced to full alpha; the rest take any alpha, 0 included.
    s.color = Color(static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                    static_cast<int>(rng() % 256), rng() % 3 == 0 ? 255 : static_cast<int>(rng() % 256));
    s.mode = static_cast<int>(rng() % 2);
    s.antiAlias = rng() % 2 == 0;
    s.originX = static_cast<int>(rng() % 9) - 4;
    s.originY = static_cast<int>(rng() % 9) - 4;
    const int cx = static_cast<int>(rng() % 12), cy = static_cast<int>(rng() % 12);
    // Half of the clips are the whole image. The others start at 0 to 11 and are at least one
    // pixel each way; from 11 the size is at most 29, so they end within the 40 pixels.
    s.clip = rng() % 2 == 0 ? Rect(0, 0, kSize, kSize)
                            : Rect(cx, cy, static_cast<int>(rng() % (kSize - cx)) + 1,
                                   static_cast<int>(rng() % (kSize - cy)) + 1);
    return s;
}

std::vector<uint32_t> Background(int seed, bool opaque) {
    // Seeded differently from the shape of the same number, so that the two do not share a
    // sequence.
    std::mt19937 rng(static_cast<uint32_t>(seed) * 7919u + 1);
    std::vector<uint32_t> pixels(kSize * kSize);
    for (uint32_t& p : pixels) {
        p = static_cast<uint32_t>(rng());
        // Surface destinations start from opaque pixels; the memory image keeps random alphas.
        if (opaque) p |= 0xFF000000u;
    }
    return pixels;
}

// --- destinations -------------------------------------------------------------

// 0: a memory image (with alpha), 16 and 32: an opaque image on a surface of
// that depth.
class ShapeRandomTest : public ::testing::TestWithParam<int> {
protected:
    // A fixture member, so it outlives the images that a test body makes with its address.
    DDInterface display;
    std::unique_ptr<MemoryImage> Make(const std::vector<uint32_t>& pixels) {
        std::unique_ptr<MemoryImage> image;
        if (GetParam() == 0)
            image = std::make_unique<MemoryImage>(nullptr);
        else
            image = std::make_unique<DDImage>(&display);
        image->SetPixels(pixels.data(), kSize, kSize);
        return image;
    }
    void SetUp() override {
        if (GetParam() == 0) return;
        // The mode is set before Init, and the memory case never initialises the display. A failed
        // assertion here keeps the test body from running.
        display.SetScreenMode(64, 48, GetParam());
        ASSERT_EQ(display.Init(nullptr, true), DDInterface::RESULT_OK);
    }
};

TEST_P(ShapeRandomTest, ShapesMatchTheReferenceExactly) {
    constexpr int kCases = 300;
    int surfaceDraws = 0;
    for (int seed = 0; seed < kCases; ++seed) {
        const Shape shape = RandomShape(seed);
        const std::vector<uint32_t> background = Background(seed, GetParam() != 0);
        // Both images start from the same background and are of the same type, so whatever the
        // format does to the pixels happens to both.
        auto drawn = Make(background);
        auto expected = Make(background);
        Graphics g(drawn.get());
        shape.DrawWith(g);
        shape.DrawReference(*expected);
        // Asked before GetPixels, so that the answer is the state that drawing left behind.
        if (auto* dd = dynamic_cast<DDImage*>(drawn.get())) surfaceDraws += dd->HasSurface() ? 1 : 0;
        const uint32_t* a = drawn->GetPixels();
        const uint32_t* b = expected->GetPixels();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // The whole image is compared, not just the clip, so a stray write outside it fails too.
        for (int i = 0; i < kSize * kSize; ++i) {
            ASSERT_EQ(a[i], b[i]) << "case " << seed << ", pixel (" << i % kSize << "," << i / kSize
                                  << "): " << shape.Describe();
        }
    }
    if (GetParam() != 0) {
        // Without this, the surface runs could pass while the shapes were drawn in memory; more
        // than 150 of the 300 cases must end with a surface.
        EXPECT_GT(surfaceDraws, kCases / 2) << "the shapes should be drawn on the surface";
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, ShapeRandomTest, ::testing::Values(0, 16, 32),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Test names may hold only letters, digits and underscores: Memory,
                             // Surface16 and Surface32.
                             return info.param == 0 ? std::string("Memory")
                                                    : "Surface" + std::to_string(info.param);
                         });

// --- worked by hand ----------------------------------------------------------------

// '#' where the pixel became the colour, '.' where the background stayed.
std::string Picture(const MemoryImage& image, uint32_t background) {
    // Reads bits directly, so the image must be in its ARGB form. A partly blended pixel shows as
    // '#' too.
    std::string out;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            out += image.bits[y * image.width + x] == background ? '.' : '#';
        out += '\n';
    }
    return out;
}

TEST(ShapeRasterizerTest, ShapesByHand) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*draw)(Graphics&);
        const char* picture;
    } cases[] = {
        // r^2 = 2.56: centres (1.5, 0.5) are 0.25 + 2.25 = 2.5 away, inside; (0.5, 0.5) are 4.5, outside.
        {"disc about a corner", [](Graphics& g) { g.FillCircle(2, 2, 1.6); },
         ".##..\n####.\n####.\n.##..\n.....\n"},
        // An edge through a row of centres keeps the left and top ones only.
        {"square on the centres",
         [](Graphics& g) {
             // Centres at 0.5 and 1.5 are in and those at 2.5 are out, in both directions, which
             // leaves a 2 by 2 block.
             const PointF p[] = {{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}};
             g.FillPolygon(p, 4);
         },
         "##...\n##...\n.....\n.....\n.....\n"},
        {"triangle",
         [](Graphics& g) {
             // The slanted edge is x + y = 5. In row 0 (y = 0.5) it crosses at 4.5, exactly on the
             // centre of pixel 4, which is therefore outside: four pixels remain.
             const PointF p[] = {{0, 0}, {5, 0}, {0, 5}};
             g.FillPolygon(p, 3);
         },
         "####.\n###..\n##...\n#....\n.....\n"},
        // Width 2 about y = 2.5: rows 1.5 .. 3.5, the centres of rows 1 and 2; flat ends at x = 1 and 4.
        {"wide line", [](Graphics& g) { g.DrawThickLine(1, 2.5, 4, 2.5, 2); },
         ".....\n.###.\n.###.\n.....\n.....\n"},
        // Ring from 1.5 to 2.5 about (2.5, 2.5): the centre pixel is 0 away, the corners 2 * 2 = 8 (> 6.25).
        {"circle outline", [](Graphics& g) { g.DrawCircle(2.5, 2.5, 2, 1); },
         ".###.\n#...#\n#...#\n#...#\n.###.\n"},
        {"a line of no length", [](Graphics& g) { g.DrawThickLine(2, 2, 2, 2, 3); },
         ".....\n.....\n.....\n.....\n.....\n"},
        {"two points are a line",
         [](Graphics& g) {
             const PointF p[] = {{0.5, 0.5}, {4.5, 0.5}};
             g.FillPolygon(p, 2);
         },
         ".....\n.....\n.....\n.....\n.....\n"},
        {"translated and clipped",
         [](Graphics& g) {
             // NarrowClip follows the origin, so columns 1 and 2 stay open. The ellipse centres on
             // (2.5, 2.5) and reaches all five centres of row 2, but with a height radius of 0.9
             // none of rows 1 and 3.
             g.Translate(1, 1);
             g.NarrowClip(0, 0, 2, 5);
             g.FillEllipse(1.5, 1.5, 2, 0.9);
         },
         ".....\n.....\n.##..\n.....\n.....\n"},
    };
    for (const Case& c : cases) {
        MemoryImage image = Filled(5, 5, 0xFF000000);
        Graphics g(&image);
        g.SetColor(Color(255, 255, 255));
        c.draw(g);
        EXPECT_EQ(Picture(image, 0xFF000000), c.picture) << c.what;
    }
}

TEST(ShapeRasterizerTest, SmoothEdgeCoverage) {
    // Black over white; a right edge at x = 2.5 leaves 8 of 16 samples of
    // pixel 2 inside: alpha (255 * 8 + 8) / 16 = 128, which over white gives
    // 127 (w = 128: 255 * 128 / 256). At 2.75: 12 samples, alpha
    // (3060 + 8) / 16 = 191, leaving 255 * 65 / 256 = 64.
    struct Case {
        double right;
        uint32_t expected[4];
    } cases[] = {
        {2.5, {0xFF000000, 0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF}},
        {2.75, {0xFF000000, 0xFF000000, 0xFF404040, 0xFFFFFFFF}},
        {2.0625, {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}},  // no sample reached
        {3.0, {0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        MemoryImage image = Filled(4, 1, 0xFFFFFFFF);
        Graphics g(&image);
        g.SetColor(Color(0, 0, 0));
        g.SetAntiAlias(true);
        // The rectangle spans the full height of the row, so coverage depends on x alone: each
        // sample column left of the edge adds 4 of the 16.
        const PointF p[] = {{0, 0}, {c.right, 0}, {c.right, 1}, {0, 1}};
        g.FillPolygon(p, 4);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(image.bits[x], c.expected[x]) << c.right << " pixel " << x;
    }
}

TEST(ShapeRasterizerTest, TranslucentOutlineBlendsEachPixelOnce) {
    // The corner discs overlap the sides; a pixel blended twice would be darker.
    MemoryImage image = Filled(30, 30, 0xFFFFFFFF);
    // Black at alpha 128 turns white into 127 (0x7F); a second blend would give 127 * 128 / 256 =
    // 63.
    Graphics g(&image);
    g.SetColor(Color(0, 0, 0, 128));
    const PointF p[] = {{5, 5}, {25, 6}, {14, 24}};
    for (bool smooth : {false, true}) {
        g.SetAntiAlias(smooth);
        g.DrawPolygon(p, 3, 4);
        int once = 0;
        for (int i = 0; i < 30 * 30; ++i) {
            if (image.bits[i] == 0xFF7F7F7F) ++once;
            // Smoothed edge pixels are lighter than 0x7F, so a lower bound serves both passes.
            EXPECT_GE(image.bits[i] & 0xFF, 0x7Fu) << "pixel " << i << " blended twice";
        }
        // Guards against passing with nothing drawn: three sides of 20 to 21 pixels at width 4
        // cover well over 100.
        EXPECT_GT(once, 100);
        // Back to white for the smooth pass, which would otherwise blend over the first outline.
        image.SetPixels(std::vector<uint32_t>(900, 0xFFFFFFFF).data(), 30, 30);
    }
}

TEST(ShapeRasterizerTest, ImagePolygonFillsOffTheHardwarePath) {
    const Point square[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    MemoryImage memory = Filled(5, 5, 0xFF000000);
    // The 1 after the mode moves the square right by one: corners at x = 1 and 3 fill columns 2
    // and 3.
    EXPECT_TRUE(memory.FillPolygon(square, 4, Rect(0, 0, 5, 5), Color(255, 255, 255), 0, 1, 0, false));
    EXPECT_EQ(Picture(memory, 0xFF000000), ".....\n..##.\n..##.\n.....\n.....\n");
    // Two points are no polygon, and the call reports that by returning false.
    EXPECT_FALSE(memory.FillPolygon(square, 2, Rect(0, 0, 5, 5), Color(255, 255, 255), 0, 0, 0, false));

    DDInterface display;
    display.SetScreenMode(64, 48, 16);
    ASSERT_EQ(display.Init(nullptr, true), DDInterface::RESULT_OK);
    DDImage surface(&display);
    surface.SetPixels(std::vector<uint32_t>(25, 0xFF000000).data(), 5, 5);
    // The clip ends before column 2, so of the square's columns 1 and 2 only the first is painted.
    EXPECT_TRUE(surface.FillPolygon(square, 4, Rect(0, 0, 2, 5), Color(255, 255, 255), 0, 0, 0, false));
    ASSERT_TRUE(surface.HasSurface());
    EXPECT_EQ(surface.GetSurface()->Get(1, 1), 0xFFFFu);
    EXPECT_EQ(surface.GetSurface()->Get(2, 1), 0u);  // clipped

    DrawRecorder recorder(5, 5);
    EXPECT_TRUE(recorder.FillPolygon(square, 4, Rect(0, 0, 5, 5), Color(255, 255, 255), 0, 0, 0, false));
    ASSERT_EQ(recorder.entries.size(), 1u);
    // The recorder keeps one entry for the whole polygon, with the painted area as its bounds:
    // from 1 up to 3 is two pixels each way.
    EXPECT_EQ(recorder.entries[0].painted, Rect(1, 1, 2, 2));
}

}  // namespace
}  // namespace Kesto
