// Layer selection, scaled glyph sheets, measuring and ordered drawing.
#include "fonts/ImageFont.h"

#include "base/StringUtil.h"
#include "base/Utf8.h"
#include "graphics/DrawMode.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "imagelib/ImageLib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace Kesto {

namespace {

// 2^24 = 16777216, up to which a float holds every integer exactly.
constexpr int kFarAway = 1 << 24;

// Converts a scaled size to int by dropping the fraction, toward zero: 7.9 gives 7 and -7.9 gives
// -7. Casting a double outside the int range is undefined in C++, so NaN becomes 0 and values too
// large either way stop at INT_MAX or INT_MIN.
int Truncate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The process-wide glyph queue: 256 order buckets over a pool of 4096
// entries, used only under the lock, so drawing allocates nothing.
struct QueuedGlyph {
    MemoryImage* image;
    int x;
    int y;
    Rect source;
    int drawMode;
    Color color;
    int next;
};

// Each bucket is a singly linked list through the pool: head and tail hold pool indices, next
// leads to the following entry, and -1 means none. Since 0 is a valid index, Clear must run before
// the first Add. Entries are never freed one by one; resetting used gives the whole pool back.
struct GlyphQueue {
    std::mutex lock;
    std::array<QueuedGlyph, ImageFont::kMaxQueuedGlyphs> pool;
    std::array<int, 256> head;
    std::array<int, 256> tail;
    int used = 0;

    void Clear() {
        head.fill(-1);
        tail.fill(-1);
        used = 0;
    }
    bool Full() const { return used >= ImageFont::kMaxQueuedGlyphs; }
    // The caller checks Full first and passes a bucket from 0 to 255, as neither is tested here.
    // Appending at the tail keeps glyphs of equal order in the sequence they were queued.
    void Add(int bucket, const QueuedGlyph& glyph) {
        const int index = used++;
        pool[index] = glyph;
        pool[index].next = -1;
        if (tail[bucket] < 0) {
            head[bucket] = index;
        } else {
            pool[tail[bucket]].next = index;
        }
        tail[bucket] = index;
    }
};

GlyphQueue& Queue() {
    static GlyphQueue queue;
    return queue;
}

}  // namespace

// The copied ownsSheet is only a first value: the body clears it unless a sheet is really
// duplicated, so two layers never delete the same image. A null host falls back to a plain
// FontHost for the copy.
ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other, FontHost* host)
    : baseLayer(other.baseLayer),
      ownsSheet(other.ownsSheet),
      scaledCharRects(other.scaledCharRects),
      wideScaledRects(other.wideScaledRects) {
    if (other.ownsSheet && other.glyphSheet != nullptr) {
        FontHost fallback;
        glyphSheet = (host != nullptr ? host : &fallback)->CopyImage(other.glyphSheet);
    } else {
        glyphSheet = other.glyphSheet;
        ownsSheet = false;
    }
}

ActiveFontLayer::~ActiveFontLayer() {
    if (ownsSheet) delete glyphSheet;
}

ImageFont::ImageFont(FontHost* h, const std::string& descriptorFile) : fontData(new FontData()), host(h) {
    // This font is the first user. Copies raise the count and each destructor lowers it, the last
    // one deleting the data.
    fontData->useCount = 1;
    (void)fontData->Load(host, descriptorFile);
    pointSize = fontData->defaultPointSize;
    // A virtual call made in a constructor runs ImageFont's own version, so a subclass's override
    // takes no part in this first build.
    BuildActiveLayers();
    layersValid = true;
}

ImageFont::ImageFont(FontHost* h, MemoryImage* cellImage, const std::string& widthsFile)
    : fontData(new FontData()), host(h) {
    fontData->useCount = 1;
    // LoadFixedCell is not given the host, so it is set on the font data beforehand.
    fontData->app = host;
    (void)fontData->LoadFixedCell(cellImage, widthsFile);
    pointSize = fontData->defaultPointSize;
    BuildActiveLayers();
    layersValid = true;
}

