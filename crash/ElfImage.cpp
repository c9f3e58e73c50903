/*
 * Reads the section list and function symbols of a 64-bit little-endian ELF file and answers two
 * lookups from them. Load must come first: it fills `sections` and the address-sorted `symbols`,
 * and the file is closed when it returns. FindFileOffset turns a file offset into a section and
 * link-time address, and FindSymbol turns such an address into a function name and displacement.
 */
#include "crash/ElfImage.h"

#include "platform/FileSystem.h"

#include <cxxabi.h>
#include <elf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Kesto {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Sections larger than this are not read for symbols: no real symbol table
// comes near it, and a damaged size must not exhaust memory.
constexpr uint64_t kMaxTableBytes = 512ull * 1024 * 1024;

// A short read counts as failure, so a truncated file never yields a partly filled structure as
// valid.
bool ReadAt(std::FILE* f, uint64_t offset, void* to, size_t size) {
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(to, 1, size, f) == size;
}

bool ReadBlock(std::FILE* f, uint64_t offset, uint64_t size, std::vector<char>& out) {
    if (size > kMaxTableBytes) return false;
    out.resize(size);
    return size == 0 || ReadAt(f, offset, out.data(), size);
}

}  // namespace

// The prefix test matters because the demangler also accepts bare type codes: a C function named
// "i" would come back as "int". "_Z3foov" becomes "foo()", and a name that cannot be demangled is
// returned as it is. The demangler's buffer comes from malloc, hence the free.
std::string DemangleSymbol(const std::string& name) {
    if (name.rfind("_Z", 0) != 0) return name;
    int status = 0;
    char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (plain == nullptr) return name;
    std::string result = status == 0 ? plain : name;
    std::free(plain);
    return result;
}

// False means the file is not a readable ELF file of this kind, and both lists are then empty.
// Missing or unreadable symbols still give true, since the sections alone serve FindFileOffset.
bool ElfImage::Load(const std::string& path) {
    sections.clear();
    symbols.clear();
    File f(FileSystem::Open(path, "rb"));
    if (!f) return false;
    Elf64_Ehdr header;
    if (!ReadAt(f.get(), 0, &header, sizeof header)) return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
        return false;
    std::vector<Elf64_Shdr> headers(header.e_shnum);
    if (headers.empty() || !ReadAt(f.get(), header.e_shoff, headers.data(), headers.size() * sizeof(Elf64_Shdr)))
        return false;

    // Index 0 is the reserved null section. Only sections that are loaded into memory and have
    // bytes in the file can match a file offset.
    for (unsigned i = 1; i < headers.size(); ++i) {
        const Elf64_Shdr& s = headers[i];
        if ((s.sh_flags & SHF_ALLOC) != 0 && s.sh_type != SHT_NOBITS && s.sh_size > 0)
            sections.push_back({i, s.sh_addr, s.sh_offset, s.sh_size});
    }

    // The full symbol table when the file has one, else the dynamic one.
    const Elf64_Shdr* table = nullptr;
    for (const Elf64_Shdr& s : headers)
        if (s.sh_type == SHT_SYMTAB) table = &s;
    if (table == nullptr)
        for (const Elf64_Shdr& s : headers)
            if (s.sh_type == SHT_DYNSYM) table = &s;
    // For a symbol table, sh_link is the index of the section that holds its names.
    if (table == nullptr || table->sh_link >= headers.size()) return true;
    std::vector<char> entries, names;
    if (!ReadBlock(f.get(), table->sh_offset, table->sh_size, entries) ||
        !ReadBlock(f.get(), headers[table->sh_link].sh_offset, headers[table->sh_link].sh_size, names))
        return true;
    const size_t count = entries.size() / sizeof(Elf64_Sym);
    for (size_t i = 0; i < count; ++i) {
        Elf64_Sym sym;
        // Copied out because the byte buffer holds no Elf64_Sym objects to point at.
        std::memcpy(&sym, entries.data() + i * sizeof sym, sizeof sym);
        // Undefined symbols are imports with no address in this file.
        if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF || sym.st_name >= names.size())
            continue;
        const char* start = names.data() + sym.st_name;
        // Bounded by the table's end, in case the last name lacks its terminator.
        const size_t length = strnlen(start, names.size() - sym.st_name);
        symbols.push_back({sym.st_value, sym.st_size, std::string(start, length)});
    }
    std::sort(symbols.begin(), symbols.end(),
              [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
    return true;
}

bool ElfImage::FindFileOffset(uint64_t fileOffset, Place& place) const {
    for (const Section& s : sections) {
        // Subtracting before comparing avoids an overflow in offset plus size. With a section at
        // file offset 0x1000, address 0x401000 and size 0x500, file offset 0x1234 gives offset
        // 0x234 and address 0x401234.
        if (fileOffset >= s.fileOffset && fileOffset - s.fileOffset < s.size) {
            place.section = s.index;
            place.offset = fileOffset - s.fileOffset;
            place.address = s.address + place.offset;
            return true;
        }
    }
    return false;
}

// The search starts from the last symbol at or below the address. With one of size 0x40 at 0x1000,
// address 0x1010 gives displacement 0x10, while 0x1050 finds nothing. A symbol of size 0 is
// accepted at whatever distance. The outputs are written only on success.
bool ElfImage::FindSymbol(uint64_t address, std::string& name, uint64_t& displacement) const {
    auto it = std::upper_bound(symbols.begin(), symbols.end(), address,
                               [](uint64_t a, const Symbol& s) { return a < s.address; });
    while (it != symbols.begin()) {
        --it;
        // Aliases share an address; a sized symbol must contain the address.
        if (it->size == 0 || address - it->address < it->size) {
            name = DemangleSymbol(it->name);
            displacement = address - it->address;
            return true;
        }
        if (it->address + it->size <= address) return false;
    }
    return false;
}

}  // namespace Kesto
