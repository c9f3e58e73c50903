/*
 * Feeds small pictures, many of them built in memory by MakeTarga and MakeGif, to the Targa, GIF,
 * PNG and JPEG codecs, and compares the decoded 32-bit pixels with values worked out apart from
 * the decoder. Decode functions take bytes directly, while the Read and Write functions and the
 * extension search of ReadPicture work on files in a ScratchDir that belongs to the test. GIF
 * expectations come from Pattern, which makes indices, and Expand, which maps them through a
 * colour table. A refused input shows as a null picture, and the last test ties such refusals to
 * the text of LastError.
 */
#include "imagelib/ImageLib.h"

#include "imagelib/ImageFiles.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

using namespace TestImages;

namespace {

// Copies the pixels into a vector, so that one EXPECT_EQ checks their count, order and values
// together. The cast makes the product size_t arithmetic instead of int.
std::vector<uint32_t> Pixels(const ImageLib::Image& picture) {
    return std::vector<uint32_t>(picture.bits, picture.bits + static_cast<size_t>(picture.width) * picture.height);
}

// A deterministic index pattern over `colours` colours.
std::vector<uint8_t> Pattern(int count, int colours, uint32_t seed) {
    std::vector<uint8_t> out(count);
    for (int i = 0; i < count; ++i) {
        // A linear congruential step on an unsigned value, where wrapping at 32 bits is defined,
        // so a seed gives the same picture on every platform.
        seed = seed * 1103515245u + 12345u;
        // Takes the index from bit 16 upwards because the low bits of such a generator repeat
        // quickly; the lowest two would cycle every four steps. With seed 1 and 4 colours the
        // first state is 1103527590, shifted 16838, so the first index is 2.
        out[i] = static_cast<uint8_t>((seed >> 16) % colours);
    }
    return out;
}

const std::vector<uint32_t> kFourColours = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF};

// Gives the pixels a correct decoder should produce: opaque table colours, and 0 for the
// transparent index. The default of -1 equals no uint8_t, so nothing is transparent then. The
// table lookup is unchecked, so the indices must lie inside the table; a test with a short table
// has to spell out its pixels instead.
std::vector<uint32_t> Expand(const std::vector<uint8_t>& indices, const std::vector<uint32_t>& table,
                             int transparent = -1) {
    std::vector<uint32_t> out;
    for (uint8_t i : indices) out.push_back(i == transparent ? 0 : 0xFF000000u | table[i]);
    return out;
}

// Fills all 32 bits of each pixel from the generator, so alpha varies along with the colour and a
// codec that drops or forces it is noticed.
std::unique_ptr<ImageLib::Image> MakePicture(int w, int h, uint32_t seed) {
    auto p = std::make_unique<ImageLib::Image>(w, h);
    for (int i = 0; i < w * h; ++i) {
        seed = seed * 1664525u + 1013904223u;
        p->bits[i] = seed;
    }
    return p;
}

}  // namespace

// --- Targa ---------------------------------------------------------------

