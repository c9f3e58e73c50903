// Live reloading: a changed file reloads into the objects already handed
// out, a broken one leaves them as they were with its problem in the
// "file:line: message" form, and a changed manifest adds ids and reloads
// changed records without letting go of anything a game holds.
#include "resources/ResourceManager.h"

#include "ResourceTestSupport.h"

#include "fonts/ImageFont.h"
#include "graphics/DDImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace Kesto {
namespace {

// A mono 16-bit WAV of `count` samples.
std::string Wav(int count) {
    // Takes the value apart lowest byte first, the byte order RIFF files use: 22050 is 0x5622 and
    // comes out as the bytes 22 56 00 00 in hex.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    // Two bytes per sample, so 100 samples give 200 data bytes and a RIFF size of 236. The 36
    // counts what follows the size field ahead of the samples: 4 for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's header.
    const uint32_t bytes = static_cast<uint32_t>(count) * 2;
    // The format fields have to agree with each other: 16 bits on one channel make a block of 2
    // bytes, and 22050 blocks a second make 44100 bytes a second.
    std::string wav = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(22050) + u32(44100) +
                      u16(2) + u16(16) + "data" + u32(bytes);
    // A rising ramp. With 300 samples the last one is 29900, still inside the signed 16-bit range;
    // from i = 328 on (32800) the values would turn negative.
    for (int i = 0; i < count; ++i) wav += u16(static_cast<uint32_t>(i * 100));
    return wav;
}

// Every test starts with the group "Game" loaded from files made for it, then rewrites one of
// those files and calls Reload on it. GoogleTest builds a new fixture for each test, so the files,
// the manager and the lists of the fakes do not carry over.
class ResourceReloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pictures, the descriptor and the sound are written before the manifest is read and
        // the group loaded, as LoadGroup needs them on disk. Their first values (a 4 x 2 ball
        // starting at 0xFF102030, a width of 5) are what the tests compare against later.
        dir.Picture("images/ball.png", 4, 2, 0xFF102030);
        dir.Picture("glyphs.png", 8, 4, 0xFF000000);
        dir.Text("fonts/body.txt", Descriptor(5));
        dir.Text("sounds/shot.wav", Wav(100));
        WriteManifest("");
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs against a
        // half-loaded group. TearDown still runs.
        ASSERT_TRUE(manager.ReadManifest(dir.Path("resources.xml"))) << manager.ErrorMessage();
        ASSERT_TRUE(manager.LoadGroup("Game")) << manager.ErrorMessage();
    }
    // Runs while all members are still alive, so the group is let go before the manager, the fakes
    // it points to and the folder are destroyed.
    void TearDown() override { manager.UnloadGroup(""); }

    // The width is the one part that varies, which lets a test tell by CharWidth('A') which
    // version of the descriptor the font was made from. The layer's picture is named relative to
    // the descriptor's own folder: '../glyphs' from fonts/ is glyphs.png in the root.
    static std::string Descriptor(int width) {
        return "CreateLayer Main; LayerSetImage Main '../glyphs'; LayerSetImageMap Main ('A') ((0 0 4 4));\n"
               "LayerSetCharWidths Main ('A') (" + std::to_string(width) + "); SetDefaultPointSize 12;\n";
    }
    // The image and sound paths carry no extension, and SetDefaults puts the scratch folder in
    // front of them. That is why the expected messages name a record as root + "/images/ball" but
    // the file as root + "/images/ball.png".
    void WriteManifest(const std::string& extra) {
        dir.Text("resources.xml",
                 Manifest("<Resources id=\"Game\">\n<SetDefaults path=\"" + dir.root + "/\"/>\n"
                          "<Image id=\"imageBall\" path=\"images/ball\"/>\n"
                          "<Font id=\"fontBody\" path=\"fonts/body.txt\"/>\n"
                          "<Sound id=\"soundShot\" path=\"sounds/shot\"/>\n" + extra + "</Resources>\n"));
    }
    // Clears the problems first, so a test sees just those of its latest reload. The result is the
    // manager's count: 1 in the tests where a record reloads, 0 where the file is refused or no
    // record uses it.
    int Reload(const std::string& name) {
        problems.clear();
        return manager.ReloadFile(dir.Path(name), problems);
    }

    // The order of these members matters. The manager is given pointers to host and sounds, and as
    // members are destroyed in reverse order it goes before both of them, with the folder removed
    // last.
    Folder dir;
    FakeSounds sounds;
    QuietHost host;
    ResourceManager manager{&host, &sounds};
    std::vector<std::string> problems;
};

