/*
 * Writes small manifests, pictures, fonts and text files into a folder, lets a resource manager
 * read and load them, and checks the resulting objects or the exact error text. ReadManifest only
 * records what the XML names; the files behind the records are opened later by LoadGroup or by
 * BeginGroupLoad with LoadNextInGroup, and the Require lookups then hand out the loaded objects.
 * The fixture shares one folder, one fake sound manager and one host among the managers of a test.
 * Tests that run a table of cases build a new manager for each case, because a recorded error
 * stays with its manager. Line numbers in expected errors count the two lines that Manifest() puts
 * before the body.
 */
#include "resources/ResourceManager.h"

#include "ResourceTestSupport.h"

#include "fonts/ImageFont.h"
#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"
#include "sound/SoundManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace Kesto;

namespace {

// Records the order in which image records load.
class TracingManager : public ResourceManager {
public:
    using ResourceManager::ResourceManager;
    // Notes the path before the base class tries to load it, so a record that fails is listed too.
    // The path is the one left after defaults and slashes have been worked out, not the text of
    // the manifest.
    bool LoadImageRecord(ImageRes& res) override {
        loaded.push_back(res.path);
        return ResourceManager::LoadImageRecord(res);
    }
    std::vector<std::string> loaded;
};

// Gives each test its own folder and manager. Read() wraps a body as a manifest and reads it, In()
// builds an absolute path for use inside the XML, and At() builds the ending that an error
// carries.
class ResourceManagerTest : public ::testing::Test {
protected:
    // Only reads the records; nothing is loaded yet. Pass false for expected when the manifest is
    // meant to be refused, and then check ErrorMessage().
    void Read(const std::string& body, bool expected = true) {
        dir.Text("resources.xml", Manifest(body));
        EXPECT_EQ(manager.ReadManifest(dir.Path("resources.xml")), expected) << manager.ErrorMessage();
    }
    std::string In(const std::string& name) const { return dir.root + "/" + name; }
    // Where a loading error says the manifest names the record.
    std::string At(int line, const std::string& manifest = "resources.xml") const {
        return " on Line " + std::to_string(line) + " in File '" + dir.Path(manifest) + "'";
    }
    // The loaded objects belong to the program, not to the manager.
    void TearDown() override { manager.UnloadGroup(""); }

    // The order of these members matters: the manager keeps pointers to the host and the sounds,
    // so it is declared last, built after them and destroyed before them.
    Folder dir;
    FakeSounds sounds;
    QuietHost host;
    TracingManager manager{&host, &sounds};
};

}  // namespace

TEST_F(ResourceManagerTest, DuplicateIdNamesLineAndFile) {
    dir.Picture("a.png", 1, 1, 0xFF000000);
    Read("<Resources id=\"Init\">\n"
         "  <Image id=\"ball\" path=\"a\"/>\n"
         "  <Image id=\"ball\" path=\"b\"/>\n"
         "</Resources>\n",
         false);
    EXPECT_EQ(manager.ErrorMessage(),
              "Resource already defined. on Line 5 in File '" + dir.Path("resources.xml") + "'");
}

