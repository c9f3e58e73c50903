// The data check a game offers as --check: a manifest's groups loaded the way
// the game loads them, each problem as "file:line: message" in file and line
// order, the game's bindings asked, a game's own checks on top.
#include "app/DataCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Kesto {
namespace {

class DataCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder =
            std::filesystem::temp_directory_path() /
            ("kesto_check_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "properties");
        std::filesystem::create_directories(folder / "images");
        std::filesystem::current_path(folder);
        // A 2 x 1 picture: a Targa header and two pixels.
        std::ofstream tga("images/dot.tga", std::ios::binary);
        const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0x28};
        tga.write(reinterpret_cast<const char*>(header), 18);
        tga.write("\xff\xff\xff\xff\x00\x00\x00\xff", 8);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    static void Manifest(const std::string& groups) {
        std::ofstream("properties/resources.xml") << "<ResourceManifest>\n"
                                                  << groups << "</ResourceManifest>\n";
    }
    std::filesystem::path previous, folder;
};

TEST_F(DataCheckTest, EveryGroupIsLoadedAndEachProblemNamesItsLine) {
    Manifest(
        "<Resources id=\"A\">\n"
        "  <Image id=\"dot\" path=\"images/dot\"/>\n"
        "  <Image id=\"gone\" path=\"images/gone\"/>\n"
        "</Resources>\n"
        "<Resources id=\"B\">\n"
        "  <Image id=\"dot2\" path=\"images/dot\"/>\n"
        "</Resources>\n");
    // Without groups named: every group at once, no bindings.
    DataCheck all;
    EXPECT_EQ(all.Run(), 1);
    EXPECT_EQ(all.Problems(),
              (std::vector<std::string>{
                  "properties/resources.xml:4: Failed to load image: images/gone: not found"}));

    // Named groups with the game's bindings; a group that stopped does not
    // keep the next one from being checked, and a game's own check sees each.
    std::vector<std::string> seen;
    DataCheck named({{"A", nullptr}, {"B", [](ResourceManager* m) {
                                          return m->RecordError("imageLogo is not in the group");
                                      }}});
    named.pathPrefix = "data/";
    named.onGroupLoaded = [&](const std::string& group, DataCheck::Manager& manager) {
        seen.push_back(group +
                       (manager.LoadOneImage(group == "A" ? "dot" : "dot2") != nullptr ? "+dot" : ""));
    };
    EXPECT_EQ(named.Run(), 2);
    EXPECT_EQ(named.Problems(),
              (std::vector<std::string>{
                  "data/properties/resources.xml:1: group \"B\": imageLogo is not in the group",
                  "data/properties/resources.xml:4: Failed to load image: images/gone: not found"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"A+dot", "B+dot"}));
}

TEST_F(DataCheckTest, AManifestThatIsNotThereOrNotWellFormedIsOneProblem) {
    DataCheck missing;
    EXPECT_EQ(missing.Run(), 1);
    EXPECT_EQ(missing.Problems(), (std::vector<std::string>{"properties/resources.xml:1: cannot be read"}));
    Manifest("<Resources id=\"A\">\n<Imgae path=\"images/dot\"/>\n</Resources>\n");
    DataCheck broken;
    EXPECT_EQ(broken.Run(), 1);
    EXPECT_EQ(broken.Problems(),
              (std::vector<std::string>{"properties/resources.xml:3: Invalid Section 'Imgae'"}));
}

}  // namespace
}  // namespace Kesto
