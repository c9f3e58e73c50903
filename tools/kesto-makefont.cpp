// kesto-makefont: renders an image font from a TrueType/OpenType face with
// FreeType and writes it as glyph sheets (PNG) plus a descriptor in the font
// descriptor language, so that a game's text looks the same on every machine
// whatever fonts it has. Layer Main is the body, tinted when drawn; an
// optional layer Back lies beneath it: the glyphs grown into an outline, or
// blurred into a soft shadow. Zorbit's "fontShow" and "fontNolt" are made
// with it (tools/make-data.sh).
//
// Each glyph gets a cell of the full line height, so a character's offset is
// only its left bearing; the Back sheet uses the same cells.
#include "base/StringUtil.h"
#include "base/Utf8.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"
#include "platform/FontLookup.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns command-line words into one image font on disk. The entry point fills a style record from
// the options, refusing bad ones with status 2, and hands it with the output folder to the
// builder. That finds the face, renders the glyphs with FreeType, packs them into cells, paints a
// body sheet and a second sheet from one shared alpha plane, and writes the PNG sheets before the
// descriptor that names them. The cell layout ties it together: both sheets and the descriptor's
// rectangles and offsets are derived from the same cell positions and padding, so a change to one
// must be made to the others.
const char kUsage[] =
    "Usage: kesto-makefont [options] FONT SIZE OUTPUT\n"
    "Renders an image font (characters 32 to 126 and 161 to 255) from a TrueType or\n"
    "OpenType face: the descriptor OUTPUT.txt and its glyph sheets OUTPUT_body.png\n"
    "and, with a Back layer, OUTPUT_back.png. A game names OUTPUT.txt in its manifest:\n"
    "  <Font id=\"fontTitle\" path=\"fonts/title.txt\"/>\n"
    "\n"
    "  FONT    a font file (.ttf, .otf, .ttc, or any path with a '/'), or a\n"
    "          fontconfig pattern such as \"DejaVu Sans:bold\"\n"
    "  SIZE    the pixel size of the em square, 4 to 256\n"
    "  OUTPUT  the descriptor's path without \".txt\"; its folder is made\n"
    "\n"
    "Layers:\n"
    "  --back=outline:R   Back is the glyphs grown by R pixels, an outline (default R = 2)\n"
    "  --back=shadow      Back is the glyphs blurred, a soft shadow\n"
    "  --back=none        no Back layer: the body alone\n"
    "  --back-color=\"(R G B A)\"  colour multiplier of Back, 0 to 1 each (default \"(0 0 0 0.9)\")\n"
    "  --back-offset=X,Y  where Back lies from the body, in pixels (default 0,1)\n"
    "  --body=TOP,BOTTOM  grey of the body at the top and bottom of the line, 0 to 1\n"
    "                     (default 1,1: white, so the drawing colour shows as it is)\n"
    "  --pad=N            room around each glyph for Back, 0 to 16 pixels (default 3)\n"
    "  --title=NAME       the descriptor's first line names the game: \"# NAME image font\"\n"
    "  --chars=TEXT       these characters too (UTF-8), e.g. "
    "--chars=\"\xD0\x96\xD0\xB6\xE6\x97\xA5\xE6\x9C\xAC\";\n"
    "                     one the face lacks is taken from an installed face that has it\n"
    "  --help             this text\n";

// Filled in by main, starting from these defaults, and only read by Build. The ranges are checked
// while the options are parsed, not here, so code that fills it another way has to keep to them
// itself.
struct FontStyle {
    std::string name;   // file base name and what the descriptor says
    std::string face;   // a font file, or a fontconfig pattern
    std::string title;  // the game named in the descriptor's first line
    int pixelSize = 0;
    int pad = 3;                              // room around each glyph for the outline
    float bodyTop = 1.0f, bodyBottom = 1.0f;  // grey of the body from top to bottom (tinted when drawn)
    bool back = true;                         // a Back layer at all
    // Doubles as the mode switch: above 0 Build grows the glyphs, at 0 it blurs them with a fixed
    // reach. It has no effect on the output when `back` is false, as the second sheet is then not
    // written.
    int outlineRadius = 2;                    // 0: a blurred drop shadow instead
    // Kept as text because Build copies it unchanged into the LayerSetColorMult line; ColourMult
    // has checked its form by then.
    std::string shadowMult = "(0 0 0 0.9)";   // colour multiplier of the second layer
    int shadowX = 0, shadowY = 1;             // offset of the second layer
    std::u32string extra;                     // characters beyond the usual set
};