TEST_F(ResourceManagerTest, ManifestErrorsCarryTheirTexts) {
    struct Case {
        const char* text;  // whole file
        const char* error;
    };
    const Case cases[] = {
        {"<Other/>", "Expecting ResourceManifest tag"},
        {"<ResourceManifest><Foo/></ResourceManifest>", "Invalid Section 'Foo'"},
        {"<ResourceManifest>hello</ResourceManifest>", "Element Not Expected 'hello'"},
        {"<ResourceManifest><Resources/></ResourceManifest>", "No id specified."},
        {"<ResourceManifest><Resources id=\"\"/></ResourceManifest>", "No id specified."},
        {"<ResourceManifest><Resources id=\"g\"><Image path=\"x\"><Image path=\"y\"/></Image></Resources>"
         "</ResourceManifest>",
         "Unexpected element found."},
        {"<ResourceManifest><Resources id=\"g\"><Bitmap path=\"x\"/></Resources></ResourceManifest>",
         "Invalid Section 'Bitmap'"},
        {"<ResourceManifest><Resources id=\"g\">text</Resources></ResourceManifest>",
         "Element Not Expected 'text'"},
        {"<ResourceManifest><Resources id=\"g\"><Image id=\"x\"/></Resources></ResourceManifest>",
         "No path specified."},
        {"<ResourceManifest><Resources id=\"g\"><Image path=\"x\" "
         "anim=\"bounce\"/></Resources></ResourceManifest>",
         "Invalid animation type."},
        {"<ResourceManifest><Resources id=\"g\"><Font path=\"Title.ttf\"/></Resources></ResourceManifest>",
         "A font file needs a size in points (1 to 500): Title.ttf"},
        {"<ResourceManifest><Resources id=\"g\"><Font path=\"Title.OTF\" "
         "size=\"0\"/></Resources></ResourceManifest>",
         "A font file needs a size in points (1 to 500): Title.OTF"},
    };
    for (const Case& c : cases) {
        // A new manager for each case, since the error of the case before would otherwise still be
        // recorded.
        TracingManager fresh(&host, &sounds);
        dir.Text("m.xml", c.text);
        EXPECT_FALSE(fresh.ReadManifest(dir.Path("m.xml"))) << c.text;
        EXPECT_EQ(fresh.ErrorMessage(), std::string(c.error) + " on Line 1 in File '" + dir.Path("m.xml") + "'")
            << c.text;
    }
    TracingManager missing(&host, &sounds);
    EXPECT_FALSE(missing.ReadManifest(dir.Path("none.xml")));
    // A file that cannot be opened has no line to point at, so this message ends with the path and
    // lacks the usual line and file.
    EXPECT_EQ(missing.ErrorMessage(), "Resource file not found: " + dir.Path("none.xml"));
}

TEST_F(ResourceManagerTest, ErrorsFoundLaterAreOnTheLineThatShowsThem) {
    struct Case {
        const char* text;  // whole file
        const char* error;
        int line;
    };
    const Case cases[] = {
        // What stands where an end tag belongs is on its own line.
        {"<ResourceManifest>\n<Resources id=\"g\">\n<Image path=\"a\">\n<Sound path=\"b\"/>\n</Resources>\n"
         "</ResourceManifest>\n",
         "Unexpected element found.", 4},
        {"<ResourceManifest>\n<Resources id=\"g\">\n<Image path=\"a\">\n\n  stray\n</Image>\n</Resources>\n"
         "</ResourceManifest>\n",
         "Unexpected element found.", 5},
        // A file cut short: the innermost element left open, where it began.
        {"<ResourceManifest><Resources id=\"Game\">", "Unexpected End of File: 'Resources' is not closed", 1},
        {"<ResourceManifest>\n\n<Resources id=\"g\">\n<Image path=\"a\"/>\n",
         "Unexpected End of File: 'Resources' is not closed", 3},
        {"<ResourceManifest>\n<Resources id=\"g\">\n<Image path=\"a\">\n\n",
         "Unexpected End of File: 'Image' is not closed", 3},
        {"\n<ResourceManifest>\n<Resources id=\"g\">\n</Resources>\n\n",
         "Unexpected End of File: 'ResourceManifest' is not closed", 2},
        // A tag itself left open stays where it began.
        {"<ResourceManifest>\n<Resources id=\"g\">\n<Image path=\"a\"\n\n", "Unexpected End of File", 3},
    };
    for (const Case& c : cases) {
        TracingManager fresh(&host, &sounds);
        dir.Text("m.xml", c.text);
        EXPECT_FALSE(fresh.ReadManifest(dir.Path("m.xml"))) << c.text;
        EXPECT_EQ(fresh.ErrorMessage(), std::string(c.error) + " on Line " + std::to_string(c.line) +
                                            " in File '" + dir.Path("m.xml") + "'")
            << c.text;
    }
}

TEST_F(ResourceManagerTest, WhitespaceOnlyManifestFailsAtOnce) {
    dir.Text("blank.xml", "  \n\n ");
    EXPECT_FALSE(manager.ReadManifest(dir.Path("blank.xml")));
    EXPECT_EQ(manager.ErrorMessage(), " on Line 3 in File '" + dir.Path("blank.xml") + "'");
}

