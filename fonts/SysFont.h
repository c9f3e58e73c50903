// A system font: a face resolved by name through fontconfig, or read from a
// TrueType/OpenType file the game ships, rasterised with FreeType,
// antialiased, at a pixel size of point size x dpi / 72 (rounded like
// MulDiv). Text is drawn into the destination DDImage's surface in the
// colour's red, green and blue; y is the baseline (the text's top lands at
// y - ascent + 1). Characters the face lacks come from another installed
// face fontconfig finds for them.
#pragma once

#include "graphics/Font.h"

#include <functional>
#include <memory>
#include <string>

namespace Kesto {

class ImageRegistry;

/// A system font: a face resolved by name through fontconfig, or read from a
/// font file, rasterised with FreeType, antialiased, at a pixel size of point
/// size x dpi / 72 (rounded like MulDiv()). Text is drawn into the
/// destination DDImage's surface in the colour's red, green and blue; y is
/// the baseline. Text is UTF-8; a character the face has no glyph for is
/// drawn from the installed face fontconfig finds closest to it that has
/// one (Japanese in a DejaVu Sans line, say), on the same baseline.
///
/// `faceName` is a file when IsFontFileName() says so ("data/fonts/Title.ttf"):
/// that file is read and nothing else; when it is missing or not a font,
/// IsValid() is false and GetError() names it. Any other name is a family
/// looked up through fontconfig, which gives its closest installed face (the
/// widgets' "Tahoma" and the games' "SansSerif" rely on that), so only a
/// machine without any font leaves a family invalid.
class SysFont : public Font {
public:
    /// The face named (a family or a font file), at the display's dpi.
    SysFont(ImageRegistry* app, const std::string& faceName, int pointSize, int charSet = 0, bool bold = false,
            bool italics = false, bool underline = false);
    /// With `useDevCaps` false the size assumes 96 dpi, not the display's.
    SysFont(ImageRegistry* app, const std::string& faceName, int pointSize, int charSet, bool bold, bool italics,
            bool underline, bool useDevCaps);
    /// Opens the same face again.
    SysFont(const SysFont& other);
    ~SysFont() override;

    int StringWidth(const std::string& s) override;
    void DrawString(Graphics* g, int x, int y, const std::string& s, const Color& color, const Rect& clip) override;
    Font* Duplicate() override;

    /// (a * b) / c rounded half away from zero, as MulDiv rounds.
    static int MulDiv(int a, int b, int c);
    /// The character height in pixels asked of the rasteriser.
    static int PixelSize(int pointSize, int dpi) { return MulDiv(pointSize, dpi, 72); }

    /// False when no face could be opened (then nothing is drawn or measured).
    bool IsValid() const;
    /// Why the font is not valid, naming it: "Failed to load font: <file>:
    /// <reason>" or "No font found for family '<name>'"; empty when valid.
    /// Making the font also writes it to standard error.
    const std::string& GetError() const { return error; }
    /// The name is a font file, not a family: it has a font file's extension
    /// or holds a '/'.
    static bool IsFontFileName(const std::string& name);
    /// The name ends in ".ttf", ".otf" or ".ttc", in any case.
    static bool HasFontFileExtension(const std::string& name);
    /// The rasteriser's character height.
    int GetPixelSize() const { return pixelSize; }
    /// The name asked for.
    const std::string& GetFaceName() const { return faceName; }
    /// The file read: the one named, or the one fontconfig resolved the
    /// family to; empty when none.
    const std::string& GetFilePath() const;

private:
    struct Face;
    void Open();
    // Calls `plot` with every pixel of the text's ink and its coverage
    // (0..255), the pen starting at `left` on `baseline`.
    void ForEachCoverage(int left, int baseline, const std::string& s,
                         const std::function<void(int x, int y, int coverage)>& plot);
    // The text as a picture of its colour with the coverage as alpha, drawn
    // through `g`: for targets without pixels to blend into.
    void DrawAsPicture(Graphics* g, int x, int y, const std::string& s, const Color& color);

    ImageRegistry* app;
    std::string faceName;
    int pointSize;
    int charSet;
    bool bold;
    bool italics;
    bool underline;
    int dpi = 96;
    int pixelSize = 0;
    std::unique_ptr<Face> hFont;  // the rasteriser's face, owned
    std::string error;            // see GetError()
};

}  // namespace Kesto