// A slash alone makes it a path, whatever the ending, so a font file with an unusual extension can
// be named as "./myfont". Without one, the last four characters decide, in either case:
// "Title.TTF" is a file, "DejaVu Sans:bold" is a pattern.
bool IsFontFile(const std::string& name) {
    if (name.find('/') != std::string::npos) return true;
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".ttf" || extension == ".otf" || extension == ".ttc";
}

// Returns a path unchanged without testing that it exists; FT_New_Face in Build reports that. A
// pattern goes through fontconfig's usual substitutions, so the result is its closest match and
// may be another family than the one asked for. An empty string means that nothing was found.
std::string FindFace(const std::string& pattern) {
    if (IsFontFile(pattern)) return pattern;
    FcInit();
    FcPattern* query = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    FcConfigSubstitute(nullptr, query, FcMatchPattern);
    FcDefaultSubstitute(query);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, query, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        // The string belongs to `match`, so it is copied before the pattern is destroyed below.
        file = reinterpret_cast<const char*>(path);
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(query);
    return file;
}

// One character written so the descriptor language reads it back as itself:
// up to U+00FF as its Latin-1 byte, beyond in UTF-8.
std::string Quoted(char32_t c) {
    // The quote characters are each wrapped in the other kind, and a backslash is doubled, since
    // any of the three would otherwise end or alter the quoted text. An ordinary letter such as A
    // becomes 'A'.
    if (c == '\'') return "\"'\"";
    if (c == '"') return "'\"'";
    if (c == '\\') return "'\\\\'";
    if (c > 0xFF) return "'" + Kesto::EncodeCharacter(c) + "'";
    return std::string("'") + static_cast<char>(c) + "'";
}

// The faces glyphs come from: the one named, and those fontconfig finds
// for characters it lacks, each opened once at the same pixel size.
class Faces {
public:
    // Borrows the library and the main face, which Build closes itself. There is no destructor
    // that calls FreeType, so this object may go out of scope after the library has been shut
    // down, as it does in Build.
    Faces(FT_Library library, FT_Face main, int pixelSize)
        : library(library), main(main), pixelSize(pixelSize) {
        // FreeType leaves the family name null for a face that carries none, and a std::string
        // must not be built from null.
        family = main->family_name != nullptr ? main->family_name : "";
    }
    // The library's end closes the faces opened here with it.
    // The face with a glyph for `c`; null when no installed face has one.
    FT_Face For(char32_t c) {
        // Glyph index 0 is FreeType's answer for a character the face does not map, so anything
        // else means the face has it. The named face is asked first, which keeps its own design
        // wherever it can serve.
        if (FT_Get_Char_Index(main, c) != 0) return main;
        // A face already taken for other characters usually has this one too.
        for (auto& [path, face] : others)
            if (FT_Get_Char_Index(face, c) != 0) return face;
        Kesto::FontFile file;
        if (!Kesto::FontLookup::FindCovering(c, family, false, false, file)) return nullptr;
        // The index is part of the key because a collection file holds several faces under one
        // path: "x.ttc#0" and "x.ttc#1" are different faces.
        const std::string key = file.path + "#" + std::to_string(file.index);
        for (auto& [path, face] : others)
            if (path == key) return face;
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return nullptr;
        // The size belongs to each face, not to the library, so a newly opened one needs it before
        // a glyph can be loaded. A face that refuses the size is closed and not remembered.
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
            FT_Done_Face(face);
            return nullptr;
        }
        others.emplace_back(key, face);
        return face;
    }

private:
    FT_Library library;
    FT_Face main;
    int pixelSize;
    std::string family;
    std::vector<std::pair<std::string, FT_Face>> others;
};

// One rendered character, detached from FreeType. `coverage` holds width * rows bytes without row
// padding, 0 for empty to 255 for full; a space has none but still gets a cell and an advance. The
// cell fields are set later, when the sheet is laid out, and `cellW` includes the padding on both
// sides.
struct Glyph {
    char32_t code;
    int advance;
    int left, top;  // bearing of the bitmap from the pen and the baseline
    int width, rows;
    std::vector<uint8_t> coverage;
    int cellX = 0, cellY = 0, cellW = 0;
};

