// Text and path helpers shared by the font descriptors, the resource manager
// and the crash report. Strings are 8-bit bytes; a path separator is '/' or
// '\', and the last separator is whichever of the two comes later.
#pragma once

#include <string>
#include <string_view>

namespace Kesto {

/// printf-style formatting into a string. Texts that would exceed 1,000,000
/// bytes are cut there.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The text with ASCII letters in upper or lower case; other bytes unchanged.
///@{
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
///@}
/// The text without leading and trailing white space.
std::string Trim(std::string_view text);

/// The text after the last separator (the whole path without one); with
/// `noExtension` also cut before the following dot.
std::string GetFileNamePart(std::string_view path, bool noExtension);
/// The text before the last separator, with the separator when asked; empty
/// when there is none.
std::string DirectoryPart(std::string_view path, bool withSeparator);
/// The path without one trailing separator.
std::string DropTrailingSeparator(std::string_view path);
/// `name` resolved against `folder`: a drive name ("c:...") is kept, leading
/// "." components are dropped, each leading ".." removes the folder's last
/// component, and all separators become `\` if either part had one, else '/'.
std::string ResolveRelativePath(std::string_view folder, std::string_view name);

/// Optional '-', then decimal digits or "0x"/"0X" and hexadecimal digits; the
/// whole text must match. False leaves `value` unchanged.
[[nodiscard]] bool ParseInteger(std::string_view text, int& value);
/// Optional '-', digits, optionally '.' and more digits; no exponent.
[[nodiscard]] bool ParseDecimal(std::string_view text, double& value);

}  // namespace Kesto
