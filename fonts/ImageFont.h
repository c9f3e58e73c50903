// A Font whose glyphs are rectangles of images, built from the layers of a
// shared FontData. Each font picks the layers that apply to its point size
// and tags, scales their glyph sheets when its size differs from a layer's
// own, and draws a string by queuing every glyph of every layer and drawing
// the queue in draw order (so all shadow glyphs lie below all body glyphs).
//
// Drawing holds one process-wide lock per string; measuring takes none.
// Metric getters report the metrics of the last Prepare.
#pragma once

#include "graphics/Font.h"
#include "fonts/FontData.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kesto {

class MemoryImage;

/// A layer chosen for a font's size and tags, with its glyph sheet scaled to
/// the font's size when they differ.
class ActiveFontLayer {
public:
    ActiveFontLayer() = default;
    /// A copy of a layer that owns its sheet owns a copy of the sheet.
    ActiveFontLayer(const ActiveFontLayer& other, FontHost* host);
    virtual ~ActiveFontLayer();
    ActiveFontLayer(const ActiveFontLayer&) = delete;
    ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;

    /// The layer of the font data; not owned.
    FontLayer* baseLayer = nullptr;
    /// The glyphs, scaled (owned when ownsSheet) or the layer's own image.
    MemoryImage* glyphSheet = nullptr;
    /// glyphSheet was made for this font and is deleted with it.
    bool ownsSheet = false;
    /// Each glyph's rectangle in glyphSheet, U+0000 to U+00FF.
    std::array<Rect, 256> scaledCharRects{};
    /// The rectangles of the layer's characters beyond U+00FF.
    std::map<char32_t, Rect> wideScaledRects;
    /// The rectangle of a character's glyph in glyphSheet.
    const Rect& SourceRect(char32_t c) const {
        if (c < 256) return scaledCharRects[c];
        static const Rect none;
        const auto found = wideScaledRects.find(c);
        return found != wideScaledRects.end() ? found->second : none;
    }
};

/// A Font whose glyphs are rectangles of images, built from the layers of a
/// shared FontData. Each font picks the layers that apply to its point size
/// and tags, scales their glyph sheets when its size differs from a layer's
/// own, and draws a string by queuing every glyph of every layer and drawing
/// the queue in draw order (so all shadow glyphs lie below all body glyphs).
/// Drawing holds one process-wide lock per string; measuring takes none.
/// Metric getters report the metrics of the last Prepare().
class ImageFont : public Font {
public:
    /// From a descriptor file. When it fails to load the font has no layers;
    /// check fontData->initialized.
    ImageFont(FontHost* host, const std::string& descriptorFile);
    /// Fixed-cell: `cellImage` (not owned) and a file of character widths.
    ImageFont(FontHost* host, MemoryImage* cellImage, const std::string& widthsFile);
    /// Shares the font data; copies the size, tags and scale.
    ImageFont(const ImageFont& other);
    ~ImageFont() override;

    int StringWidth(const std::string& s) override;
    /// A byte, read as Latin-1.
    ///@{
    int CharWidth(char c) override;
    int CharAdvance(char c, char previous) override;
    ///@}
    void DrawString(Graphics* g, int x, int y, const std::string& s, const Color& color, const Rect& clip) override;
    Font* Duplicate() override;
    /// Chooses the layers for the size and tags and sets the metrics.
    virtual void BuildActiveLayers();
    /// Draws s with its baseline at y. `rects` (if given) receives each
    /// glyph's destination; `widthOut` (if given) the advance drawn. At most
    /// 4096 glyph-layer pairs are drawn; later characters are left out.
    virtual void DrawStringDetailed(Graphics* g, int x, int y, const std::string& s, const Color& color,
                                    const Rect& clip, std::vector<Rect>* rects, int* widthOut);
    /// The point size; the layers are chosen again on next use.
    virtual void SetPointSize(int size);
    /// See SetPointSize().
    virtual int GetPointSize();
    /// Scales the glyphs beyond the point size; the layers are chosen again.
    virtual void SetScale(double factor);
    /// The point size the descriptor gives.
    virtual int GetDefaultPointSize();
    /// Style tags (any case) choose layers. Add and Remove answer false when
    /// nothing changed.
    ///@{
    virtual bool AddStyleTag(const std::string& tag);
    virtual bool RemoveStyleTag(const std::string& tag);
    virtual bool HasStyleTag(const std::string& tag);
    ///@}
    /// A descriptor's named value as text; empty when none.
    virtual std::string LookupDefine(const std::string& name);
    /// Chooses the layers again when the size, tags or scale changed.
    virtual void Prepare();

    /// The most glyph-layer pairs one string draws.
    static constexpr int kMaxQueuedGlyphs = 4096;

    /// Shared with the fonts copied from this one.
    FontData* fontData;
    /// See SetPointSize().
    int pointSize = 0;
    /// The style tags, upper case.
    std::vector<std::string> tags;
    /// activeLayers fit the size, tags and scale.
    bool layersValid = false;
    /// The layers in use; owned.
    std::vector<std::unique_ptr<ActiveFontLayer>> activeLayers;
    /// See SetScale().
    double scale = 1.0;
    /// Scaled sheets are made white, keeping their alpha (colour comes from the tint).
    bool whitenScaledSheets = false;

private:
    /// The factor from a layer's own size to this font's.
    double Ratio(const FontLayer& layer) const;
    /// The advance of `mapped` (a character as the character map gives it)
    /// after `before` (mapped too; none: no kerning).
    int Advance(char32_t mapped, const char32_t* before);
    FontHost* host;
};

}  // namespace Kesto
