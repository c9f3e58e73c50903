// The data checker: each damaged level folder gives its file:line message,
// the shipped data checks clean, and a broken manifest or font descriptor is
// reported at its own file and line.
#include "game/DataChecker.h"
#include "game/GameApp.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace Kesto {
namespace {

class DataCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("KESTO_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "run through ctest, which says where the data is";
        data = std::filesystem::path(source) / "data";
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("zorbit_check_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "levels" / "maps");
        for (const char* part : {"images", "fonts", "music", "properties", "sounds"}) {
            std::filesystem::create_directory_symlink(data / part, folder / part);
        }
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    static void Write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(FileSystem::WriteFileAtomically(name, text.data(), text.size()));
    }
    std::vector<std::string> Check() {
        GameApp game;
        DataChecker checker(game);
        checker.Run();
        return checker.Problems();
    }

    std::filesystem::path data, previous, folder;
};

TEST_F(DataCheckerTest, TheShippedDataChecksClean) {
    std::filesystem::current_path(data);
    EXPECT_EQ(Check(), std::vector<std::string>{});
}

TEST_F(DataCheckerTest, EachDamagedLevelGivesItsFileAndLine) {
    const std::string good = "name \"A\" desc \"B\"\n";
    struct Case {
        const char* what;
        std::string level, map;  // map "-" for none
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"clean", good + "rule colSeq { 1 4 }\n", "hero 313 480\nball 200 200 1 2 1\nball 400 200 4 2 1\n", {}},
        {"ball off the table", good, "hero 313 480\n\nball 610 200 1 2 1\n",
         {"levels/maps/map01.txt:3: ball at (610, 200) is not wholly on the 626 x 600 table"}},
        {"two balls overlapping", good, "hero 313 480\nball 200 200 1 2 1\nball 220 210 1 2 1\n",
         {"levels/maps/map01.txt:3: overlaps the ball of line 2"}},
        {"rule colour no ball has", good + "\nrule colSide 5 left\n", "hero 313 480\nball 200 200 1 2 1\n",
         {"levels/lev01.txt:3: a rule names colour 5, which no ball of levels/maps/map01.txt has"}},
        {"a level without its map", good, "-",
         {"levels/lev01.txt:1: no map levels/maps/map01.txt: the level gets a stand-in layout"}},
        {"bad side and unknown words", "name \"Multi\nline\" desc X\nrule colSide 1 sideways\nspeed 3\n",
         "hero 313 480\nball 200 200 1 2 1\nballs 1\n",
         {"levels/lev01.txt:3: side \"sideways\" is not left, up, right or down",
          "levels/lev01.txt:4: unknown word \"speed\"", "levels/lev01.txt:4: unknown word \"3\"",
          "levels/maps/map01.txt:3: unknown word \"balls\"", "levels/maps/map01.txt:3: unknown word \"1\""}},
        {"malformed numbers and sizes", good, "hero 313 480\nball 1e2 200 1 2 1\nball 300 300 1 7 1\n",
         {"levels/maps/map01.txt:2: \"1e2\" is not a whole number: the ball is left out",
          "levels/maps/map01.txt:3: size 7 is not 1, 2 or 3: the ball is left out"}},
        {"no hero, no name", "desc \"x\"\n", "ball 200 200 1 2 1\n",
         {"levels/lev01.txt:1: no name: the intro shows \"<empty>\"",
          "levels/maps/map01.txt:1: no hero: the level gets a stand-in layout"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove("levels/maps/map01.txt");
        Write("levels/lev01.txt", c.level);
        if (c.map != "-") Write("levels/maps/map01.txt", c.map);
        EXPECT_EQ(Check(), c.expected) << c.what;
    }
}

TEST_F(DataCheckerTest, ManifestAndFontErrorsNameTheirOwnFileAndLine) {
    Write("levels/lev01.txt", "name \"A\" desc \"B\"\n");
    Write("levels/maps/map01.txt", "hero 313 480\nball 200 200 1 2 1\n");
    // A copy of the fonts with one descriptor command broken.
    std::filesystem::remove("fonts");
    std::filesystem::copy(data / "fonts", "fonts", std::filesystem::copy_options::recursive);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile("fonts/show.txt", bytes));
    std::string descriptor(bytes.begin(), bytes.end());
    const size_t image = descriptor.find("LayerSetImage ");
    ASSERT_NE(image, std::string::npos);
    const int line = 1 + static_cast<int>(std::count(descriptor.begin(), descriptor.begin() + image, '\n'));
    descriptor.replace(image, 14, "LayerSetImageX ");
    Write("fonts/show.txt", descriptor);
    const std::vector<std::string> problems = Check();
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].rfind("fonts/show.txt:" + std::to_string(line) + ": ", 0), 0u) << problems[0];

    // A manifest that does not parse is reported at its line, and stops the check of resources.
    std::filesystem::remove("properties");
    std::filesystem::create_directory("properties");
    Write("properties/resources.xml", "<ResourceManifest>\n<Resources id=\"Init\">\n<Image/>\n</Resources>\n");
    const std::vector<std::string> broken = Check();
    ASSERT_FALSE(broken.empty());
    EXPECT_EQ(broken[0].rfind("properties/resources.xml:3: ", 0), 0u) << broken[0];
}

}  // namespace
}  // namespace Kesto
