// The product version stored inside the executable. A program embeds it with
// KESTO_PRODUCT_VERSION("1.2.3") at file scope; it lands in an ELF section of
// its own, which ReadProductVersion finds again in the file on disk, much as
// a version resource is read from a Windows executable.
#pragma once

#include <string>
#include <string_view>

// The section holds "ProductVersion", a NUL, the value and a NUL.
#define KESTO_PRODUCT_VERSION(text)                                                          \
    extern "C" {                                                                             \
    __attribute__((section(".kesto_version"), used)) const char kestoProductVersionBlock[] = \
        "ProductVersion\0" text;                                                            \
    }

namespace Kesto {

/// The product version stored inside the executable, embedded with
/// KESTO_PRODUCT_VERSION("1.2.3") at file scope in an ELF section of its own.
class VersionBlock {
public:
    /// The ELF section holding the version.
    static constexpr const char* kSectionName = ".kesto_version";

    /// The version embedded in the ELF file `path`; "" when the file cannot be
    /// read, is not ELF, or has no version section.
    static std::string ReadProductVersion(std::string_view path);
    /// The same, from the bytes of a file (for files already in memory).
    static std::string ParseProductVersion(const unsigned char* data, size_t size);
};

}  // namespace Kesto