ImageFont::ImageFont(const ImageFont& other)
    : Font(other),
      fontData(other.fontData),
      pointSize(other.pointSize),
      tags(other.tags),
      layersValid(other.layersValid),
      scale(other.scale),
      whitenScaledSheets(other.whitenScaledSheets),
      host(other.host) {
    ++fontData->useCount;
    // Layers that no longer fit are not worth copying: the new font then starts with none and
    // builds its own at the next Prepare. Valid ones are copied along with their scaled sheets,
    // which saves scaling them again.
    if (layersValid) {
        for (const auto& layer : other.activeLayers)
            activeLayers.push_back(std::make_unique<ActiveFontLayer>(*layer, host));
    }
}

ImageFont::~ImageFont() {
    // Active layers point into the font data and may use its images, so they go before the data
    // can be deleted.
    activeLayers.clear();
    if (--fontData->useCount <= 0) delete fontData;
}

Font* ImageFont::Duplicate() { return new ImageFont(*this); }

// At point size 24 and scale 1.5, a layer made for size 12 gets 24 * 1.5 / 12 = 3. A layer with
// point size 0 follows the scale alone, which also avoids dividing by zero.
double ImageFont::Ratio(const FontLayer& layer) const {
    if (layer.pointSize != 0) return static_cast<double>(pointSize) * scale / layer.pointSize;
    return scale;
}

// Rebuilds the active layers from nothing, in the order of the font data's layers, which later
// decides what lies on top among glyphs of equal draw order. With uninitialized font data the list
// ends up empty and the metrics keep their former values.
void ImageFont::BuildActiveLayers() {
    activeLayers.clear();
    if (!fontData->initialized) return;
    ascent = ascentPadding = height = lineSpacingOffset = 0;
    bool first = true;

    for (const auto& layerPointer : fontData->layers) {
        FontLayer& layer = *layerPointer;
        // Both bounds are inclusive: a layer for sizes 10 to 20 serves 10 and 20, but not 9 or 21.
        if (pointSize < layer.smallestSize) continue;
        if (layer.largestSize != -1 && layer.largestSize < pointSize) continue;
        bool selected = true;
        // Every required tag must be among the font's tags, and a single excluded one rules the
        // layer out. The comparison is exact, which works because both sides are kept in upper
        // case.
        for (const std::string& tag : layer.requiredTags) {
            if (std::find(tags.begin(), tags.end(), tag) == tags.end()) selected = false;
        }
        for (const std::string& tag : tags) {
            if (std::find(layer.excludedTags.begin(), layer.excludedTags.end(), tag) != layer.excludedTags.end())
                selected = false;
        }
        if (!selected) continue;

        auto active = std::make_unique<ActiveFontLayer>();
        active->baseLayer = &layer;
        const double r = Ratio(layer);
        // The test looks at scale and size separately, not at the ratio: scale 2 at size 12 with a
        // layer of size 24 gives ratio 1 and still makes a sheet of its own.
        if (scale != 1.0 || (layer.pointSize != 0 && layer.pointSize != pointSize)) {
            long long totalWidth = 0;
            long long tallest = 0;
            // Lays the scaled glyphs side by side in one row. At ratio 1.5, widths 5 and 7 become
            // 7 and 10, so the second glyph starts at x = 7 and the row is 17 wide. The sum is
            // kept in 64 bits because 256 or more large widths can exceed an int.
            for (int c = 0; c < 256; ++c) {
                const Rect& glyph = layer.chars[c].glyphRect;
                const int w = std::max(0, Truncate(r * glyph.width));
                const int h = std::max(0, Truncate(r * glyph.height));
                active->scaledCharRects[c] = Rect(static_cast<int>(std::min<long long>(totalWidth, INT_MAX)), 0, w, h);
                totalWidth += w;
                tallest = std::max<long long>(tallest, h);
            }
            // Characters beyond U+00FF continue the same row, after the first 256.
            for (const auto& [c, glyphData] : layer.wideChars) {
                const Rect& glyph = glyphData.glyphRect;
                const int w = std::max(0, Truncate(r * glyph.width));
                const int h = std::max(0, Truncate(r * glyph.height));
                active->wideScaledRects[c] =
                    Rect(static_cast<int>(std::min<long long>(totalWidth, INT_MAX)), 0, w, h);
                totalWidth += w;
                tallest = std::max<long long>(tallest, h);
            }
            // A sheet larger than any picture we accept is not made; the
            // layer then draws nothing.
            if (totalWidth > 0 && tallest > 0 && totalWidth <= ImageLib::kMaxPicturePixels &&
                totalWidth * tallest <= ImageLib::kMaxPicturePixels) {
                auto* sheet = new MemoryImage();
                sheet->Create(static_cast<int>(totalWidth), static_cast<int>(tallest));
                (void)sheet->GetPixels();
                if (layer.image != nullptr) {
                    const Rect clip(0, 0, sheet->GetWidth(), sheet->GetHeight());
                    // Stretches one glyph from the layer's image into its cell of the sheet.
                    // Characters without a glyph, or scaled down to nothing, have an empty cell
                    // and are passed over.
                    auto place = [&](const Rect& dest, const Rect& source) {
                        if (dest.width <= 0 || dest.height <= 0) return;
                        sheet->BlitStretched(layer.image, dest, source, clip, Color::White, BLEND_NORMAL,
                                             false);
                    };
                    for (int c = 0; c < 256; ++c) place(active->scaledCharRects[c], layer.chars[c].glyphRect);
                    for (const auto& [c, glyphData] : layer.wideChars)
                        place(active->wideScaledRects[c], glyphData.glyphRect);
                }
                if (whitenScaledSheets) {
                    uint32_t* pixels = sheet->GetPixels();
                    const size_t count = static_cast<size_t>(sheet->GetWidth()) * sheet->GetHeight();
                    // Sets the red, green and blue bits and leaves the top byte, the alpha:
                    // 0x80402010 becomes 0x80FFFFFF. This has to come before Palletize, so that
                    // the palette is made from the final colours.
                    for (size_t i = 0; i < count; ++i) pixels[i] |= 0x00FFFFFF;
                    sheet->PixelsChanged();
                }
                (void)sheet->Palletize();
                active->glyphSheet = sheet;
                active->ownsSheet = true;
            }
        } else {
            // At its own size the layer's image is used directly with its original rectangles. It
            // belongs to someone else, so ownsSheet must stay false or the destructor would delete
            // it.
            active->glyphSheet = layer.image;
            active->ownsSheet = false;
            for (int c = 0; c < 256; ++c) active->scaledCharRects[c] = layer.chars[c].glyphRect;
            for (const auto& [c, glyphData] : layer.wideChars)
                active->wideScaledRects[c] = glyphData.glyphRect;
        }

        const int layerAscent = Truncate(r * layer.ascent);
        const int layerHeight = Truncate(r * layer.height);
        const int layerPadding = Truncate(r * layer.ascentPadding);
        const int layerSpacing = Truncate(r * layer.lineSpacingOffset);
        // Ascent and height start from 0 (a negative scaled value never wins);
        // padding and spacing start from the first selected layer.
        ascent = std::max(ascent, layerAscent);
        height = std::max(height, layerHeight);
        // Starting from the first layer instead of 0 lets negative spacing count: layers with -2
        // and -1 give -1, where a start at 0 would give 0. Of paddings 3 and 5 the smaller, 3, is
        // kept.
        if (first) {
            ascentPadding = layerPadding;
            lineSpacingOffset = layerSpacing;
            first = false;
        } else {
            ascentPadding = std::min(ascentPadding, layerPadding);
            lineSpacingOffset = std::max(lineSpacingOffset, layerSpacing);
        }
        activeLayers.push_back(std::move(active));
    }
}