TEST(TargaReader, ReadsTopFirstThirtyTwoBitPixelsAsStored) {
    ScratchDir dir("tga");
    // Row one is the first three values and row two the last three, so a vertical flip fails the
    // comparison. 0x00778899 must keep its colour although its alpha is 0, which rules out
    // premultiplying or clearing such pixels.
    const std::vector<uint32_t> pixels = {0x80112233, 0xFF445566, 0x00778899, 0x12ABCDEF, 0xFFFFFFFF, 0x01000000};
    dir.Write("a.tga", MakeTarga(3, 2, pixels));
    auto picture = ImageLib::ReadTarga(dir.Path("a.tga"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(Pixels(*picture), pixels);
}

TEST(TargaReader, SkipsImageIdAndColourMapBeforeThePixels) {
    const std::vector<uint32_t> pixels = {0xFF010203, 0x7F040506};
    TargaOptions options;
    // These options put 7 id bytes and 3 x 2 = 6 colour map bytes between the 18-byte header and
    // the pixels. Entry bits must round up to whole bytes for each entry: 3 x 15 / 8 would give 5
    // and start the pixels one byte early.
    options.idLength = 7;
    options.colourMapType = 1;
    options.colourMapLength = 3;
    options.colourMapEntryBits = 15;  // two bytes an entry
    auto picture = ImageLib::DecodeTarga(MakeTarga(2, 1, pixels, options));
    ASSERT_TRUE(picture);
    EXPECT_EQ(Pixels(*picture), pixels);
}

TEST(TargaReader, RejectsOtherVariantsAndShortFiles) {
    const std::vector<uint32_t> pixels(6, 0xFF000000);
    struct Case {
        const char* what;
        TargaOptions options;
    };
    // Each case changes one header field and leaves the others at their defaults, so the refusal
    // can be pinned on that field. Descriptor 0x08 states eight alpha bits but leaves bit 5
    // (0x20), the top-origin flag, clear.
    const Case cases[] = {
        {"24-bit pixels", {.depth = 24}},
        {"first row at the bottom", {.descriptor = 0x08}},
        {"run-length coded", {.imageType = 10}},
        {"colour-mapped", {.imageType = 1}},
    };
    for (const Case& c : cases) EXPECT_FALSE(ImageLib::DecodeTarga(MakeTarga(3, 2, pixels, c.options))) << c.what;

    std::vector<uint8_t> file = MakeTarga(3, 2, pixels);
    file.pop_back();
    EXPECT_FALSE(ImageLib::DecodeTarga(file)) << "one byte short";
    EXPECT_FALSE(ImageLib::DecodeTarga(MakeTarga(0, 2, {}))) << "no pixels";
    // One byte less than the 18-byte Targa header, so the length has to be checked before any
    // header field is used.
    EXPECT_FALSE(ImageLib::DecodeTarga(std::vector<uint8_t>(17, 0))) << "header cut";
    // 65535 x 65535 claimed by a tiny file
    EXPECT_FALSE(ImageLib::DecodeTarga(MakeTarga(65535, 65535, pixels)));
}

// --- GIF ------------------------------------------------------------------

TEST(GifReader, DecodesIndicesThroughTheGlobalTable) {
    const int w = 13, h = 7;
    const auto indices = Pattern(w * h, 4, 1);
    GifOptions options;
    options.globalTable = kFourColours;
    // Adds a comment extension, which the reader has to step over to reach the image.
    options.commentBlock = true;
    auto picture = ImageLib::DecodeGif(MakeGif(w, h, indices, options));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, w);
    EXPECT_EQ(picture->height, h);
    EXPECT_EQ(Pixels(*picture), Expand(indices, kFourColours));
}

TEST(GifReader, InterlacedImageMatchesItsPlainTwin) {
    // GIF interlacing stores rows from 0, 4, 2 and 1 in steps of 8, 8, 4 and 2. These heights hit
    // the edges of those passes: at 2 the second and third are empty, 3 brings in row 2, 5 brings
    // in row 4, and 9 and 17 give the first pass a second and a third row.
    for (int h : {1, 2, 3, 5, 8, 9, 17}) {
        const int w = 6;
        const auto indices = Pattern(w * h, 4, 2 + h);
        GifOptions options;
        options.globalTable = kFourColours;
        auto plain = ImageLib::DecodeGif(MakeGif(w, h, indices, options));
        options.interlaced = true;
        auto interlaced = ImageLib::DecodeGif(MakeGif(w, h, indices, options));
        ASSERT_TRUE(plain && interlaced);
        EXPECT_EQ(Pixels(*interlaced), Pixels(*plain)) << "height " << h;
        // Checks the plain picture against the indices as well, since two decodes that were wrong
        // in the same way would still match each other.
        EXPECT_EQ(Pixels(*plain), Expand(indices, kFourColours)) << "height " << h;
    }
}

TEST(GifReader, TransparentIndexGivesZeroPixels) {
    const int w = 8, h = 8;
    const auto indices = Pattern(w * h, 4, 3);
    GifOptions options;
    options.globalTable = kFourColours;
    options.transparentIndex = 3;
    auto picture = ImageLib::DecodeGif(MakeGif(w, h, indices, options));
    ASSERT_TRUE(picture);
    // Index 3 is blue in the table, yet its pixels must be 0 throughout: the colour is cleared
    // along with the alpha.
    EXPECT_EQ(Pixels(*picture), Expand(indices, kFourColours, 3));
}

TEST(GifReader, LocalTableOverridesTheGlobalOne) {
    // Eight entries against the four of the global table. Indices 0 to 3 have different colours in
    // the two tables and 4 to 7 exist only here, so using the wrong table changes the result for
    // every index.
    const std::vector<uint32_t> local = {0xAAAAAA, 0xBBBBBB, 0xCCCCCC, 0xDDDDDD, 1, 2, 3, 4};
    const int w = 5, h = 4;
    const auto indices = Pattern(w * h, 8, 4);
    GifOptions options;
    options.globalTable = kFourColours;
    options.localTable = local;
    // Indices up to 7 need three bits; this also moves the LZW clear code to 8, above the colour
    // indices.
    options.minimumCodeSize = 3;
    auto picture = ImageLib::DecodeGif(MakeGif(w, h, indices, options));
    ASSERT_TRUE(picture);
    EXPECT_EQ(Pixels(*picture), Expand(indices, local));
}

TEST(GifReader, IndicesBeyondTheTableAndMissingTablesGiveZero) {
    const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2};
    GifOptions options;
    options.globalTable = {0x111111, 0x222222};  // two entries, indices 2 and 3 lie beyond
    auto picture = ImageLib::DecodeGif(MakeGif(3, 2, indices, options));
    ASSERT_TRUE(picture);
    // Written out by hand because Expand would index past the two entries. Indices 2 and 3 become
    // 0, not opaque black.
    EXPECT_EQ(Pixels(*picture), (std::vector<uint32_t>{0xFF111111, 0xFF222222, 0, 0, 0, 0}));

    // With neither a global nor a local table, every index lies beyond the table. The picture
    // still comes back at its full size instead of being refused.
    options.globalTable.clear();
    picture = ImageLib::DecodeGif(MakeGif(3, 2, indices, options));
    ASSERT_TRUE(picture);
    EXPECT_EQ(Pixels(*picture), std::vector<uint32_t>(6, 0));
}