TEST_F(ResourceManagerTest, DefaultsPrefixPathsAndIds) {
    dir.Picture("data/images/ball.png", 2, 1, 0xFF000010);
    // The default path ends in a backslash once C++ has unescaped it, and it still joins as a
    // folder with a forward slash. The image has no id, so one is made from the prefix and the
    // last part of its path: "image" + "ball".
    Read("<Resources id=\"Init\">\n"
         "<SetDefaults path=\"" + dir.root + "/data\\\" idprefix=\"image\"/>\n"
         "<Image path=\"images/ball\"/>\n"
         "</Resources>\n");
    ASSERT_TRUE(manager.LoadGroup("Init")) << manager.ErrorMessage();
    ASSERT_EQ(manager.loaded.size(), 1u);
    // The record keeps the path without an extension; finding ball.png is part of loading the
    // picture.
    EXPECT_EQ(manager.loaded[0], dir.root + "/data/images/ball");
    DDImage* image = manager.RequireImage("imageball");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 2);
    // Picture() adds the pixel's index to the given colour, so pixel 1 of 0xFF000010 is
    // 0xFF000011. A test can therefore tell the pixels of one picture apart.
    EXPECT_EQ(image->PixelAt(1, 0), 0xFF000011u);
}

// The manifest gives only a few attributes and the frame map, the delays and the cycle time are
// worked out from them. The expected numbers below follow from the column count, the delays and
// the kind of animation.
TEST_F(ResourceManagerTest, AnimationRecordsAreCompleted) {
    dir.Picture("strip.png", 6, 2, 0xFF000000);
    Read("<Resources id=\"g\">\n"
         "<Image id=\"pp\" path=\"" + In("strip") + "\" rows=\"2\" cols=\"3\" anim=\"PingPong\" framedelay=\"7\"/>\n"
         "<Image id=\"lp\" path=\"" + In("strip") + "\" cols=\"4\" anim=\"loop\" framedelay=\"10\" begindelay=\"50\"/>\n"
         "<Image id=\"map\" path=\"" + In("strip") + "\" cols=\"3\" anim=\"once\" framemap=\"2,,1\" />\n"
         "</Resources>\n");
    ASSERT_TRUE(manager.LoadGroup("g")) << manager.ErrorMessage();

    const AnimationInfo* pp = manager.RequireImage("pp")->animationInfo.get();
    ASSERT_NE(pp, nullptr);
    // Three columns run forward and back without repeating either end: 0, 1, 2, 1. That makes four
    // cels, and four times the delay of 7 is the cycle of 28.
    EXPECT_EQ(pp->frameMap, (std::vector<int>{0, 1, 2, 1}));
    EXPECT_EQ(pp->celCount, 4);
    EXPECT_EQ(pp->cycleTime, 28);
    EXPECT_EQ(manager.RequireImage("pp")->celRows, 2);
    EXPECT_EQ(manager.RequireImage("pp")->celColumns, 3);

    const AnimationInfo* lp = manager.RequireImage("lp")->animationInfo.get();
    ASSERT_NE(lp, nullptr);
    // begindelay replaces the delay of the first frame only, so the cycle is 50 + 3 * 10 = 80.
    EXPECT_EQ(lp->perFrameDelay, (std::vector<int>{50, 10, 10, 10}));
    EXPECT_EQ(lp->cycleTime, 80);

    const AnimationInfo* map = manager.RequireImage("map")->animationInfo.get();
    ASSERT_NE(map, nullptr);
    // The empty entry in "2,,1" counts as frame 0 and is not skipped, which keeps the later
    // entries in their places.
    EXPECT_EQ(map->frameMap, (std::vector<int>{2, 0, 1}));
}

