// One layer of an image font (a body, a shadow, an outline...): where its
// glyphs lie in its image, how they advance and kern, their colours and draw
// order, and the point sizes and tags for which the layer is used.
#pragma once

#include "graphics/Color.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Kesto {

class FontData;
class MemoryImage;

/// Where one character of a layer lies and how it advances.
struct GlyphData {
    /// The glyph's rectangle in the layer's image.
    Rect glyphRect;
    /// Where the glyph is drawn from the pen position.
    Point offset;
    /// Extra advance when this character is followed by the indexed one
    /// (characters up to U+00FF; pairs with others are in FontLayer::wideKerning).
    std::array<int8_t, 256> kernAdjust{};
    /// Advance in pixels.
    int width = 0;
    /// Added to the layer's base order when queueing the glyph.
    int order = 0;
};

/// One layer of an image font (a body, a shadow, an outline...): where its
/// glyphs lie in its image, how they advance and kern, their colours and
/// draw order, and the point sizes and tags for which the layer is used.
struct FontLayer {
    /// A layer of `owner`, which keeps it.
    explicit FontLayer(FontData* owner) : fontData(owner) {}

    /// The font data holding the layer; not owned.
    FontData* fontData;
    /// The layer is used only with all of these tags, and never with any of
    /// those (upper case).
    ///@{
    std::vector<std::string> requiredTags;  // upper-cased
    std::vector<std::string> excludedTags;  // upper-cased
    ///@}
    /// Glyphs of the characters U+0000 to U+00FF, by code point: the table
    /// nearly all text is drawn from.
    std::array<GlyphData, 256> chars{};
    /// Glyphs of the characters beyond U+00FF the descriptor names.
    std::map<char32_t, GlyphData> wideChars;
    /// Kerning of the pairs with a character beyond U+00FF.
    std::map<std::pair<char32_t, char32_t>, int8_t> wideKerning;

    /// The glyph of a character; an empty one when the layer has none.
    const GlyphData& Glyph(char32_t c) const {
        if (c < 256) return chars[c];
        static const GlyphData none;
        const auto found = wideChars.find(c);
        return found != wideChars.end() ? found->second : none;
    }
    /// The glyph of a character, made when the layer has none yet.
    GlyphData& GlyphToSet(char32_t c) { return c < 256 ? chars[c] : wideChars[c]; }
    /// The extra advance between `first` and the `second` that follows it.
    int Kerning(char32_t first, char32_t second) const {
        if (first < 256 && second < 256) return chars[first].kernAdjust[second];
        const auto found = wideKerning.find({first, second});
        return found != wideKerning.end() ? found->second : 0;
    }
    /// The colour multiplied into the text colour, and the colour added to it.
    ///@{
    Color colorMult{255, 255, 255, 255};
    Color colorAdd{0, 0, 0, 0};
    ///@}
    /// The glyph image; owned by the FontData's image map (or the caller,
    /// fixed-cell).
    MemoryImage* image = nullptr;  // owned by the FontData's image map (or the caller, fixed-cell)
    /// -1 keeps the context's mode.
    int drawMode = -1;             // -1 keeps the context's mode
    /// Moves every glyph of the layer.
    Point offset;
    /// Added to every advance.
    int spacing = 0;
    /// The point sizes the layer is used for; -1 as the largest: no bound.
    ///@{
    int smallestSize = -1;
    int largestSize = -1;  // -1: no upper bound
    ///@}
    /// The size the glyphs are drawn at; 0: never scales with the point size.
    int pointSize = 0;     // 0: never scales with the point size
    /// The layer's metrics, as Font reports them.
    ///@{
    int ascent = 0;
    int ascentPadding = 0;
    int height = 0;
    int lineSpacingOffset = 0;
    ///@}
    /// Glyphs are queued in order of base order plus their own.
    int baseOrder = 0;
};

}  // namespace Kesto
