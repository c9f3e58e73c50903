// Feeds arbitrary bytes to the font readers: the first byte picks the
// descriptor language or the fixed-cell widths format, the rest is the file.
// Loaded fonts are then prepared, measured and drawn, so hostile sizes,
// offsets and orders reach the layer and drawing code too.
#include "fonts/ImageFont.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Every image the descriptor names is the same small picture, so no file
// outside the input is read.
class FuzzHost : public Kesto::FontHost {
public:
    Kesto::MemoryImage* LoadImageFile(const std::string&) override {
        auto* image = new Kesto::MemoryImage();
        uint32_t pixels[16 * 8];
        for (int i = 0; i < 16 * 8; ++i) pixels[i] = 0x80FFFFFFu - static_cast<uint32_t>(i);
        image->SetPixels(pixels, 16, 8);
        return image;
    }
    void FatalErrorBox(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::string path = "/tmp/kesto_fuzz_font_" + std::to_string(getpid()) + ".txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    FuzzHost host;
    std::unique_ptr<Kesto::MemoryImage> cells(host.LoadImageFile(""));
    std::unique_ptr<Kesto::ImageFont> font;
    if ((data[0] & 1) == 0) {
        font = std::make_unique<Kesto::ImageFont>(&host, path);
    } else {
        font = std::make_unique<Kesto::ImageFont>(&host, cells.get(), path);
    }
    const std::string text = "AVa 7'\"\xff";
    (void)font->StringWidth(text);
    (void)font->AddStyleTag("shadow");
    font->SetPointSize((data[0] >> 1) & 63);
    Kesto::MemoryImage target;
    target.Create(64, 32);
    (void)target.GetPixels();
    Kesto::Graphics g(&target);
    std::vector<Kesto::Rect> rects;
    int width = 0;
    font->DrawStringDetailed(&g, 2, 20, text, Kesto::Color::White, Kesto::Rect(0, 0, 64, 32), &rects, &width);
    std::unique_ptr<Kesto::Font> copy(font->Duplicate());
    (void)copy->StringWidth(text);
    (void)font->LookupDefine("X");
    return 0;
}