TEST_F(ResourceManagerTest, GroupsLoadInIdOrderAndSoundIdsFollowLoadOrder) {
    for (const char* name : {"a", "b", "c"}) dir.Picture(std::string(name) + ".png", 1, 1, 0xFF000000);
    // The second group lists its records out of order on purpose, b before a and "two" before
    // "one", so that loading by id can be told from loading by position in the file.
    Read("<Resources id=\"first\">\n"
         "<Sound id=\"zap\" path=\"snd/zap\"/>\n"
         "</Resources>\n"
         "<Resources id=\"second\">\n"
         "<Image id=\"b\" path=\"" + In("b") + "\"/>\n"
         "<Image id=\"a\" path=\"" + In("a") + "\"/>\n"
         "<Image id=\"c\" path=\"" + In("c") + "\"/>\n"
         "<Sound id=\"two\" path=\"snd/two\" volume=\"0.5\" pan=\"-20\"/>\n"
         "<Sound id=\"one\" path=\"snd/one\" volume=\"-1\" pan=\"0\"/>\n"
         "</Resources>\n");
    EXPECT_EQ(manager.CountGroupResources("second"), 5);
    // An empty group name stands for all groups: one record in the first and five in the second.
    EXPECT_EQ(manager.CountGroupResources(""), 6);
    ASSERT_TRUE(manager.LoadGroup("first"));
    manager.BeginGroupLoad("second");
    // Counts the calls that loaded something. LoadNextInGroup() returns false both at the end of
    // the group and after a failure, so the loop alone cannot tell the two apart and
    // ErrorRecorded() is asked afterwards.
    int steps = 0;
    while (manager.LoadNextInGroup()) ++steps;
    EXPECT_EQ(steps, 5);
    EXPECT_FALSE(manager.ErrorRecorded());
    EXPECT_EQ(manager.loaded, (std::vector<std::string>{In("a"), In("b"), In("c")}));
    // Sound ids are handed out as sounds load and go on from group to group: "zap" took 0 with the
    // first group, then "one" comes before "two" by id and takes 1.
    EXPECT_EQ(manager.RequireSound("zap"), 0);
    EXPECT_EQ(manager.RequireSound("one"), 1);
    EXPECT_EQ(manager.RequireSound("two"), 2);
    ASSERT_EQ(sounds.loads.size(), 3u);
    EXPECT_EQ(sounds.loads[1], (std::pair<unsigned, std::string>{1, "snd/one"}));
    // Only "two" changes the defaults.
    EXPECT_EQ(sounds.volumes, (std::vector<std::pair<unsigned, double>>{{2, 0.5}}));
    // A volume of -1 and a pan of 0 pass nothing on to the sound manager, the same as leaving the
    // attributes out, so "one" and "zap" are absent from both lists.
    EXPECT_EQ(sounds.pans, (std::vector<std::pair<unsigned, int>>{{2, -20}}));
}

TEST_F(ResourceManagerTest, FailedLoadKeepsEarlierImagesAndStops) {
    dir.Picture("a.png", 1, 1, 0xFF000000);
    Read("<Resources id=\"g\">\n"
         "<Image id=\"a\" path=\"" + In("a") + "\"/>\n"
         "<Image id=\"b\" path=\"" + In("nothere") + "\"/>\n"
         "<Image id=\"c\" path=\"" + In("a") + "\"/>\n"
         "<Sound id=\"s\" path=\"snd/s\"/>\n"
         "</Resources>\n");
    // Images a, b and c are taken in that order and b has no file. What loaded before it stays
    // usable, and c and the sound are never started.
    EXPECT_FALSE(manager.LoadGroup("g"));
    EXPECT_EQ(manager.ErrorMessage(), "Failed to load image: " + In("nothere") + ": not found" + At(5));
    EXPECT_NE(manager.RequireImage("a"), nullptr);
    EXPECT_TRUE(sounds.loads.empty());
    // Calling on after a failure does not step over the bad record: the recorded error keeps the
    // load stopped.
    EXPECT_FALSE(manager.LoadNextInGroup());
    EXPECT_THROW(manager.RequireImage("c"), ResourceManagerException);
}