TEST(GifReader, FullTableWithoutClearCodeStopsDecodingThere) {
    // 30,000 pixels make the stream long enough to fill the 4096-entry LZW table; the assertion on
    // codeEnds below confirms it.
    const int w = 300, h = 100;
    const auto indices = Pattern(w * h, 4, 5);
    GifOptions options;
    options.globalTable = kFourColours;
    options.clearWhenFull = false;
    std::vector<size_t> codeEnds;
    auto picture = ImageLib::DecodeGif(MakeGif(w, h, indices, options, &codeEnds));
    ASSERT_TRUE(picture);
    // Codes after the first add entries 6, 7, ...; the code arriving with
    // 4096 entries is still output, then decoding stops: 4092 codes.
    ASSERT_GT(codeEnds.size(), 4092u);
    // With n codes read the table holds 6 + (n - 1) entries, so it reaches 4096 after 4091 codes
    // and code 4092 is the last one output. Its slot in codeEnds is 4091, counting from 0, and
    // gives the number of pixels produced up to there.
    const size_t decoded = codeEnds[4091];
    // Makes sure some pixels are left after the stopping point; otherwise the zeroed tail below
    // would be empty and the test would show nothing.
    ASSERT_LT(decoded, indices.size());
    auto expected = Expand(indices, kFourColours);
    std::fill(expected.begin() + static_cast<long>(decoded), expected.end(), 0u);
    EXPECT_EQ(Pixels(*picture), expected);

    // With clear codes the whole picture decodes.
    options.clearWhenFull = true;
    picture = ImageLib::DecodeGif(MakeGif(w, h, indices, options));
    ASSERT_TRUE(picture);
    EXPECT_EQ(Pixels(*picture), Expand(indices, kFourColours));
}

