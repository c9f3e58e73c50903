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

struct GlyphData {
    Rect glyphRect;
    Point offset;
    /// Extra advance when this character is followed by the indexed one.
    std::array<int8_t, 256> kernAdjust{};
    int width = 0;
    int order = 0;
};

struct FontLayer {
    explicit FontLayer(FontData* owner) : fontData(owner) {}

    FontData* fontData;
    std::vector<std::string> requiredTags;  // upper-cased
    std::vector<std::string> excludedTags;  // upper-cased
    std::array<GlyphData, 256> chars{};
    Color colorMult{255, 255, 255, 255};
    Color colorAdd{0, 0, 0, 0};
    MemoryImage* image = nullptr;  // owned by the FontData's image map (or the caller, fixed-cell)
    int drawMode = -1;             // -1 keeps the context's mode
    Point offset;
    int spacing = 0;
    int smallestSize = -1;
    int largestSize = -1;  // -1: no upper bound
    int pointSize = 0;     // 0: never scales with the point size
    int ascent = 0;
    int ascentPadding = 0;
    int height = 0;
    int lineSpacingOffset = 0;
    int baseOrder = 0;
};

}  // namespace Kesto
