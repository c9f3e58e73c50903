/*
 * Turns map text into sorted lookup tables, then uses them to rewrite section and offset pairs in
 * a report. Parse fills the symbols, the line records and the file names those records index, and
 * sorts the first two by place. Load only fetches the bytes and passes them to Parse, while
 * FindInFolder just picks a path. Rewrite looks each pair up by binary search, so it changes
 * nothing until a parse has stored records.
 */
#include "crash/MapFile.h"

#include "platform/FileSystem.h"
#include "crash/ElfImage.h"
#include "base/StringUtil.h"

#include <dirent.h>

#include <algorithm>
#include <tuple>

namespace Kesto {

namespace {

constexpr size_t kMaxLine = 4096;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHex(std::string_view text, uint32_t& value) {
    value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        // Eight digits fill the 32 bits exactly and more would wrap, so callers pass slices of
        // four or eight.
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return !text.empty();
}

// "SSSS:OOOOOOOO" at the start of `text`.
bool ParsePair(std::string_view text, unsigned& section, uint32_t& offset) {
    // Thirteen characters are four digits, the colon and eight digits; whatever follows is
    // ignored. "0001:00001A2B" gives section 1 and offset 0x1A2B.
    if (text.size() < 13 || text[4] != ':') return false;
    uint32_t s = 0;
    if (!ParseHex(text.substr(0, 4), s) || !ParseHex(text.substr(5, 8), offset)) return false;
    section = s;
    return true;
}

// Must order entries exactly as the comparison in LastAtOrBefore does, or its binary search fails.
template <typename T>
bool ByPlace(const T& a, const T& b) {
    return std::tie(a.section, a.offset) < std::tie(b.section, b.offset);
}

// The last entry at or before (section, offset) in the same section.
template <typename T>
const T* LastAtOrBefore(const std::vector<T>& items, unsigned section, uint32_t offset) {
    // Finds the first entry past the key, so the one before it is the answer. With entries at 0x10
    // and 0x40, offset 0x25 stops at 0x40 and steps back to 0x10.
    auto it = std::upper_bound(items.begin(), items.end(), std::make_pair(section, offset),
                               [](const std::pair<unsigned, uint32_t>& key, const T& item) {
                                   return std::tie(key.first, key.second) < std::tie(item.section, item.offset);
                               });
    if (it == items.begin()) return nullptr;
    --it;
    // The step back can land in an earlier section, whose entries say nothing about this one.
    return it->section == section ? &*it : nullptr;
}

}  // namespace

void MapFile::Parse(std::string_view text) {
    symbols.clear();
    lines.clear();
    files.clear();
    bool haveFile = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLine) line = line.substr(0, kMaxLine);

        // Matches only at the start of the line. A header without a usable name clears haveFile,
        // so the records below it are not credited to the previous file.
        if (line.rfind("Line numbers", 0) == 0) {
            const size_t open = line.find('(');
            const size_t close = line.rfind(')');
            haveFile = open != std::string_view::npos && close != std::string_view::npos && close > open;
            if (haveFile) files.emplace_back(line.substr(open + 1, close - open - 1));
            continue;
        }
        // Four records of 20 characters each: six for the line number, a space, then the 13 of the
        // pair. A column that does not parse is skipped and the others on the line still count.
        if (haveFile && line.size() == 80) {
            for (size_t r = 0; r < 4; ++r) {
                const std::string_view record = line.substr(r * 20, 20);
                int number = 0;
                unsigned section = 0;
                uint32_t offset = 0;
                if (record[6] != ' ' || !ParsePair(record.substr(7), section, offset) ||
                    !ParseInteger(Trim(record.substr(0, 6)), number))
                    continue;
                // The newest file name is the one these records belong to; haveFile guarantees
                // that there is one.
                lines.push_back({section, offset, number, files.size() - 1});
            }
            continue;
        }
        // The length test makes columns 20 and 21 readable. The pair starts at column 1, which
        // puts its colon at column 5.
        if (line.size() > 22 && line[5] == ':') {
            unsigned section = 0;
            uint32_t offset = 0;
            if (!ParsePair(line.substr(1), section, offset)) continue;
            std::string name;
            if (line[20] == ' ') {
                const std::string_view rest = line.substr(21);
                // The name runs to the next space, or to the end of the line when there is none.
                name = std::string(rest.substr(0, rest.find(' ')));
            }
            symbols.push_back({section, offset, std::move(name)});
        }
    }
    // Equal places keep their order in the file, so LastAtOrBefore returns the one read last.
    std::stable_sort(symbols.begin(), symbols.end(), ByPlace<Symbol>);
    std::stable_sort(lines.begin(), lines.end(), ByPlace<LineRecord>);
}

bool MapFile::Load(const std::string& path) {
    std::vector<uint8_t> bytes;
    // A map file far beyond any real linker's output is not worth reading.
    if (!FileSystem::ReadFile(path, bytes, 256u * 1024 * 1024)) return false;
    // The view is valid only while `bytes` lives; Parse copies the names it keeps. After a failed
    // read the earlier records stay, as Parse is not reached.
    Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

std::string MapFile::FindInFolder(const std::string& folder) {
    DIR* dir = opendir(folder.empty() ? "." : FileSystem::NativePath(folder).c_str());
    if (dir == nullptr) return {};
    std::string best;
    // Directory order is unspecified, so the smallest name is tracked over the whole listing.
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0 && (best.empty() || name < best))
            best = name;
    }
    closedir(dir);
    if (best.empty() || folder.empty()) return best;
    return DropTrailingSeparator(folder) + "/" + best;
}

std::string MapFile::Rewrite(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned section = 0;
        uint32_t offset = 0;
        // A pair stands alone: no hexadecimal digit runs into it on either side.
        const bool alone = (i == 0 || HexDigit(text[i - 1]) < 0) &&
                           (i + 13 >= text.size() || HexDigit(text[i + 13]) < 0);
        if (alone && ParsePair(text.substr(i), section, offset)) {
            // Either record may be missing. Only when both are does the pair fall through and get
            // copied one character at a time.
            const Symbol* symbol = LastAtOrBefore(symbols, section, offset);
            const LineRecord* line = LastAtOrBefore(lines, section, offset);
            if (symbol != nullptr || line != nullptr) {
                if (symbol != nullptr) {
                    out += DemangleSymbol(symbol->name);
                    // An exact hit prints the bare name; a symbol at 0x1000 and a pair at 0x1010
                    // print "+0x10".
                    if (offset != symbol->offset) out += FormatText("+0x%X", offset - symbol->offset);
                } else {
                    // Only a line record covers this place, so the pair itself stays in front of
                    // it.
                    out += text.substr(i, 13);
                }
                if (line != nullptr)
                    out += FormatText("\r\n    %s line %d +0x%X", files[line->file].c_str(), line->line,
                                      offset - line->offset);
                i += 13;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace Kesto