TEST_F(ResourceReloadTest, AChangedImageReloadsIntoTheSameObject) {
    DDImage* held = manager.RequireImage("imageBall");
    ASSERT_EQ(held->GetPixels()[0], 0xFF102030u);
    dir.Picture("images/ball.png", 6, 3, 0xFF405060);
    EXPECT_EQ(Reload("images/ball.png"), 1);
    EXPECT_TRUE(problems.empty());
    // Equal pointers are the point of the test: a game keeps the DDImage* it was given, so the new
    // size and pixels must appear in that object and not in a replacement.
    EXPECT_EQ(manager.RequireImage("imageBall"), held);
    EXPECT_EQ(held->width, 6);
    EXPECT_EQ(held->height, 3);
    EXPECT_EQ(held->GetPixels()[0], 0xFF405060u);
    // The last pixel of 6 x 3, index 17. Picture adds the index to the fill, so this also shows
    // that the whole picture was read and not just its start.
    EXPECT_EQ(held->GetPixels()[17], 0xFF405060u + 17);
    // An alpha companion made later is merged in on its own change.
    dir.Picture("images/_ball.png", 6, 3, 0xFF000080);
    // The companion's first pixel is 0xFF000080. Its low byte, 0x80, becomes the alpha of the
    // ball's first pixel, which the next check reads from the top byte.
    EXPECT_EQ(Reload("images/_ball.png"), 1);
    EXPECT_EQ(held->GetPixels()[0] >> 24, 0x80u);
}

TEST_F(ResourceReloadTest, ABrokenImageLeavesTheOldPixelsAndSaysWhere) {
    DDImage* held = manager.RequireImage("imageBall");
    dir.Text("images/ball.png", "not a picture");
    EXPECT_EQ(Reload("images/ball.png"), 0);
    ASSERT_EQ(problems.size(), 1u);
    // The path appears three times: as the "file:line" prefix, as the record's path without
    // extension, and as the file the decoder refused. A picture has no lines of text, so the line
    // is given as 1.
    EXPECT_EQ(problems[0], dir.Path("images/ball.png") + ":1: Failed to load image: " + dir.root +
                               "/images/ball: " + dir.Path("images/ball.png") +
                               " is damaged: Not a PNG file");
    EXPECT_EQ(held->width, 4);
    EXPECT_EQ(held->GetPixels()[0], 0xFF102030u);
    // The manager's own first error is not touched by a reload.
    EXPECT_FALSE(manager.ErrorRecorded());
}

TEST_F(ResourceReloadTest, APictureBeyondTheLimitIsRefusedAndSaysTheLimit) {
    DDImage* held = manager.RequireImage("imageBall");
    // Set after the group has loaded, so the limits apply to the reload alone.
    manager.maxPictureWidth = 16;
    manager.maxPictureHeight = 8;
    // Only the width breaks its limit. 17 x 2 is 34 pixels, far fewer than the 128 of 16 x 8, so a
    // check on the area would let this picture through.
    dir.Picture("images/ball.png", 17, 2, 0xFF405060);
    EXPECT_EQ(Reload("images/ball.png"), 0);
    EXPECT_EQ(problems,
              std::vector<std::string>{dir.Path("images/ball.png") + ":1: Failed to load image: " + dir.root +
                                       "/images/ball: " + dir.Path("images/ball.png") +
                                       " is too large: 17 x 2 pixels, more than the 16 x 8 this program "
                                       "allows"});
    EXPECT_EQ(held->width, 4);
    EXPECT_EQ(held->GetPixels()[0], 0xFF102030u);
}

