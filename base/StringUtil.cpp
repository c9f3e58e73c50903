/*
 * Formats text, changes ASCII case, trims, takes paths apart and joins them, and parses numbers,
 * without any state shared between calls. The path functions find their cut with LastSeparator,
 * and ResolveRelativePath uses DropTrailingSeparator and DirectoryPart to climb out of folders.
 * The parsers check the text before they store a result, so a failed parse does not touch the
 * output.
 */
#include "base/StringUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Kesto {

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t LastSeparator(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t backslash = path.rfind('\\');
    // npos is the largest size_t, so taking the larger position without these two tests would pick
    // the separator that was not found.
    if (slash == std::string_view::npos) return backslash;
    if (backslash == std::string_view::npos) return slash;
    return slash > backslash ? slash : backslash;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string FormatText(const char* format, ...) {
    constexpr size_t kLimit = 1000000;
    std::vector<char> buffer(160);
    for (;;) {
        va_list args;
        // The argument list is restarted on each pass because vsnprintf uses it up.
        va_start(args, format);
        const int needed = std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (needed < 0) return {};
        // The needed length leaves out the terminating zero, so it must be strictly smaller than
        // the buffer.
        if (static_cast<size_t>(needed) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(needed));
        // At the limit one byte belongs to the terminator, which leaves 999,999 bytes of text.
        if (buffer.size() >= kLimit) return std::string(buffer.data(), kLimit - 1);
        // Doubling goes on until the reported length fits: for 700 bytes, 160 grows to 1280 in one
        // step and the second pass succeeds.
        size_t next = buffer.size() * 2;
        while (next <= static_cast<size_t>(needed) && next < kLimit) next *= 2;
        buffer.resize(next < kLimit ? next : kLimit);
    }
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) ++begin;
    while (end > begin && IsSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string GetFileNamePart(std::string_view path, bool noExtension) {
    const size_t separator = LastSeparator(path);
    std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (noExtension) {
        // The cut is at the first dot, so "a.tar.gz" gives "a" and ".cfg" gives an empty name.
        const size_t dot = name.find('.');
        if (dot != std::string_view::npos) name = name.substr(0, dot);
    }
    return std::string(name);
}

std::string DirectoryPart(std::string_view path, bool withSeparator) {
    const size_t separator = LastSeparator(path);
    if (separator == std::string_view::npos) return {};
    return std::string(path.substr(0, withSeparator ? separator + 1 : separator));
}

std::string DropTrailingSeparator(std::string_view path) {
    if (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
    return std::string(path);
}

std::string ResolveRelativePath(std::string_view folder, std::string_view name) {
    if (name.size() >= 2 && name[1] == ':') return std::string(name);
    // Decided before the loop strips prefixes, so a backslash in a leading "..\" still counts.
    const bool backslashes =
        folder.find('\\') != std::string_view::npos || name.find('\\') != std::string_view::npos;
    std::string base = DropTrailingSeparator(folder);
    // Only leading components are resolved: "a/b/" with "../c.txt" becomes "a/c.txt", while
    // "x/../y" keeps its middle part. Once the base is empty, further ".." components are dropped
    // without effect.
    for (;;) {
        if (name.size() >= 2 && name[0] == '.' && IsSeparator(name[1])) {
            name.remove_prefix(2);
        } else if (name.size() >= 3 && name[0] == '.' && name[1] == '.' && IsSeparator(name[2])) {
            name.remove_prefix(3);
            base = DirectoryPart(base, false);
        } else {
            break;
        }
    }
    std::string result = base.empty() ? std::string(name) : base + "/" + std::string(name);
    const char separator = backslashes ? '\\' : '/';
    for (char& c : result) {
        if (IsSeparator(c)) c = separator;
    }
    return result;
}

bool ParseInteger(std::string_view text, int& value) {
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    long long result = 0;
    // A bare "0x" is too short for this branch and fails below at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        for (char c : text) {
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return false;
            }
            // Hexadecimal literals may spell a full 32-bit pattern such as 0xFFFFFFFF.
            result = result * 16 + digit;
            // Checking after each digit keeps the 64-bit sum from overflowing, however long the
            // text is.
            if (result > 0xFFFFFFFFLL) return false;
        }
        value = static_cast<int>(static_cast<uint32_t>(result));
        // Negated as unsigned because the lowest int has no positive counterpart; "0xFFFFFFFF"
        // yields -1 and "-0xFFFFFFFF" yields 1.
        if (negative) value = static_cast<int>(0u - static_cast<uint32_t>(value));
        return true;
    }
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
        // The bound is one above the largest int so that "-2147483648" gets through; the same
        // digits without the sign are refused after the sign is applied.
        if (result > 2147483648LL) return false;
    }
    if (negative) result = -result;
    if (result > 2147483647LL) return false;
    value = static_cast<int>(result);
    return true;
}

bool ParseDecimal(std::string_view text, double& value) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // At least one digit must come before the dot: "5." is accepted, ".5" is not.
    if (i == digitsStart) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
    // The form is checked by hand because strtod alone would also take exponents, "inf" and
    // leading white space.
    if (i != text.size()) return false;
    // Copied into a string because strtod needs a terminating zero, which a view need not have.
    value = std::strtod(std::string(text).c_str(), nullptr);
    return true;
}

}  // namespace Kesto
