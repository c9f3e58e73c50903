// SysFont on FreeType: the face comes from the file named or from
// fontconfig, metrics from the
// face at the requested pixel size, widths from the glyph advances, and
// drawing blends antialiased coverage into the destination surface (or,
// onto the hardware path's screen, draws it as a picture).
#include "fonts/SysFont.h"

#include "base/Utf8.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/DrawRecorder.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelMath.h"
#include "graphics/Surface.h"
#include "platform/Desktop.h"
#include "platform/FontLookup.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Kesto {

namespace {

// One FreeType library for the process, made on first use. FreeType calls
// that create or destroy faces are serialised through its lock.
std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) return static_cast<FT_Library>(nullptr);
        return made;
    }();
    return library;
}

int CeilPixels(FT_Pos value) { return static_cast<int>((value + 63) >> 6); }

}  // namespace

struct SysFont::Face {
    FT_Face face = nullptr;
    FontFile file;
    bool synthBold = false;
    bool synthItalic = false;
    // What a face for characters this one lacks should look like.
    std::string family;
    bool wantBold = false;
    bool wantItalic = false;
    int pixelSize = 0;
    // Faces opened for characters this one lacks, and which of them (or
    // none: null) draws each such character.
    std::vector<std::unique_ptr<Face>> fallbacks;
    std::unordered_map<char32_t, Face*> fallbackFor;

    ~Face() {
        if (face != nullptr) {
            std::lock_guard<std::mutex> guard(LibraryLock());
            FT_Done_Face(face);
        }
    }
    // Opens the file; false leaves `face` null.
    bool OpenFile(FT_Error& failed) {
        std::lock_guard<std::mutex> guard(LibraryLock());
        FT_Library library = Library();
        failed = library == nullptr ? FT_Err_Cannot_Open_Resource
                                    : FT_New_Face(library, file.path.c_str(), file.index, &face);
        if (failed != 0) face = nullptr;
        return face != nullptr;
    }
    // The face that draws `c`: this one when it has a glyph for it, else
    // one fontconfig finds that has (opened once), else this one's
    // missing-glyph box.
    Face* For(char32_t c) {
        if (FT_Get_Char_Index(face, c) != 0) return this;
        // Control characters keep this face's answer, whatever another has.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return this;
        auto known = fallbackFor.find(c);
        if (known != fallbackFor.end()) return known->second != nullptr ? known->second : this;
        // A face already taken for other characters of the text usually has
        // the next ones too (a line of Japanese): asking fontconfig for each
        // would stall the first drawing.
        Face* chosen = nullptr;
        for (const auto& open : fallbacks)
            if (chosen == nullptr && FT_Get_Char_Index(open->face, c) != 0) chosen = open.get();
        FontFile found;
        if (chosen == nullptr && FontLookup::FindCovering(c, family, wantBold, wantItalic, found)) {
            for (const auto& open : fallbacks)
                if (open->file.path == found.path && open->file.index == found.index) chosen = open.get();
            if (chosen == nullptr) {
                auto made = std::make_unique<Face>();
                made->file = found;
                FT_Error ignored = 0;
                if (made->OpenFile(ignored) &&
                    FT_Set_Pixel_Sizes(made->face, 0, static_cast<FT_UInt>(std::max(pixelSize, 1))) == 0) {
                    made->synthBold = wantBold && !found.bold;
                    made->synthItalic = wantItalic && !found.italic;
                    chosen = made.get();
                    fallbacks.push_back(std::move(made));
                }
            }
        }
        fallbackFor.emplace(c, chosen);
        return chosen != nullptr ? chosen : this;
    }
    // Loads (and with render, rasterises) the glyph of one character.
    bool Load(char32_t c, bool render) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
        if (synthBold) FT_GlyphSlot_Embolden(face->glyph);
        if (synthItalic) FT_GlyphSlot_Oblique(face->glyph);
        if (render && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
        return true;
    }
    int Advance() const { return static_cast<int>((face->glyph->advance.x + 32) >> 6); }
};

int SysFont::MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const int64_t product = static_cast<int64_t>(a) * b;
    const int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

SysFont::SysFont(ImageRegistry* registry, const std::string& face, int points, int characterSet, bool isBold,
                 bool isItalic, bool isUnderlined)
    : SysFont(registry, face, points, characterSet, isBold, isItalic, isUnderlined, true) {}

SysFont::SysFont(ImageRegistry* registry, const std::string& face, int points, int characterSet, bool isBold,
                 bool isItalic, bool isUnderlined, bool useDevCaps)
    : app(registry), faceName(face), pointSize(points), charSet(characterSet), bold(isBold), italics(isItalic),
      underline(isUnderlined) {
    if (useDevCaps) {
        const float screenDpi = Desktop::DisplayDpi();
        if (screenDpi > 0.0f) dpi = static_cast<int>(std::lround(screenDpi));
    }
    pixelSize = PixelSize(pointSize, dpi);
    Open();
    // Said where a developer looks as well: text that never shows is
    // otherwise easy to take for a layout mistake.
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
}

