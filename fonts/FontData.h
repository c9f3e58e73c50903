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

    bool RunCommand(const std::string& statement);
    /// Splits text from `position` into `list`; `inList` inside parentheses.
    bool ParseValues(const std::string& text, ListDataElement& list, bool inList, size_t& position);
    void Error(const std::string& message);

    DataElement* FindDefine(const std::string& name);
    /// A single value as written; a list as "(" + items joined by ", " + ")".
    static std::string ElementToString(const DataElement* element);
    /// The layer a single token names; reports "Undefined Layer" when none.
    FontLayer* GetLayer(const DataElement* element);

    bool initialized = false;
    int useCount = 0;
    FontHost* app = nullptr;
    int defaultPointSize = 0;
    std::array<uint8_t, 256> charMap;
    std::map<std::string, std::unique_ptr<MemoryImage>> imageMap;
    std::vector<std::unique_ptr<FontLayer>> layers;
    std::map<std::string, FontLayer*> layerMap;
    std::string descriptorPath;
    std::string errorPrefix;
    std::string currentStatement;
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
    /// Characters of a list whose elements must be `length` bytes long;
    /// `allValid` is cleared when some were not (they are left out).
    bool AsCharList(const DataElement* element, size_t length, std::vector<std::string>& items, bool& allValid);
};

}  // namespace Kesto
