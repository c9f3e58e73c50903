// The draw recorder: equal drawings give equal recordings, every input of an
// operation's pixels changes its key, and the changed areas are few, do not
// overlap and hold whole every line or turned picture they touch.
#include "graphics/DrawRecorder.h"

#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace Kesto {
namespace {

// Every call builds an image of its own, so two calls with the same arguments give equal pixels in
// two different images; the "another image" case below rests on that. The pixel is alpha, red,
// green, blue from the top byte down: 0x80FF0000 is half-transparent red.
MemoryImage Picture(int w, int h, uint32_t pixel) {
    MemoryImage image(nullptr);
    const std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, pixel);
    image.SetPixels(pixels.data(), w, h);
    return image;
}

// Runs the drawing once through a new recorder and returns a copy of its entries, because the
// recorder dies with this call. Nothing carries over between recordings, so two results differ
// only through the drawing or the images it uses. The default size must stay equal to kBounds.
std::vector<DrawEntry> Record(const std::function<void(Graphics&)>& draw, int w = 200, int h = 150) {
    DrawRecorder recorder(w, h);
    Graphics g(&recorder);
    draw(g);
    return recorder.entries;
}

// Compares each pair once. Areas that merely share an edge do not count, as their intersection has
// no width or no height: (0, 0, 32, 32) and (32, 0, 32, 32) are apart.
bool AnyOverlap(const std::vector<Rect>& areas) {
    for (size_t i = 0; i < areas.size(); ++i)
        for (size_t j = i + 1; j < areas.size(); ++j) {
            const Rect o = areas[i].Intersection(areas[j]);
            if (o.width > 0 && o.height > 0) return true;
        }
    return false;
}

bool Holds(const std::vector<Rect>& areas, int x, int y) {
    for (const Rect& a : areas)
        if (a.Contains(x, y)) return true;
    return false;
}

const Rect kBounds(0, 0, 200, 150);

TEST(DrawRecorderTest, TheSameDrawingRecordsTheSameAndChangesNothing) {
    MemoryImage sprite = Picture(10, 10, 0x80FF0000);
    auto draw = [&](Graphics& g) {
        g.SetColor(Color(10, 20, 30));
        g.FillRect(0, 0, 200, 150);
        g.DrawImage(&sprite, 40, 50);
        g.SetColor(Color(255, 255, 255, 128));
        g.DrawLine(5, 5, 150, 90);
        g.DrawRotatedImageFloat(&sprite, 100.5f, 20.0f, 0.7, nullptr);
    };
    const std::vector<DrawEntry> first = Record(draw), second = Record(draw);
    // Setting a colour records nothing, so the four drawing calls give four entries. This is an
    // ASSERT because the lines below index up to first[3].
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(DrawRecorder::ChangedAreas(first, second, {}, kBounds).empty());
    // Pixel-exact operations say so; the line and the turned picture do not.
    EXPECT_FALSE(first[0].clipSensitive);
    EXPECT_FALSE(first[1].clipSensitive);
    EXPECT_TRUE(first[2].clipSensitive);
    EXPECT_TRUE(first[3].clipSensitive);
    EXPECT_EQ(first[1].painted, Rect(40, 50, 10, 10));
}

TEST(DrawRecorderTest, EveryInputOfThePixelsChangesTheKey) {
    MemoryImage sprite = Picture(10, 10, 0x80FF0000);
    MemoryImage twin = Picture(10, 10, 0x80FF0000);
    struct Case {
        const char* name;
        std::function<void(Graphics&)> change;
    };
    // The starting point that each case repeats with one thing altered. Tinting is on so that the
    // colour takes part in the image's pixels; a half-transparent tint leaves room to change alpha
    // alone.
    const auto base = [&](Graphics& g) {
        g.SetColor(Color(200, 100, 50, 128));
        g.SetTintImages(true);
        g.DrawImage(&sprite, 40, 50);
    };
    const Case cases[] = {
        {"colour", [&](Graphics& g) { g.SetColor(Color(200, 100, 51, 128)); g.SetTintImages(true); g.DrawImage(&sprite, 40, 50); }},
        {"alpha", [&](Graphics& g) { g.SetColor(Color(200, 100, 50, 127)); g.SetTintImages(true); g.DrawImage(&sprite, 40, 50); }},
        {"mode", [&](Graphics& g) { g.SetColor(Color(200, 100, 50, 128)); g.SetTintImages(true); g.SetDrawMode(1); g.DrawImage(&sprite, 40, 50); }},
        {"place", [&](Graphics& g) { g.SetColor(Color(200, 100, 50, 128)); g.SetTintImages(true); g.DrawImage(&sprite, 41, 50); }},
        {"part of the source", [&](Graphics& g) { g.SetColor(Color(200, 100, 50, 128)); g.SetTintImages(true); g.DrawImage(&sprite, 40, 50, Rect(1, 0, 9, 10)); }},
        // Another image with the same pixels: its stamp differs, so it counts as changed.
        {"another image", [&](Graphics& g) { g.SetColor(Color(200, 100, 50, 128)); g.SetTintImages(true); g.DrawImage(&twin, 40, 50); }},
        {"untinted", [&](Graphics& g) { g.SetColor(Color(200, 100, 50, 128)); g.DrawImage(&sprite, 40, 50); }},
    };
    const std::vector<DrawEntry> before = Record(base);
    ASSERT_EQ(before.size(), 1u);
    // A changed key is not enough: the comparison must also turn it into at least one area to
    // repaint.
    for (const Case& c : cases) {
        const std::vector<DrawEntry> after = Record(c.change);
        ASSERT_EQ(after.size(), 1u) << c.name;
        EXPECT_NE(before[0].key, after[0].key) << c.name;
        EXPECT_FALSE(DrawRecorder::ChangedAreas(before, after, {}, kBounds).empty()) << c.name;
    }

    // New pixels in the same image: the same call records differently.
    const std::vector<uint32_t> green(100, 0x8000FF00);
    // This has to come after the loop, whose cases are compared with a recording of the old
    // pixels. The image object is the same as before, so a key made from its address alone would
    // fail here.
    sprite.SetPixels(green.data(), 10, 10);
    EXPECT_NE(Record(base)[0].key, before[0].key);
}

