// The abstract text face behind all text drawing and measuring. Metrics are
// whole pixels; a string is drawn with its baseline at the given y.
// Strings are UTF-8; a byte that does not begin a well-formed sequence is a
// Latin-1 character of its own (base/Utf8.h).
#pragma once

#include "graphics/Color.h"
#include "graphics/Rect.h"

#include <string>

namespace Kesto {

class Graphics;

/// The abstract text face behind all text drawing and measuring. Metrics are
/// whole pixels; a string is drawn with its baseline at the given y. Strings
/// are UTF-8; a byte that does not begin a well-formed sequence is a Latin-1
/// character of its own (see DecodeCharacter()).
class Font {
public:
    Font() = default;
    /// Copies the metrics.
    Font(const Font&) = default;
    Font& operator=(const Font&) = delete;
    virtual ~Font() = default;

    /// Pixels from the top of a line to the baseline.
    virtual int GetAscent() { return ascent; }
    /// Rows of empty space at the top of the ascent.
    virtual int GetAscentPadding() { return ascentPadding; }
    /// Pixels below the baseline.
    virtual int GetDescent() { return height - ascent; }
    /// Height of a line of text.
    virtual int GetHeight() { return height; }
    /// Added to the height between lines.
    virtual int GetLineSpacingOffset() { return lineSpacingOffset; }
    /// Pixels from one line's baseline to the next.
    virtual int GetLineSpacing() { return height + lineSpacingOffset; }
    /// Width of the string in pixels.
    virtual int StringWidth(const std::string&) { return 0; }
    /// Width of one character in pixels: a byte, read as Latin-1 (a longer
    /// character is measured with StringWidth()).
    virtual int CharWidth(char c) { return StringWidth(std::string(1, c)); }
    /// The previous character is for kerning; the base ignores it.
    virtual int CharAdvance(char c, char /*previous*/) { return CharWidth(c); }
    /// Draws the string in the colour with its baseline at y, within the clip
    /// rectangle (destination pixels).
    virtual void DrawString(Graphics*, int /*x*/, int /*y*/, const std::string&, const Color&, const Rect& /*clip*/) {}
    /// A new, independent copy owned by the caller.
    virtual Font* Duplicate() = 0;

    /// The metrics the getters report.
    ///@{
    int ascent = 0;
    int ascentPadding = 0;
    int height = 0;
    int lineSpacingOffset = 0;
    ///@}
};

}  // namespace Kesto