TEST(GifReader, StreamEndingEarlyKeepsFullSizeWithZeroes) {
    const int w = 40, h = 30;
    const auto indices = Pattern(w * h, 4, 6);
    GifOptions options;
    options.globalTable = kFourColours;
    std::vector<size_t> codeEnds;
    std::vector<uint8_t> file = MakeGif(w, h, indices, options, &codeEnds);
    // Cut inside the data: keep the header, tables and 20 bytes of codes.
    const size_t headerBytes = 13 + 12 + 10 + 1 + 1;  // screen, table, descriptor, code size, block length
    // Keeps 37 + 20 = 57 bytes. The block length byte stays as it was written, so the reader runs
    // out of file inside a data block.
    file.resize(headerBytes + 20);
    auto picture = ImageLib::DecodeGif(file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, w);
    EXPECT_EQ(picture->height, h);
    const auto got = Pixels(*picture);
    const auto expected = Expand(indices, kFourColours);
    // 160 bits: the clear code and the first codes at 3 bits, then 4 and 5...
    size_t decoded = 0;
    while (decoded < got.size() && got[decoded] != 0) ++decoded;
    // Table colours carry alpha 0xFF, so the first zero pixel marks where decoding ended. The 160
    // bits hold a little over 30 codes after the clear code, and each gives at least one pixel, so
    // more than 20 is a lower bound that does not depend on the exact code widths.
    EXPECT_GT(decoded, 20u);
    EXPECT_LT(decoded, got.size());
    // ASSERT stops at the first wrong pixel and names its position, where EXPECT could report up
    // to 1200 of them.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i < decoded ? expected[i] : 0u) << i;
}

TEST(GifReader, RejectsBadHeadersAndImplausibleSizes) {
    GifOptions options;
    options.globalTable = kFourColours;
    std::vector<uint8_t> good = MakeGif(2, 2, {0, 1, 2, 3}, options);
    // Shows that the unedited file decodes, so the refusals that follow come from the edits made
    // to it.
    ASSERT_TRUE(ImageLib::DecodeGif(good));

    std::vector<uint8_t> bad = good;
    bad[4] = '8';  // "GIF88"
    EXPECT_FALSE(ImageLib::DecodeGif(bad));
    // The trailer before any image.
    std::vector<uint8_t> noImage(good.begin(), good.begin() + 25);
    // The first 25 bytes are the 13-byte screen header and the 12-byte colour table, so the
    // trailer stands where an image descriptor would begin.
    noImage.push_back(';');
    EXPECT_FALSE(ImageLib::DecodeGif(noImage));
    // Thirty bytes end halfway through the 10-byte image descriptor that starts at 25.
    EXPECT_FALSE(ImageLib::DecodeGif(std::vector<uint8_t>(good.begin(), good.begin() + 30)));

    // 32767 x 32767 from a file of 40-odd bytes; width 0; negative as signed 16-bit.
    for (int size : {32767, 0, 0x8000}) {
        std::vector<uint8_t> file = MakeGif(2, 2, {0, 1, 2, 3}, options);
        // The descriptor at 25 holds a separator byte, then left and top at two bytes each, so
        // width is at offset 5 and height at 7, low byte first. 0x8000 is stored as 00 80. The
        // screen size in the header stays 2 x 2; the image's own size is what must be refused.
        file[25 + 5] = static_cast<uint8_t>(size);
        file[25 + 6] = static_cast<uint8_t>(size >> 8);
        file[25 + 7] = static_cast<uint8_t>(size);
        file[25 + 8] = static_cast<uint8_t>(size >> 8);
        EXPECT_FALSE(ImageLib::DecodeGif(file)) << size;
    }
}

TEST(ImageLimits, PlausibleSizeFollowsTheFileSize) {
    // 100 x 100 = 10,000 pixels fit under 5 bytes x 2048 = 10,240.
    EXPECT_TRUE(ImageLib::PlausibleSize(100, 100, 5, 2048));
    EXPECT_FALSE(ImageLib::PlausibleSize(101, 102, 5, 2048));  // 10,302 > 10,240
    // With a file of 2^30 bytes the per-byte allowance is out of the way, which leaves the fixed
    // cap: 8192 x 8192 = 67,108,864 pixels is still accepted and one more column is not.
    EXPECT_FALSE(ImageLib::PlausibleSize(8193, 8192, size_t{1} << 30, 2048));
    EXPECT_TRUE(ImageLib::PlausibleSize(8192, 8192, size_t{1} << 30, 2048));
    // A product of 0 is below both limits, so an empty side needs a refusal of its own.
    EXPECT_FALSE(ImageLib::PlausibleSize(0, 5, 100, 2048));
}

