// Exact pixels of the software renderer onto memory images and 16- and
// 32-bit surfaces. Expected values are worked out by hand from the integer
// rules (the arithmetic is shown next to each case).
#include "graphics/DrawMode.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/SoftwareRenderer.h"

#include "graphics/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kesto {
namespace {

using Testing::Filled;
using Testing::ImageOf;
using Testing::TestSurface;

// One source pixel over one destination pixel, so the result depends on the pixel rule alone and
// not on clipping or stepping. Both words are 0xAARRGGBB, and both images are built anew per call,
// so no case can see the result of an earlier one.
uint32_t BlitOne(uint32_t source, uint32_t dest, const Color& tint, int mode) {
    MemoryImage src = Filled(1, 1, source);
    MemoryImage dst = Filled(1, 1, dest);
    dst.Blit(&src, 0, 0, Rect(0, 0, 1, 1), tint, mode);
    return dst.bits[0];
}

// Each row pins one branch of the memory blit: partial, opaque and transparent sources, tinted or
// not, in modes 0 and 1. The divisions truncate, so the expected values are exact: 255 * 128 / 256
// gives 127, and rounding to nearest would give 128 and fail.
TEST(SoftwareRendererTest, MemoryBlit) {
    struct Case {
        const char* what;
        uint32_t source, dest;
        Color tint;
        int mode;
        uint32_t expected;
    } cases[] = {
        // a = 128 onto opaque white: red (255*128 + 255*128)/256 = 255; green 255*128/256 = 127.
        {"partial over opaque", 0x80FF0000, 0xFFFFFFFF, Color::White, 0, 0xFFFF7F7F},
        // outA = 128, w = 255, red 255*255/256 = 254.
        {"partial over transparent", 0x80FF0000, 0x00000000, Color::White, 0, 0x80FE0000},
        {"opaque copies onto opaque", 0xFF123456, 0xFF000000, Color::White, 0, 0xFF123456},
        // Onto a transparent pixel: w = 255, c * 255 / 256.
        {"opaque composites onto transparent", 0xFF123456, 0x00000000, Color::White, 0, 0xFF113355},
        {"transparent skipped", 0x00123456, 0x80ABCDEF, Color::White, 0, 0x80ABCDEF},
        // Destination with alpha 0x80, source a = 0x40: outA = 128 + (127*64)/255 = 159,
        // w = 64*255/159 = 102; red (200*102 + 10*154)/256 = 85; green (0 + 20*154)/256 = 12;
        // blue (30*154)/256 + (100*102)/256 = 18 + 39 = 57.
        {"partial over partial", 0x40C80064, 0x800A141E, Color::White, 0, 0x9F550C39},
        // Tint (255,0,0,128) over opaque white: a' = 128, w = 128, red (255*255*128 + 255*128*256)/65536 = 254,
        // green ((0) + 255*128)/256 = 127, blue 0 + 255*128/256 = 127.
        {"tinted", 0xFFFFFFFF, 0xFFFFFFFF, Color(255, 0, 0, 128), 0, 0xFFFE7F7F},
        {"tint alpha 0 leaves", 0xFFFFFFFF, 0xFF010203, Color(255, 255, 255, 0), 0, 0xFF010203},
        {"additive opaque", 0xFFC86400, 0xFF64C832, Color::White, 1, 0xFFFFFF32},
        // hasAlpha: add = c * 128 / 256 -> 100, 50, 0; destination alpha kept.
        {"additive partial", 0x80C86400, 0x4064C832, Color::White, 1, 0x40C8FA32},
        // Tint k = (128, 255, 255): red 200*128*128/65536 = 50, green 100*255*128/65536 = 49,
        // blue ((100*255)/256 * 128)/256 = 49.
        {"additive tinted partial", 0x80C86464, 0xFF0A0A0A, Color(128, 255, 255), 1, 0xFF3C3B3B},
        // Tint, opaque source: (c * k) / 256: 200*128/256 = 100.
        {"additive tinted opaque", 0xFFC80000, 0xFF000000, Color(128, 255, 255), 1, 0xFF640000},
        {"unknown mode draws nothing", 0xFFFFFFFF, 0xFF000000, Color::White, 2, 0xFF000000},
    };
    // The row's label is streamed into the failure message, because the pixel values alone would
    // not tell which rule broke.
    for (const Case& c : cases) EXPECT_EQ(BlitOne(c.source, c.dest, c.tint, c.mode), c.expected) << c.what;
}

// The four pixels cover a partial, an opaque and a transparent source plus a second partial
// colour, so the palette path has to take the same branches as the plain path.
TEST(SoftwareRendererTest, MemoryBlitFromPaletteMatchesBits) {
    const std::vector<uint32_t> pixels = {0x80FF0000, 0xFF00FF00, 0x00000000, 0x400000FF};
    MemoryImage plain = ImageOf(2, 2, pixels);
    MemoryImage palettised = ImageOf(2, 2, pixels);
    // A fatal check: if the image stayed unpalettised, the loop below would compare two plain
    // blits and prove nothing.
    ASSERT_TRUE(palettised.Palletize());
    for (int mode = 0; mode < 2; ++mode) {
        // Fresh targets for each mode, otherwise the additive pass would start from the result of
        // the normal one. The 2 x 2 block lands at (1, 1) inside a 4 x 4 image, so the comparison
        // also covers the border around it.
        MemoryImage a = Filled(4, 4, 0xFF808080), b = Filled(4, 4, 0xFF808080);
        a.Blit(&plain, 1, 1, Rect(0, 0, 2, 2), Color::White, mode);
        b.Blit(&palettised, 1, 1, Rect(0, 0, 2, 2), Color::White, mode);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(a.bits[i], b.bits[i]) << mode << " " << i;
        EXPECT_TRUE(palettised.HasPaletteForm());  // read through the palette, not expanded
    }
}

// The source weight w and the destination weight 256 - w share each channel. In the third row w is
// 77 and the destination gets 179: red is (10 * 77 + 200 * 179) / 256 = 142. Alpha 255 stores the
// colour as it is, even onto a transparent pixel, where a blit would scale it by 255 / 256.
TEST(SoftwareRendererTest, MemoryFill) {
    struct Case {
        Color color;
        uint32_t dest, expected;
    } cases[] = {
        {Color(0, 0, 0, 128), 0xFFFFFFFF, 0xFF7F7F7F},
        // w = 255 on a transparent pixel: 200*255/256 = 199, 99, 49.
        {Color(200, 100, 50, 128), 0x00000000, 0x80C76331},
        // outA 255, w 77: red (770 + 35800)/256 = 142; green (1540 + 26850)/256 = 110;
        // blue 17900/256 + 2310/256 = 69 + 9 = 78.
        {Color(10, 20, 30, 77), 0xFFC89664, 0xFF8E6E4E},
        {Color(1, 2, 3, 255), 0x00000000, 0xFF010203},
        {Color(1, 2, 3, 0), 0x12345678, 0x12345678},
    };
    for (const Case& c : cases) {
        MemoryImage image = Filled(2, 2, c.dest);
        // One column wide and two rows high at x = 1. In a 2 x 2 image that is indices 1 and 3, so
        // index 0 must keep the old value.
        image.FillRect(Rect(1, 0, 1, 2), c.color, BLEND_ADDITIVE);  // memory fills ignore the mode
        EXPECT_EQ(image.bits[1], c.expected) << std::hex << c.expected;
        EXPECT_EQ(image.bits[3], c.expected);
        EXPECT_EQ(image.bits[0], c.dest);
    }
}

// Pins that a sloped line through Graphics leaves a memory image untouched. The same call on a
// surface does set pixels, so code that needs such lines in memory cannot rely on DrawLine.
TEST(SoftwareRendererTest, MemoryLineDrawsNothing) {
    MemoryImage image = Filled(4, 4, 0xFF000000);
    Graphics g(&image);
    g.SetColor(Color::White);
    g.DrawLine(0, 0, 3, 3);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image.bits[i], 0xFF000000u);
}

