// The committed data as the game relies on it: every picture at the size
// the code lays out, the sounds in the format and length the generator
// writes, and the music a module the framework's player opens and plays to
// its end with something to hear.
#include "Table.h"

#include "imagelib/ImageLib.h"
#include "sound/ModuleStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Pairs {
namespace {

const std::string kData = PAIRS_DATA_DIR;

std::vector<uint8_t> Bytes(const std::string& name) {
    std::ifstream in(kData + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DataTest, PicturesHaveTheSizesTheCodeLaysOut) {
    const struct {
        const char* file;
        int width, height;
    } cases[] = {
        {"images/faces.png", Round::kFaces * Table::kCardWidth, Table::kCardHeight},
        {"images/card_back.png", Table::kCardWidth, Table::kCardHeight},
        {"images/glow.png", Table::kCardWidth + 16, Table::kCardHeight + 16},
        {"images/table.png", 800, 600},
        {"images/button.png", 3 * 136, 40},  // three looks side by side
        {"images/checkbox.png", 2 * 28, 28},  // off and on
        {"images/slider_track.png", 30, 12},  // three cells
        {"images/slider_thumb.png", 22, 26},
        {"images/dialog.png", 60, 60},
        {"images/dialog_button.png", 30, 30},
        {"images/loader_bar.png", 400, 18},
        {"images/icon.png", 64, 64},
    };
    for (const auto& c : cases) {
        const auto picture = ImageLib::ReadPicture(kData + "/" + c.file);
        ASSERT_NE(picture, nullptr) << c.file << " does not load";
        EXPECT_EQ(picture->width, c.width) << c.file;
        EXPECT_EQ(picture->height, c.height) << c.file;
    }
}

TEST(DataTest, SoundsAre16BitMonoAt22050HzOfTheirLength) {
    const struct {
        const char* file;
        uint32_t samples;  // the generator's seconds x 22050, cut to whole samples
    } cases[] = {{"sounds/flip.wav", 2646},  {"sounds/match.wav", 11025}, {"sounds/miss.wav", 5512},
                 {"sounds/win.wav", 30869},  {"sounds/click.wav", 882}};  // 1.4 x 22050 is 30869.99... in doubles
    for (const auto& c : cases) {
        const std::vector<uint8_t> wav = Bytes(c.file);
        ASSERT_EQ(wav.size(), 44 + 2 * c.samples) << c.file;
        auto u32 = [&wav](size_t at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24; };
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF") << c.file;
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ") << c.file;
        EXPECT_EQ(u32(20) & 0xFFFF, 1u) << c.file << ": PCM";
        EXPECT_EQ(u32(22) & 0xFFFF, 1u) << c.file << ": mono";
        EXPECT_EQ(u32(24), 22050u) << c.file;
        EXPECT_EQ(u32(34) & 0xFFFF, 16u) << c.file << ": bits";
        EXPECT_EQ(u32(40), 2 * c.samples) << c.file;
    }
}

TEST(DataTest, MusicIsAFourChannelModuleThatPlaysToItsEnd) {
    const std::vector<uint8_t> bytes = Bytes("music/pairs.mod");
    ASSERT_GT(bytes.size(), 1084u);
    EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
    const auto module = Kesto::ModuleStream::Load(bytes);
    ASSERT_NE(module, nullptr) << "libopenmpt does not open the module";
    EXPECT_EQ(module->GetOrderCount(), 8);
    module->SetLooping(false);
    std::vector<float> block(2 * 4096);
    double sum = 0, peak = 0;
    size_t frames = 0;
    // One pass is about half a minute; 2 minutes means it never ended.
    while (!module->Ended() && frames < 48000u * 120) {
        const size_t got = module->Render(block.data(), 4096);
        for (size_t i = 0; i < 2 * got; ++i) sum += block[i] * block[i], peak = std::max(peak, std::abs(double(block[i])));
        frames += got;
        if (got == 0) break;
    }
    EXPECT_TRUE(module->Ended());
    const double rms = std::sqrt(sum / (2.0 * std::max<size_t>(frames, 1)));
    EXPECT_GT(rms, 0.02) << "too quiet to hear under the effects";
    EXPECT_LT(peak, 1.0) << "clips";
}

}  // namespace
}  // namespace Pairs