TEST_F(ResourceManagerTest, AFailedImageSaysWhyAndTooLargeAPictureIsRefused) {
    // The small picture is exactly the 64 x 48 limit and has to load; the other two exceed it by
    // one pixel, one in width and one in height, so each side is checked by itself.
    dir.Picture("small.png", 64, 48, 0xFF000000);
    dir.Picture("wide.png", 65, 2, 0xFF000000);
    dir.Picture("tall.png", 2, 49, 0xFF000000);
    dir.Text("text.png", "not a picture");
    // A folder whose name ends like a picture's is found by the search for the file, and must then
    // be refused as no regular file and not be read.
    std::filesystem::create_directories(In("folder.png"));
    struct Case {
        std::string attributes;
        std::string error;  // "" loads
    };
    const Case cases[] = {
        {"path=\"" + In("small") + "\"", ""},
        {"path=\"" + In("wide") + "\"",
         "Failed to load image: " + In("wide") + ": " + In("wide.png") +
             " is too large: 65 x 2 pixels, more than the 64 x 48 this program allows"},
        {"path=\"" + In("tall") + "\"",
         "Failed to load image: " + In("tall") + ": " + In("tall.png") +
             " is too large: 2 x 49 pixels, more than the 64 x 48 this program allows"},
        {"path=\"" + In("text") + "\"",
         "Failed to load image: " + In("text") + ": " + In("text.png") + " is damaged: Not a PNG file"},
        {"path=\"" + In("folder") + "\"",
         "Failed to load image: " + In("folder") + ": " + In("folder.png") + " is not a regular file"},
        {"path=\"" + In("small") + "\" alphaimage=\"" + In("gone") + "\"",
         "Failed to load image: " + In("gone") + ": not found"},
    };
    for (const Case& c : cases) {
        // The limits are set before loading, as they belong to the manager and apply to the
        // pictures it loads afterwards. Each case has its own manager and so starts without an
        // error.
        TracingManager fresh(&host, &sounds);
        fresh.maxPictureWidth = 64;
        fresh.maxPictureHeight = 48;
        dir.Text("m.xml", Manifest("<Resources id=\"g\"><Image id=\"x\" " + c.attributes + "/></Resources>"));
        ASSERT_TRUE(fresh.ReadManifest(dir.Path("m.xml"))) << fresh.ErrorMessage();
        EXPECT_EQ(fresh.LoadGroup("g"), c.error.empty()) << c.attributes;
        EXPECT_EQ(fresh.ErrorMessage(), c.error.empty() ? "" : c.error + At(3, "m.xml")) << c.attributes;
        // TearDown() unloads only the fixture's manager. What this one loaded is not freed by its
        // destructor and has to be unloaded here.
        fresh.UnloadGroup("");
    }
}

// A record that does not load is found in the manifest by the error alone:
// its file and line, and paths with forward slashes however the program and
// the manifest wrote them.
TEST_F(ResourceManagerTest, ALoadingErrorNamesTheManifestLineAndForwardSlashedPaths) {
    dir.Picture("small.png", 2, 2, 0xFF000000);
    // Backslashes are ordinary characters in file names on Linux, so this path opens only if the
    // manager turns them into forward slashes first. The file itself is written as props/res.xml
    // below.
    const std::string manifest = dir.root + "\\props\\res.xml";  // as a program may name it
    const std::string place = " on Line 5 in File '" + dir.root + "/props/res.xml'";
    const struct {
        std::string element;
        std::string error;
    } cases[] = {
        {"<Image id=\"i\" path=\"" + dir.root + "\\pics\\missing\"/>",
         "Failed to load image: " + dir.root + "/pics/missing: not found" + place},
        {"<Image id=\"i\" path=\"" + In("small") + "\" alphaimage=\"" + dir.root + "\\pics\\gone\"/>",
         "Failed to load image: " + dir.root + "/pics/gone: not found" + place},
        {"<Sound id=\"s\" path=\"snd\\missing\"/>", "Failed to load sound: snd/missing" + place},
        {"<Font id=\"f\" path=\"" + dir.root + "\\fonts\\none.txt\"/>",
         "Failed to load font: " + dir.root + "/fonts/none.txt" + place},
        {"<Font id=\"f\" path=\"!ref:nobody\"/>", "Ref font not found: nobody" + place},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        dir.Text("props/res.xml", Manifest("<Resources id=\"g\">\n\n" + c.element + "\n</Resources>"));
        TracingManager fresh(&host, &sounds);
        ASSERT_TRUE(fresh.ReadManifest(manifest)) << fresh.ErrorMessage();
        EXPECT_FALSE(fresh.LoadGroup("g"));
        EXPECT_EQ(fresh.ErrorMessage(), c.error);
        fresh.UnloadGroup("");
    }
}

TEST_F(ResourceManagerTest, AFolderIsNoManifest) {
    // A folder can exist under the name of a manifest, so existence alone is not enough; it is
    // reported just like a file that is not there.
    std::filesystem::create_directories(In("adir.xml"));
    EXPECT_FALSE(manager.ReadManifest(In("adir.xml")));
    EXPECT_EQ(manager.ErrorMessage(), "Resource file not found: " + In("adir.xml"));
}

