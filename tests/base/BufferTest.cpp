// The bit layout of the byte buffer: demo files written by one build must
// read back in another, so every bit position is asserted exactly.
#include "base/Buffer.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

// Pins down how a buffer packs values into bytes: bits fill each byte from the lowest up, and a
// value starts at the very next bit, with no padding to a byte boundary. The tests write or assign
// data and then read it back in the same order, as the bytes record no types; reading and writing
// keep separate positions. Reads that start past the data give zeros or empty text rather than
// failing.
std::vector<int> Bytes(const Buffer& buffer) {
    return std::vector<int>(buffer.GetData(), buffer.GetData() + buffer.GetByteLength());
}

TEST(BufferTest, ByteStraddlesTwoBytesAfterOddBits) {
    Buffer buffer;
    buffer.WriteBits(5, 3);
    buffer.WriteU8(255);
    // 5 is 101 and takes bits 0 to 2. The low five bits of 255 fill the first byte up to 11111101
    // (FD); the other three open the next as 07.
    EXPECT_EQ(Bytes(buffer), (std::vector<int>{0xFD, 0x07}));
    EXPECT_EQ(buffer.GetBitLength(), 11);
    EXPECT_EQ(buffer.ReadBits(3, false), 5);
    EXPECT_EQ(buffer.ReadU8(), 255);
    EXPECT_TRUE(buffer.IsExhausted());
}

TEST(BufferTest, SignExtensionOfShortFields) {
    struct Case {
        int value, bits;
        bool signExtend;
        int expected;
    };
    // -3 in 6 bits is 111101, read as 61 without the sign. A single bit of 1 is its own sign bit,
    // so it extends to -1.
    const Case cases[] = {
        {-3, 6, true, -3}, {-3, 6, false, 61}, {31, 6, true, 31}, {-32, 6, true, -32},
        {1, 1, true, -1},  {1, 1, false, 1},   {-1, 32, true, -1}, {0x12345678, 32, false, 0x12345678},
    };
    for (const Case& c : cases) {
        Buffer buffer;
        buffer.WriteBits(c.value, c.bits);
        EXPECT_EQ(buffer.ReadBits(c.bits, c.signExtend), c.expected) << c.value << " in " << c.bits << " bits";
    }
}

TEST(BufferTest, TextIsLengthThenBytes) {
    Buffer buffer;
    buffer.WriteText("abc");
    EXPECT_EQ(Bytes(buffer), (std::vector<int>{3, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(buffer.ReadText(), "abc");
}

TEST(BufferTest, IntegersAreLittleEndianAndMixedValuesReadBack) {
    Buffer buffer;
    buffer.WriteI32(0x01020304);
    buffer.WriteBool(true);
    buffer.WriteBits(2, 2);
    buffer.WriteI32(-2);
    buffer.WriteText("x y");
    const uint8_t raw[3] = {9, 8, 7};
    buffer.WriteRaw(raw, 3);
    EXPECT_EQ(buffer.GetData()[0], 4);
    EXPECT_EQ(buffer.GetData()[3], 1);

    EXPECT_EQ(buffer.ReadI32(), 0x01020304);
    EXPECT_TRUE(buffer.ReadBool());
    EXPECT_EQ(buffer.ReadBits(2, false), 2);
    EXPECT_EQ(buffer.ReadI32(), -2);
    EXPECT_EQ(buffer.ReadText(), "x y");
    uint8_t back[3] = {};
    buffer.ReadRaw(back, 3);
    EXPECT_EQ(back[2], 7);
    EXPECT_TRUE(buffer.IsExhausted());
}

TEST(BufferTest, ReadingPastTheEndGivesZeros) {
    Buffer buffer;
    buffer.WriteU8(0xAB);
    EXPECT_EQ(buffer.ReadU8(), 0xAB);
    EXPECT_EQ(buffer.ReadU8(), 0);
    EXPECT_EQ(buffer.ReadI32(), 0);
    EXPECT_EQ(buffer.ReadBits(7, true), 0);
    EXPECT_EQ(buffer.ReadText(), "");
    EXPECT_TRUE(buffer.IsExhausted());
}

TEST(BufferTest, StraddlingByteAtTheEndReadsAsZero) {
    Buffer buffer;
    buffer.WriteBits(1, 1);
    buffer.WriteU8(0x7F);  // ends 1 bit into the second byte
    buffer.Rewind();
    EXPECT_EQ(buffer.ReadBits(1, false), 1);
    EXPECT_EQ(buffer.ReadU8(), 0x7F);
    buffer.Rewind();
    buffer.ReadBits(2, false);
    // The seven ones lie in bits 1 to 7; after two bits are skipped six remain, giving 3F.
    EXPECT_EQ(buffer.ReadU8(), 0x3F);  // the byte holding its start exists: the rest reads as zero bits

    Buffer shortOne;
    shortOne.WriteBits(1, 3);
    shortOne.ReadBits(2, false);
    EXPECT_EQ(shortOne.ReadU8(), 0);  // the next byte boundary lies beyond the data
}

TEST(BufferTest, OverlongTextLengthReadsAsEmpty) {
    Buffer buffer;
    // Low byte first, this length is 0x8000, or 32768, one above the longest text that WriteText
    // stores.
    const uint8_t bytes[] = {0x00, 0x80, 'a'};
    buffer.Assign(bytes, 3);
    EXPECT_EQ(buffer.GetBitLength(), 24);
    EXPECT_EQ(buffer.ReadText(), "");
}

TEST(BufferTest, TooLongTextIsCutSoTheStreamStaysReadable) {
    Buffer buffer;
    buffer.WriteText(std::string(40000, 'z'));
    buffer.WriteU8(42);
    // The length written is that of the cut text, which is why the 42 after it is found at the
    // right place.
    EXPECT_EQ(buffer.ReadText().size(), 32767u);
    EXPECT_EQ(buffer.ReadU8(), 42);
}

TEST(BufferTest, ClearAndAssignReset) {
    Buffer buffer;
    buffer.WriteI32(7);
    buffer.ReadU8();
    buffer.Clear();
    EXPECT_EQ(buffer.GetByteLength(), 0);
    EXPECT_EQ(buffer.GetReadPos(), 0);
    EXPECT_EQ(buffer.GetWritePos(), 0);
    EXPECT_TRUE(buffer.IsExhausted());
    const uint8_t bytes[] = {1, 2};
    buffer.Assign(bytes, 2);
    EXPECT_EQ(buffer.ReadU8(), 1);
    buffer.WriteU8(3);  // appends after the assigned bytes
    EXPECT_EQ(Bytes(buffer), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace Kesto