// The setters only clear layersValid, so changing size, scale and tags in a row costs a single
// rebuild, here. The flag is set even if no layer was chosen, which keeps an empty font from
// rebuilding on each use.
void ImageFont::Prepare() {
    if (!layersValid) {
        BuildActiveLayers();
        layersValid = true;
    }
}

// The widest layer decides. Width and kerning are truncated separately, as in drawing: at ratio
// 1.5, width 5 and kerning 1 give 7 + 1 = 8, not 9. Layer spacing counts only when a character
// comes before, so it lies between characters and not ahead of the first.
int ImageFont::Advance(char32_t mapped, const char32_t* before) {
    Prepare();
    bool any = false;
    int best = 0;
    for (const auto& active : activeLayers) {
        const FontLayer& layer = *active->baseLayer;
        const double r = Ratio(layer);
        const int w = Truncate(r * layer.Glyph(mapped).width);
        const int k =
            before != nullptr
                ? Truncate(r * (static_cast<double>(layer.Kerning(*before, mapped)) + layer.spacing))
                : 0;
        const long long advance = static_cast<long long>(w) + k;
        const int value = static_cast<int>(std::clamp<long long>(advance, INT_MIN, INT_MAX));
        // The flag lets the first layer's value stand even when it is negative; comparing with 0
        // alone would hide it.
        if (!any || value > best) best = value;
        any = true;
    }
    return best;
}