TEST_F(ResourceReloadTest, APictureDecodedOnAnotherThreadGoesIntoTheSameObject) {
    DDImage* held = manager.RequireImage("imageBall");
    dir.Picture("images/ball.png", 6, 3, 0xFF405060);
    // The reload in three steps: the manager hands out the work, ReadPictures decodes it, and
    // ApplyPictureReloads puts the result into the held objects and reports problems.
    std::vector<ResourceManager::PictureReload> reloads =
        manager.TakePictureReloads(dir.Path("images/ball.png"));
    ASSERT_EQ(reloads.size(), 1u);
    // ReadPictures is static and gets nothing but the list, so the worker has no manager to touch.
    // Joining at once means the list is complete and no longer in use by the worker when it is
    // applied.
    std::thread([&] { ResourceManager::ReadPictures(reloads); }).join();
    EXPECT_EQ(held->width, 4);  // nothing changes before it is put in
    EXPECT_EQ(manager.ApplyPictureReloads(reloads, problems), 1);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(manager.RequireImage("imageBall"), held);
    EXPECT_EQ(held->width, 6);
    EXPECT_EQ(held->GetPixels()[17], 0xFF405060u + 17);

    dir.Text("images/ball.png", "not a picture");
    reloads = manager.TakePictureReloads(dir.Path("images/ball.png"));
    std::thread([&] { ResourceManager::ReadPictures(reloads); }).join();
    // A failed decode travels inside the list and becomes a problem only here. This path does not
    // go through Reload, so nothing clears the problems; the comparison with a single message
    // holds because the first apply left them empty.
    EXPECT_EQ(manager.ApplyPictureReloads(reloads, problems), 0);
    EXPECT_EQ(problems, std::vector<std::string>{
                            dir.Path("images/ball.png") + ":1: Failed to load image: " + dir.root +
                            "/images/ball: " + dir.Path("images/ball.png") + " is damaged: Not a PNG file"});
    EXPECT_EQ(held->width, 6);
    // Files no loaded record reads give nothing to decode.
    EXPECT_TRUE(manager.TakePictureReloads(dir.Path("images/other.png")).empty());
}

TEST_F(ResourceReloadTest, AChangedDescriptorRemakesTheFontInPlace) {
    Font* held = manager.RequireFont("fontBody");
    ASSERT_EQ(held->CharWidth('A'), 5);
    dir.Text("fonts/body.txt", Descriptor(9));
    EXPECT_EQ(Reload("fonts/body.txt"), 1);
    EXPECT_EQ(manager.RequireFont("fontBody"), held);
    EXPECT_EQ(held->CharWidth('A'), 9);
    // A broken descriptor: the old glyphs stay, the problem names its line.
    dir.Text("fonts/body.txt", "CreateLayer Main;\nFrob;\n");
    EXPECT_EQ(Reload("fonts/body.txt"), 0);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], dir.root + "/fonts/body.txt:2: Unknown Command");
    EXPECT_EQ(held->CharWidth('A'), 9);
    EXPECT_TRUE(host.errors.empty());  // no box
    // The picture the layers come from counts as the font's file too.
    dir.Text("fonts/body.txt", Descriptor(7));
    dir.Picture("glyphs.png", 8, 4, 0xFF00FF00);
    // Descriptor(7) was written without a reload of its own. Finding width 7 after the picture's
    // reload shows that the font is remade from its descriptor, not just given new pixels.
    EXPECT_EQ(Reload("glyphs.png"), 1);
    EXPECT_EQ(held->CharWidth('A'), 7);
}