// Does the whole job in one pass: open the face, render, lay out, paint, write. `folder` is either
// empty or ends in a slash, as file names are appended to it directly. FreeType is released by
// hand on each way out, so a new early return after the library is opened must close the face and
// then the library too.
bool Build(const FontStyle& style, const std::string& folder) {
    const std::string faceFile = FindFace(style.face);
    if (faceFile.empty()) {
        std::fprintf(stderr, "kesto-makefont: no installed font matches \"%s\"\n", style.face.c_str());
        return false;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) return false;
    const FT_Error opened = FT_New_Face(library, faceFile.c_str(), 0, &face);
    if (opened != 0) {
        std::fprintf(stderr, "kesto-makefont: cannot read font %s: %s\n", faceFile.c_str(),
                     opened == FT_Err_Cannot_Open_Resource  ? "no such file or unreadable"
                     : opened == FT_Err_Unknown_File_Format ? "not a font file"
                                                            : "damaged");
        FT_Done_FreeType(library);
        return false;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.pixelSize)) != 0) {
        std::fprintf(stderr, "kesto-makefont: %s has no size %d\n", faceFile.c_str(), style.pixelSize);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }
    // FreeType gives these in 64ths of a pixel; adding 63 before the shift rounds up, so that no
    // part of the line is cut. An ascender of 14.25 pixels is 912, and (912 + 63) >> 6 is 15. The
    // descender is negative below the baseline, hence the sign change.
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    const int pad = style.pad;
    const int cellH = ascent + descent + 2 * pad;

    // The usual set is 190 characters, leaving out the control codes and the no-break space. The
    // order here becomes the order of cells on the sheet and of entries in the descriptor.
    std::vector<char32_t> codes;
    for (char32_t code = 32; code < 256; ++code)
        if (code < 127 || code >= 161) codes.push_back(code);
    // A character repeated in the option, or already in the usual set, must not get a second cell
    // and a second entry in the lists.
    for (const char32_t code : style.extra)
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    Faces faces(library, face, style.pixelSize);
    std::vector<Glyph> glyphs;
    for (const char32_t code : codes) {
        // Codes below 256 stay with the named face; only those beyond may come from another one.
        // If no face can supply a requested character the whole font is refused, rather than
        // written without it.
        FT_Face from = code < 256 ? face : faces.For(code);
        if (from == nullptr) {
            std::fprintf(stderr, "kesto-makefont: no installed font has the character U+%04X\n",
                         static_cast<unsigned>(code));
            FT_Done_Face(face);
            FT_Done_FreeType(library);
            return false;
        }
        // A glyph that fails to load is left out of `glyphs`, and so out of both sheets and of the
        // four descriptor lists, which keeps those in step.
        if (FT_Load_Char(from, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            continue;
        const FT_GlyphSlot slot = from->glyph;
        Glyph g;
        g.code = code;
        // Rounded to the nearest pixel, again from 64ths: 9.5 pixels is 608, and (608 + 32) >> 6
        // is 10.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        // The slot's bitmap is overwritten by the next load, so it has to be copied now. Its rows
        // are `pitch` bytes apart, which can differ from the width; the copy drops that gap.
        for (int y = 0; y < g.rows; ++y) {
            for (int x = 0; x < g.width; ++x)
                g.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
        }
        glyphs.push_back(std::move(g));
    }

    // Cells side by side in rows no wider than 1024 pixels.
    int x = 0, y = 0, sheetW = 0;
    for (Glyph& g : glyphs) {
        g.cellW = g.width + 2 * pad;
        // A cell that ends exactly at 1024 still fits. With x at 1000, a cell 30 wide would reach
        // 1030, so it starts the next row instead. `sheetW` keeps the widest row, so a small font
        // gets a narrower sheet.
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
    // Coverage of the whole sheet as 0 to 1, filled once and read by both layers. The second layer
    // needs it complete, so this loop runs before either is painted.
    std::vector<float> alpha(static_cast<size_t>(sheetW) * sheetH, 0.0f);
    for (const Glyph& g : glyphs) {
        const int ox = g.cellX + pad;
        // Puts all baselines of a row at the same height, pad + ascent below the cell's top. With
        // cellY 40, pad 3, ascent 15 and a glyph reaching 11 above the baseline, the bitmap starts
        // at 47 and the baseline lies at 58.
        const int oy = g.cellY + pad + ascent - g.top;
        for (int gy = 0; gy < g.rows; ++gy) {
            for (int gx = 0; gx < g.width; ++gx) {
                const int px = ox + gx, py = oy + gy;
                // A glyph may reach past the line's height or, from another face, have larger
                // measures than the named one; pixels outside the sheet are dropped instead of
                // being written out of bounds.
                if (px < 0 || py < 0 || px >= sheetW || py >= sheetH) continue;
                alpha[static_cast<size_t>(py) * sheetW + px] = g.coverage[gy * g.width + gx] / 255.0f;
            }
        }
    }
    for (const Glyph& g : glyphs) {
        for (int cy = 0; cy < cellH; ++cy) {
            // The gradient spans the line without its padding, and the clamp holds the end greys
            // in the padded rows. With a line of 20, pad 3 and --body=1,0.6, row 13 gives t = 0.5
            // and a grey of 0.8, stored as 204.
            const float t = std::clamp((cy - pad) / static_cast<float>(ascent + descent), 0.0f, 1.0f);
            const float grey = style.bodyTop + (style.bodyBottom - style.bodyTop) * t;
            const uint32_t v = static_cast<uint32_t>(std::lround(grey * 255));
            for (int cx = 0; cx < g.cellW; ++cx) {
                const size_t i = static_cast<size_t>(g.cellY + cy) * sheetW + g.cellX + cx;
                const uint32_t a = static_cast<uint32_t>(std::lround(alpha[i] * 255));
                // The grey is not multiplied by the alpha, and transparent pixels of the cell
                // carry it as well.
                body.bits[i] = (a << 24) | (v << 16) | (v << 8) | v;
            }
        }
    }

    // The second layer: the alpha grown by the outline radius, or blurred for
    // a shadow; white, darkened by its colour multiplier when drawn.
    ImageLib::Image second(sheetW, sheetH);
    // How far the loops below look around each pixel. The cost per pixel grows with its square:
    // radius 2 reads up to 25 neighbours, radius 16 up to 1089.
    const int reach = style.outlineRadius > 0 ? style.outlineRadius : 2;
    for (const Glyph& g : glyphs) {
        for (int cy = 0; cy < cellH; ++cy) {
            for (int cx = 0; cx < g.cellW; ++cx) {
                float best = 0, sum = 0, weight = 0;
                for (int dy = -reach; dy <= reach; ++dy) {
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int sx = cx + dx, sy = cy + dy;
                        // Sampling stops at the cell's edge, so a neighbour on the sheet never
                        // leaks into this glyph. It also means that the outline or shadow cannot
                        // extend past the padding. Skipped samples add no weight, so the blur's
                        // average is taken over the rest.
                        if (sx < 0 || sy < 0 || sx >= g.cellW || sy >= cellH) continue;
                        const float a = alpha[static_cast<size_t>(g.cellY + sy) * sheetW + g.cellX + sx];
                        const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                        // Full strength within the radius, then a short falloff that smooths the
                        // rim. For radius 2, the neighbour at (2, 0) counts fully, (1, 2) at
                        // distance 2.24 counts about 0.76, and (2, 2) at 2.83 is left out. Taking
                        // the maximum grows the shape without making it denser where strokes meet.
                        if (d <= reach + 0.5f)
                            best = std::max(best, a * std::clamp(reach + 1.0f - d, 0.0f, 1.0f));
                        const float w = std::exp(-(dx * dx + dy * dy) / 2.5f);
                        sum += a * w;
                        weight += w;
                    }
                }
                // The blur is a weighted average raised by 1.6, since averaging thins narrow
                // strokes: a half-covered neighbourhood gives 0.8, and from 0.625 up it is held at
                // 1.
                const float value = style.outlineRadius > 0 ? best : std::min(1.0f, 1.6f * sum / weight);
                const uint32_t a = static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
                second.bits[static_cast<size_t>(g.cellY + cy) * sheetW + g.cellX + cx] = (a << 24) | 0xFFFFFF;
            }
        }
    }

    const std::string base = style.name;
    // The sheets go first, and a failure returns before the descriptor is written, so a new
    // descriptor never names a sheet that this run could not write.
    if (!ImageLib::WritePng(folder + base + "_body.png", body) ||
        (style.back && !ImageLib::WritePng(folder + base + "_back.png", second))) {
        std::fprintf(stderr, "kesto-makefont: cannot write the glyph sheets into %s\n", folder.c_str());
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }

    // Four parallel lists: the nth entry of each describes the same glyph, so they have to be
    // built in one loop.
    std::string chars, rects, widths, offsets;
    for (const Glyph& g : glyphs) {
        chars += " " + Quoted(g.code);
        rects += Kesto::FormatText(" (%d %d %d %d)", g.cellX, g.cellY, g.cellW, cellH);
        widths += Kesto::FormatText(" %d", g.advance);
        // The bitmap sits `pad` pixels inside its cell, so the offset takes that back on both
        // axes. With a left bearing of 1 and pad 3 the cell is drawn at (-2, -3), and the visible
        // glyph lands where it would without padding.
        offsets += Kesto::FormatText(" (%d %d)", g.left - pad, -pad);
    }
    std::string text;
    text += (style.title.empty() ? std::string("# Image font") : "# " + style.title + " image font") + " \"" +
            base + "\", rendered from " + Kesto::GetFileNamePart(faceFile, false) + " at " +
            std::to_string(style.pixelSize) + " pixels.\n";
    text += style.back ? "# Layer Main is the tinted body; layer Back lies beneath it.\n\n"
                       : "# Layer Main is the tinted body.\n\n";
    text += "Define Chars (" + chars + " );\n";
    text += "Define Rects (" + rects + " );\n";
    text += "Define Widths (" + widths + " );\n";
    text += "Define Offsets (" + offsets + " );\n\n";
    text += "SetDefaultPointSize " + std::to_string(style.pixelSize) + ";\n\n";
    text += "CreateLayer Main;\n";
    text += "LayerSetImage Main '" + base + "_body.png';\n";
    text += "LayerSetPointSize Main " + std::to_string(style.pixelSize) + ";\n";
    // The ascent is given without the padding, because the offsets above already cancel it.
    text += "LayerSetAscent Main " + std::to_string(ascent) + ";\n";
    text += "LayerSetCharOffsets Main Chars Offsets;\n";
    text += "LayerSetImageMap Main Chars Rects;\n";
    text += "LayerSetCharWidths Main Chars Widths;\n";
    text += style.back ? "LayerSetBaseOrder Main 0;\n\n" : "LayerSetBaseOrder Main 0;\n";
    if (style.back) {
        // Back starts from Main, so only what differs is set after this. It uses the same
        // rectangles on its own sheet, which works because both sheets share one layout; its order
        // of -1 against Main's 0 puts it beneath.
        text += "CreateLayerFrom Back Main;\n";
        text += "LayerSetImage Back '" + base + "_back.png';\n";
        text += "LayerSetImageMap Back Chars Rects;\n";
        text += "LayerSetColorMult Back " + style.shadowMult + ";\n";
        text += Kesto::FormatText("LayerSetOffset Back (%d %d);\n", style.shadowX, style.shadowY);
        text += "LayerSetBaseOrder Back -1;\n";
    }
    const std::string descriptor = folder + base + ".txt";
    const bool ok = Kesto::FileSystem::WriteFileAtomically(descriptor, text.data(), text.size());
    if (!ok) std::fprintf(stderr, "kesto-makefont: cannot write %s\n", descriptor.c_str());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

// A whole number in [low, high], or false.
bool Number(const std::string& text, int low, int high, int& out) {
    // `end` must reach the end of the text, so "12px" is refused, as is empty text. A number too
    // big for long comes back as the type's limit and fails the range check. `out` is untouched on
    // failure.
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// A fraction in [0, 1], or false.
bool Fraction(const std::string& text, float& out) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // The range test is written as a negation so that "nan", which strtof accepts, is refused too:
    // comparisons with it are false.
    if (text.empty() || *end != '\0' || !(value >= 0.0f && value <= 1.0f)) return false;
    out = value;
    return true;
}

// "A,B" split at its one comma.
bool Pair(const std::string& text, std::string& a, std::string& b) {
    // A second comma is refused, so "1,2,3" does not pass as "1" and "2,3". Either half may be
    // empty here; Number and Fraction turn that down afterwards.
    const size_t comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) return false;
    a = text.substr(0, comma);
    b = text.substr(comma + 1);
    return true;
}

// "(R G B A)" with four fractions.
bool ColourMult(const std::string& text, std::string& out) {
    // Checks the form only and hands back the original text, as it goes into the descriptor as
    // written. Runs of spaces count as one separator, so "(0  0 0 0.9)" has four parts; commas do
    // not separate.
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == ' ') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += text[i];
        }
    }
    if (!part.empty()) parts.push_back(part);
    float ignored = 0;
    if (parts.size() != 4) return false;
    for (const std::string& p : parts)
        if (!Fraction(p, ignored)) return false;
    out = text;
    return true;
}

