// The built-in hands: 32 x 32 masks whose hot spots sit on the drawn shape.
#include "platform/SystemCursor.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

bool Bit(const uint8_t* bits, int x, int y) { return (bits[y * 4 + x / 8] & (0x80 >> (x % 8))) != 0; }

TEST(SystemCursorTest, BuiltInHandsHaveTheirHotSpotsOnTheShape) {
    struct Case {
        CursorShape shape;
        int hotX, hotY;
    };
    for (const Case& c : {Case{CursorShape::Hand, 11, 4}, Case{CursorShape::DragHand, 15, 10}}) {
        uint8_t data[128], mask[128];
        int hotX = -1, hotY = -1;
        ASSERT_TRUE(SystemCursor::BuiltInMask(c.shape, data, mask, hotX, hotY));
        EXPECT_EQ(hotX, c.hotX);
        EXPECT_EQ(hotY, c.hotY);
        EXPECT_TRUE(Bit(mask, hotX, hotY));
        int black = 0, white = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                EXPECT_FALSE(Bit(data, x, y) && !Bit(mask, x, y));  // no inverted pixels
                black += Bit(data, x, y);
                white += Bit(mask, x, y) && !Bit(data, x, y);
            }
        }
        EXPECT_GT(black, 40);
        EXPECT_GT(white, 60);
    }
    uint8_t data[128], mask[128];
    int x, y;
    EXPECT_FALSE(SystemCursor::BuiltInMask(CursorShape::Arrow, data, mask, x, y));
}

}  // namespace
}  // namespace Kesto
