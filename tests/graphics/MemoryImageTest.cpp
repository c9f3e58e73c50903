// Pixel forms, transparency flags, derived caches, palettes and copies.
#include "graphics/ImageRegistry.h"
#include "graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace Kesto {
namespace {

// Pins down how the stored pixels of a MemoryImage relate to everything derived from them. Make
// loads literal ARGB words through SetPixels; the tests then read the public members, or ask for
// run tables, premultiplied words or a palette, and compare them with values worked out
// beforehand. After a write through the storage, PixelsChanged must come before CommitPixels,
// because it marks the flags stale and drops the caches built from the old pixels. One test
// installs a recording registry and sets the current one back to null.
MemoryImage Make(int w, int h, const std::vector<uint32_t>& pixels) {
    MemoryImage image(nullptr);
    image.SetPixels(pixels.data(), w, h);
    return image;
}

TEST(MemoryImageTest, CommitPixelsClassifiesAlpha) {
    // Alpha 0 sets hasTrans alone, and the partial alphas 0x01 and 0x80 set hasAlpha alone. The
    // flags are read straight after SetPixels, with no CommitPixels between.
    struct Case {
        std::vector<uint32_t> pixels;
        bool trans, alpha;
    } cases[] = {
        {{0xFF000000, 0xFFFFFFFF}, false, false},
        {{0xFF000000, 0x00FFFFFF}, true, false},
        {{0xFF000000, 0x01FFFFFF}, false, true},
        {{0x00000000, 0x80FFFFFF}, true, true},
    };
    for (const Case& c : cases) {
        MemoryImage image = Make(2, 1, c.pixels);
        EXPECT_EQ(image.hasTrans, c.trans);
        EXPECT_EQ(image.hasAlpha, c.alpha);
    }
}

TEST(MemoryImageTest, AlphaIsClassifiedPastTheFirstBlockAndAfterEveryChange) {
    // The scan goes by blocks of 4096 pixels and SetPixels's copy remembers
    // what it saw: a later write must be seen afresh.
    std::vector<uint32_t> pixels(100 * 50, 0xFF102030u);
    // Index 4500 lies in the second block and is the sole pixel that is not opaque, so a scan
    // ending after 4096 pixels would leave hasTrans false.
    pixels[4500] = 0x00000000u;
    MemoryImage image = Make(100, 50, pixels);
    EXPECT_TRUE(image.hasTrans);
    EXPECT_FALSE(image.hasAlpha);
    // A write through the pointer goes unnoticed by itself; PixelsChanged has to announce it
    // before CommitPixels classifies again.
    image.GetPixels()[4600] = 0x80FFFFFFu;
    image.PixelsChanged();
    image.CommitPixels();
    EXPECT_TRUE(image.hasTrans);
    EXPECT_TRUE(image.hasAlpha);
    const uint32_t* storage = image.bits.get();
    pixels.assign(pixels.size(), 0xFF000000u);
    image.SetPixels(pixels.data(), 50, 100);  // the same count keeps the storage
    EXPECT_EQ(image.bits.get(), storage);
    // The flags must fall as well as rise, now that the transparent and translucent pixels are
    // overwritten.
    EXPECT_FALSE(image.hasTrans);
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.PixelAt(49, 99), 0xFF000000u);
    // A null source means zeroed pixels, which count as transparent.
    image.SetPixels(nullptr, 3, 3);
    EXPECT_TRUE(image.hasTrans);
    EXPECT_EQ(image.PixelAt(2, 2), 0u);
}

TEST(MemoryImageTest, ForcedFlagsSurviveCommit) {
    MemoryImage image = Make(2, 1, {0x00000000, 0x80FFFFFF});
    // The pixels hold both alpha 0 and alpha 0x80, so a fresh scan would set both flags; the
    // forced values have to win.
    image.ForceTransparencyFlags(false, false);
    image.PixelsChanged();
    image.CommitPixels();
    EXPECT_FALSE(image.hasTrans);
    EXPECT_FALSE(image.hasAlpha);
}

TEST(MemoryImageTest, CreateLeavesNoPixelsUntilAsked) {
    MemoryImage image(nullptr);
    image.Create(3, 2);
    // Create allocates nothing, yet the image already reports transparency; GetPixels then
    // supplies zeroed storage.
    EXPECT_EQ(image.bits, nullptr);
    EXPECT_TRUE(image.hasTrans);
    uint32_t* pixels = image.GetPixels();
    ASSERT_NE(pixels, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pixels[i], 0u);
    image.CommitPixels();
    EXPECT_TRUE(image.hasTrans);
    EXPECT_FALSE(image.hasAlpha);
}

