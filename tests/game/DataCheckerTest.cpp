// The data checker: each damaged level folder gives its file:line message,
// the shipped data checks clean, and a broken manifest or font descriptor is
// reported at its own file and line.
#include "game/DataChecker.h"
#include "game/GameApp.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Kesto {
namespace {

// Each test gets a data folder of its own under the temporary directory and works inside it,
// because the game and the checker look for their files by relative paths. The level folders in it
// are real and empty; the other parts are links to the shipped data.
class DataCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("KESTO_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "run through ctest, which says where the data is";
        data = std::filesystem::path(source) / "data";
        previous = std::filesystem::current_path();
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("zorbit_check_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same id and name would bring its old levels
        // into this one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "levels" / "maps");
        // These are links, so writing through one of them would change the shipped files. A test
        // that wants to alter such a part first removes the link and puts a directory or a copy in
        // its place.
        for (const char* part : {"images", "fonts", "music", "properties", "sounds"}) {
            std::filesystem::create_directory_symlink(data / part, folder / part);
        }
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        // The working directory is moved out of the folder before the folder is deleted.
        std::filesystem::current_path(previous);
        // remove_all deletes a symbolic link itself and does not follow it, so the shipped data
        // behind the links stays.
        std::filesystem::remove_all(folder);
    }
    // Names are relative to the scratch folder. A failed write ends just this helper and marks the
    // test as failed; the lines after the call still run.
    static void Write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(FileSystem::WriteFileAtomically(name, text.data(), text.size()));
    }
    // Runs the whole check with a new GameApp and a new checker, so nothing found or loaded by an
    // earlier call carries over. A test may therefore change files and call it again.
    std::vector<std::string> Check() {
        GameApp game;
        DataChecker checker(game);
        checker.Run();
        return checker.Problems();
    }

    // The shipped data, the directory to go back to, and the scratch folder.
    std::filesystem::path data, previous, folder;
};

TEST_F(DataCheckerTest, TheShippedDataChecksClean) {
    // Leaves the scratch folder for the real data; TearDown goes back to the first directory in
    // either case.
    std::filesystem::current_path(data);
    EXPECT_EQ(Check(), std::vector<std::string>{});
}