TEST(DrawRecorderTest, ASourceWithoutAStampAlwaysCountsAsChanged) {
    struct Opaque : Image {
        Opaque() {
            width = 4;
            height = 4;
        }
    } source;
    auto draw = [&](Graphics& g) { g.DrawImage(&source, 3, 3); };
    // The same call on the same object is recorded twice and must still differ, since nothing
    // tells whether such an image has changed.
    EXPECT_NE(Record(draw)[0].key, Record(draw)[0].key);
}

TEST(DrawRecorderTest, AMovedSpriteChangesItsOldAndNewPlaceOnly) {
    MemoryImage background = Picture(200, 150, 0xFF203040);
    MemoryImage sprite = Picture(8, 8, 0xFFFFFFFF);
    auto scene = [&](int x) {
        return Record([&](Graphics& g) {
            g.DrawImage(&background, 0, 0);
            g.DrawImage(&sprite, x, 100);
        });
    };
    // The sprite covers columns 10 to 17, then 150 to 157, in rows 100 to 107. The points checked
    // are the first pixel of the old place and the last of the new one. A single box round both
    // places would also hold (80, 100) and fail.
    const std::vector<Rect> areas = DrawRecorder::ChangedAreas(scene(10), scene(150), {}, kBounds);
    EXPECT_TRUE(Holds(areas, 10, 100));
    EXPECT_TRUE(Holds(areas, 157, 107));
    EXPECT_FALSE(Holds(areas, 80, 100));  // between them: unchanged
    EXPECT_FALSE(Holds(areas, 10, 10));
    EXPECT_FALSE(AnyOverlap(areas));
}

TEST(DrawRecorderTest, AnAreaTouchingALineHoldsTheWholeLine) {
    MemoryImage background = Picture(200, 150, 0xFF203040);
    MemoryImage sprite = Picture(8, 8, 0xFFFFFFFF);
    // Only the sprite moves; the line is recorded identically both times. The line is at about row
    // 66 where x is 96, inside the sprite's rows 60 to 69, so the sprite's change has to draw the
    // line in.
    auto scene = [&](int y) {
        return Record([&](Graphics& g) {
            g.DrawImage(&background, 0, 0);
            g.DrawImage(&sprite, 96, y);
            g.SetColor(Color(255, 0, 0, 128));
            // Reaches past the clip on the left: the whole line counts, not the cut one.
            g.DrawLine(-40, 60, 190, 70);
        });
    };
    const std::vector<Rect> areas = DrawRecorder::ChangedAreas(scene(60), scene(62), {}, kBounds);
    ASSERT_FALSE(areas.empty());
    bool holdsLine = false;
    // One area must hold the line alone, not several together. Right and bottom edges are
    // exclusive, hence > 190 and > 70 for a line ending at (190, 70).
    for (const Rect& a : areas) holdsLine |= a.x <= -40 && a.x + a.width > 190 && a.y <= 60 && a.y + a.height > 70;
    EXPECT_TRUE(holdsLine);
    // An area far from the line stays one tile.
    const std::vector<Rect> apart =
        DrawRecorder::ChangedAreas(scene(60), scene(62), {Rect(0, 140, 4, 4)}, kBounds);
    EXPECT_FALSE(AnyOverlap(apart));
    // The extra 4 x 4 area grows to its 32-pixel tile: row 140 lies in the tile starting at 4 * 32
    // = 128. The tile is not cut at the bounds, as it reaches row 160 of 150.
    EXPECT_TRUE(std::any_of(apart.begin(), apart.end(), [](const Rect& a) { return a == Rect(0, 128, 32, 32); }));
}

TEST(DrawRecorderTest, ManyScatteredChangesBecomeAFewAreasThatDoNotOverlap) {
    MemoryImage spark = Picture(3, 3, 0xFFFFFF00);
    auto scene = [&](unsigned seed) {
        std::mt19937 r(seed);
        return Record([&](Graphics& g) {
            for (int i = 0; i < 500; ++i) {
                // The two draws happen in the order written, x before y, so the check below can
                // replay the same positions from the same seed. Passing both draws straight as
                // call arguments would leave their order open.
                const int x = static_cast<int>(r() % 800), y = static_cast<int>(r() % 600);
                g.DrawImage(&spark, x, y);
            }
        }, 800, 600);
    };
    const std::vector<Rect> areas = DrawRecorder::ChangedAreas(scene(1), scene(2), {}, Rect(0, 0, 800, 600));
    EXPECT_LE(areas.size(), DrawRecorder::kMaxAreas);
    EXPECT_FALSE(AnyOverlap(areas));
    // Every spark of both drawings lies in an area.
    for (unsigned seed : {1u, 2u}) {
        std::mt19937 r(seed);
        for (int i = 0; i < 500; ++i) {
            const int x = static_cast<int>(r() % 800), y = static_cast<int>(r() % 600);
            // Tests the top-left pixel only, which is always within the 800 x 600 bounds; the rest
            // of a 3 x 3 spark may hang over the edge.
            EXPECT_TRUE(Holds(areas, x, y)) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace Kesto