SysFont::SysFont(const SysFont& other)
    : Font(other), app(other.app), faceName(other.faceName), pointSize(other.pointSize), charSet(other.charSet),
      bold(other.bold), italics(other.italics), underline(other.underline), dpi(other.dpi),
      pixelSize(other.pixelSize) {
    Open();
    ascent = other.ascent;
    height = other.height;
}

SysFont::~SysFont() = default;

Font* SysFont::Duplicate() { return new SysFont(*this); }

bool SysFont::IsValid() const { return hFont != nullptr && hFont->face != nullptr; }

const std::string& SysFont::GetFilePath() const {
    static const std::string none;
    return hFont ? hFont->file.path : none;
}

bool SysFont::IsFontFileName(const std::string& name) {
    return name.find('/') != std::string::npos || HasFontFileExtension(name);
}

bool SysFont::HasFontFileExtension(const std::string& name) {
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
}

void SysFont::Open() {
    hFont.reset();
    error.clear();
    auto made = std::make_unique<Face>();
    const bool fromFile = IsFontFileName(faceName);
    if (fromFile) {
        // The game's own file, never a look-alike: a game that ships a font
        // must learn when it is not the one drawn.
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(faceName, ignored)) {
            error = "Failed to load font: " + faceName + ": no such file";
            return;
        }
        made->file.path = faceName;
    } else if (!FontLookup::Find(faceName, bold, italics, made->file)) {
        error = "No font found for family '" + faceName + "'";
        return;
    }
    if (FT_Error failed = 0; !made->OpenFile(failed)) {
        error = "Failed to load font: " + made->file.path +
                (failed == FT_Err_Unknown_File_Format ? ": not a font file" : ": unreadable or damaged");
        return;
    }
    if (fromFile) {
        made->file.bold = (made->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        made->file.italic = (made->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    }
    // A character height, not a cell height: the em square is pixelSize.
    if (FT_Set_Pixel_Sizes(made->face, 0, static_cast<FT_UInt>(std::max(pixelSize, 1))) != 0) {
        error = "Failed to load font: " + made->file.path + ": no size " + std::to_string(pixelSize);
        return;
    }
    made->synthBold = bold && !made->file.bold;
    made->synthItalic = italics && !made->file.italic;
    made->family = made->face->family_name != nullptr && fromFile ? made->face->family_name : faceName;
    made->wantBold = bold;
    made->wantItalic = italics;
    made->pixelSize = pixelSize;
    const FT_Size_Metrics& metrics = made->face->size->metrics;
    ascent = CeilPixels(metrics.ascender);
    height = ascent + CeilPixels(-metrics.descender);
    hFont = std::move(made);
}

int SysFont::StringWidth(const std::string& s) {
    if (!IsValid()) return 0;
    int width = 0;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = DecodeCharacter(s, i);
        Face* face = hFont->For(c);
        if (face->Load(c, false)) width += face->Advance();
    }
    return width;
}

void SysFont::ForEachCoverage(int left, int baseline, const std::string& s,
                              const std::function<void(int x, int y, int coverage)>& plot) {
    int pen = left;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = DecodeCharacter(s, i);
        Face* face = hFont->For(c);
        if (!face->Load(c, true)) continue;
        const FT_GlyphSlot slot = face->face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int gx = pen + slot->bitmap_left;
        const int gy = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned col = 0; col < bitmap.width; ++col)
                plot(gx + static_cast<int>(col), gy + static_cast<int>(row), line[col]);
        }
        pen += face->Advance();
    }
    if (underline) {
        const FT_Face face = hFont->face;
        const int thickness = std::max(1, static_cast<int>(FT_MulFix(face->underline_thickness, face->size->metrics.y_scale) >> 6));
        const int offset = static_cast<int>(-FT_MulFix(face->underline_position, face->size->metrics.y_scale) >> 6);
        for (int row = 0; row < thickness; ++row)
            for (int px = left; px < pen; ++px) plot(px, baseline + offset + row, 255);
    }
}