TEST(MemoryImageTest, AlphaRunBytes) {
    // Classes 0,0,1,1,1,2 on one row, then a second row all opaque.
    MemoryImage image = Make(6, 2, {0x00000000, 0x00FFFFFF, 0xFF000000, 0xFF000001, 0xFF000002, 0x7F000000,
                                    0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
    const uint8_t* runs = image.GetAlphaRuns();
    // Each byte counts the pixels from its own position to the end of its run: the three opaque
    // ones give 3, 2, 1.
    const std::vector<uint8_t> expected = {2, 1, 3, 2, 1, 1, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::vector<uint8_t>(runs, runs + 12), expected);
}

TEST(MemoryImageTest, LongRunsAreCappedAt255) {
    std::vector<uint32_t> row(300, 0xFF102030);
    MemoryImage image = Make(300, 1, row);
    const uint8_t* runs = image.GetAlphaRuns();
    // Pixel 45 has exactly 255 pixels left (300 - 45), so the cap ends there and pixel 46 gives
    // 254.
    for (int i = 0; i < 46; ++i) ASSERT_EQ(runs[i], 255) << i;
    for (int i = 46; i < 300; ++i) ASSERT_EQ(runs[i], 300 - i) << i;

    // The two transparent pixels are neighbours in memory but lie on different rows, and a run
    // ends with its row.
    MemoryImage narrow = Make(1, 3, {0x00000000, 0x00000000, 0xFF000000});
    const uint8_t* columnRuns = narrow.GetAlphaRuns();
    EXPECT_EQ(std::vector<uint8_t>(columnRuns, columnRuns + 3), (std::vector<uint8_t>{1, 1, 1}));
}

TEST(MemoryImageTest, PremultipliedWords) {
    // The expected word keeps alpha in the top byte above the scaled native colour. Full alpha
    // leaves the colour unchanged and alpha 0 clears it.
    struct Case {
        PixelFormat format;
        uint32_t pixel, expected;
    } cases[] = {
        {PixelFormat::X8R8G8B8(), 0x80FF0000, 0x80800000},
        {PixelFormat::X8R8G8B8(), 0x80FFFFFF, 0x80808080},
        {PixelFormat::X8R8G8B8(), 0xFF123456, 0xFF123456},
        {PixelFormat::X8R8G8B8(), 0x00FFFFFF, 0x00000000},
        {PixelFormat::R5G6B5(), 0xFFFFFFFF, 0xFF00FFFF},
        // 0x80: m = 129; red 255*129/256 = 128 -> 16 (5 bits); green 128 -> 32; blue 0.
        {PixelFormat::R5G6B5(), 0x80FFFF00, 0x80008400 | (16u << 11) | (32u << 5)},
    };
    for (const Case& c : cases) {
        MemoryImage image = Make(1, 1, {c.pixel});
        EXPECT_EQ(image.GetPremultipliedPixels(c.format)[0], c.expected) << std::hex << c.pixel;
    }
}

TEST(MemoryImageTest, AdditiveRunsFollowBlackAndColour) {
    // Runs split on whether the premultiplied colour is zero, whatever the alpha: red 0x80 at
    // alpha 0x80 scales to 64 and stays in the coloured run.
    MemoryImage image = Make(5, 1, {0xFF000000, 0x00FFFFFF, 0xFF010000, 0x80800000, 0x40000000});
    const uint8_t* runs = image.GetAdditiveRuns(PixelFormat::X8R8G8B8());
    // Native colours: 0, 0 (alpha 0), non-zero, non-zero, 0.
    EXPECT_EQ(std::vector<uint8_t>(runs, runs + 5), (std::vector<uint8_t>{2, 1, 2, 1, 1}));
}

TEST(MemoryImageTest, PixelsChangedDropsCaches) {
    MemoryImage image = Make(2, 1, {0xFF000000, 0xFFFFFFFF});
    // The caches are requested first so that the null checks below show them being dropped.
    image.GetAlphaRuns();
    image.GetAdditiveRuns(PixelFormat::X8R8G8B8());
    const int before = image.pixelChangeCount;
    image.PixelsChanged();
    EXPECT_EQ(image.pixelChangeCount, before + 1);
    EXPECT_TRUE(image.transparencyStale);
    EXPECT_EQ(image.alphaRuns, nullptr);
    EXPECT_EQ(image.additiveRuns, nullptr);
    EXPECT_EQ(image.premultipliedPixels, nullptr);
}

TEST(MemoryImageTest, PalletizeLimits) {
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 256; ++i) colours.push_back(0xFF000000u | (i * 0x010101u));
    // 256 distinct greys are the most that byte indices can address. Success releases the ARGB
    // storage.
    MemoryImage exact = Make(16, 16, colours);
    ASSERT_TRUE(exact.Palletize());
    EXPECT_EQ(exact.bits, nullptr);
    EXPECT_EQ(exact.paletteColors[5], 0xFF050505u);
    EXPECT_EQ(exact.paletteIndices[5], 5);

    // A 257th colour makes the attempt fail, which must neither lose the pixels nor leave a
    // palette behind.
    colours.push_back(0x12345678);
    MemoryImage tooMany = Make(257, 1, colours);
    EXPECT_FALSE(tooMany.Palletize());
    ASSERT_NE(tooMany.bits, nullptr);
    EXPECT_EQ(tooMany.paletteColors, nullptr);
    EXPECT_EQ(tooMany.bits[256], 0x12345678u);

    MemoryImage empty(nullptr);
    EXPECT_FALSE(empty.Palletize());
    MemoryImage single = Make(1, 1, {0x80FFFFFF});
    EXPECT_TRUE(single.Palletize());
}

TEST(MemoryImageTest, PaletteOrderAndExpansion) {
    MemoryImage image = Make(4, 1, {0xFF0000FF, 0xFF00FF00, 0xFF0000FF, 0x00000000});
    ASSERT_TRUE(image.Palletize());
    // Entries follow first appearance, and a repeated colour reuses its index. Entry 2 is a real
    // transparent colour, while entry 3 is unused and zero.
    EXPECT_EQ(image.paletteColors[0], 0xFF0000FFu);
    EXPECT_EQ(image.paletteColors[1], 0xFF00FF00u);
    EXPECT_EQ(image.paletteColors[2], 0x00000000u);
    EXPECT_EQ(image.paletteColors[3], 0u);
    EXPECT_EQ(std::vector<uint8_t>(image.paletteIndices.get(), image.paletteIndices.get() + 4),
              (std::vector<uint8_t>{0, 1, 0, 2}));
    // The palette form builds a 256-entry premultiplied table.
    EXPECT_EQ(image.GetPremultipliedPixels(PixelFormat::X8R8G8B8())[1], 0xFF00FF00u);
    // Four index bytes, 256 palette words and the 256-word premultiplied table; the ARGB storage
    // is no longer counted.
    EXPECT_EQ(image.MemoryUsage(), 4 + 1024 + 1024);
    const uint32_t* pixels = image.GetPixels();
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 4),
              (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFF0000FF, 0x00000000}));
    // Expanding to ARGB ends the palette form, and the premultiplied table goes too because it is
    // indexed by palette entry, not by pixel.
    EXPECT_FALSE(image.HasPaletteForm());
    EXPECT_EQ(image.premultipliedPixels, nullptr);
}

