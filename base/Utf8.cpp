/*
 * Turns UTF-8 bytes into characters and back. The functions that walk through text step with
 * DecodeCharacter, which takes either one well-formed sequence or a single byte, so they agree on
 * where characters begin. It moves forward by at least one byte on every call, which is what ends
 * their loops on malformed input. EncodeCharacter goes the other way, and ToValidUtf8 joins the
 * two.
 */
#include "base/Utf8.h"

namespace Kesto {

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

char32_t DecodeCharacter(std::string_view text, size_t& position) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(position);
    // ASCII first: nearly all text drawn is.
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above would exceed U+10FFFF, so
    // such leads keep length 0 and fall through to the single-byte case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    }
    if (length != 0 && position + length <= text.size()) {
        bool complete = true;
        for (size_t i = 1; i < length && complete; ++i) {
            complete = IsContinuation(byte(position + i));
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
            value = (value << 6) | (byte(position + i) & 0x3F);
        }
        const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
        // The minimum rejects overlong forms, such as E0 80 80, which decodes to 0 where three
        // bytes must give at least 0x800.
        if (complete && value >= smallest && value <= 0x10FFFF && !surrogate) {
            position += length;
            return value;
        }
    }
    // Only the lead byte is consumed, so the bytes after it are decoded afresh: C3 41 reads as
    // U+00C3 and then 'A'.
    ++position;
    return lead;
}

std::u32string DecodeText(std::string_view text) {
    std::u32string out;
    // A character takes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) out += DecodeCharacter(text, i);
    return out;
}

size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) (void)DecodeCharacter(text, i);
    return count;
}

size_t NextCharacter(std::string_view text, size_t position) {
    if (position >= text.size()) return text.size();
    (void)DecodeCharacter(text, position);
    return position;
}

size_t PreviousCharacter(std::string_view text, size_t position) {
    if (position == 0) return 0;
    if (position > text.size()) position = text.size();
    // A character is at most four bytes: the one ending here starts at one
    // of the four bytes before, and is the first that decodes up to here.
    // (Decoding from a byte inside a character would end elsewhere or read
    // the byte alone, which a one-byte step covers last.)
    const size_t earliest = position >= 4 ? position - 4 : 0;
    // In the bytes 61 C3 A9 with position 3, start 0 ends at 1 and is passed over; start 1 ends at
    // 3 and is returned.
    for (size_t start = earliest; start < position; ++start) {
        size_t end = start;
        (void)DecodeCharacter(text, end);
        if (end == position && !IsContinuation(static_cast<unsigned char>(text[start]))) return start;
    }
    return position - 1;
}

size_t FittingLength(std::string_view text, size_t bytes) {
    if (text.size() <= bytes) return text.size();
    size_t end = 0;
    // The end trails one character behind the probe. With 61 C3 A9 and a limit of 2, the probe
    // goes from 1 to 3 and the result is 1.
    for (size_t next = NextCharacter(text, 0); next <= bytes; next = NextCharacter(text, next)) end = next;
    return end;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = DecodeCharacter(text, i);
        // A well-formed character from 0x80 up takes two bytes or more, so advancing by one means
        // the byte was read as Latin-1.
        if (c >= 0x80 && i == start + 1) return false;
    }
    return true;
}

std::string EncodeCharacter(char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // The lead byte holds the top four bits and the next two hold six each: U+20AC becomes E2
        // 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string ToValidUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    std::string out;
    // The result can be longer than the input: a lone E9 byte comes out as C3 A9.
    for (size_t i = 0; i < text.size();) out += EncodeCharacter(DecodeCharacter(text, i));
    return out;
}

}  // namespace Kesto