void SysFont::DrawString(Graphics* g, int x, int y, const std::string& s, const Color& color, const Rect& clip) {
    if (g == nullptr || !IsValid()) return;
    if (auto* recorder = dynamic_cast<DrawRecorder*>(g->targetImage)) {
        // The text's ink, and everything it depends on, for a comparison
        // of drawings.
        const int left = static_cast<int>(static_cast<float>(x) + g->originX);
        const int top = static_cast<int>(static_cast<float>(y - ascent + 1) + g->originY);
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        ForEachCoverage(left, top + ascent, s, [&](int px, int py, int coverage) {
            if (coverage <= 0) return;
            x0 = std::min(x0, px);
            y0 = std::min(y0, py);
            x1 = std::max(x1, px);
            y1 = std::max(y1, py);
        });
        if (x0 > x1) return;
        uint64_t key = DrawRecorder::Mix(0x5F5F, std::hash<std::string>{}(s));
        key = DrawRecorder::Mix(DrawRecorder::Mix(key, std::hash<std::string>{}(faceName)),
                                static_cast<uint64_t>(pixelSize) << 8 | (bold ? 1 : 0) | (italics ? 2 : 0) |
                                    (underline ? 4 : 0));
        key = DrawRecorder::MixColor(DrawRecorder::MixRect(key, Rect(left, top, 0, 0)), color);
        const Rect ink = Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1).Intersection(clip);
        recorder->Note(ink, DrawRecorder::MixRect(key, clip));
        return;
    }
    auto* target = dynamic_cast<DDImage*>(g->targetImage);
    if (target == nullptr) return;
    // The screen while the hardware path draws (and a surface that cannot
    // be locked) has no pixels of its own to blend into: the text goes
    // there as a picture instead.
    const bool onCard = target->display != nullptr && target->display->Is3DActive() &&
                        target == target->display->GetScreenImage();
    if (target->noLock || onCard) {
        DrawAsPicture(g, x, y, s, color);
        return;
    }
    if (!target->HasSurface() && !target->CreateSurfaceCopy()) return;
    if (!target->LockSurface()) return;
    Surface& surface = *target->GetSurface();
    const Rect area = clip.Intersection(Rect(0, 0, surface.width, surface.height));
    const int left = static_cast<int>(static_cast<float>(x) + g->originX);
    const int top = static_cast<int>(static_cast<float>(y - ascent + 1) + g->originY);
    const PixelMath::Channels ch(surface.format);
    const int colour[3] = {std::clamp(color.red, 0, 255), std::clamp(color.green, 0, 255), std::clamp(color.blue, 0, 255)};

    ForEachCoverage(left, top + ascent, s, [&](int px, int py, int coverage) {
        if (coverage <= 0 || !area.Contains(px, py)) return;
        const uint32_t word = surface.Get(px, py);
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = static_cast<int>(ch.Read(word, c));
            const int v = d + ((colour[c] - d) * coverage) / 255;
            out |= ch.Write(static_cast<uint32_t>(v), c);
        }
        surface.Set(px, py, out);
    });
    target->UnlockSurface();
    target->DropMemoryCopies();
    ++target->pixelChangeCount;
}

void SysFont::DrawAsPicture(Graphics* g, int x, int y, const std::string& s, const Color& color) {
    // The glyphs are rasterised once: their ink is gathered, then laid into
    // a picture as big as its extent (glyphs may reach left of the pen or
    // past the advance), the coverage as the alpha of the text's colour.
    struct Dot {
        int x, y, coverage;
    };
    std::vector<Dot> ink;
    int minX = 1 << 30, minY = 1 << 30, maxX = -(1 << 30), maxY = -(1 << 30);
    ForEachCoverage(0, ascent, s, [&](int px, int py, int coverage) {
        if (coverage <= 0) return;
        ink.push_back({px, py, coverage});
        minX = std::min(minX, px), maxX = std::max(maxX, px);
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    });
    if (ink.empty()) return;
    const int w = maxX - minX + 1, h = maxY - minY + 1;
    const uint32_t rgb = (static_cast<uint32_t>(std::clamp(color.red, 0, 255)) << 16) |
                         (static_cast<uint32_t>(std::clamp(color.green, 0, 255)) << 8) |
                         static_cast<uint32_t>(std::clamp(color.blue, 0, 255));
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, rgb);
    for (const Dot& dot : ink) {
        uint32_t& pixel = pixels[static_cast<size_t>(dot.y - minY) * w + (dot.x - minX)];
        // Overlapping glyphs keep the stronger ink, as blending twice would not.
        pixel = std::max(pixel, rgb | static_cast<uint32_t>(dot.coverage) << 24);
    }
    MemoryImage picture(app);
    picture.SetPixels(pixels.data(), w, h);
    // Text is drawn as text is, whatever tint or mode the pictures have.
    const bool tint = g->tintImages;
    const int mode = g->drawMode;
    g->tintImages = false;
    g->drawMode = 0;
    g->DrawImage(&picture, x + minX, y - ascent + 1 + minY);
    g->tintImages = tint;
    g->drawMode = mode;
}

}  // namespace Kesto
