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
#include <memory>
#include <string>
#include <vector>

namespace Kesto {

class MemoryImage;

class ActiveFontLayer {
public:
    ActiveFontLayer() = default;
    /// A copy of a layer that owns its sheet owns a copy of the sheet.
    ActiveFontLayer(const ActiveFontLayer& other, FontHost* host);
    virtual ~ActiveFontLayer();
    ActiveFontLayer(const ActiveFontLayer&) = delete;
    ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;

    FontLayer* baseLayer = nullptr;
    MemoryImage* glyphSheet = nullptr;
    bool ownsSheet = false;
    std::array<Rect, 256> scaledCharRects{};
};

class ImageFont : public Font {
public:
    /// From a descriptor file. When it fails to load the font has no layers;
    /// check fontData->initialized.
    ImageFont(FontHost* host, const std::string& descriptorFile);
    /// Fixed-cell: `cellImage` (not owned) and a file of character widths.
    ImageFont(FontHost* host, MemoryImage* cellImage, const std::string& widthsFile);
    ImageFont(const ImageFont& other);
    ~ImageFont() override;

    int StringWidth(const std::string& s) override;
    int CharWidth(char c) override;
    int CharAdvance(char c, char previous) override;
    void DrawString(Graphics* g, int x, int y, const std::string& s, const Color& color, const Rect& clip) override;
    Font* Duplicate() override;
    virtual void BuildActiveLayers();
    /// Draws s with its baseline at y. `rects` (if given) receives each
    /// glyph's destination; `widthOut` (if given) the advance drawn. At most
    /// 4096 glyph-layer pairs are drawn; later characters are left out.
    virtual void DrawStringDetailed(Graphics* g, int x, int y, const std::string& s, const Color& color,
                                    const Rect& clip, std::vector<Rect>* rects, int* widthOut);
    virtual void SetPointSize(int size);
    virtual int GetPointSize();
    virtual void SetScale(double factor);
    virtual int GetDefaultPointSize();
    virtual bool AddStyleTag(const std::string& tag);
    virtual bool RemoveStyleTag(const std::string& tag);
    virtual bool HasStyleTag(const std::string& tag);
    virtual std::string LookupDefine(const std::string& name);
    virtual void Prepare();

    static constexpr int kMaxQueuedGlyphs = 4096;

    FontData* fontData;
    int pointSize = 0;
    std::vector<std::string> tags;
    bool layersValid = false;
    std::vector<std::unique_ptr<ActiveFontLayer>> activeLayers;
    double scale = 1.0;
    bool whitenScaledSheets = false;

private:
    /// The factor from a layer's own size to this font's.
    double Ratio(const FontLayer& layer) const;
    FontHost* host;
};

}  // namespace Kesto