// Surface fills work on the fields of the native pixel word. On 888 the unused top byte comes out
// as 0, which is why white over 0xFF000000 is expected as 0x00FFFFFF. On 565 each product is
// masked to its field before the sum, so the low bits of one field cannot leak into the next.
TEST(SoftwareRendererTest, SurfaceFill) {
    struct Case {
        const char* what;
        PixelFormat format;
        uint32_t dest;
        Color color;
        int mode;
        uint32_t expected;
    } cases[] = {
        {"white 565", PixelFormat::R5G6B5(), 0x0000, Color::White, 0, 0xFFFF},
        {"white 888", PixelFormat::X8R8G8B8(), 0xFF000000, Color::White, 0, 0x00FFFFFF},
        // 888, (255,0,0,128) on white: red 0x7F0000 + 0x7F0000, green 0 + 0x7F00, blue 0 + 0x7F.
        {"translucent 888", PixelFormat::X8R8G8B8(), 0x00FFFFFF, Color(255, 0, 0, 128), 0, 0x00FE7F7F},
        // 565: red (0xF800*129)>>8 & 0xF800 = 0x7800 twice; green (0x7E0*129)>>8 & 0x7E0 = 0x3E0; blue 3999>>8 = 15.
        {"translucent 565", PixelFormat::R5G6B5(), 0xFFFF, Color(255, 0, 0, 128), 0, 0xF3EF},
        // Additive red onto a red field of 20: 20 + 31 saturates at 31; green 63 and blue 5 stay.
        {"additive 565", PixelFormat::R5G6B5(), (20u << 11) | (63u << 5) | 5u, Color(255, 0, 0, 255), 1,
         (31u << 11) | (63u << 5) | 5u},
        // Additive (100,50,0,128) on 888 (200,10,0): add (128*100)/255 = 50, 25, 0 -> (250, 35, 0).
        {"additive 888", PixelFormat::X8R8G8B8(), 0x00C80A00, Color(100, 50, 0, 128), 1, 0x00FA2300},
    };
    for (const Case& c : cases) {
        // The whole surface starts as the case's destination value, so any pixel outside the
        // rectangle can be checked against that same value.
        TestSurface surface(c.format, 3, 2, c.dest);
        RenderRequest q = surface.Request();
        // Covers (1, 1) and (2, 1) of the 3 x 2 surface. The checks below also look at the left
        // neighbour and at the row above, which catches a rectangle that is off by one.
        q.rect = Rect(1, 1, 2, 1);
        q.color = c.color;
        q.mode = c.mode;
        SoftwareRenderer::Run(RenderOp::FillRect, q);
        EXPECT_EQ(surface.At(1, 1), c.expected) << c.what;
        EXPECT_EQ(surface.At(2, 1), c.expected) << c.what;
        EXPECT_EQ(surface.At(0, 1), c.dest) << c.what;
        EXPECT_EQ(surface.At(1, 0), c.dest) << c.what;
    }
}