// --- PNG and JPEG ---------------------------------------------------------

TEST(PngCodec, WriteThenReadGivesTheSamePixelsAlphaIncluded) {
    ScratchDir dir("png");
    auto picture = MakePicture(17, 9, 7);
    ASSERT_TRUE(ImageLib::WritePng(dir.Path("out.png"), *picture));
    auto back = ImageLib::ReadPng(dir.Path("out.png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 17);
    EXPECT_EQ(back->height, 9);
    EXPECT_EQ(Pixels(*back), Pixels(*picture));
}

TEST(PngCodec, RejectsCorruptAndShortFiles) {
    ScratchDir dir("pngbad");
    auto picture = MakePicture(8, 8, 8);
    ASSERT_TRUE(ImageLib::WritePng(dir.Path("a.png"), *picture));
    std::vector<uint8_t> bytes;
    {
        std::FILE* f = std::fopen(dir.Path("a.png").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // An int, so that EOF stays distinct from a 0xFF byte in the compressed data.
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    EXPECT_FALSE(ImageLib::DecodePng(std::span(bytes.data(), bytes.size() / 2)));
    // Eight bytes are just the PNG signature: valid as far as it goes, but with no header chunk
    // after it.
    EXPECT_FALSE(ImageLib::DecodePng(std::span(bytes.data(), 8)));
    std::vector<uint8_t> flipped = bytes;
    flipped[0] ^= 0xFF;
    EXPECT_FALSE(ImageLib::DecodePng(flipped));
    EXPECT_FALSE(ImageLib::ReadPng(dir.Path("missing.png")));
}

TEST(PngCodec, WriterRefusesEmptyPicturesAndUnwritablePaths) {
    ImageLib::Image empty;
    EXPECT_FALSE(ImageLib::WritePng("/tmp/kesto_never.png", empty));
    // A valid picture, so the failure below can only come from the path.
    auto picture = MakePicture(2, 2, 9);
    EXPECT_FALSE(ImageLib::WritePng("/nonexistent-folder/x.png", *picture));
}

TEST(JpegCodec, WriteThenReadComesBackOpaqueAndClose) {
    ScratchDir dir("jpg");
    auto picture = std::make_unique<ImageLib::Image>(16, 16);
    // One flat colour leaves lossy compression little to distort, which is why a tolerance of 3
    // per channel is enough. The channels differ by 0x20 or more, so swapped red and blue would
    // miss by 64.
    for (int i = 0; i < 256; ++i) picture->bits[i] = 0x00406080;  // alpha 0 must not survive
    ASSERT_TRUE(ImageLib::WriteJpeg(dir.Path("out.jpg"), *picture));
    auto back = ImageLib::ReadJpeg(dir.Path("out.jpg"));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 16);
    ASSERT_EQ(back->height, 16);
    for (uint32_t p : Pixels(*back)) {
        EXPECT_EQ(p >> 24, 0xFFu);
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x40, 3);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x60, 3);
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x80, 3);
    }
    // Starts like a real JPEG, but the APP0 segment claims 16 bytes and the data ends after two
    // letters of its identifier.
    std::vector<uint8_t> junk = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'};
    EXPECT_FALSE(ImageLib::DecodeJpeg(junk));
    EXPECT_FALSE(ImageLib::DecodeJpeg({}));
}

// --- ReadPicture ------------------------------------------------------------

namespace {

// ASSERT_TRUE in here returns from this helper alone; the calling test is marked as failed but
// runs on. Pixel i is fill + i, so bits[0] equals fill.
void WritePngFile(const ScratchDir& dir, const std::string& name, int w, int h, uint32_t fill) {
    dir.Write(name + ".tmp", {});  // makes the folder
    ImageLib::Image picture(w, h);
    for (int i = 0; i < w * h; ++i) picture.bits[i] = fill + static_cast<uint32_t>(i);
    ASSERT_TRUE(ImageLib::WritePng(dir.Path(name), picture));
}

}  // namespace