TEST_F(ResourceManagerTest, ALaterManifestIsReadAfterAnEarlierLoadingError) {
    Read("<Resources id=\"first\"><Image id=\"gone\" path=\"" + In("nothere") + "\"/></Resources>\n");
    EXPECT_FALSE(manager.LoadGroup("first"));
    dir.Picture("b.png", 1, 1, 0xFF000000);
    dir.Text("second.xml", Manifest("<Resources id=\"second\"><Image id=\"b\" path=\"" + In("b") +
                                    "\"/></Resources>\n"));
    (void)manager.ReadManifest(dir.Path("second.xml"));
    // Its record is there; the earlier error still stops loading, as it should.
    EXPECT_EQ(manager.CountGroupResources("second"), 1);
    EXPECT_EQ(manager.ErrorMessage(), "Failed to load image: " + In("nothere") + ": not found" + At(3));
}

// A lookup that fails records its error only if none is recorded yet. The failed font lookup
// therefore throws with the text of the image lookup before it, so the program reports the first
// cause and not a later effect.
TEST_F(ResourceManagerTest, LookupsThrowWithTheFirstError) {
    Read("<Resources id=\"g\"><Image id=\"p\" path=\"!program\"/></Resources>\n");
    try {
        manager.RequireImage("nothing");
        FAIL() << "no throw";
    } catch (const ResourceManagerException& e) {
        EXPECT_EQ(std::string(e.what()), "Image resource not found: nothing");
    }
    try {
        manager.RequireFont("other");
        FAIL() << "no throw";
    } catch (const ResourceManagerException& e) {
        EXPECT_EQ(std::string(e.what()), "Image resource not found: nothing");
    }
    EXPECT_THROW(manager.RequireSound("x"), ResourceManagerException);
    EXPECT_THROW(manager.RequireImage("p"), ResourceManagerException);
    // A "!program" path marks a resource that the manifest does not load. Asking for it throws by
    // default and gives a null pointer with this switch on, even though an earlier error is still
    // recorded, so a caller using the switch must check for null.
    manager.tolerateMissingProgramResources = true;
    EXPECT_EQ(manager.RequireImage("p"), nullptr);
    // Such a record is not counted, so a progress display based on the count does not wait for it.
    EXPECT_EQ(manager.CountGroupResources("g"), 0);
}

TEST_F(ResourceManagerTest, UnloadGroupDeletesUntilLoadedAgain) {
    dir.Picture("a.png", 1, 1, 0xFF000000);
    Read("<Resources id=\"g\"><Image id=\"a\" path=\"" + In("a") + "\"/><Sound id=\"s\" path=\"snd/s\"/></Resources>\n");
    ASSERT_TRUE(manager.LoadGroup("g"));
    EXPECT_EQ(manager.RequireSound("s"), 0);
    // The record stays in the manifest data and only the loaded object goes, which is why the
    // lookup fails now and works again after a second LoadGroup().
    manager.UnloadGroup("g");
    EXPECT_THROW(manager.RequireImage("a"), ResourceManagerException);
    ASSERT_TRUE(manager.LoadGroup("g"));
    EXPECT_NE(manager.RequireImage("a"), nullptr);
    // The sound gets a new id, 1 after 0, so an id kept from before the unload must not be used
    // any longer.
    EXPECT_EQ(manager.RequireSound("s"), 1);
    // TearDown() unloads again after this, so unloading must also work when nothing is loaded.
    manager.UnloadGroup("");
}

