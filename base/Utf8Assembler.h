// Typed text arrives one byte at a time (a character beyond ASCII as the
// bytes of its UTF-8 form, which is also how demos record it): the
// assembler holds the bytes of a character until it is whole. A byte that
// cannot go on or begin a UTF-8 character is a Latin-1 character, as demos
// recorded when typed text was 8-bit have it.
#pragma once

#include <string>

namespace Kesto {

/// Puts typed bytes together into characters, each handed on in UTF-8.
class Utf8Assembler {
public:
    /// The characters `byte` completes, in UTF-8: none while a character is
    /// incomplete; bytes held that cannot go on with it come first, each
    /// as the Latin-1 character it is.
    std::string Feed(char byte);
    /// The bytes held, each as the Latin-1 character it is; none are held then.
    std::string Flush();
    /// Bytes of an incomplete character are held.
    bool Pending() const { return !pending.empty(); }

private:
    std::string pending;
    size_t length = 0;  // of the character begun in `pending`
};

}  // namespace Kesto