// Draws an opaque white line on a cleared 8 x 8 surface and returns the pixels that are no longer
// 0. They come in scan order, row by row, not in the order they were drawn, so a line and its
// reverse can be compared directly. A given value receives the last set pixel of the scan and
// stays unchanged if nothing was drawn.
std::vector<std::pair<int, int>> LinePixels(double x1, double y1, double x2, double y2, uint32_t* value = nullptr) {
    TestSurface surface(PixelFormat::X8R8G8B8(), 8, 8, 0);
    RenderRequest q = surface.Request();
    q.x1 = x1, q.y1 = y1, q.x2 = x2, q.y2 = y2;
    q.color = Color::White;
    SoftwareRenderer::Run(RenderOp::DrawLine, q);
    std::vector<std::pair<int, int>> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (surface.At(x, y) != 0) {
                pixels.emplace_back(x, y);
                if (value != nullptr) *value = surface.At(x, y);
            }
    return pixels;
}

// The line advances one pixel at a time along its longer axis and rounds the other coordinate to
// the nearest pixel. From (0, 0) to (3, 1) the exact y is 1/3 at x = 1 and 2/3 at x = 2, hence
// rows 0 and 1.
TEST(SoftwareRendererTest, SurfaceLineStepping) {
    using P = std::vector<std::pair<int, int>>;
    uint32_t value = 0;
    EXPECT_EQ(LinePixels(0, 0, 3, 1, &value), (P{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    // Opaque line rule: (M/2 + M*255) >> 8 masked: 0xFE per 8-bit channel.
    EXPECT_EQ(value, 0x00FEFEFEu);
    // Swapped end points must give the same pixels, so the rounding may not depend on the drawing
    // direction.
    EXPECT_EQ(LinePixels(3, 1, 0, 0), (P{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    // A steep line steps along y instead, which mirrors the first case: one pixel per row and no
    // gaps.
    EXPECT_EQ(LinePixels(0, 0, 1, 3), (P{{0, 0}, {0, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(LinePixels(0, 3, 3, 0), (P{{3, 0}, {2, 1}, {1, 2}, {0, 3}}));
    // Horizontal and vertical lines are fills (opaque fill rule: 0xFF).
    EXPECT_EQ(LinePixels(4, 2, 1, 2, &value), (P{{1, 2}, {2, 2}, {3, 2}, {4, 2}}));
    // The colour shows which path ran: 0xFF comes from the fill rule, while the sloped line above
    // gave 0xFE.
    EXPECT_EQ(value, 0x00FFFFFFu);
    EXPECT_EQ(LinePixels(5, 1, 5, 3), (P{{5, 1}, {5, 2}, {5, 3}}));
}

// Runs two lines on one surface with the same request. The first spans rows 0 and 1 and the second
// rows 3 and 2, so they do not disturb each other.
TEST(SoftwareRendererTest, SurfaceLineTranslucentAndAdditive) {
    TestSurface surface(PixelFormat::R5G6B5(), 4, 4, 0xFFFF);
    RenderRequest q = surface.Request();
    q.x1 = 0, q.y1 = 0, q.x2 = 3, q.y2 = 1;
    q.color = Color(0, 0, 0, 128);
    // The mode is left at the request's default. Black would change nothing if it were added, so a
    // darkened white pixel also shows that the default blends normally.
    SoftwareRenderer::Run(RenderOp::DrawLine, q);
    // Source parts: (M/2 + M*((0+128)>>8)) >> 8 = (M/2)>>8 masked = 0 for every 565 field.
    // Destination: red (0x7C00 + 0xF800*128)>>8 = 0x7C7C & 0xF800 = 0x7800; green (0x3F0 + 0x7E0*128)>>8 = 0x3F3
    // & 0x7E0 = 0x3E0; blue (15 + 31*128)>>8 = 15.
    EXPECT_EQ(surface.At(0, 0), 0x7BEFu);
    q.color = Color(255, 255, 255, 255);
    q.mode = 1;
    q.x1 = 0, q.y1 = 3, q.x2 = 3, q.y2 = 2;
    // The surface is still white here, and adding to white cannot be seen. Clearing the pixel
    // first means 0xFFFF can only come from the line.
    surface.Set(0, 3, 0x0000);
    SoftwareRenderer::Run(RenderOp::DrawLine, q);
    EXPECT_EQ(surface.At(0, 3), 0xFFFFu);
}

// Unlike a fill, an opaque untinted blit stores the whole converted word, so on 888 the source's
// 0xFF top byte arrives too, while the blended rows end with 0 there. For 565, 0x123456 becomes
// red 0x12 >> 3 = 2, green 0x34 >> 2 = 13 and blue 0x56 >> 3 = 10, which pack to 0x11AA. The 0xAA
// top byte in the last row shows that adding black does not write the pixel back.
TEST(SoftwareRendererTest, SurfaceBlit) {
    struct Case {
        const char* what;
        PixelFormat format;
        uint32_t source, dest;
        Color tint;
        int mode;
        uint32_t expected;
    } cases[] = {
        // Premultiplied 0x80800000; red 0x800000 + 0x7F0000, green 0x7F00, blue 0x7F.
        {"partial 888", PixelFormat::X8R8G8B8(), 0x80FF0000, 0x00FFFFFF, Color::White, 0, 0x00FF7F7F},
        {"opaque 888 copies the native word", PixelFormat::X8R8G8B8(), 0xFF123456, 0x00FFFFFF, Color::White, 0,
         0xFF123456},
        {"opaque 565", PixelFormat::R5G6B5(), 0xFF123456, 0xFFFF, Color::White, 0, 0x11AA},
        // Premultiplied red 16 << 11 = 0x8000; + (0xF800*128>>8 & 0xF800) = 0x7800; green 0x3E0; blue 15.
        {"partial 565", PixelFormat::R5G6B5(), 0x80FF0000, 0xFFFF, Color::White, 0, 0xFBEF},
        {"transparent skipped", PixelFormat::X8R8G8B8(), 0x00FFFFFF, 0x00123456, Color::White, 0, 0x00123456},
        // Tint (255,0,0,255), opaque: red (0xFF0000*255)>>8 & M = 0xFE0000; other k are 0.
        {"tinted opaque", PixelFormat::X8R8G8B8(), 0xFFFFFFFF, 0x00FFFFFF, Color(255, 0, 0), 0, 0x00FE0000},
        // Tint alpha 128: k = (128, 128, 128), f = 256 - 128 = 128: red ((0xFF0000*128) + 0xFF0000*128) >> 8 = 0xFF0000.
        {"tint with alpha", PixelFormat::X8R8G8B8(), 0xFFFFFFFF, 0x00FFFFFF, Color(255, 255, 255, 128), 0,
         0x00FFFFFF},
        {"additive 888", PixelFormat::X8R8G8B8(), 0xFFC86400, 0x0064C832, Color::White, 1, 0x00FFFF32},
        // Additive 565 opaque red (31) onto red 20 -> 31, others unchanged (green 0, blue 3).
        {"additive 565", PixelFormat::R5G6B5(), 0xFFFF0000, (20u << 11) | 3u, Color::White, 1, (31u << 11) | 3u},
        // Additive tinted: k_r = (128*255)/255 = 128: red 0xC8 * 128 / 256 = 100 onto 10.
        {"additive tinted", PixelFormat::X8R8G8B8(), 0xFFC80000, 0x000A0000, Color(128, 255, 255), 1, 0x006E0000},
        {"additive black skipped", PixelFormat::X8R8G8B8(), 0xFF000000, 0xAA0A0000, Color::White, 1, 0xAA0A0000},
    };
    for (const Case& c : cases) {
        TestSurface surface(c.format, 2, 1, c.dest);
        MemoryImage src = Filled(1, 1, c.source);
        RenderRequest q = surface.Request();
        // The request only points at the image, so src has to live until Run returns.
        q.source = &src;
        // The pixel goes to the second column. The first one must keep the old value, which proves
        // that the offset is applied.
        q.x = 1;
        q.sourceRect = Rect(0, 0, 1, 1);
        q.color = c.tint;
        q.mode = c.mode;
        SoftwareRenderer::Run(RenderOp::Blit, q);
        EXPECT_EQ(surface.At(1, 0), c.expected) << c.what;
        EXPECT_EQ(surface.At(0, 0), c.dest) << c.what;
    }
}

// The mirror works inside the source rectangle, not across the whole image. Columns 1 to 3 hold 2,
// 3, 4 and arrive as 4, 3, 2 from x = 1 on. Mirroring about the full width would give 3, 2, 1
// instead.
TEST(SoftwareRendererTest, SurfaceBlitMirrored) {
    TestSurface surface(PixelFormat::X8R8G8B8(), 5, 1, 0);
    MemoryImage src = ImageOf(4, 1, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
    RenderRequest q = surface.Request();
    q.source = &src;
    q.x = 1;
    q.sourceRect = Rect(1, 0, 3, 1);
    SoftwareRenderer::Run(RenderOp::BlitMirrored, q);
    EXPECT_EQ(surface.At(0, 0), 0u);
    EXPECT_EQ(surface.At(1, 0), 0xFF000004u);
    EXPECT_EQ(surface.At(2, 0), 0xFF000003u);
    EXPECT_EQ(surface.At(3, 0), 0xFF000002u);
    EXPECT_EQ(surface.At(4, 0), 0u);
}

// A 6 x 6 source with a distinct opaque colour per pixel.
MemoryImage Gradient(int w, int h) {
    // Red encodes the column and green the row in steps of 40, and blue is a constant 7. Width and
    // height must stay at 7 or less: index 7 would give 280, which no longer fits a byte and
    // spills into the next channel.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back(0xFF000000u | (static_cast<uint32_t>(x * 40) << 16) | (static_cast<uint32_t>(y * 40) << 8) | 7u);
    return ImageOf(w, h, pixels);
}

// With angle 0 the sampling path still differs from a plain blit: it drops some edge pixels and
// scales the channels by 254 / 256. The test fixes both effects for BlitAtFloat and then checks
// the weight once more for BlitRotated.
TEST(SoftwareRendererTest, RotationByZeroKeepsInteriorPixels) {
    MemoryImage src = Gradient(6, 6);
    MemoryImage dst = Filled(12, 12, 0xFF000000);
    dst.ForceTransparencyFlags(false, false);
    dst.BlitAtFloat(&src, 3.0f, 2.0f, Rect(0, 0, 6, 6), Rect(0, 0, 12, 12), Color::White, 0);
    // du = 65536: columns 1..4 (start (65536)/65536 = 1, end (6*65536 - 0x17FFF)/65536 = 4);
    // dv = 0: rows whose v lies in [0, 5) -> source rows 0..4.
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // Undoes the offset (3, 2), giving the source pixel that should appear at this place.
            // It is negative or past the edge outside the image.
            const int sx = x - 3, sy = y - 2;
            const uint32_t got = dst.bits[y * 12 + x];
            // The drawn range is not symmetric: both outer columns are lost, but of the rows only
            // the last one.
            if (sx >= 1 && sx <= 4 && sy >= 0 && sy <= 4) {
                // Exact sample: weight 254, channel c * 254 / 256.
                const uint32_t s = src.bits[sy * 6 + sx];
                // Each channel is scaled and truncated by itself. Source pixel (2, 1) is (80, 40,
                // 7) and comes out as (79, 39, 6).
                const uint32_t expected = 0xFF000000u | ((((s >> 16) & 0xFF) * 254 / 256) << 16) |
                                          ((((s >> 8) & 0xFF) * 254 / 256) << 8) | ((s & 0xFF) * 254 / 256);
                EXPECT_EQ(got, expected) << x << "," << y;
            } else {
                EXPECT_EQ(got, 0xFF000000u) << x << "," << y;
            }
        }
    }
    MemoryImage white = Filled(4, 4, 0xFFFFFFFF);
    MemoryImage canvas = Filled(6, 6, 0xFF000000);
    // Image offset (1, 1) puts canvas pixel (2, 2) on source pixel (1, 1), which lies inside the
    // drawn range. A pixel from column 0 of the source would not appear at all.
    canvas.BlitRotated(&white, 1.0f, 1.0f, Rect(0, 0, 4, 4), Rect(0, 0, 6, 6), Color::White, 0, 0.0, 0.0, 0.0);
    EXPECT_EQ(canvas.bits[2 * 6 + 2], 0xFFFDFDFDu);  // 255 * 254 / 256 = 253
}

// A counter-clockwise quarter turn moves the top-right quadrant to the top left. A clockwise one
// would move it to the bottom right, where (16, 16) is required to be blue, so a flipped sign of
// the angle fails.
TEST(SoftwareRendererTest, RotationQuarterTurnIsCounterClockwise) {
    // Red top-right quadrant, blue elsewhere.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pixels.push_back(x >= 4 && y < 4 ? 0xFFFF0000u : 0xFF0000FFu);
    MemoryImage src = ImageOf(8, 8, pixels);
    // Kind 0 draws into a memory image through its method, kind 1 onto a surface through a request
    // with the same values. Both must turn the same way.
    for (int kind = 0; kind < 2; ++kind) {
        MemoryImage dst = Filled(30, 30, 0xFF000000);
        TestSurface surface(PixelFormat::X8R8G8B8(), 30, 30, 0);
        // The angle is in radians: acos(-1) is pi, so this is a quarter turn.
        const double angle = std::acos(-1.0) / 2;
        if (kind == 0) {
            // The centre (4, 4) is relative to the image, so with the offset (10, 10) the turn is
            // about (14, 14). The block still covers about 10 to 17 both ways, and the probes at
            // 12 and 16 sit well inside one quadrant each.
            dst.BlitRotated(&src, 10.0f, 10.0f, Rect(0, 0, 8, 8), Rect(0, 0, 30, 30), Color::White, 0, angle, 4, 4);
        } else {
            RenderRequest q = surface.Request();
            q.source = &src;
            q.fx = 10, q.fy = 10, q.sourceRect = Rect(0, 0, 8, 8), q.clip = Rect(0, 0, 30, 30);
            q.angle = angle, q.centerX = 4, q.centerY = 4;
            SoftwareRenderer::Run(RenderOp::BlitRotated, q);
        }
        auto red = [&](int x, int y) {
            return kind == 0 ? (dst.bits[y * 30 + x] >> 16) & 0xFF : (surface.At(x, y) >> 16) & 0xFF;
        };
        auto blue = [&](int x, int y) { return kind == 0 ? dst.bits[y * 30 + x] & 0xFF : surface.At(x, y) & 0xFF; };
        // A threshold replaces exact values, since the samples are weighted and the sine and
        // cosine are not exact. It is still high enough to rule out the black background and the
        // wrong colour.
        EXPECT_GT(red(12, 12), 200u) << kind;  // top-left quadrant now red
        EXPECT_GT(blue(16, 12), 200u) << kind;
        EXPECT_GT(blue(12, 16), 200u) << kind;
        EXPECT_GT(blue(16, 16), 200u) << kind;
    }
}

// Channel by channel, 128, 64 and 32 are sampled as 127, 63 and 31, and adding 16 gives 0x8F, 0x4F
// and 0x2F. The destination alpha 0x7F is neither 0 nor 0xFF, so a write to it would show.
TEST(SoftwareRendererTest, RotationAdditiveAddsTheSample) {
    MemoryImage src = Filled(4, 4, 0xFF804020);
    MemoryImage dst = Filled(8, 8, 0x7F101010);
    dst.BlitRotated(&src, 2.0f, 2.0f, Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), Color::White, 1, 0.0, 0.0, 0.0);
    // Sample: Q = c * 254, Q / 256 -> 127, 63, 31 added; the destination alpha stays.
    EXPECT_EQ(dst.bits[2 * 8 + 3], 0x7F8F4F2Fu);
}

// Covers three things: at equal size the fast stretch matches a plain blit, at double size each
// source pixel becomes a 2 x 2 block, and a target outside the clip draws nothing.
TEST(SoftwareRendererTest, FastStretchMapping) {
    MemoryImage src = Gradient(3, 2);
    MemoryImage same = Filled(3, 2, 0);
    MemoryImage blitted = Filled(3, 2, 0);
    same.BlitStretched(&src, Rect(0, 0, 3, 2), Rect(0, 0, 3, 2), Rect(0, 0, 3, 2), Color::White, 0, true);
    blitted.Blit(&src, 0, 0, Rect(0, 0, 3, 2), Color::White, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(same.bits[i], blitted.bits[i]) << i;

    MemoryImage twice = Filled(6, 4, 0);
    MemoryImage reference = Filled(1, 1, 0);
    twice.BlitStretched(&src, Rect(0, 0, 6, 4), Rect(0, 0, 3, 2), Rect(0, 0, 6, 4), Color::White, 0, true);
    // The expected pixel is taken from the blitted copy and not from the source, because
    // compositing onto transparent pixels lowers the channels: red 80 is stored as 80 * 255 / 256
    // = 79. Halving the coordinates with integer division picks the source pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(twice.bits[y * 6 + x], blitted.bits[(y / 2) * 3 + x / 2]) << x << "," << y;

    MemoryImage untouched = Filled(4, 4, 0xFF000000);
    // The target starts at (10, 10) and the clip ends at 4, so they do not overlap. Both the fast
    // and the smooth path have to return without writing.
    untouched.BlitStretched(&src, Rect(10, 10, 4, 4), Rect(0, 0, 3, 2), Rect(0, 0, 4, 4), Color::White, 0, true);
    untouched.BlitStretched(&src, Rect(10, 10, 4, 4), Rect(0, 0, 3, 2), Rect(0, 0, 4, 4), Color::White, 0, false);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(untouched.bits[i], 0xFF000000u);
}

TEST(SoftwareRendererTest, StretchOntoMemoryIgnoresTheDrawMode) {
    // Every sampled pixel is composited alike in any mode: fast and smooth,
    // additive and even an unknown mode give the normal result.
    MemoryImage src = ImageOf(2, 1, {0x80FF0000, 0xFF00FF00});
    // The colours are chosen so that the modes would differ if they were honoured. On the left
    // pixel of the fast result, normal blending halves the destination's green from 32 to 16,
    // while adding 0 would leave it at 32.
    for (bool fast : {true, false}) {
        MemoryImage normal = Filled(4, 2, 0xFF202020);
        normal.BlitStretched(&src, Rect(0, 0, 4, 2), Rect(0, 0, 2, 1), Rect(0, 0, 4, 2), Color::White, 0, fast);
        for (int mode : {1, 2}) {
            MemoryImage other = Filled(4, 2, 0xFF202020);
            other.BlitStretched(&src, Rect(0, 0, 4, 2), Rect(0, 0, 2, 1), Rect(0, 0, 4, 2), Color::White, mode, fast);
            for (int i = 0; i < 8; ++i) EXPECT_EQ(other.bits[i], normal.bits[i]) << fast << " mode " << mode << " " << i;
        }
        // Without this check the comparisons would also pass if the stretch drew nothing in each
        // mode.
        EXPECT_NE(normal.bits[0], 0xFF202020u) << fast;  // something was drawn
    }
}

// Separates the two stages of a smooth stretch: first the source is resampled, then the result is
// composited. Each stage truncates, so the expected channels are up to one lower per stage than
// the plain average.
TEST(SoftwareRendererTest, SmoothStretchWeights) {
    // Halving [0, 100, 200, 50] (red) onto opaque black: cells (0+100)/2 = 50 and (200+50)/2 = 125, then
    // composited with w = 255: (255 * 50) >> 8 = 49, (255 * 125) >> 8 = 124.
    MemoryImage row = ImageOf(4, 1, {0xFF000000, 0xFF640000, 0xFFC80000, 0xFF320000});
    MemoryImage half = Filled(2, 1, 0xFF000000);
    half.BlitStretched(&row, Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Color::White, 0, false);
    EXPECT_EQ(half.bits[0], 0xFF310000u);
    EXPECT_EQ(half.bits[1], 0xFF7C0000u);

    // Doubling [0, 255] onto transparent: weights 257, 171|86, 85|172, 257 (the last column repeats):
    // red 0, 85, 171, 255 -> (255 * r) >> 8 = 0, 84, 170, 254; alpha 255.
    MemoryImage pair = ImageOf(2, 1, {0xFF000000, 0xFFFF0000});
    // A transparent target adds no colour of its own, so the resampling weights can be read from
    // the result. Each pair of weights sums to 257: the second column gets (255 * 86) >> 8 = 85,
    // which compositing lowers to 84, or 0x54.
    MemoryImage wide = Filled(4, 1, 0x00000000);
    wide.BlitStretched(&pair, Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Color::White, 0, false);
    EXPECT_EQ(wide.bits[0], 0xFF000000u);
    EXPECT_EQ(wide.bits[1], 0xFF540000u);
    EXPECT_EQ(wide.bits[2], 0xFFAA0000u);
    EXPECT_EQ(wide.bits[3], 0xFFFE0000u);

    // Scale 1 onto opaque white keeps c exactly before compositing: red ((255 * 1) >> 8) + ((255 * 100) >> 8) = 99.
    MemoryImage one = Filled(2, 2, 0xFF640000);
    MemoryImage canvas = Filled(2, 2, 0xFFFFFFFF);
    canvas.BlitStretched(&one, Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), Color::White, 0, false);
    // Checks the last pixel on purpose: unlike the rotation path, a smooth stretch at scale 1 also
    // reaches the last row and column.
    EXPECT_EQ(canvas.bits[3], 0xFF630000u);
}

// A fast stretch hands opaque source words to the surface unchanged, whereas the smooth one goes
// through a temporary image and loses one step in each of these channels.
TEST(SoftwareRendererTest, SurfaceStretch) {
    MemoryImage src = ImageOf(2, 1, {0xFF112233, 0xFF445566});
    TestSurface surface(PixelFormat::X8R8G8B8(), 4, 1, 0);
    RenderRequest q = surface.Request();
    q.source = &src;
    q.destRect = Rect(0, 0, 4, 1);
    q.sourceRect = Rect(0, 0, 2, 1);
    q.clip = Rect(0, 0, 4, 1);
    SoftwareRenderer::Run(RenderOp::StretchFast, q);
    EXPECT_EQ(surface.At(0, 0), 0xFF112233u);
    EXPECT_EQ(surface.At(1, 0), 0xFF112233u);
    EXPECT_EQ(surface.At(2, 0), 0xFF445566u);
    EXPECT_EQ(surface.At(3, 0), 0xFF445566u);
    // The same request runs again over the first result. All four pixels are replaced, with the
    // last source column now on the left.
    SoftwareRenderer::Run(RenderOp::StretchFastMirrored, q);
    EXPECT_EQ(surface.At(0, 0), 0xFF445566u);
    EXPECT_EQ(surface.At(3, 0), 0xFF112233u);

    // Smooth onto a surface: stretched into a transparent temporary (w = 255: 0x11 -> 16, 0x22 -> 33, 0x33 -> 50 at
    // scale 1), then blitted as an opaque pixel.
    TestSurface smooth(PixelFormat::X8R8G8B8(), 2, 1, 0);
    // Requests are tied to the surface they came from, so the second surface needs its own.
    RenderRequest s = smooth.Request();
    s.source = &src;
    s.destRect = Rect(0, 0, 2, 1);
    s.sourceRect = Rect(0, 0, 2, 1);
    s.clip = Rect(0, 0, 2, 1);
    SoftwareRenderer::Run(RenderOp::StretchSmooth, s);
    EXPECT_EQ(smooth.At(0, 0), 0xFF102132u);
}

}  // namespace
}  // namespace Kesto
