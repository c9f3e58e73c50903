// Finds the font file for a face name through fontconfig, the way the
// desktop resolves names ("SansSerif", "Tahoma", "Arial", "Courier New" all
// resolve to an installed face).
#pragma once

#include <string>

namespace Kesto {

struct FontFile {
    std::string path;
    int index = 0;        // face index inside the file
    bool bold = false;    // the file's face is bold itself
    bool italic = false;  // the file's face is italic or oblique itself
};

class FontLookup {
public:
    // False when fontconfig knows no font at all.
    [[nodiscard]] static bool Find(const std::string& family, bool bold, bool italic, FontFile& out);
    // The installed face closest to the family and style that has a glyph
    // for `character`, for text the chosen face cannot show; false when no
    // installed face has one.
    [[nodiscard]] static bool FindCovering(char32_t character, const std::string& family, bool bold,
                                           bool italic, FontFile& out);
};

}  // namespace Kesto