TEST(ReadPicture, SearchesExtensionsInOrderAndMatchesGivenOnesIgnoringCase) {
    ScratchDir dir("search");
    WritePngFile(dir, "images/ball.png", 2, 2, 0xFF000010);
    auto picture = ImageLib::ReadPicture(dir.Path("images/ball"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bits[0], 0xFF000010u);

    // A given extension limits the search to that kind of file. ".PNG" still finds ball.png, while
    // ".bmp" and ".jpg" fail although ball.png lies in the same folder.
    ASSERT_TRUE(ImageLib::ReadPicture(dir.Path("images/ball.PNG")));
    EXPECT_FALSE(ImageLib::ReadPicture(dir.Path("images/ball.bmp")));
    EXPECT_FALSE(ImageLib::ReadPicture(dir.Path("images/ball.jpg")));

    // A Targa is tried before the PNG.
    dir.Write("images/ball.tga", MakeTarga(1, 1, {0x7F123456}));
    picture = ImageLib::ReadPicture(dir.Path("images/ball"));
    ASSERT_TRUE(picture);
    // The PNG is still there with 0xFF000010 as its first pixel, so this value shows which file
    // was chosen.
    EXPECT_EQ(picture->bits[0], 0x7F123456u);
    // A folder with a dot does not count as an extension.
    dir.Write("a.b/pic.tga", MakeTarga(1, 1, {0x01020304}));
    // Only the part after the last slash may count: taking ".b/pic" for an extension would stop
    // the search from appending .tga.
    picture = ImageLib::ReadPicture(dir.Path("a.b/pic"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bits[0], 0x01020304u);
}

TEST(ReadPicture, MergesAlphaFromAnUnderscoreCompanion) {
    ScratchDir dir("alpha");
    const std::vector<uint32_t> colour = {0xFF102030, 0xFF405060, 0x00708090, 0x80A0B0C0};
    dir.Write("images/ball.tga", MakeTarga(2, 2, colour));
    GifOptions options;
    // The low bytes 00, FF, 80 and 01 are the alphas to be merged. The other bytes of 0x123480 and
    // 0xFFFF01 are there to show that they are ignored.
    options.globalTable = {0x000000, 0x0000FF, 0x123480, 0xFFFF01};
    dir.Write("images/_ball.gif", MakeGif(2, 2, {0, 1, 2, 3}, options));
    auto picture = ImageLib::ReadPicture(dir.Path("images/ball"));
    ASSERT_TRUE(picture);
    // The companion's low byte replaces the stored alpha instead of combining with it: 0xFF102030
    // becomes 0x00102030 and 0x00708090 becomes 0x80708090. The two files may be of different
    // kinds, here Targa and GIF.
    EXPECT_EQ(Pixels(*picture), (std::vector<uint32_t>{0x00102030, 0xFF405060, 0x80708090, 0x01A0B0C0}));

    // Passing false turns the companion off, so the stored alpha comes through unchanged.
    EXPECT_EQ(Pixels(*ImageLib::ReadPicture(dir.Path("images/ball"), false)), colour);
}

TEST(ReadPicture, CompanionOfAnotherSizeLeavesTheColourPicture) {
    ScratchDir dir("alphasize");
    const std::vector<uint32_t> colour = {0xFF102030, 0xFF405060};
    dir.Write("ball.tga", MakeTarga(2, 1, colour));
    // Its low byte is 0, so merging even this single pixel would turn 0xFF102030 into 0x00102030
    // and be seen.
    dir.Write("_ball.tga", MakeTarga(1, 1, {0xFFFFFF00}));
    auto picture = ImageLib::ReadPicture(dir.Path("ball"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(Pixels(*picture), colour);
}

TEST(ReadPicture, TrailingUnderscoreCompanionIsTheFallback) {
    ScratchDir dir("alphatrail");
    dir.Write("ball.tga", MakeTarga(1, 1, {0xFF102030}));
    dir.Write("ball_.tga", MakeTarga(1, 1, {0xFFFFFF42}));
    auto picture = ImageLib::ReadPicture(dir.Path("ball"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bits[0], 0x42102030u);
}

TEST(ReadPicture, CompanionAloneBecomesWhiteWithItsLowByteAsAlpha) {
    ScratchDir dir("alphaonly");
    // Creates the images folder, which WritePng below needs for its path.
    dir.Write("images/keep", {});
    ImageLib::Image alpha(2, 1);
    // Only C8 and 07, the low bytes, may reach the result; the alphas 0xFF and 0x80 stored here
    // must not.
    alpha.bits[0] = 0xFF3344C8;
    alpha.bits[1] = 0x80000007;
    ASSERT_TRUE(ImageLib::WritePng(dir.Path("images/_ball.png"), alpha));
    auto picture = ImageLib::ReadPicture(dir.Path("images/ball"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(Pixels(*picture), (std::vector<uint32_t>{0xC8FFFFFF, 0x07FFFFFF}));
    // Without the companion lookup nothing called ball exists, so there is no picture at all.
    EXPECT_FALSE(ImageLib::ReadPicture(dir.Path("images/ball"), false));
}

// --- PNG variants the library converts ----------------------------------------

namespace {

// A PNG written straight through libpng: grey + alpha, 16 bits a channel,
// optionally Adam7-interlaced. Sample k of pixel i is 0x0101 x (i * 16 + k).
std::vector<uint8_t> GreyAlpha16(int w, int h, bool interlaced) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands each piece of output to the callback, which gets the vector back through
    // png_get_io_ptr. The lambda captures nothing, as it must to convert to a plain function
    // pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, 16, PNG_COLOR_TYPE_GRAY_ALPHA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Two samples of two bytes make 4 bytes a pixel. The outer vector gets its final size here, so
    // the row pointers collected below stay valid until png_write_png has read them.
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(static_cast<size_t>(w) * 4));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            for (int k = 0; k < 2; ++k) {
                // Both bytes of a sample are the same, so dropping the low byte and scaling from
                // 65535 to 255 give the same result. Pixel 3 has alpha sample 3 x 16 + 1 = 0x31,
                // stored as 0x3131 and reduced to 0x31.
                const uint8_t v = static_cast<uint8_t>(i * 16 + k);
                rows[y][x * 4 + k * 2] = v;
                rows[y][x * 4 + k * 2 + 1] = v;
            }
        }
        pointers.push_back(rows[y].data());
    }
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

TEST(PngCodec, SixteenBitAndInterlacedFilesReduceToEightBits) {
    for (bool interlaced : {false, true}) {
        auto picture = ImageLib::DecodePng(GreyAlpha16(5, 3, interlaced));
        ASSERT_TRUE(picture) << interlaced;
        ASSERT_EQ(picture->width, 5);
        ASSERT_EQ(picture->height, 3);
        for (uint32_t i = 0; i < 15; ++i) {
            const uint32_t grey = (i * 16) & 0xFF;
            const uint32_t alpha = (i * 16 + 1) & 0xFF;
            // Grey is copied into all three colour channels and the second sample becomes alpha:
            // pixel 3 is 0x31303030. The largest sample, 14 x 16 + 1 = 225, fits a byte, so all
            // fifteen pixels differ.
            EXPECT_EQ(picture->bits[i], alpha << 24 | grey << 16 | grey << 8 | grey) << i << " " << interlaced;
        }
    }
}

TEST(PngCodec, ChunkClaimingMoreThanTheFileIsRefusedWithoutAllocatingIt) {
    // IHDR 9 x 4 grey, gAMA, then a tEXt chunk whose header claims
    // 0x7C000025 bytes in a 110-byte file.
    const uint8_t file[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00, 0x79, 0x64, 0x4a,
        0x12, 0x00, 0x00, 0x00, 0x04, 0x67, 0x41, 0x4d, 0x41, 0x00, 0x63, 0xac, 0x67, 0x80, 0x02, 0x26,
        0x06, 0x7c, 0x00, 0x00, 0x25, 0x74, 0x45, 0x58, 0x74, 0x64, 0x61, 0x74, 0x65, 0x3a, 0x6d, 0x6f,
        0x64, 0x69, 0x66, 0x79, 0x00, 0x32, 0x30, 0x32, 0x36, 0x2d, 0x31, 0x32, 0x2d, 0x31, 0x35, 0x54,
        0x30, 0x33, 0x3a, 0x30, 0x37, 0x3a, 0x34, 0x36, 0x2b, 0x30, 0x30, 0x3a, 0x30, 0x30, 0x5b, 0x90,
        0xe3, 0x5b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The claimed length, 2,080,374,821, is below PNG's own chunk limit of 2^31 - 1, so a check
    // against that limit alone would accept it.
    EXPECT_FALSE(ImageLib::DecodePng(file));
}

// --- why a read gave nothing ---------------------------------------------

// A GIF whose header claims `size` x `size` pixels in a file of 40-odd bytes.
std::vector<uint8_t> GifClaiming(int size) {
    GifOptions options;
    options.globalTable = kFourColours;
    std::vector<uint8_t> file = MakeGif(2, 2, {0, 1, 2, 3}, options);
    // Patches the size in both places that hold one: the screen header at 6 and the image
    // descriptor at 30.
    for (int at : {6, 25 + 5}) {
        // Writes width and then height, each low byte first: 8192 = 0x2000 becomes 00 20 00 20.
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(size >> (8 * (i % 2)));
    }
    return file;
}

TEST(ReadPicture, SaysWhyItGaveNoPicture) {
    ScratchDir dir("why");
    const std::string d = dir.Path("");
    // A folder whose name fits the search, so it must be reported as found but unusable, not as
    // missing.
    std::filesystem::create_directories(d + "folder.png");
    dir.Write("text.png",
              std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
    std::vector<uint8_t> targa = MakeTarga(4, 4, std::vector<uint32_t>(16, 1));
    // Leaves 22 bytes after the 18-byte header, five and a half of the sixteen pixels.
    targa.resize(40);
    dir.Write("cut.tga", targa);
    // 8192 x 8192 is exactly the fixed cap, so this file passes that check and fails only for
    // claiming more than its bytes can hold. 32767 x 32767 breaks both rules and is reported as
    // too large, which shows the cap is tested first.
    dir.Write("huge.gif", GifClaiming(8192));
    dir.Write("wide.gif", GifClaiming(32767));
    dir.Write("x.bmp", std::vector<uint8_t>{'B', 'M'});
    struct Case {
        std::string name;
        std::string why;
    };
    const Case cases[] = {
        {"missing", "not found"},
        {"missing.png", "not found"},
        {"folder", d + "folder.png is not a regular file"},
        {"text", d + "text.png is damaged: Not a PNG file"},
        {"cut", d + "cut.tga is damaged: it ends before its last pixel"},
        {"wide", d + "wide.gif is too large: 32767 x 32767 pixels, more than 67108864 in all"},
        {"huge",
         d + "huge.gif is damaged: its header claims 8192 x 8192 pixels, more than its 42 bytes can hold"},
        {"x.bmp", d + "x.bmp is not a kind of picture this program reads (.tga, .jpg, .png or .gif)"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ImageLib::ReadPicture(dir.Path(c.name))) << c.name;
        // Has to be read before the next ReadPicture, which replaces the reason.
        EXPECT_EQ(ImageLib::LastError(), c.why) << c.name;
    }
    // A program's own limit is checked from the header, before anything is
    // decoded, and named; it ends with its scope.
    {
        // While this object lives, the file just reported as damaged is reported as too large
        // instead, because the program's limit is compared before the file's byte count.
        const ImageLib::SizeLimit limit(4096, 4096);
        EXPECT_FALSE(ImageLib::ReadPicture(dir.Path("huge")));
        EXPECT_EQ(
            ImageLib::LastError(),
            d + "huge.gif is too large: 8192 x 8192 pixels, more than the 4096 x 4096 this program allows");
    }
    EXPECT_FALSE(ImageLib::ReadPicture(dir.Path("huge")));
    // The usual message says "more than its 42 bytes", so these words would appear only if the
    // limit had outlived its block.
    EXPECT_EQ(ImageLib::LastError().find("more than the"), std::string::npos);
    // A picture that loads clears the reason.
    dir.Write("good.tga", MakeTarga(1, 1, {0x01020304}));
    EXPECT_TRUE(ImageLib::ReadPicture(dir.Path("good")));
    EXPECT_EQ(ImageLib::LastError(), "");
}