TEST_F(DataCheckerTest, EachDamagedLevelGivesItsFileAndLine) {
    // A single line that ends in a newline, so whatever a case appends to it starts on the second
    // line of the level file.
    const std::string good = "name \"A\" desc \"B\"\n";
    struct Case {
        const char* what;
        // A ball entry reads x, y, colour, size and a fifth number. The ball at x 610 has just 16
        // pixels left to the edge at 626, too few for its radius.
        std::string level, map;  // map "-" for none
        // The whole list must match in text, number and order, so a case also fails on an extra
        // message. An empty list means that the files are clean.
        std::vector<std::string> expected;
    };
    // Some inputs need a second look. The quoted name that runs over two lines moves the rule
    // after it to the third line. The text with the NUL byte is built with its length of 7, since
    // a plain literal would end at the NUL. With coordinates at the ends of int, adding a radius
    // in int would overflow, so the expected messages also guard the check against wrapping round
    // onto the table.
    const Case cases[] = {
        {"clean",
         good + "rule colSeq { 1 4 }\n",
         "hero 313 480\nball 200 200 1 2 1\nball 400 200 4 2 1\n",
         {}},
        {"ball off the table",
         good,
         "hero 313 480\n\nball 610 200 1 2 1\n",
         {"levels/maps/map01.txt:3: ball at (610, 200) is not wholly on the 626 x 600 table"}},
        {"two balls overlapping",
         good,
         "hero 313 480\nball 200 200 1 2 1\nball 220 210 1 2 1\n",
         {"levels/maps/map01.txt:3: overlaps the ball of line 2"}},
        {"rule colour no ball has",
         good + "\nrule colSide 5 left\n",
         "hero 313 480\nball 200 200 1 2 1\n",
         {"levels/lev01.txt:3: a rule names colour 5, which no ball of levels/maps/map01.txt has"}},
        {"a level without its map",
         good,
         "-",
         {"levels/lev01.txt:1: no map levels/maps/map01.txt: the level gets a stand-in layout"}},
        {"bad side and unknown words",
         "name \"Multi\nline\" desc X\nrule colSide 1 sideways\nspeed 3\n",
         "hero 313 480\nball 200 200 1 2 1\nballs 1\n",
         {"levels/lev01.txt:3: side \"sideways\" is not left, up, right or down",
          "levels/lev01.txt:4: unknown word \"speed\"", "levels/lev01.txt:4: unknown word \"3\"",
          "levels/maps/map01.txt:3: unknown word \"balls\"", "levels/maps/map01.txt:3: unknown word \"1\""}},
        {"malformed numbers and sizes",
         good,
         "hero 313 480\nball 1e2 200 1 2 1\nball 300 300 1 7 1\n",
         {"levels/maps/map01.txt:2: \"1e2\" is not a whole number: the ball is left out",
          "levels/maps/map01.txt:3: size 7 is not 1, 2 or 3: the ball is left out"}},
        {"no hero, no name",
         "desc \"x\"\n",
         "ball 200 200 1 2 1\n",
         {"levels/lev01.txt:1: no name: the intro shows \"<empty>\"",
          "levels/maps/map01.txt:1: no hero: the level gets a stand-in layout"}},
        {"an unquoted name gets a hint, once",
         "name My Level Two\ndesc \"x\"\n",
         "hero 313 480\nball 200 200 1 2 1\n",
         {"levels/lev01.txt:1: name \"My\" is not in quotes: only its first word is used; write name \"My "
          "Level ...\""}},
        {"an unclosed { is one problem, at its line",
         "name \"A\" desc \"B\"\nrule colSeq { 1 4\nrule colSide 1 left\n",
         "hero 313 480\nball 200 200 1 2 1\n",
         {"levels/lev01.txt:2: colSeq list without its closing \"}\": the rest of the file is read as its "
          "colours"}},
        {"coordinates near the ends of int",
         good,
         "hero 313 480\nball 2147483647 200 1 2 1\nball -2147483648 -2147483648 1 2 1\n",
         {"levels/maps/map01.txt:2: ball at (2147483647, 200) is not wholly on the 626 x 600 table",
          "levels/maps/map01.txt:3: ball at (-2147483648, -2147483648) is not wholly on the 626 x 600 "
          "table"}},
        {"a colour outside 1 to 7",
         good,
         "hero 313 480\nball 200 200 9 2 1\n",
         {"levels/maps/map01.txt:2: colour 9 is not 1 to 7: the ball is white"}},
        {"a NUL byte in a word is shown, not cut at",
         good + std::string("sp\0eed\n", 7),
         "hero 313 480\nball 200 200 1 2 1\n",
         {"levels/lev01.txt:2: unknown word \"sp\\x00eed\""}},
        {"an unclosed quote ends before the next entry",
         "name \"My Level\ndesc \"B\"\nrule colSide 1 left\n",
         "hero 313 480\nball 200 200 1 2 1\n",
         {"levels/lev01.txt:1: the quote of name is not closed: its text ends before line 2"}},
        {"a ball short of a number keeps the next ball",
         good,
         "hero 313 480\nball 200 200 1 2\nball 400 200 1 2 1\nball 400 200 1 2 1\n",
         {"levels/maps/map01.txt:2: ball needs 5 numbers",
          "levels/maps/map01.txt:4: overlaps the ball of line 3"}},
        {"a colour the sequence needs has no side",
         good + "rule colSeq { 1 4 }\nrule colSide 1 left\n",
         "hero 313 480\nball 200 200 1 2 1\nball 400 200 4 2 1\n",
         {"levels/lev01.txt:2: colour 4 must leave for the colour sequence, but no colSide rule gives it a "
          "side: the "
          "level cannot be won"}},
        {"par must be a whole number of shots",
         good + "par 0\npar\n",
         "hero 313 480\nball 200 200 1 2 1\n",
         {"levels/lev01.txt:2: par \"0\" is not a whole number of shots from 1",
          "levels/lev01.txt:3: par without a number of shots"}},
        {"in file and line order",
         good + "\nrule colSide 5 left\n\nspeed\n",
         "hero 313 480\nball 200 200 1 2 1\n",
         {"levels/lev01.txt:3: a rule names colour 5, which no ball of levels/maps/map01.txt has",
          "levels/lev01.txt:5: unknown word \"speed\""}},
    };
    for (const Case& c : cases) {
        // The level file is overwritten by each case, but a case without a map would otherwise
        // still find the map of the case before.
        std::filesystem::remove("levels/maps/map01.txt");
        Write("levels/lev01.txt", c.level);
        if (c.map != "-") Write("levels/maps/map01.txt", c.map);
        // A mismatch does not stop the loop, so one run reports all the cases that differ.
        EXPECT_EQ(Check(), c.expected) << c.what;
    }
}