TEST_F(ResourceReloadTest, AChangedSoundLoadsAgainUnderItsIdAndABrokenOneDoesNot) {
    const int id = manager.RequireSound("soundShot");
    // The setup may already have asked for this sound, so the checks look at the growth of the
    // list and not its size.
    const size_t loadsBefore = sounds.loads.size();
    dir.Text("sounds/shot.wav", Wav(300));
    EXPECT_EQ(Reload("sounds/shot.wav"), 1);
    ASSERT_EQ(sounds.loads.size(), loadsBefore + 1);
    EXPECT_EQ(sounds.loads.back(), std::make_pair(static_cast<unsigned>(id), dir.root + "/sounds/shot"));
    dir.Text("sounds/shot.wav", "RIFF garbage");
    // FakeSounds would accept this name, and its list does not grow. The damaged file is therefore
    // refused before the sound manager is asked, which leaves the sound loaded earlier in place.
    EXPECT_EQ(Reload("sounds/shot.wav"), 0);
    EXPECT_EQ(sounds.loads.size(), loadsBefore + 1);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], dir.Path("sounds/shot.wav") + ":1: Failed to load sound: " + dir.root + "/sounds/shot");
}

TEST_F(ResourceReloadTest, AChangedManifestAddsIdsAndKeepsWhatIsHeld) {
    DDImage* held = manager.RequireImage("imageBall");
    dir.Picture("images/star.png", 2, 2, 0xFFABCDEF);
    // A new record, and the ball now taken from the star's picture.
    dir.Text("resources.xml",
             Manifest("<Resources id=\"Game\">\n<SetDefaults path=\"" + dir.root + "/\"/>\n"
                      "<Image id=\"imageBall\" path=\"images/star\"/>\n"
                      "<Image id=\"imageStar\" path=\"images/star\"/>\n</Resources>\n"));
    // The count is 1 although the new manifest changes one record, adds one and drops two.
    EXPECT_EQ(Reload("resources.xml"), 1);
    // The message is evaluated only if the expectation fails, and then the list has an entry, so
    // problems[0] does not read from an empty vector.
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_EQ(manager.RequireImage("imageStar")->GetPixels()[0], 0xFFABCDEFu);
    EXPECT_EQ(manager.RequireImage("imageBall"), held);
    EXPECT_EQ(held->GetPixels()[0], 0xFFABCDEFu);
    // Removed from the manifest, still there until the group unloads.
    EXPECT_NE(manager.RequireFont("fontBody"), nullptr);
    // A manifest that does not parse changes nothing and names its line.
    dir.Text("resources.xml", Manifest("<Resources id=\"Game\">\n<Image id=\"x\" path=\"y\"\n</Resources>\n"));
    EXPECT_EQ(Reload("resources.xml"), 0);
    ASSERT_EQ(problems.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a "begins with" test. The line
    // number itself is left open.
    EXPECT_EQ(problems[0].rfind(dir.Path("resources.xml") + ":", 0), 0u) << problems[0];
    EXPECT_EQ(manager.RequireImage("imageStar")->GetPixels()[0], 0xFFABCDEFu);
    // One saved half-way (its closing tags not yet there) is no silent
    // reload: it is refused where the open element began.
    dir.Text("resources.xml", "<ResourceManifest>\n<Resources id=\"Game\">\n<SetDefaults path=\"" + dir.root +
                                  "/\"/>\n<Image id=\"imageHalf\" path=\"images/star\"/>\n");
    EXPECT_EQ(Reload("resources.xml"), 0);
    EXPECT_EQ(problems, std::vector<std::string>{dir.Path("resources.xml") +
                                                 ":2: Unexpected End of File: 'Resources' is not closed"});
    // The record for imageHalf was complete in the file, but a refused manifest adds none of its
    // records.
    EXPECT_THROW(manager.RequireImage("imageHalf"), ResourceManagerException);
}

TEST_F(ResourceReloadTest, FilesNoRecordReadsReloadNothing) {
    dir.Text("notes.txt", "hello");
    EXPECT_EQ(Reload("notes.txt"), 0);
    EXPECT_TRUE(problems.empty());
    dir.Picture("images/ballroom.png", 2, 2, 0xFF000000);  // a longer name that starts alike
    // The name begins with "images/ball", the path of a loaded record, so matching files to
    // records by prefix would wrongly reload the ball.
    EXPECT_EQ(Reload("images/ballroom.png"), 0);
}

}  // namespace
}  // namespace Kesto
