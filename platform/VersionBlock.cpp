// Finds the version section by walking the ELF section headers. Every offset
// read from the file is checked against its size: the file is outside input.
#include "platform/VersionBlock.h"

#include "platform/FileSystem.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace Kesto {

namespace {

// Copies a T out of the file's bytes, or returns false when it would run past the end. Testing
// offset > size first keeps size - offset from wrapping, and memcpy spares the data any alignment
// demand.
template <typename T>
bool ReadAt(const unsigned char* data, size_t size, uint64_t offset, T& out) {
    if (offset > size || size - offset < sizeof(T)) return false;
    std::memcpy(&out, data + offset, sizeof(T));
    return true;
}

template <typename Ehdr, typename Shdr>
std::string FindVersion(const unsigned char* data, size_t size) {
    Ehdr header;
    if (!ReadAt(data, size, 0, header)) return {};
    // The loop steps by sizeof(Shdr), so the file must use that entry size. The index test also
    // turns away a file with no sections, since no index is below 0.
    if (header.e_shentsize != sizeof(Shdr) || header.e_shstrndx >= header.e_shnum) return {};
    Shdr names;
    if (!ReadAt(data, size, header.e_shoff + uint64_t{header.e_shstrndx} * sizeof(Shdr), names)) return {};
    if (names.sh_offset > size || names.sh_size > size - names.sh_offset) return {};

    const std::string_view wanted = VersionBlock::kSectionName;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Shdr section;
        if (!ReadAt(data, size, header.e_shoff + uint64_t{i} * sizeof(Shdr), section)) return {};
        if (section.sh_name >= names.sh_size) continue;
        const char* name = reinterpret_cast<const char*>(data + names.sh_offset + section.sh_name);
        // The name is measured no further than the end of the name table, so an unterminated last
        // name cannot run on. Equal lengths then make the memcmp stay inside both strings.
        const size_t room = names.sh_size - section.sh_name;
        if (strnlen(name, room) != wanted.size() || std::memcmp(name, wanted.data(), wanted.size()) != 0) {
            continue;
        }
        // A NOBITS section takes up no bytes in the file, so its offset and size describe nothing
        // that could be read.
        if (section.sh_type == SHT_NOBITS) return {};
        if (section.sh_offset > size || section.sh_size > size - section.sh_offset) return {};
        std::string_view block(reinterpret_cast<const char*>(data + section.sh_offset), section.sh_size);
        // The length is given because a plain literal would end at the NUL: 14 letters and the NUL
        // make 15.
        constexpr std::string_view key("ProductVersion\0", 15);
        if (block.substr(0, key.size()) != key) return {};
        block.remove_prefix(key.size());
        // A block of "ProductVersion", NUL, "1.2.3", NUL gives "1.2.3". Without a closing NUL,
        // find returns npos and the rest of the section is taken.
        return std::string(block.substr(0, block.find('\0')));
    }
    return {};
}

}  // namespace

// Checks the identification bytes, then picks the 32 or 64 bit header layout. Big-endian files
// give "" because the fields are copied out without swapping bytes.
std::string VersionBlock::ParseProductVersion(const unsigned char* data, size_t size) {
    if (size < EI_NIDENT || std::memcmp(data, ELFMAG, SELFMAG) != 0) return {};
    if (data[EI_DATA] != ELFDATA2LSB) return {};
    if (data[EI_CLASS] == ELFCLASS64) return FindVersion<Elf64_Ehdr, Elf64_Shdr>(data, size);
    if (data[EI_CLASS] == ELFCLASS32) return FindVersion<Elf32_Ehdr, Elf32_Shdr>(data, size);
    return {};
}

std::string VersionBlock::ReadProductVersion(std::string_view path) {
    // Only the headers and the one section are read: executables are large.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(FileSystem::Open(path, "rb"), &std::fclose);
    if (!file) return {};
    // Replaces out with length bytes from offset; a failed seek or a short read gives false, so
    // callers need no size check of their own.
    auto readAt = [&](uint64_t offset, size_t length, std::vector<unsigned char>& out) {
        out.assign(length, 0);
        return fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(out.data(), 1, length, file.get()) == length;
    };
    std::vector<unsigned char> head;
    // A file shorter than a 64-bit header also lands here, as does a 32-bit one, which
    // ParseProductVersion can still handle.
    if (!readAt(0, sizeof(Elf64_Ehdr), head) || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0 ||
        head[EI_CLASS] != ELFCLASS64 || head[EI_DATA] != ELFDATA2LSB) {
        // Anything unusual takes the slow, general path over the whole file.
        std::vector<uint8_t> bytes;
        if (!FileSystem::ReadFile(path, bytes)) return {};
        return ParseProductVersion(bytes.data(), bytes.size());
    }
    Elf64_Ehdr header;
    std::memcpy(&header, head.data(), sizeof header);
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) return {};
    std::vector<unsigned char> table;
    // e_shnum has 16 bits and an entry 64 bytes, so this table stays below 4 MiB whatever the file
    // claims.
    if (!readAt(header.e_shoff, size_t{header.e_shnum} * sizeof(Elf64_Shdr), table)) return {};
    auto section = [&](unsigned index) {
        Elf64_Shdr s;
        std::memcpy(&s, table.data() + size_t{index} * sizeof s, sizeof s);
        return s;
    };
    const Elf64_Shdr names = section(header.e_shstrndx);
    // The size comes from the file and decides an allocation, so name tables above 1 MiB are
    // refused before memory is set aside.
    if (names.sh_size > (1u << 20)) return {};
    std::vector<unsigned char> nameBytes;
    if (!readAt(names.sh_offset, names.sh_size, nameBytes)) return {};
    const std::string_view wanted = kSectionName;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr candidate = section(i);
        if (candidate.sh_name >= nameBytes.size()) continue;
        const char* name = reinterpret_cast<const char*>(nameBytes.data() + candidate.sh_name);
        if (strnlen(name, nameBytes.size() - candidate.sh_name) != wanted.size() ||
            std::memcmp(name, wanted.data(), wanted.size()) != 0) {
            continue;
        }
        // The same guard for the version section itself: more than 4096 bytes is refused before
        // the block is allocated.
        if (candidate.sh_type == SHT_NOBITS || candidate.sh_size > 4096) return {};
        std::vector<unsigned char> block;
        if (!readAt(candidate.sh_offset, candidate.sh_size, block)) return {};
        constexpr std::string_view key("ProductVersion\0", 15);
        std::string_view text(reinterpret_cast<const char*>(block.data()), block.size());
        if (text.substr(0, key.size()) != key) return {};
        text.remove_prefix(key.size());
        return std::string(text.substr(0, text.find('\0')));
    }
    return {};
}

}  // namespace Kesto