TEST_F(ResourceManagerTest, AlphaImageAndAlphaGrid) {
    dir.Picture("col.png", 4, 2, 0xFF102000);
    // The grid is the size of one cel, not of the picture: 4 x 2 pixels in 2 rows and 2 columns
    // make cels of 2 x 1.
    ImageLib::Image grid(2, 1);
    grid.bits[0] = 0xFF000040;
    grid.bits[1] = 0xFF0000C0;
    ASSERT_TRUE(ImageLib::WritePng(dir.Path("grid.png"), grid));
    dir.Picture("alpha.png", 4, 2, 0xFF000080);
    dir.Picture("small.png", 3, 2, 0xFF000080);
    Read("<Resources id=\"g\">\n"
         "<Image id=\"ai\" path=\"" + In("col") + "\" alphaimage=\"" + In("alpha") + "\" nopal=\"\"/>\n"
         "<Image id=\"ag\" path=\"" + In("col") + "\" alphagrid=\"" + In("grid") + "\" rows=\"2\" cols=\"2\" nopal=\"\"/>\n"
         "</Resources>\n"
         "<Resources id=\"bad\"><Image id=\"x\" path=\"" + In("col") + "\" alphaimage=\"" + In("small") + "\"/></Resources>\n"
         "<Resources id=\"badgrid\"><Image id=\"y\" path=\"" + In("col") + "\" alphagrid=\"" + In("small") + "\"/></Resources>\n");
    ASSERT_TRUE(manager.LoadGroup("g")) << manager.ErrorMessage();
    DDImage* ai = manager.RequireImage("ai");
    // The colour comes from one picture and the alpha from the lowest byte of the other. Pixel 3
    // has colour 0x102003 and alpha 0x80 + 3, which gives 0x83102003.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ai->PixelAt(i % 4, i / 4), (0x80u + i) << 24 | (0x102000u + i)) << i;
    DDImage* ag = manager.RequireImage("ag");
    // The two grid values repeat in every cel, so the even columns get 0x40 and the odd ones 0xC0
    // in both rows.
    const uint32_t alphaAt[4] = {0x40, 0xC0, 0x40, 0xC0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ag->PixelAt(i % 4, i / 4), alphaAt[i % 4] << 24 | (0x102000u + i)) << i;

    EXPECT_FALSE(manager.LoadGroup("bad"));
    EXPECT_EQ(manager.ErrorMessage(),
              "AlphaImage size mismatch between " + In("col") + " and " + In("small") + At(7));
    // This image has no rows or columns and is one cel of 4 x 2, which the 3 x 2 grid does not
    // fit. The message is the new one: LoadGroup() does not hold on to the error of the group
    // before.
    EXPECT_FALSE(manager.LoadGroup("badgrid"));
    EXPECT_EQ(manager.ErrorMessage(),
              "GridAlphaImage size mismatch between " + In("col") + " and " + In("small") + At(8));
}

TEST_F(ResourceManagerTest, FontsByDescriptorReferenceAndFixedCell) {
    dir.Picture("glyphs.png", 8, 4, 0xFF000000);
    // The picture is named relative to the folder of the descriptor, so '../glyphs' is the
    // glyphs.png beside the fonts folder. The character is given a width of 5, one more than its 4
    // pixel wide rectangle, so the width check below cannot pass by measuring the glyph.
    dir.Text("fonts/body.txt",
             "CreateLayer Main; LayerSetImage Main '../glyphs'; LayerSetImageMap Main ('A') ((0 0 4 4));\n"
             "LayerSetCharWidths Main ('A') (5); LayerRequireTags Main (); SetDefaultPointSize 12;\n");
    // The first number is the width of a space, and pairs of a character and its width end the
    // line: A is 2 wide and B is 6. The image attribute of the record supplies the picture for it.
    dir.Text("fonts/cells.txt", "3 4 A 2 B 6\n");
    dir.Text("fonts/broken.txt", "Frob;");
    // The default path set in the first group still holds for the groups after it, as the error
    // for broken.txt shows. Fonts load by id, so fontA is there when fontB refers to it.
    Read("<Resources id=\"g\">\n"
         "<SetDefaults path=\"" + dir.root + "/fonts\"/>\n"
         "<Font id=\"fontA\" path=\"body.txt\"/>\n"
         "<Font id=\"fontB\" path=\"!ref:fontA\" tags=\"Shadow, big\"/>\n"
         "<Font id=\"fontCells\" path=\"cells.txt\" image=\"" + In("glyphs") + "\"/>\n"
         "</Resources>\n"
         "<Resources id=\"later\"><Font id=\"a\" path=\"!ref:zzz\"/><Font id=\"zzz\" path=\"body.txt\"/></Resources>\n"
         "<Resources id=\"broken\"><Font id=\"f\" path=\"broken.txt\"/></Resources>\n");
    ASSERT_TRUE(manager.LoadGroup("g")) << manager.ErrorMessage();
    auto* a = dynamic_cast<ImageFont*>(manager.RequireFont("fontA"));
    auto* b = dynamic_cast<ImageFont*>(manager.RequireFont("fontB"));
    ASSERT_TRUE(a && b);
    // A reference makes a second font with its own tags on the same font data. The use count of 2
    // is what keeps the data alive until both are gone.
    EXPECT_EQ(a->fontData, b->fontData);
    EXPECT_EQ(a->fontData->useCount, 2);
    // The tag list is split at commas with spaces removed, and tags are compared without regard to
    // case.
    EXPECT_TRUE(b->HasStyleTag("SHADOW"));
    EXPECT_TRUE(b->HasStyleTag("big"));
    EXPECT_EQ(b->tags.size(), 2u);
    EXPECT_FALSE(a->HasStyleTag("shadow"));
    EXPECT_EQ(a->CharWidth('A'), 5);
    auto* cells = dynamic_cast<ImageFont*>(manager.RequireFont("fontCells"));
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->CharWidth('B'), 6);
    EXPECT_EQ(cells->CharWidth(' '), 3);

    // "zzz" is in the same group but comes after "a" by id, so it is not loaded when the reference
    // is looked up. A reference has to point to a font that loads earlier.
    EXPECT_FALSE(manager.LoadGroup("later"));
    EXPECT_EQ(manager.ErrorMessage(), "Ref font not found: zzz" + At(9));
    EXPECT_FALSE(manager.LoadGroup("broken"));
    EXPECT_EQ(manager.ErrorMessage(), "Failed to load font: " + dir.root + "/fonts/broken.txt" + At(10));
    // A mistake inside a descriptor is told twice: the host gets the details with line and
    // command, while the manager's error only names the file. The reference that failed before it
    // sent nothing to the host.
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "Font Descriptor Error in " + dir.root +
                                  "/fonts/broken.txt\r\nUnknown Command on Line 1:\r\n\r\nFrob");
    manager.UnloadGroup("");
}

