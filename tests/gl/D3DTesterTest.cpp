// The capability test on Mesa's llvmpipe: real scenes read back, the cached
// verdict, the card lists, and each blend test made to fail by its hook.
#include "graphics/D3DTester.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace Kesto {
namespace {

// Checks D3DTester's failure reason, warning, device count and stored values, feeding it real or
// made-up probe results and card lists written to disk. The lists go by bare file names, so the
// fixture gives each test its own working folder, and it insists on llvmpipe because the expected
// texts depend on that card. MapCache keeps its maps public, so that a test can read what one run
// stored or plant a value for the next. Runs given nullptr leave the cache out. The last two tests
// check pixel counting and display identifiers without the fixture.
class MapCache : public D3DTester::Cache {
public:
    // Uses find because operator[] would add the missing entry. A name never stored returns false
    // and leaves value alone, so a stored 0 stays distinct from nothing stored.
    bool ReadInteger(const std::string& name, int& value) override {
        auto it = integers.find(name);
        if (it == integers.end()) return false;
        value = it->second;
        return true;
    }
    bool ReadString(const std::string& name, std::string& value) override {
        auto it = strings.find(name);
        if (it == strings.end()) return false;
        value = it->second;
        return true;
    }
    bool ReadBytes(const std::string& name, std::vector<uint8_t>& value) override {
        auto it = bytes.find(name);
        if (it == bytes.end()) return false;
        value = it->second;
        return true;
    }
    void WriteInteger(const std::string& name, int value) override { integers[name] = value; }
    void WriteString(const std::string& name, const std::string& value) override { strings[name] = value; }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& value) override { bytes[name] = value; }

    std::map<std::string, int> integers;
    std::map<std::string, std::string> strings;
    std::map<std::string, std::vector<uint8_t>> bytes;
};

