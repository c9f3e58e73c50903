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

/// A growable byte sequence written and read at bit granularity, lowest bit
/// first and multi-byte integers little-endian; the demo files, the settings
/// in a demo and the crash report's file contents are carried in one.
class Buffer {
public:
    Buffer() = default;
    virtual ~Buffer() = default;

    /// The low `count` bits of `value` at the write position, lowest first,
    /// growing the buffer as needed.
    void WriteBits(int value, int count);
    /// One byte (the low 8 bits of `b`) at the write position.
    void WriteU8(int b);
    /// One whole byte, 1 or 0.
    void WriteBool(bool b);
    /// Length as two bytes (low first), then the bytes; texts of 65536 bytes or
    /// more cannot be carried and are cut to 32767 so they read back.
    void WriteText(std::string_view s);
    /// Four bytes, little-endian.
    void WriteI32(int v);
    /// `length` bytes copied from `bytes`.
    void WriteRaw(const void* bytes, int length);
    /// Replaces the contents with a copy of `length` bytes: reading starts at the
    /// first byte, writing appends after the last.
    void Assign(const void* bytes, int length);
    /// Empties the buffer and puts both positions at the start.
    void Clear();
    /// Room for `bytes` more bytes without allocating: a writer that must not
    /// allocate (the crash handler) appends into it.
    void Reserve(size_t bytes) { data.reserve(data.size() + bytes); }
    /// Bytes that can still be appended without allocating.
    size_t SpareCapacity() const { return data.capacity() - data.size(); }

    /// The next `count` bits, lowest first; with `signExtend` the highest bit read
    /// is the sign. Bits past the end read as zero.
    int ReadBits(int count, bool signExtend);
    /// The next byte; 0 past the end (a straddling byte needs its last bit).
    int ReadU8();
    /// The next byte as a truth value: non-zero is true.
    bool ReadBool();
    /// Four bytes, little-endian; missing bytes read as zero.
    int ReadI32();
    /// A text written by WriteText(); empty past the end.
    std::string ReadText();
    /// Fills `length` bytes of `bytes`, zeros past the end.
    void ReadRaw(void* bytes, int length);
    /// Reads start over from the first bit; the contents stay.
    void Rewind() { readPos = 0; }
    /// True once the read position has reached the last written bit.
    bool IsExhausted() const { return readPos >= bitLength; }

    /// The contents' length in bytes, a partly written last byte included.
    int GetByteLength() const { return (bitLength + 7) / 8; }
    /// The contents, GetByteLength() bytes; valid until the next write.
    const uint8_t* GetData() const { return data.data(); }
    /// Size and positions, counted in bits from the start.
    ///@{
    int GetBitLength() const { return bitLength; }
    int GetReadPos() const { return readPos; }
    int GetWritePos() const { return writePos; }
    ///@}

private:
    std::vector<uint8_t> data;
    int bitLength = 0;
    int readPos = 0;
    int writePos = 0;
};

}  // namespace Kesto