// A font the game ships: a monospaced face, so that an installed
// proportional face standing in for it would show.
TEST_F(ResourceManagerTest, FontFilesFromTheGamesDataFolder) {
    const std::string shipped = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    ASSERT_TRUE(std::filesystem::exists(shipped))
        << shipped << " is needed as the game's font (Debian package fonts-dejavu-core)";
    // copy_file does not create the folder it copies into.
    std::filesystem::create_directories(In("fonts"));
    std::filesystem::copy_file(shipped, In("fonts/Game.ttf"));
    dir.Text("fonts/Notes.otf", "not a font\n");
    Read(
        "<Resources id=\"g\">\n"
        "<SetDefaults path=\"" +
        dir.root +
        "/\"/>\n"
        "<Font id=\"title\" path=\"fonts/Game.ttf\" size=\"12\"/>\n"
        "</Resources>\n"
        "<Resources id=\"missing\"><Font id=\"m\" path=\"fonts/Gone.ttf\" size=\"12\"/></Resources>\n"
        "<Resources id=\"notfont\"><Font id=\"n\" path=\"fonts/Notes.otf\" size=\"12\"/></Resources>\n");
    ASSERT_TRUE(manager.LoadGroup("g")) << manager.ErrorMessage();
    auto* title = dynamic_cast<SysFont*>(manager.RequireFont("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->IsValid());
    // The default path ends in a slash already, and the joined path must still have only one
    // there.
    EXPECT_EQ(title->GetFilePath(), In("fonts/Game.ttf"));
    // Checked first, because two widths of 0 would also be equal and let the comparison below
    // pass.
    EXPECT_GT(title->CharWidth('i'), 0);
    EXPECT_EQ(title->CharWidth('i'), title->CharWidth('W'));

    EXPECT_FALSE(manager.LoadGroup("missing"));
    EXPECT_EQ(manager.ErrorMessage(), "Failed to load font: " + In("fonts/Gone.ttf") + ": no such file");
    EXPECT_FALSE(manager.LoadGroup("notfont"));
    EXPECT_EQ(manager.ErrorMessage(), "Failed to load font: " + In("fonts/Notes.otf") + ": not a font file");
}

TEST_F(ResourceManagerTest, SoundFailureNamesThePath) {
    Read("<Resources id=\"g\"><Sound id=\"s\" path=\"snd/missing\"/></Resources>\n");
    EXPECT_FALSE(manager.LoadGroup("g"));
    EXPECT_EQ(manager.ErrorMessage(), "Failed to load sound: snd/missing" + At(3));
    // Without a sound manager the same manifest still reads, as reading needs none. Loading the
    // sound has to fail in the ordinary way and not go through the null pointer.
    ResourceManager noSounds(nullptr, nullptr);
    ASSERT_TRUE(noSounds.ReadManifest(dir.Path("resources.xml")));
    EXPECT_FALSE(noSounds.LoadGroup("g"));
}
