// Text is UTF-8. Bytes that do not begin a well-formed UTF-8 sequence
// (a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, anything past U+10FFFF, 0xF8 and above) are each read as one
// Latin-1 character, so 8-bit text written before keeps its meaning. Every
// part of the framework that turns text into characters decodes it here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Kesto {

/// The character starting at byte `position` (< text.size()); `position`
/// moves past it (one byte for a character read as Latin-1).
char32_t DecodeCharacter(std::string_view text, size_t& position);
/// Every character of the text, in order.
std::u32string DecodeText(std::string_view text);
/// The number of characters in the text.
size_t CharacterCount(std::string_view text);
/// The byte where the character after the one at `position` starts (the
/// text's size at its end).
size_t NextCharacter(std::string_view text, size_t position);
/// The byte where the character before the one at `position` starts (0 at
/// the start). `position` is a character boundary.
size_t PreviousCharacter(std::string_view text, size_t position);
/// The longest start of the text, cut between characters, that holds at
/// most `bytes` bytes.
size_t FittingLength(std::string_view text, size_t bytes);
/// The text is UTF-8 throughout: nothing in it is read as Latin-1.
bool IsValidUtf8(std::string_view text);
/// The character in UTF-8; a surrogate or a value past U+10FFFF gives
/// U+FFFD.
std::string EncodeCharacter(char32_t character);
/// The text as the characters it is read as, written in UTF-8 throughout:
/// what the system (window title, clipboard) is handed.
std::string ToValidUtf8(std::string_view text);

}  // namespace Kesto