int ImageFont::CharAdvance(char c, char previous) {
    // The cast to uint8_t matters where char is signed: byte 0xE9 must become 233, not a huge code
    // point. A previous of 0 means there is none, so no kerning applies.
    const char32_t before = fontData->MapCharacter(static_cast<uint8_t>(previous));
    return Advance(fontData->MapCharacter(static_cast<uint8_t>(c)), previous != 0 ? &before : nullptr);
}

int ImageFont::CharWidth(char c) { return CharAdvance(c, 0); }

int ImageFont::StringWidth(const std::string& s) {
    long long width = 0;
    char32_t before = 0;  // the character drawn for the one before
    bool kerned = false;  // as a byte, a NUL before a character never kerned it
    for (size_t i = 0; i < s.size();) {
        // ASCII without a call: nearly all text measured is.
        const auto byte = static_cast<unsigned char>(s[i]);
        const char32_t c = byte < 0x80 ? (++i, byte) : DecodeCharacter(s, i);
        const char32_t mapped = fontData->MapCharacter(c);
        // The kerning of a pair is added with its second character, so the first character of the
        // string adds just its width.
        width += Advance(mapped, kerned ? &before : nullptr);
        before = mapped;
        kerned = c != 0;
    }
    return static_cast<int>(std::clamp<long long>(width, INT_MIN, INT_MAX));
}

void ImageFont::DrawString(Graphics* g, int x, int y, const std::string& s, const Color& color, const Rect& clip) {
    DrawStringDetailed(g, x, y, s, color, clip, nullptr, nullptr);
}

