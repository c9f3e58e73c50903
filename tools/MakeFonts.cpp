// Renders Zorbit's two image fonts from DejaVu faces with FreeType and writes
// them as glyph sheets (PNG) plus a descriptor in the font descriptor
// language: "fontShow" (bold display text with a dark outline) and
// "fontNolt" (body text with a soft shadow).
//
// Each glyph gets a cell of the full line height, so a character's offset is
// only its left bearing; the outline or shadow sheet uses the same cells.
//
// Usage: MakeFonts <data folder>
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"
#include "base/StringUtil.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct FontStyle {
    const char* name;         // file base name and what the descriptor says
    const char* face;         // fontconfig pattern
    int pixelSize;
    int pad;                  // room around each glyph for the outline
    float bodyTop, bodyBottom;  // grey of the body from top to bottom (tinted when drawn)
    int outlineRadius;        // 0: a blurred drop shadow instead
    const char* shadowMult;   // colour multiplier of the second layer
    int shadowX, shadowY;     // offset of the second layer
};

std::string FindFace(const char* pattern) {
    FcInit();
    FcPattern* query = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    FcConfigSubstitute(nullptr, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, query, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        file = reinterpret_cast<const char*>(path);
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(query);
    return file;
}

// One character written so the descriptor language reads it back as itself.
std::string Quoted(unsigned char c) {
    if (c == '\'') return "\"'\"";
    if (c == '"') return "'\"'";
    if (c == '\\') return "'\\\\'";
    return std::string("'") + static_cast<char>(c) + "'";
}

struct Glyph {
    unsigned char code;
    int advance;
    int left, top;  // bearing of the bitmap from the pen and the baseline
    int width, rows;
    std::vector<uint8_t> coverage;
    int cellX = 0, cellY = 0, cellW = 0;
};

bool Build(const FontStyle& style, const std::string& folder) {
    const std::string faceFile = FindFace(style.face);
    FT_Library library;
    FT_Face face;
    if (faceFile.empty() || FT_Init_FreeType(&library) != 0) return false;
    if (FT_New_Face(library, faceFile.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "cannot open %s\n", faceFile.c_str());
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.pixelSize));
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    const int pad = style.pad;
    const int cellH = ascent + descent + 2 * pad;

    std::vector<Glyph> glyphs;
    for (int code = 32; code < 256; ++code) {
        if (code >= 127 && code < 161) continue;
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        Glyph g;
        g.code = static_cast<unsigned char>(code);
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        for (int y = 0; y < g.rows; ++y) {
            for (int x = 0; x < g.width; ++x) g.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
        }
        glyphs.push_back(std::move(g));
    }

    // Cells side by side in rows no wider than 1024 pixels.
    int x = 0, y = 0, sheetW = 0;
    for (Glyph& g : glyphs) {
        g.cellW = g.width + 2 * pad;
        if (x + g.cellW > 1024) {
            x = 0;
            y += cellH;
        }
        g.cellX = x;
        g.cellY = y;
        x += g.cellW;
        sheetW = std::max(sheetW, x);
    }
    const int sheetH = y + cellH;

    // The body: white to light grey from top to bottom, alpha from the coverage.
    ImageLib::Image body(sheetW, sheetH);
    std::vector<float> alpha(static_cast<size_t>(sheetW) * sheetH, 0.0f);
    for (const Glyph& g : glyphs) {
        const int ox = g.cellX + pad;
        const int oy = g.cellY + pad + ascent - g.top;
        for (int gy = 0; gy < g.rows; ++gy) {
            for (int gx = 0; gx < g.width; ++gx) {
                const int px = ox + gx, py = oy + gy;
                if (px < 0 || py < 0 || px >= sheetW || py >= sheetH) continue;
                alpha[static_cast<size_t>(py) * sheetW + px] = g.coverage[gy * g.width + gx] / 255.0f;
            }
        }
    }
    for (const Glyph& g : glyphs) {
        for (int cy = 0; cy < cellH; ++cy) {
            const float t = std::clamp((cy - pad) / static_cast<float>(ascent + descent), 0.0f, 1.0f);
            const float grey = style.bodyTop + (style.bodyBottom - style.bodyTop) * t;
            const uint32_t v = static_cast<uint32_t>(std::lround(grey * 255));
            for (int cx = 0; cx < g.cellW; ++cx) {
                const size_t i = static_cast<size_t>(g.cellY + cy) * sheetW + g.cellX + cx;
                const uint32_t a = static_cast<uint32_t>(std::lround(alpha[i] * 255));
                body.bits[i] = (a << 24) | (v << 16) | (v << 8) | v;
            }
        }
    }

    // The second layer: the alpha grown by the outline radius, or blurred for
    // a shadow; white, darkened by its colour multiplier when drawn.
    ImageLib::Image second(sheetW, sheetH);
    const int reach = style.outlineRadius > 0 ? style.outlineRadius : 2;
    for (const Glyph& g : glyphs) {
        for (int cy = 0; cy < cellH; ++cy) {
            for (int cx = 0; cx < g.cellW; ++cx) {
                float best = 0, sum = 0, weight = 0;
                for (int dy = -reach; dy <= reach; ++dy) {
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int sx = cx + dx, sy = cy + dy;
                        if (sx < 0 || sy < 0 || sx >= g.cellW || sy >= cellH) continue;
                        const float a = alpha[static_cast<size_t>(g.cellY + sy) * sheetW + g.cellX + sx];
                        const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                        if (d <= reach + 0.5f) best = std::max(best, a * std::clamp(reach + 1.0f - d, 0.0f, 1.0f));
                        const float w = std::exp(-(dx * dx + dy * dy) / 2.5f);
                        sum += a * w;
                        weight += w;
                    }
                }
                const float value = style.outlineRadius > 0 ? best : std::min(1.0f, 1.6f * sum / weight);
                const uint32_t a = static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
                second.bits[static_cast<size_t>(g.cellY + cy) * sheetW + g.cellX + cx] = (a << 24) | 0xFFFFFF;
            }
        }
    }

    const std::string base = style.name;
    if (!ImageLib::WritePng(folder + base + "_body.png", body) ||
        !ImageLib::WritePng(folder + base + "_back.png", second)) {
        return false;
    }

    std::string chars, rects, widths, offsets;
    for (const Glyph& g : glyphs) {
        chars += " " + Quoted(g.code);
        rects += Kesto::FormatText(" (%d %d %d %d)", g.cellX, g.cellY, g.cellW, cellH);
        widths += Kesto::FormatText(" %d", g.advance);
        offsets += Kesto::FormatText(" (%d %d)", g.left - pad, -pad);
    }
    std::string text;
    text += "# Zorbit image font \"" + base + "\", rendered from " + Kesto::GetFileNamePart(faceFile, false) +
            " at " + std::to_string(style.pixelSize) + " pixels.\n";
    text += "# Layer Main is the tinted body; layer Back lies beneath it.\n\n";
    text += "Define Chars (" + chars + " );\n";
    text += "Define Rects (" + rects + " );\n";
    text += "Define Widths (" + widths + " );\n";
    text += "Define Offsets (" + offsets + " );\n\n";
    text += "SetDefaultPointSize " + std::to_string(style.pixelSize) + ";\n\n";
    text += "CreateLayer Main;\n";
    text += "LayerSetImage Main '" + base + "_body.png';\n";
    text += "LayerSetPointSize Main " + std::to_string(style.pixelSize) + ";\n";
    text += "LayerSetAscent Main " + std::to_string(ascent) + ";\n";
    text += "LayerSetCharOffsets Main Chars Offsets;\n";
    text += "LayerSetImageMap Main Chars Rects;\n";
    text += "LayerSetCharWidths Main Chars Widths;\n";
    text += "LayerSetBaseOrder Main 0;\n\n";
    text += "CreateLayerFrom Back Main;\n";
    text += "LayerSetImage Back '" + base + "_back.png';\n";
    text += "LayerSetImageMap Back Chars Rects;\n";
    text += std::string("LayerSetColorMult Back ") + style.shadowMult + ";\n";
    text += Kesto::FormatText("LayerSetOffset Back (%d %d);\n", style.shadowX, style.shadowY);
    text += "LayerSetBaseOrder Back -1;\n";
    const std::string descriptor = folder + base + ".txt";
    const bool ok = Kesto::FileSystem::WriteFileAtomically(descriptor, text.data(), text.size());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/fonts/";
    if (!Kesto::FileSystem::MakeDirectories(folder)) return 1;
    const FontStyle show{"show", "DejaVu Sans:bold", 26, 3, 1.0f, 0.78f, 2, "(0 0 0 0.9)", 0, 1};
    const FontStyle nolt{"nolt", "DejaVu Sans:book", 15, 3, 1.0f, 0.92f, 0, "(0 0 0 0.75)", 1, 1};
    bool ok = Build(show, folder);
    ok = Build(nolt, folder) && ok;
    if (!ok) std::fprintf(stderr, "font rendering failed\n");
    return ok ? 0 : 1;
}
