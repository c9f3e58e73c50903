// Draws the guide's picture of text in several scripts (docs/text.png): the
// same UTF-8 line through the system font (DejaVu Sans, Japanese from the
// installed face fontconfig finds for it) and through an image font made by
// kesto-makefont, headless, on a display image read back into a PNG.
// tools/make-text-shot.sh makes the image font and runs this.
//
// Usage: MakeTextShot --chars          the sample's characters beyond Latin-1, for kesto-makefont --chars
//        MakeTextShot FONT.txt OUT.png
#include "base/Utf8.h"
#include "fonts/FontHost.h"
#include "fonts/ImageFont.h"
#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "imagelib/ImageLib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Latin with accents, Cyrillic and Japanese, in UTF-8.
const char* const kSample[] = {
    "Caf\xC3\xA9, d\xC3\xA9j\xC3\xA0 vu, na\xC3\xAFve, \xC3\x85ngstr\xC3\xB6m",
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! "
    "\xD0\xA8\xD0\xB0\xD1\x80 \xD0\xBA\xD0\xB0\xD1\x82\xD0\xB8\xD1\x82\xD1\x81\xD1\x8F.",
    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE4\xB8\x96\xE7\x95\x8C "
    "\xE3\x83\x9C\xE3\x83\xBC\xE3\x83\xAB\xE3\x81\x8C\xE8\xBB\xA2\xE3\x81\x8C\xE3\x82\x8B",
};

constexpr int kWidth = 720;
constexpr int kHeight = 250;

}  // namespace

int main(int argc, char** argv) {
    using namespace Kesto;
    if (argc == 2 && std::strcmp(argv[1], "--chars") == 0) {
        std::u32string wanted;
        for (const char* line : kSample)
            for (const char32_t c : DecodeText(line))
                if (c > 0xFF && wanted.find(c) == std::u32string::npos) wanted += c;
        std::string out;
        for (const char32_t c : wanted) out += EncodeCharacter(c);
        std::printf("%s\n", out.c_str());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "Usage: MakeTextShot --chars | MakeTextShot FONT.txt OUT.png\n");
        return 2;
    }
    DDInterface display(nullptr);
    display.SetScreenMode(kWidth, kHeight, 32);
    if (display.Init(nullptr, true) != DDInterface::RESULT_OK) {
        std::fprintf(stderr, "MakeTextShot: no display: %s\n", display.GetErrorText().c_str());
        return 1;
    }
    SysFont label(nullptr, "DejaVu Sans", 9, 0, false, false, false, false);
    SysFont system(nullptr, "DejaVu Sans", 15, 0, false, false, false, false);
    FontHost host;
    ImageFont image(&host, argv[1]);
    if (!label.IsValid() || !system.IsValid() || !image.fontData->initialized) {
        std::fprintf(stderr, "MakeTextShot: a font did not load (%s)\n", argv[1]);
        return 1;
    }

    DDImage canvas(&display);
    canvas.Create(kWidth, kHeight);
    Graphics g(&canvas);
    g.SetColor(Color(28, 34, 48));
    g.FillRect(0, 0, kWidth, kHeight);
    int y = 24;
    auto heading = [&](const char* text) {
        g.SetFont(&label);
        g.SetColor(Color(150, 170, 200));
        g.DrawString(text, 16, y);
        y += 12;
    };
    heading("System font: DejaVu Sans, Japanese from the installed face that has it");
    g.SetColor(Color(255, 255, 255));
    for (const char* line : kSample) {
        y += system.GetLineSpacing();
        g.SetFont(&system);
        g.SetColor(Color(255, 255, 255));
        g.DrawString(line, 24, y);
    }
    y += 30;
    heading("Image font made with kesto-makefont --chars");
    for (const char* line : kSample) {
        y += image.GetLineSpacing();
        g.SetFont(&image);
        g.SetColor(Color(255, 214, 90));
        g.DrawString(line, 24, y);
    }

    const uint32_t* bits = canvas.GetPixels();
    if (bits == nullptr) {
        std::fprintf(stderr, "MakeTextShot: the picture cannot be read back\n");
        return 1;
    }
    ImageLib::Image picture(kWidth, kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) picture.bits[i] = bits[i] | 0xFF000000u;
    if (!ImageLib::WritePng(argv[2], picture)) {
        std::fprintf(stderr, "MakeTextShot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
