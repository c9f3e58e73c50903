/*
 * Keeps a bit stream in a byte vector, with separate read and write positions counted in bits. The
 * bool, text, integer and raw functions are built on WriteU8 and ReadU8, which handle a whole byte
 * at once when the position is a multiple of 8 and otherwise go through WriteBits and ReadBits. No
 * field types or widths are stored, so a reader must ask for the same fields in the order they
 * were written.
 */
#include "base/Buffer.h"

#include <algorithm>
#include <cstring>

namespace Kesto {

void Buffer::WriteBits(int value, int count) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < count; ++i) {
        // A byte is appended only when the position enters one that does not exist yet. Writing 5
        // in 3 bits at position 6 sets bit 6, clears bit 7, then appends a byte and sets its bit
        // 0.
        if (writePos % 8 == 0 && static_cast<size_t>(writePos / 8) >= data.size()) data.push_back(0);
        const size_t byteIndex = static_cast<size_t>(writePos / 8);
        const int bitIndex = writePos % 8;
        const uint8_t mask = static_cast<uint8_t>(1u << bitIndex);
        // Bits from the 32nd on are written as zeros; the index is tested first because shifting a
        // 32-bit value by 32 or more is undefined.
        if (i < 32 && ((bits >> i) & 1u) != 0) {
            data[byteIndex] |= mask;
        } else {
            data[byteIndex] &= static_cast<uint8_t>(~mask);
        }
        ++writePos;
    }
    bitLength = std::max(bitLength, writePos);
}

void Buffer::WriteU8(int b) {
    if (writePos % 8 == 0) {
        // Whole-byte position: the common case for everything but demo events.
        const size_t byteIndex = static_cast<size_t>(writePos / 8);
        if (byteIndex >= data.size()) data.push_back(0);
        data[byteIndex] = static_cast<uint8_t>(b);
        writePos += 8;
        bitLength = std::max(bitLength, writePos);
        return;
    }
    WriteBits(b & 0xFF, 8);
}

void Buffer::WriteBool(bool b) { WriteU8(b ? 1 : 0); }

void Buffer::WriteText(std::string_view s) {
    // Readers treat a length of 32768 or more as a broken record, so a longer
    // text would read back as nothing and shift everything after it.
    const size_t length = std::min<size_t>(s.size(), 32767);
    WriteU8(static_cast<int>(length & 0xFF));
    WriteU8(static_cast<int>(length >> 8));
    for (size_t i = 0; i < length; ++i) WriteU8(static_cast<unsigned char>(s[i]));
}

void Buffer::WriteI32(int v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) WriteU8(static_cast<int>((u >> (8 * i)) & 0xFF));
}

void Buffer::WriteRaw(const void* bytes, int length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < length; ++i) WriteU8(p[i]);
}

void Buffer::Assign(const void* bytes, int length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    data.assign(p, p + std::max(length, 0));
    // The length is a multiple of 8, so the next write starts a fresh byte.
    bitLength = 8 * static_cast<int>(data.size());
    readPos = 0;
    writePos = bitLength;
}

void Buffer::Clear() {
    data.clear();
    bitLength = 0;
    readPos = 0;
    writePos = 0;
}

int Buffer::ReadBits(int count, bool signExtend) {
    uint32_t value = 0;
    int got = 0;
    for (int i = 0; i < count; ++i) {
        const size_t byteIndex = static_cast<size_t>(readPos / 8);
        // Stopping here leaves the position at the end and the missing high bits zero.
        if (byteIndex >= data.size()) break;
        if (((data[byteIndex] >> (readPos % 8)) & 1u) != 0 && i < 32) value |= 1u << i;
        ++readPos;
        got = i + 1;
    }
    // The sign is the last bit actually read, which may be fewer than requested. Bits 101 give 5,
    // and filling the bits above them gives -3. A full 32 bits already carry their sign, and a
    // shift by 32 would be undefined.
    if (signExtend && got > 0 && got < 32 && ((value >> (got - 1)) & 1u) != 0) {
        value |= ~((1u << got) - 1u);
    }
    return static_cast<int>(value);
}

int Buffer::ReadU8() {
    if (readPos % 8 == 0) {
        const size_t byteIndex = static_cast<size_t>(readPos / 8);
        if (byteIndex >= data.size()) return 0;
        readPos += 8;
        return data[byteIndex];
    }
    // A straddling byte is read only when its last bit exists.
    if (static_cast<size_t>((readPos + 7) / 8) >= data.size()) return 0;
    return ReadBits(8, false);
}

bool Buffer::ReadBool() { return ReadU8() != 0; }

int Buffer::ReadI32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(ReadU8()) << (8 * i);
    return static_cast<int>(value);
}

std::string Buffer::ReadText() {
    const int low = ReadU8();
    // The low byte is read in its own statement because the operands of | have no fixed evaluation
    // order.
    const int length = low | (ReadU8() << 8);
    if (length >= 32768) return {};
    std::string text;
    text.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) text += static_cast<char>(ReadU8());
    return text;
}

void Buffer::ReadRaw(void* bytes, int length) {
    auto* p = static_cast<uint8_t*>(bytes);
    for (int i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(ReadU8());
}

}  // namespace Kesto
