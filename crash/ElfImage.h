// What the crash report needs from an executable or shared object on disk:
// its section headers (to turn a loaded address into a section number and
// offset) and its function symbols, demangled (to name stack frames). Only
// 64-bit little-endian ELF files are read; every offset and size in the file
// is checked before use, so a damaged file gives no answers instead of a fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kesto {

/// What the crash report needs from an executable or shared object on disk:
/// its section headers and its function symbols, demangled. Only 64-bit
/// little-endian ELF files are read; every offset and size is checked
/// before use, so a damaged file gives no answers instead of a fault.
class ElfImage {
public:
    /// False (with nothing loaded) when the file cannot be read or is not ELF64.
    [[nodiscard]] bool Load(const std::string& path);

    /// Where a file offset lies in the sections.
    struct Place {
        /// 1-based, as the section header table numbers them.
        unsigned section = 0;   // 1-based, as the section header table numbers them
        /// From the section's start.
        uint64_t offset = 0;    // from the section's start
        /// The link-time virtual address.
        uint64_t address = 0;   // the link-time virtual address
    };
    /// The allocated section holding the byte at file offset `fileOffset`.
    [[nodiscard]] bool FindFileOffset(uint64_t fileOffset, Place& place) const;
    /// The function symbol containing link-time address `address`, demangled,
    /// and the distance from its start.
    [[nodiscard]] bool FindSymbol(uint64_t address, std::string& name, uint64_t& displacement) const;

    /// Function symbols read.
    size_t SymbolCount() const { return symbols.size(); }

private:
    struct Section {
        unsigned index;
        uint64_t address, fileOffset, size;
    };
    struct Symbol {
        uint64_t address, size;
        std::string name;
    };
    std::vector<Section> sections;
    std::vector<Symbol> symbols;  // ordered by address
};

/// A C++ symbol name demangled; other names unchanged.
std::string DemangleSymbol(const std::string& name);

}  // namespace Kesto