// Runs in a folder of its own, where the card lists are written.
class D3DTesterTest : public ::testing::Test {
protected:
    // The old folder is saved before anything can fail, because TearDown still runs when an ASSERT
    // here stops the test.
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("kesto-tester-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        GpuRenderer::Info info;
        std::string error;
        ASSERT_TRUE(GpuRenderer::Probe(info, error)) << "no OpenGL context: " << error;
        // Built in the form the warning uses, renderer first and then the vendor in brackets, so
        // tests can append it to the expected text.
        card = info.glRenderer + " (" + info.glVendor + ")";
        ASSERT_NE(info.glRenderer.find("llvmpipe"), std::string::npos) << "expected Mesa's llvmpipe, got " << card;
    }
    void TearDown() override {
        // Leaves the folder before deleting it, so that the next test does not start from a
        // current path that no longer exists.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    // The stream is a temporary, closed and flushed at the end of the statement, so the tester can
    // read the whole list straight afterwards.
    static void WriteList(const char* name, const std::string& text) { std::ofstream(name) << text; }

    std::filesystem::path previous, folder;
    std::string card;
};

TEST_F(D3DTesterTest, LlvmpipePassesWithTheUnlistedCardWarningAndIsCached) {
    MapCache cache;
    D3DTester tester;
    tester.Run(nullptr, &cache);
    EXPECT_EQ(tester.FailureReason(), "");
    EXPECT_EQ(tester.Warning(), "Unsupported video card: " + card);
    EXPECT_TRUE(tester.IsFresh());
    EXPECT_EQ(tester.DevicesCreated(), 1);
    EXPECT_EQ(cache.integers["Version"], 2);
    // No thresholds were set, so 6 and 14 are the defaults, stored along with the verdict they led
    // to.
    EXPECT_EQ(cache.integers["MinVidMemory"], 6);
    EXPECT_EQ(cache.integers["RecVidMemory"], 14);
    EXPECT_EQ(cache.bytes["DisplayGUID"].size(), 16u);
    EXPECT_EQ(cache.strings["FailureReason"], "");
    EXPECT_EQ(cache.strings["Warning"], "Unsupported video card: " + card);

    // The same display and thresholds: the stored verdict, no 3D device.
    cache.strings["Warning"] = "stored";
    // The planted word can come back only through the cache; a fresh test would report the
    // llvmpipe warning again.
    D3DTester again;
    again.Run(nullptr, &cache);
    EXPECT_FALSE(again.IsFresh());
    EXPECT_EQ(again.DevicesCreated(), 0);
    EXPECT_EQ(again.Warning(), "stored");

    // Another recommended threshold tests again.
    D3DTester other;
    // The minimum stays at 6 and only 14 becomes 15, so one differing threshold is enough to
    // discard the stored verdict. The new run then overwrites it.
    other.SetVidMemoryConstraints(6, 15);
    other.Run(nullptr, &cache);
    EXPECT_TRUE(other.IsFresh());
    EXPECT_EQ(other.DevicesCreated(), 1);
    EXPECT_EQ(cache.integers["RecVidMemory"], 15);
}

TEST_F(D3DTesterTest, ListedCardIsClean) {
    // A blank line, surrounding spaces and mixed case must not keep the entry from matching a
    // renderer that spells itself in small letters.
    WriteList("vhw.dat", "  \n  LLVMpipe  \n");
    D3DTester tester;
    tester.Run(nullptr, nullptr);
    EXPECT_EQ(tester.FailureReason(), "");
    EXPECT_EQ(tester.Warning(), "");
}

TEST_F(D3DTesterTest, BadListWarnsAboutARadeonThatStillPasses) {
    WriteList("vhwb.dat", "radeon\n");
    GpuRenderer::Info radeon;
    radeon.glVendor = "AMD";
    radeon.glRenderer = "AMD Radeon RX 580";
    radeon.glVersion = "4.6";
    // Far above the recommended 14, so a memory warning cannot take the place of the card warning.
    radeon.videoMemoryMB = 8192;
    D3DTester tester;
    tester.OverrideProbe(radeon);
    tester.Run(nullptr, nullptr);
    EXPECT_EQ(tester.FailureReason(), "");
    EXPECT_EQ(tester.Warning(), "Unsupported video card: AMD Radeon RX 580 (AMD)");
    // Without lists the built-in names accept it.
    std::filesystem::remove("vhwb.dat");
    // The same tester runs again: the lists are looked up anew and the earlier warning must be
    // cleared.
    tester.Run(nullptr, nullptr);
    EXPECT_EQ(tester.Warning(), "");
}

// A match in the bad list rejects, even when the good list names the card too. Otherwise a good
// list, if there is one, must name the card; a bad list alone accepts the rest. Built-in names
// count only when both files are absent. With bad "radeon" and good "geforce", llvmpipe passes the
// first list but is missing from the second, so it is refused.
TEST_F(D3DTesterTest, CardListsDecideInTheirOrder) {
    // nullptr: the file is absent.
    struct Case {
        const char* bad;
        const char* good;
        const char* card;
        bool accepted;
    } cases[] = {
        {nullptr, nullptr, "NVIDIA GeForce", true},
        {nullptr, nullptr, "llvmpipe (Mesa)", false},
        {"radeon\n", nullptr, "AMD Radeon RX 580", false},
        {"radeon\n", nullptr, "llvmpipe (Mesa)", true},   // only the bad list, no match in it
        {"", nullptr, "llvmpipe (Mesa)", true},            // an empty bad list is still a list
        {"radeon\n", "llvmpipe\n", "llvmpipe (Mesa)", true},
        {"radeon\n", "geforce\n", "llvmpipe (Mesa)", false},
        {"llvmpipe\n", "llvmpipe\n", "llvmpipe (Mesa)", false},
        {nullptr, "geforce\n", "NVIDIA GeForce", true},
        {nullptr, "geforce\n", "AMD Radeon", false},
    };
    for (const Case& c : cases) {
        // Clears the lists of the previous case, which would otherwise still count where this one
        // has nullptr. Removing a file that is not there is no error.
        std::filesystem::remove("vhwb.dat");
        std::filesystem::remove("vhw.dat");
        if (c.bad != nullptr) WriteList("vhwb.dat", c.bad);
        if (c.good != nullptr) WriteList("vhw.dat", c.good);
        EXPECT_EQ(D3DTester::CardAccepted(c.card), c.accepted)
            << "bad " << (c.bad ? c.bad : "(none)") << " good " << (c.good ? c.good : "(none)") << " card " << c.card;
    }
}

TEST_F(D3DTesterTest, VideoMemory) {
    // Names the card as good, so that the only warnings left are about memory.
    WriteList("vhw.dat", "llvmpipe\n");
    GpuRenderer::Info info;
    std::string error;
    ASSERT_TRUE(GpuRenderer::Probe(info, error));
    info.desktopWidth = info.desktopHeight = 0;
    MapCache cache;
    D3DTester tester;
    // One below the minimum of 6: the run must fail before it creates a device.
    info.videoMemoryMB = 5;
    tester.OverrideProbe(info);
    tester.Run(nullptr, &cache);
    EXPECT_EQ(tester.FailureReason(), "Not enough video memory.");
    EXPECT_EQ(tester.DevicesCreated(), 0);
    // Between the two thresholds, one short of 14, which gives a warning but no failure.
    info.videoMemoryMB = 13;
    tester.OverrideProbe(info);
    // No cache here, so a verdict stored for 5 cannot answer for 13.
    tester.Run(nullptr, nullptr);
    EXPECT_EQ(tester.FailureReason(), "");
    EXPECT_EQ(tester.Warning(), "Low video memory.");
    // An unknown amount is negative and so below the minimum of 6, yet it must lead to a warning
    // with the driver's text and not to the failure above.
    info.videoMemoryMB = -1;
    info.memoryError = "the driver reports no video memory";
    tester.OverrideProbe(info);
    tester.Run(nullptr, nullptr);
    EXPECT_EQ(tester.FailureReason(), "");
    EXPECT_EQ(tester.Warning(), "GetAvailableVidMem failed: the driver reports no video memory");
}

TEST_F(D3DTesterTest, EachBlendTestFailsWithItsText) {
    WriteList("vhw.dat", "llvmpipe\n");
    const struct {
        int test;
        const char* text;
    } cases[] = {{D3DTester::TEST_ALPHA_BLEND, "Alpha blend Not Supported"},
                 {D3DTester::TEST_ADDITIVE, "Additive blend not supported."},
                 {D3DTester::TEST_ALPHA_ADD, "AlphaAdd blend not supported."},
                 {D3DTester::TEST_ALPHA_MODULATED, "AlphaModulated blend not supported."}};
    for (const auto& c : cases) {
        // A new tester for each case, so that only one blend is drawn wrong at a time. Getting
        // exactly that blend's text shows that the other tests did not fail before it.
        D3DTester tester;
        tester.DrawWrongBlendIn(c.test);
        tester.Run(nullptr, nullptr);
        EXPECT_EQ(tester.FailureReason(), c.text) << "test " << c.test;
    }
}

TEST(D3DTestImage, CountsAgainstColourAndColumns) {
    D3DTestImage image(4, 2);
    // Two rows of four, where even columns should be black and odd ones white. In the second row
    // 0x101010 is just within the limit, and the black pixel in column 3 is the one error.
    image.pixels = {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x101010, 0xFFFFFF, 0x000000, 0x000000};
    EXPECT_EQ(image.CountPatternErrors(0, 0, 4, 2, 768), 1);  // 16*16*3 = 768 is still close
    // Only the first row is counted, and its two white pixels are far from black.
    EXPECT_EQ(image.CountFar(0, 0, 4, 1, 0x000000, 768), 2);
    EXPECT_FALSE(image.Uniform(0, 0, 2, 1));
    EXPECT_TRUE(image.Uniform(2, 1, 2, 1));
}

TEST(D3DTesterIdentity, SixteenBytesThatFollowTheStrings) {
    // The version alone changes, from 4.5 to 4.6, and that must be enough to give another
    // identifier.
    const auto a = D3DTester::DisplayIdentifier("Mesa", "llvmpipe", "4.5");
    EXPECT_EQ(a, D3DTester::DisplayIdentifier("Mesa", "llvmpipe", "4.5"));
    EXPECT_NE(a, D3DTester::DisplayIdentifier("Mesa", "llvmpipe", "4.6"));
}

}  // namespace
}  // namespace Kesto