// Returns the exit status for a wrong command line, so that main can return the call itself.
// Failures while making the font give 1 instead.
int Refuse(const std::string& what) {
    std::fprintf(stderr, "kesto-makefont: %s\n(kesto-makefont --help shows the usage)\n", what.c_str());
    return 2;
}

}  // namespace

// Options and words may be mixed in any order, and a repeated option replaces the earlier one.
// Nothing is written until all arguments have been checked.
int main(int argc, char** argv) {
    FontStyle style;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        // Without an equals sign `find` gives npos, and the key is then the whole argument with an
        // empty value.
        const std::string key = arg.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : arg.substr(equals + 1);
        std::string a, b;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg.rfind("--", 0) != 0 || arg == "--") {
            // Anything that does not begin with two dashes is a word, and so is a bare "--"; a
            // mistyped "-pad" therefore shows up as a wrong word count.
            words.push_back(arg);
        } else if (key == "--back" && value == "shadow") {
            style.back = true;
            style.outlineRadius = 0;
        } else if (key == "--back" && value == "none") {
            style.back = false;
        } else if (key == "--back" && value.rfind("outline", 0) == 0) {
            style.back = true;
            // Set again here, since an earlier --back=shadow may have left it at 0. A plain
            // "outline" keeps this 2; "outline:5" passes "5" on to Number.
            style.outlineRadius = 2;
            if (value != "outline" &&
                (value.rfind("outline:", 0) != 0 || !Number(value.substr(8), 1, 16, style.outlineRadius)))
                return Refuse("--back=outline:R needs a radius from 1 to 16: " + arg);
        } else if (key == "--back") {
            return Refuse("--back is outline:R, shadow or none: " + arg);
        } else if (key == "--back-color") {
            if (!ColourMult(value, style.shadowMult))
                return Refuse("--back-color is \"(R G B A)\", each 0 to 1: " + arg);
        } else if (key == "--back-offset") {
            if (!Pair(value, a, b) || !Number(a, -64, 64, style.shadowX) ||
                !Number(b, -64, 64, style.shadowY))
                return Refuse("--back-offset is X,Y in pixels (-64 to 64): " + arg);
        } else if (key == "--body") {
            if (!Pair(value, a, b) || !Fraction(a, style.bodyTop) || !Fraction(b, style.bodyBottom))
                return Refuse("--body is TOP,BOTTOM, greys from 0 to 1: " + arg);
        } else if (key == "--pad") {
            if (!Number(value, 0, 16, style.pad)) return Refuse("--pad is 0 to 16 pixels: " + arg);
        } else if (key == "--title") {
            style.title = value;
        } else if (key == "--chars") {
            // Every character is taken as written: one that is not UTF-8 would
            // land in the font as some other character.
            if (value.empty() || !Kesto::IsValidUtf8(value))
                return Refuse("--chars needs characters in UTF-8: " + arg);
            // Checked before `extra` is assigned. The codes 127 to 159 are the second block of
            // control characters; 160, the no-break space, is allowed when asked for.
            for (const char32_t c : Kesto::DecodeText(value))
                if (c < 32 || (c >= 127 && c < 160))
                    return Refuse("--chars takes no control characters: " + arg);
            style.extra = Kesto::DecodeText(value);
        } else {
            return Refuse("unknown option " + arg);
        }
    }
    if (words.size() != 3)
        return Refuse("needs FONT SIZE OUTPUT, got " + std::to_string(words.size()) + " words");
    style.face = words[0];
    if (!Number(words[1], 4, 256, style.pixelSize)) return Refuse("SIZE is 4 to 256 pixels: " + words[1]);
    std::string output = words[2];
    // "fonts/title.txt" means what "fonts/title" does.
    if (output.size() > 4 && output.compare(output.size() - 4, 4, ".txt") == 0)
        output.resize(output.size() - 4);
    style.name = Kesto::GetFileNamePart(output, false);
    const size_t slash = output.rfind('/');
    // Keeps the trailing slash, so "fonts/title" gives "fonts/" and Build can append file names to
    // it. Without a slash it is empty, which means the current folder, and there is nothing to
    // create.
    const std::string folder = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    if (style.name.empty()) return Refuse("OUTPUT needs a file name: " + output);
    if (!folder.empty() && !Kesto::FileSystem::MakeDirectories(folder)) {
        std::fprintf(stderr, "kesto-makefont: cannot make the folder %s\n", folder.c_str());
        return 1;
    }
    return Build(style, folder) ? 0 : 1;
}
