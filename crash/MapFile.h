// A linker map file read for the crash report: its symbol lines and line
// number records, used to turn every "SSSS:OOOOOOOO" section:offset pair in a
// report into a symbol name and source line. Only the parts of the format the
// report needs are read; anything else in the file is ignored, and no line
// can make the reader fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kesto {

/// A linker map file read for the crash report: its symbol lines and line
/// number records, used to turn every "SSSS:OOOOOOOO" section:offset pair in
/// a report into a symbol name and source line. No line can make the reader
/// fail.
class MapFile {
public:
    /// Reads the map text (lines ended by LF or CR LF; lines are cut at 4096
    /// characters). Replaces what was read before.
    void Parse(std::string_view text);
    /// Reads the file; false when it cannot be read.
    [[nodiscard]] bool Load(const std::string& path);
    /// The alphabetically first file whose name ends in ".map" in `folder`
    /// ("" for the current one); empty when there is none.
    static std::string FindInFolder(const std::string& folder);

    /// `text` with every section:offset pair that a symbol or line record
    /// covers replaced by "name[+0xD]" and "\r\n    file line N +0xD".
    std::string Rewrite(std::string_view text) const;

    /// A symbol line.
    struct Symbol {
        /// Where the symbol starts, and its name.
        ///@{
        unsigned section;
        uint32_t offset;
        std::string name;
        ///@}
    };
    /// A line number record.
    struct LineRecord {
        /// Where the line's code starts, and its line number.
        ///@{
        unsigned section;
        uint32_t offset;
        int line;
        ///@}
        /// Index into the file names.
        size_t file;  // index into files
    };
    /// The records read, ordered by section and offset.
    ///@{
    const std::vector<Symbol>& Symbols() const { return symbols; }
    const std::vector<LineRecord>& Lines() const { return lines; }
    ///@}

private:
    std::vector<Symbol> symbols;     // ordered by (section, offset)
    std::vector<LineRecord> lines;   // ordered by (section, offset)
    std::vector<std::string> files;
};

}  // namespace Kesto
