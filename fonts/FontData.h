// The shared, read-only description of an image font: its layers, glyph
// images, character map and named values, read once from a font descriptor
// (a small command language, one statement per ';') or from the simpler
// fixed-cell format (an image plus a file of character widths).
//
// Errors go to the host's fatal error box as
// "Font Descriptor Error in <file>\r\n<message> on Line <n>:\r\n\r\n<statement>";
// the first failing statement ends the load.
#pragma once

#include "fonts/DataElement.h"
#include "fonts/FontHost.h"
#include "fonts/FontLayer.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kesto {

class MemoryImage;

/// The shared, read-only description of an image font: its layers, glyph
/// images, character map and named values, read once from a font descriptor
/// (a small command language, one statement per ';') or from the fixed-cell
/// format (an image plus a file of character widths). Errors go to the
/// host's fatal error box as "Font Descriptor Error in <file>", the message
/// and the statement; the first failing statement ends the load.
class FontData {
public:
    FontData();
    virtual ~FontData();
    FontData(const FontData&) = delete;
    FontData& operator=(const FontData&) = delete;

    /// Reads a descriptor. False when already loaded, when the file cannot
    /// be opened (no report) or when a statement fails (reported).
    [[nodiscard]] bool Load(FontHost* host, const std::string& fileName);
    /// One layer from `cellImage` (not owned) and a file of widths.
    [[nodiscard]] bool LoadFixedCell(MemoryImage* cellImage, const std::string& fileName);

    /// Parses and runs one statement; false (reported) when it fails.
    bool RunCommand(const std::string& statement);
    /// Splits text from `position` into `list`; `inList` inside parentheses.
    bool ParseValues(const std::string& text, ListDataElement& list, bool inList, size_t& position);
    /// Reports `message` with the file and the statement being run; nothing
    /// without a host.
    void Error(const std::string& message);

    /// The value defined under `name` (any case); null when none.
    DataElement* FindDefine(const std::string& name);
    /// A single value as written; a list as "(" + items joined by ", " + ")".
    static std::string ElementToString(const DataElement* element);
    /// The layer a single token names; reports "Undefined Layer" when none.
    FontLayer* GetLayer(const DataElement* element);

    /// A descriptor has loaded.
    bool initialized = false;
    /// Fonts sharing this data; the last one deletes it.
    int useCount = 0;
    /// Loads images and reports errors; not owned, may be null.
    FontHost* app = nullptr;
    /// The point size the descriptor gives the font.
    int defaultPointSize = 0;
    /// Character to the character drawn for it, through the descriptor's
    /// character map: U+0000 to U+00FF when both are.
    std::array<uint8_t, 256> charMap;
    /// The descriptor's character map where either character is beyond
    /// U+00FF; looked up before charMap.
    std::map<char32_t, char32_t> wideCharMap;
    /// The character drawn for `c`.
    char32_t MapCharacter(char32_t c) const {
        if (c < 256 && wideCharMap.empty()) return charMap[c];
        const auto found = wideCharMap.find(c);
        if (found != wideCharMap.end()) return found->second;
        return c < 256 ? charMap[c] : c;
    }
    /// The glyph images by file name; owned.
    std::map<std::string, std::unique_ptr<MemoryImage>> imageMap;
    /// The layers in the order they were defined; owned.
    std::vector<std::unique_ptr<FontLayer>> layers;
    /// The layers by name (upper case).
    std::map<std::string, FontLayer*> layerMap;
    /// The descriptor's folder, where image files are looked up.
    std::string descriptorPath;
    /// "Font Descriptor Error in <file>" and a line break, before each message.
    std::string errorPrefix;
    /// The statement being run, for error messages.
    std::string currentStatement;
    /// Named values (upper-case names); owned.
    std::map<std::string, std::unique_ptr<DataElement>> defines;

private:
    using Params = std::vector<std::unique_ptr<DataElement>>;
    bool Execute(const std::string& command, const Params& params);
    FontLayer* NewLayer(const std::string& name);

    /// Value conversions; each reports "Invalid Paramater Type" itself only
    /// where noted, otherwise the caller does.
    std::unique_ptr<ListDataElement> Dereference(const ListDataElement& list);
    bool AsInt(const DataElement* element, int& value);
    bool AsText(const DataElement* element, std::string& text);
    std::unique_ptr<ListDataElement> AsList(const DataElement* element);
    bool AsTextList(const DataElement* element, std::vector<std::string>& texts);
    bool AsIntList(const DataElement* element, std::vector<int>& values);
    bool AsNumberList(const DataElement* element, std::vector<double>& values);
    /// Characters of a list whose elements must be `length` characters long
    /// (UTF-8, or bytes read as Latin-1); `allValid` is cleared when some
    /// were not (they are left out, as empty items).
    bool AsCharList(const DataElement* element, size_t length, std::vector<std::u32string>& items,
                    bool& allValid);
};

}  // namespace Kesto