TEST(MemoryImageTest, CopyIsIndependent) {
    MemoryImage source = Make(2, 1, {0xFF112233, 0x80445566});
    source.animationInfo = std::make_unique<AnimationInfo>();
    source.animationInfo->celCount = 7;
    // Built before copying, so that the copy can be seen to have run bytes of its own.
    source.GetAlphaRuns();
    MemoryImage copy(source);
    ASSERT_NE(copy.bits, nullptr);
    EXPECT_NE(copy.bits.get(), source.bits.get());
    EXPECT_EQ(copy.bits[1], 0x80445566u);
    EXPECT_TRUE(copy.hasAlpha);
    EXPECT_FALSE(copy.forcedMode);
    EXPECT_EQ(copy.pixelChangeCount, 0);
    ASSERT_NE(copy.alphaRuns, nullptr);
    EXPECT_EQ(copy.animationInfo->celCount, 7);
    copy.bits[0] = 0;
    EXPECT_EQ(source.bits[0], 0xFF112233u);

    // A source without pixels gives zeroed pixels and stays without them.
    MemoryImage blank(nullptr);
    blank.Create(2, 2);
    MemoryImage blankCopy(blank);
    EXPECT_EQ(blank.bits, nullptr);
    ASSERT_NE(blankCopy.bits, nullptr);
    EXPECT_EQ(blankCopy.bits[3], 0u);
}

class RecordingRegistry : public ImageRegistry {
public:
    void RegisterImage(MemoryImage* image) override { live.insert(image); }
    void UnregisterImage(MemoryImage* image) override { live.erase(image); }
    // Holds addresses only and owns nothing; images enter and leave as they are built and
    // destroyed.
    std::set<MemoryImage*> live;
};

TEST(MemoryImageTest, ImagesRegisterWithTheCurrentRegistry) {
    RecordingRegistry registry;
    // The registry is a local, so it must stop being current before the test returns, or later
    // images would reach a dead object.
    ImageRegistry::SetCurrent(&registry);
    {
        MemoryImage a;
        MemoryImage b(a);
        EXPECT_EQ(registry.live, (std::set<MemoryImage*>{&a, &b}));
    }
    EXPECT_TRUE(registry.live.empty());
    ImageRegistry::SetCurrent(nullptr);
    MemoryImage unregistered;
    EXPECT_EQ(unregistered.GetApp(), nullptr);
}

TEST(MemoryImageTest, ClearAndClearRect) {
    MemoryImage image = Make(3, 2, std::vector<uint32_t>(6, 0xFFFFFFFF));
    // Position (1, 0) and size 2 by 1: pixels 1 and 2 of the first row are zeroed, and the second
    // row stays.
    image.ClearRect(Rect(1, 0, 2, 1));
    EXPECT_EQ(std::vector<uint32_t>(image.bits.get(), image.bits.get() + 6),
              (std::vector<uint32_t>{0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
    image.Clear();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image.bits[i], 0u);
    image.CommitPixels();
    EXPECT_TRUE(image.hasTrans);
}

}  // namespace
}  // namespace Kesto
