/*
 * Gathers the bytes of a multi-byte character in `pending` until `length` of them have come, and
 * turns bytes that fit no character into Latin-1 ones.
 */
#include "base/Utf8Assembler.h"

#include "base/Utf8.h"

namespace Kesto {

std::string Utf8Assembler::Feed(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    std::string out;
    if (!pending.empty()) {
        if ((b & 0xC0) == 0x80) {
            pending += byte;
            if (pending.size() < length) return out;
            size_t end = 0;
            (void)DecodeCharacter(pending, end);
            // Whole but not well formed (overlong, a surrogate): its bytes.
            if (end == pending.size()) {
                out = pending;
                pending.clear();
                return out;
            }
            return Flush();
        }
        // `b` is still unused here: E9 then 41 gives é, then A below.
        out = Flush();
    }
    // C0 and C1 begin only overlong forms, F5 and up pass U+10FFFF.
    if (b >= 0xC2 && b <= 0xF4) {
        pending += byte;
        length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return out;
    }
    return out + EncodeCharacter(b);
}

std::string Utf8Assembler::Flush() {
    std::string out;
    for (const char c : pending) out += EncodeCharacter(static_cast<unsigned char>(c));
    pending.clear();
    return out;
}

}  // namespace Kesto
