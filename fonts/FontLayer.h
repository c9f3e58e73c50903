// One layer of an image font (a body, a shadow, an outline...): where its
// glyphs lie in its image, how they advance and kern, their colours and draw
// order, and the point sizes and tags for which the layer is used.
#pragma once

#include "graphics/Color.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"

#include <array>
#include <cstdint>
#include <string>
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
    /// Extra advance when this character is followed by the indexed one.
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
    /// Glyphs by byte.
    std::array<GlyphData, 256> chars{};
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