TEST_F(DataCheckerTest, LinkLoopsAndFifosAreNamedAndTheLevelsAfterThemChecked) {
    const std::string good = "name \"A\" desc \"B\"\n";
    const std::string map = "hero 313 480\nball 200 200 1 2 1\n";
    // Starts with four good levels and then spoils three of them, each in its own way. Level 1
    // stays good and must give no message.
    for (int n : {1, 2, 3, 4}) {
        Write("levels/lev0" + std::to_string(n) + ".txt", good);
        Write("levels/maps/map0" + std::to_string(n) + ".txt", map);
    }
    std::filesystem::remove("levels/lev02.txt");
    // The target of a relative link is looked up from the link's own directory, so this one points
    // to itself.
    std::filesystem::create_symlink("lev02.txt", "levels/lev02.txt");
    std::filesystem::remove("levels/maps/map03.txt");
    // Opening a FIFO for reading waits until someone opens it for writing. The checker has to
    // recognise the kind of file first, or this test would hang.
    ASSERT_EQ(::mkfifo("levels/maps/map03.txt", 0644), 0);
    // The centres are 10 pixels apart, so this map has a problem of its own. Its message at the
    // end of the list proves that the two bad files before it did not stop the check.
    Write("levels/maps/map04.txt", map + "ball 210 200 1 2 1\n");  // level 4 is still checked
    EXPECT_EQ(Check(), (std::vector<std::string>{
                           "levels/lev02.txt:1: is a symbolic link loop: the game plays it as a level without files",
                           "levels/maps/map03.txt:1: is a FIFO (named pipe), not a file: the level gets a stand-in layout",
                           "levels/maps/map04.txt:3: overlaps the ball of line 2",
                       }));
}

TEST_F(DataCheckerTest, OneFailedResourceLeavesTheBallSizesKnown) {
    Write("levels/lev01.txt", "name \"A\" desc \"B\"\n");
    // The centres are 40 pixels apart. Whether that is an overlap depends on the size of the ball,
    // so the message appears only if the checker knows the size in spite of the failed picture.
    Write("levels/maps/map01.txt", "hero 313 480\nball 200 200 1 2 1\nball 240 200 1 2 1\n");
    std::vector<uint8_t> bytes;
    // Read from the shipped data and changed in memory; each case starts again from this text.
    ASSERT_TRUE(FileSystem::ReadFile((data / "properties" / "resources.xml").string(), bytes));
    const std::string shipped(bytes.begin(), bytes.end());
    struct Case {
        const char* what;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"another picture missing", "path=\"panel\"", "path=\"no_panel\""},
        {"the normal ball's picture missing", "path=\"ball_normal\"", "path=\"no_ball\""},
    };
    for (const Case& c : cases) {
        std::string manifest = shipped;
        const size_t at = manifest.find(c.from);
        // If the text were not found, the case would check a manifest that is not damaged.
        ASSERT_NE(at, std::string::npos) << c.what;
        manifest.replace(at, std::strlen(c.from), c.to);
        // The first time this removes the link, later the directory of the case before. Without it
        // the write below would go to the shipped manifest.
        std::filesystem::remove_all("properties");
        std::filesystem::create_directory("properties");
        Write("properties/resources.xml", manifest);
        const std::vector<std::string> problems = Check();
        // One message for the overlap and one for the picture: a single failed resource must not
        // set off more.
        ASSERT_EQ(problems.size(), 2u) << c.what;
        EXPECT_EQ(problems[0], "levels/maps/map01.txt:3: overlaps the ball of line 2") << c.what;
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the message begins with the path. The rest of it is left open.
        EXPECT_EQ(problems[1].rfind("properties/resources.xml:", 0), 0u) << problems[1];
    }
}

TEST_F(DataCheckerTest, APictureFarBeyondTheLayoutIsRefusedWithTheLimit) {
    Write("levels/lev01.txt", "name \"A\" desc \"B\"\n");
    Write("levels/maps/map01.txt", "hero 313 480\nball 200 200 1 2 1\n");
    std::filesystem::remove("images");
    // The link is replaced by a real copy before the picture is written, so the shipped
    // ball_hero.png is not touched.
    std::filesystem::copy(data / "images", "images", std::filesystem::copy_options::recursive);
    // One side is a single pixel over the limit and the other is tiny, which keeps the file small
    // and shows that each side is judged by itself. The limit is 4096, so the message names 4097 x
    // 2.
    ImageLib::Image huge(GameApp::kMaxPictureSide + 1, 2);
    ASSERT_TRUE(ImageLib::WritePng("images/ball_hero.png", huge));
    // The expected text holds the place of the hero's picture in the shipped manifest, so adding a
    // line above that entry means changing the number here.
    EXPECT_EQ(Check(),
              (std::vector<std::string>{"properties/resources.xml:22: Failed to load image: images/ball_hero: "
                                        "images/ball_hero.png is too large: 4097 x 2 pixels, more than the "
                                        "4096 x 4096 this program allows"}));
}