// Works in two passes: the first walks the string and queues each glyph of each active layer, the
// second draws the queue by order. The lock is held through both and std::mutex is not recursive,
// so nothing called from here may draw image font text on the same thread.
void ImageFont::DrawStringDetailed(Graphics* g, int x, int y, const std::string& s, const Color& color,
                                   const Rect& /*clip*/, std::vector<Rect>* rects, int* widthOut) {
    GlyphQueue& queue = Queue();
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.Clear();
    if (rects != nullptr) rects->clear();
    if (!fontData->initialized) {
        if (widthOut != nullptr) *widthOut = 0;
        return;
    }
    Prepare();
    const bool oldTint = g->tintImages;
    g->SetTintImages(true);

    long long curX = x;
    size_t next = 0;
    // Decoding runs one character ahead, because kerning needs the next one. The loop hands it on
    // through following, so each character is decoded and mapped once.
    char32_t following = s.empty() ? 0 : fontData->MapCharacter(DecodeCharacter(s, next));
    while (!s.empty()) {
        const char32_t f = following;
        const bool last = next >= s.size();
        const char32_t n = last ? 0 : fontData->MapCharacter(DecodeCharacter(s, next));
        following = n;
        long long right = curX;
        bool cut = false;
        for (const auto& active : activeLayers) {
            if (queue.Full()) {
                // When the pool fills up in the middle of a character, the layers already queued
                // are still drawn, but the pen does not move past it: widthOut covers only the
                // characters queued in full.
                cut = true;
                break;
            }
            const FontLayer& base = *active->baseLayer;
            const GlyphData& glyph = base.Glyph(f);
            const double r = Ratio(base);
            QueuedGlyph queued{};
            // Null when the layer has no sheet. The entry still takes a place in the queue, fills
            // a rectangle and moves the pen; only the drawing pass skips it.
            queued.image = active->glyphSheet;
            queued.x = Truncate(static_cast<double>(curX) +
                                Truncate(r * (static_cast<double>(base.offset.x) + glyph.offset.x)));
            // y is the baseline, so the glyph's top lies above it by the ascent less both offsets:
            // with y 100, ratio 1, ascent 20 and offsets 3 and 2, the top is 100 - 15 = 85.
            queued.y = Truncate(static_cast<double>(y) -
                                Truncate(r * (static_cast<double>(base.ascent) - glyph.offset.y - base.offset.y)));
            const int advance = Truncate(r * glyph.width);
            const int kern =
                n != 0 ? Truncate(r * (static_cast<double>(base.Kerning(f, n)) + base.spacing)) : 0;
            // Multiplies as a fraction of 255, then adds: multiplier 128, value 200 and addition
            // 50 give 100 + 50 = 150. The result is held to 0 to 255.
            auto channel = [](int mult, int value, int add) {
                const long long result = static_cast<long long>(mult) * value / 255 + add;
                return static_cast<int>(std::clamp<long long>(result, 0, 255));
            };
            queued.color = Color(channel(base.colorMult.red, color.red, base.colorAdd.red),
                                 channel(base.colorMult.green, color.green, base.colorAdd.green),
                                 channel(base.colorMult.blue, color.blue, base.colorAdd.blue),
                                 channel(base.colorMult.alpha, color.alpha, base.colorAdd.alpha));
            queued.source = active->SourceRect(f);
            queued.drawMode = base.drawMode;
            const long long order = static_cast<long long>(base.baseOrder) + glyph.order;
            // Orders -128 to 127 map to buckets 0 to 255, so order 0 lands in bucket 128. Values
            // beyond share the end buckets, where only the queueing sequence separates them.
            queue.Add(static_cast<int>(std::clamp<long long>(order + 128, 0, 255)), queued);
            if (rects != nullptr)
                rects->push_back(Rect(queued.x, queued.y, queued.source.width, queued.source.height));
            // As right starts at curX, a negative advance never moves the pen left.
            right = std::max(right, curX + advance + kern);
        }
        if (cut) break;
        curX = right;
        if (last) break;
    }
    if (widthOut != nullptr) *widthOut = static_cast<int>(std::clamp<long long>(curX - x, INT_MIN, INT_MAX));

    const Color oldColor = g->GetColor();
    const int oldMode = g->GetDrawMode();
    // Lower buckets are drawn first and so lie beneath. Within one bucket, glyphs follow the
    // string, and the layers of one character follow the active layer list.
    for (int bucket = 0; bucket < 256; ++bucket) {
        for (int index = queue.head[bucket]; index >= 0; index = queue.pool[index].next) {
            const QueuedGlyph& glyph = queue.pool[index];
            // The mode is set for every glyph, so a layer with -1 gets the caller's mode and not
            // the one left by the glyph before it.
            g->SetDrawMode(glyph.drawMode != -1 ? glyph.drawMode : oldMode);
            g->SetColor(glyph.color);
            // Widths from a hostile file can push glyphs to the ends of the
            // int range, far off any image; the context's float
            // translation must not see them.
            if (glyph.image != nullptr && std::abs(glyph.x) < kFarAway && std::abs(glyph.y) < kFarAway)
                g->DrawImage(glyph.image, glyph.x, glyph.y, glyph.source);
        }
    }
    g->SetDrawMode(oldMode);
    g->SetColor(oldColor);
    g->SetTintImages(oldTint);
}

// The metrics, such as ascent and height, stay those of the old size until the next Prepare, which
// measuring and drawing call themselves.
void ImageFont::SetPointSize(int size) {
    pointSize = size;
    layersValid = false;
}

int ImageFont::GetPointSize() { return pointSize; }

void ImageFont::SetScale(double factor) {
    scale = factor;
    layersValid = false;
}

int ImageFont::GetDefaultPointSize() { return fontData->defaultPointSize; }

// Stores the tag in upper case, the form in which layer selection compares it. A tag already
// present changes nothing and leaves the built layers valid.
bool ImageFont::AddStyleTag(const std::string& tag) {
    if (HasStyleTag(tag)) return false;
    tags.push_back(UpperCase(tag));
    layersValid = false;
    return true;
}

bool ImageFont::RemoveStyleTag(const std::string& tag) {
    auto found = std::find(tags.begin(), tags.end(), UpperCase(tag));
    if (found == tags.end()) return false;
    // One erase is enough, since AddStyleTag never stores a tag twice.
    tags.erase(found);
    layersValid = false;
    return true;
}

bool ImageFont::HasStyleTag(const std::string& tag) {
    return std::find(tags.begin(), tags.end(), UpperCase(tag)) != tags.end();
}

// Reads the shared font data directly, so the answer does not depend on size, tags or scale and
// needs no Prepare.
std::string ImageFont::LookupDefine(const std::string& name) {
    return FontData::ElementToString(fontData->FindDefine(name));
}

}  // namespace Kesto
