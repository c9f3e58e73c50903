// The abstract text face behind all text drawing and measuring. Metrics are
// whole pixels; a string is drawn with its baseline at the given y.
// Strings are 8-bit: a character is one byte.
#pragma once

#include "graphics/Color.h"
#include "graphics/Rect.h"

#include <string>

namespace Kesto {

class Graphics;

class Font {
public:
    Font() = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = delete;
    virtual ~Font() = default;

    virtual int GetAscent() { return ascent; }
    virtual int GetAscentPadding() { return ascentPadding; }
    virtual int GetDescent() { return height - ascent; }
    virtual int GetHeight() { return height; }
    virtual int GetLineSpacingOffset() { return lineSpacingOffset; }
    virtual int GetLineSpacing() { return height + lineSpacingOffset; }
    virtual int StringWidth(const std::string&) { return 0; }
    virtual int CharWidth(char c) { return StringWidth(std::string(1, c)); }
    /// The previous character is for kerning; the base ignores it.
    virtual int CharAdvance(char c, char /*previous*/) { return CharWidth(c); }
    virtual void DrawString(Graphics*, int /*x*/, int /*y*/, const std::string&, const Color&, const Rect& /*clip*/) {}
    /// A new, independent copy owned by the caller.
    virtual Font* Duplicate() = 0;

    int ascent = 0;
    int ascentPadding = 0;
    int height = 0;
    int lineSpacingOffset = 0;
};

}  // namespace Kesto
