// A growable byte sequence written and read at bit granularity. Demo files,
// the settings that pass through a demo and the crash report's file contents
// are all carried in one.
//
// Bit p of the stream is bit (p mod 8) of byte p / 8, counting from the least
// significant bit; values are stored lowest bit first and multi-byte integers
// little-endian. Reads past the end give zero bits and never fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kesto {

class Buffer {
public:
    Buffer() = default;
    virtual ~Buffer() = default;

    void WriteBits(int value, int count);
    void WriteU8(int b);
    void WriteBool(bool b);
    /// Length as two bytes (low first), then the bytes; texts of 65536 bytes or
    /// more cannot be carried and are cut to 32767 so they read back.
    void WriteText(std::string_view s);
    void WriteI32(int v);
    void WriteRaw(const void* bytes, int length);
    void Assign(const void* bytes, int length);
    void Clear();
    /// Room for `bytes` more bytes without allocating: a writer that must not
    /// allocate (the crash handler) appends into it.
    void Reserve(size_t bytes) { data.reserve(data.size() + bytes); }
    size_t SpareCapacity() const { return data.capacity() - data.size(); }

    int ReadBits(int count, bool signExtend);
    int ReadU8();
    bool ReadBool();
    int ReadI32();
    std::string ReadText();
    void ReadRaw(void* bytes, int length);
    void Rewind() { readPos = 0; }
    bool IsExhausted() const { return readPos >= bitLength; }

    int GetByteLength() const { return (bitLength + 7) / 8; }
    const uint8_t* GetData() const { return data.data(); }
    int GetBitLength() const { return bitLength; }
    int GetReadPos() const { return readPos; }
    int GetWritePos() const { return writePos; }

private:
    std::vector<uint8_t> data;
    int bitLength = 0;
    int readPos = 0;
    int writePos = 0;
};

}  // namespace Kesto