TEST_F(DataCheckerTest, TheReadmesExampleLevelChecksClean) {
    std::vector<uint8_t> bytes;
    // The README lies next to the data folder in the source tree.
    ASSERT_TRUE(FileSystem::ReadFile((data.parent_path() / "README.md").string(), bytes));
    const std::string readme(bytes.begin(), bytes.end());
    // The two blocks that start with the files' names, as a designer copies them.
    auto block = [&](const std::string& head) {
        // The heading line itself is not part of the block: the text starts after the next newline
        // and ends at the closing fence. If the heading is missing, the expectation fails and an
        // empty text comes back, as a fatal assertion cannot be used in a function that returns a
        // value.
        const size_t start = readme.find(head);
        EXPECT_NE(start, std::string::npos) << head;
        if (start == std::string::npos) return std::string();
        const size_t body = readme.find('\n', start) + 1;
        return readme.substr(body, readme.find("```", body) - body);
    };
    // The README shows level 31, but here its two parts are written as level 1, the level the
    // other tests check as well.
    Write("levels/lev01.txt", block("// levels/lev31.txt"));
    Write("levels/maps/map01.txt", block("// levels/maps/map31.txt"));
    EXPECT_EQ(Check(), std::vector<std::string>{});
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
    // One more than the newlines before the command. Counting keeps the test right when lines are
    // added to the shipped font file.
    const int line = 1 + static_cast<int>(std::count(descriptor.begin(), descriptor.begin() + image, '\n'));
    // 14 is the length of the command with its space. The X makes it a command that the descriptor
    // does not know, without moving any line.
    descriptor.replace(image, 14, "LayerSetImageX ");
    Write("fonts/show.txt", descriptor);
    const std::vector<std::string> problems = Check();
    // The first entry is read next, so an empty list has to end the test here.
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].rfind("fonts/show.txt:" + std::to_string(line) + ": ", 0), 0u) << problems[0];

    // A manifest that does not parse is reported at its line, and stops the check of resources.
    std::filesystem::remove("properties");
    std::filesystem::create_directory("properties");
    // The bare Image element stands on the third line, and the message has to name that place and
    // not the end of the file.
    Write("properties/resources.xml", "<ResourceManifest>\n<Resources id=\"Init\">\n<Image/>\n</Resources>\n");
    const std::vector<std::string> broken = Check();
    ASSERT_FALSE(broken.empty());
    EXPECT_EQ(broken[0].rfind("properties/resources.xml:3: ", 0), 0u) << broken[0];

    // Errors found only later: an unclosed tag or element where it began,
    // what stands in the way of an end tag on its own line.
    struct Case {
        const char* what;
        std::string manifest;
        std::string expected;
    };
    // Three lines, so what a case adds begins on the fourth, and the Resources element that stays
    // open in the shortened manifest began on the second.
    const std::string head = "<ResourceManifest>\n<Resources id=\"Init\">\n<SetDefaults path=\"images\" idprefix=\"image\"/>\n";
    const Case cases[] = {
        {"a missing \"/>\": the element in the way, on its own line",
         head + "<Image id=\"A\" path=\"panel\">\n<Image id=\"B\" "
                "path=\"panel\"/>\n</Resources>\n</ResourceManifest>\n",
         "properties/resources.xml:5: Unexpected element found."},
        {"a manifest cut short", head + "<Image id=\"A\" path=\"panel\"/>\n",
         "properties/resources.xml:2: Unexpected End of File: 'Resources' is not closed"},
        {"an element left open at the end", head + "<Image id=\"A\" path=\"panel\">\n\n",
         "properties/resources.xml:4: Unexpected End of File: 'Image' is not closed"},
        {"an unclosed quote",
         head + "<Image id=\"A\" path=\"panel/>\n<Image id=\"B\" path=\"panel\"/>\n\n\n</Resources>\n",
         "properties/resources.xml:4: Unexpected End of File"},
    };
    for (const Case& c : cases) {
        Write("properties/resources.xml", c.manifest);
        const std::vector<std::string> problems = Check();
        ASSERT_FALSE(problems.empty()) << c.what;
        // Just the first message is compared; a broken manifest may bring others after it.
        EXPECT_EQ(problems[0], c.expected) << c.what;
    }
}

}  // namespace
}  // namespace Kesto
