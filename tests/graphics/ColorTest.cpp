// Packed colours, rectangle overlap and the animation record.
#include "graphics/AnimationInfo.h"
#include "graphics/Color.h"
#include "graphics/Rect.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

// Compares small value types with results worked out by hand: how a packed word becomes channels
// and back, what two rectangles share, and how Compute turns an animation's settings into a frame
// map, delays and a cycle time. The tests share no state, and each animation record is filled in
// before its one Compute call, which rewrites some of those fields.
TEST(ColorTest, PackedValues) {
    struct Case {
        uint32_t packed;
        Color expected;
    } cases[] = {
        {0x00FF0000u, Color(255, 0, 0, 255)},
        {0x80FF0000u, Color(255, 0, 0, 128)},
        {0x01000000u, Color(0, 0, 0, 1)},
        {0x00123456u, Color(0x12, 0x34, 0x56, 255)},
        {0xFFFFFFFFu, Color(255, 255, 255, 255)},
    };
    // A top byte of zero reads as fully opaque, so 0x00123456 gets alpha 255, while 0x01000000
    // keeps its alpha of 1.
    for (const Case& c : cases) {
        EXPECT_EQ(Color(c.packed), c.expected) << std::hex << c.packed;
    }
    EXPECT_EQ(Color(10, 20, 30, 40).ToInt(), 0x280A141Eu);
    EXPECT_EQ(Color(1, 2, 3).ToInt(), 0xFF010203u);
    EXPECT_EQ(Color(), Color(0, 0, 0, 255));
    EXPECT_NE(Color(1, 2, 3, 4), Color(1, 2, 3, 5));
    EXPECT_EQ(Color::White, Color(255, 255, 255, 255));
}

TEST(RectTest, Intersection) {
    EXPECT_EQ(Rect(0, 0, 10, 10).Intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
    EXPECT_EQ(Rect(0, 0, 100, 100).Intersection(Rect(-5, 0, 10, 10)), Rect(0, 0, 5, 10));
    const Rect apart = Rect(0, 0, 10, 10).Intersection(Rect(20, 0, 5, 5));
    // Rectangles that do not meet give a width of zero or less; the exact value is left open.
    EXPECT_LE(apart.width, 0);
}

TEST(AnimationInfoTest, PingPongMapsBackAndForth) {
    AnimationInfo info;
    info.animationKind = AnimationInfo::ANIMATION_PINGPONG;
    info.frameDelay = 3;
    info.frameMap = {7, 7};  // replaced
    info.Compute(4);
    // The end frames are not repeated on the way back: 4 frames make 4 + 2 = 6 cels, and 6 cels of
    // delay 3 last 18.
    EXPECT_EQ(info.frameMap, (std::vector<int>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(info.celCount, 6);
    EXPECT_EQ(info.cycleTime, 18);
}

TEST(AnimationInfoTest, DelaysAndDefaults) {
    AnimationInfo plain;
    plain.frameDelay = 0;
    plain.Compute(0);
    EXPECT_EQ(plain.celCount, 1);
    EXPECT_EQ(plain.frameDelay, 1);
    EXPECT_EQ(plain.cycleTime, 1);

    AnimationInfo delays;
    delays.animationKind = AnimationInfo::ANIMATION_LOOP;
    delays.frameDelay = 5;
    delays.Compute(4, 20, 30);
    // The first and last frames take their own delays and the rest use frameDelay: 20 + 5 + 5 + 30
    // = 60.
    EXPECT_EQ(delays.perFrameDelay, (std::vector<int>{20, 5, 5, 30}));
    EXPECT_EQ(delays.cycleTime, 60);

    AnimationInfo mapped;
    mapped.frameDelay = 2;
    mapped.frameMap = {0, 2, 1};
    mapped.perFrameDelay = {4, 0, 1, 9};  // longer than the map: cut
    mapped.Compute(3);
    EXPECT_EQ(mapped.celCount, 3);
    // A delay of 0 falls back to frameDelay, here 2, so the cycle is 4 + 2 + 1 = 7.
    EXPECT_EQ(mapped.perFrameDelay, (std::vector<int>{4, 2, 1}));
    EXPECT_EQ(mapped.cycleTime, 7);
}

}  // namespace
}  // namespace Kesto
