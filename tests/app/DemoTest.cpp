// The demo's records and file, byte for byte: fillers, mouse moves at the
// relative/absolute boundary, signed click codes, and the file's error texts.
#include "app/Demo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kesto {
namespace {

// Checks the recorded demo format from both ends: tests write events and compare the exact bytes
// or bit lengths, then read the same stream back through StartReading, IsDue and a call that moves
// past the event. File builds whole files field by field, so that single fields can be damaged
// before LoadFile sees them. The last test records through KestoAppBase and compares its
// crash-time file with the one a plain Demo makes from the same events. Bytes turns a Buffer into
// a vector for these comparisons.
std::vector<uint8_t> Bytes(const Buffer& buffer) {
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetByteLength());
}

// An event stores its distance from the previous one in four bits, so one step reaches at most 15
// updates. Update 40 is reached as 15 + 15 + 10: two fillers, then the key event. That makes 3 *
// 10 header bits and 8 key bits, 38 in all, held in five bytes.
TEST(DemoTest, FortyQuietUpdatesThenAKeyGiveTwoFillersAndDeltaTen) {
    Demo demo;
    demo.WriteHeader(40, false, Demo::CMD_KEY_DOWN);
    demo.stream.WriteBits(0x41, 8);
    // Filler 1111 0 11111 twice, then 0101 0 11000 and the key 10000010, lowest bit first.
    EXPECT_EQ(Bytes(demo.stream), (std::vector<uint8_t>{0xEF, 0xBF, 0xAF, 0x46, 0x10}));
    EXPECT_EQ(demo.stream.GetBitLength(), 38);

    // Reading starts on the same object that recorded, with no file in between.
    demo.StartReading();
    std::vector<std::pair<int, int>> seen;  // (update, command)
    for (int update = 0; update <= 40; ++update) {
        // A while and not an if, because several events can fall on one update. SkipPayload has to
        // follow each hit, since it moves the stream past the key's 8 bits to the next header.
        while (demo.IsDue(update)) {
            seen.push_back({update, demo.eventCommand});
            demo.SkipPayload();
        }
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{15, 31}, {30, 31}, {40, 3}}));
    EXPECT_FALSE(demo.IsDue(41));
    EXPECT_TRUE(demo.Finished());
}

// Six signed bits hold -32 to 31, so 31 and -31 still fit a relative move: 6 header bits and 2 * 6
// make 18. A step of 32 needs the absolute form: 10 header bits and 2 * 12 make 34.
TEST(DemoTest, ThirtyOnePixelsMoveRelativelyThirtyTwoAbsolutely) {
    Demo relative;
    relative.RecordMousePosition(0, 31, -31);
    // 0000 1 0, dx 011111, dy 100001 (-31 in six bits).
    EXPECT_EQ(Bytes(relative.stream), (std::vector<uint8_t>{0xD0, 0x17, 0x02}));
    EXPECT_EQ(relative.stream.GetBitLength(), 18);

    Demo absolute;
    absolute.RecordMousePosition(0, 32, 0);
    // 0000 0 00000, x 000000100000, y 0.
    EXPECT_EQ(Bytes(absolute.stream), (std::vector<uint8_t>{0x00, 0x80, 0x00, 0x00, 0x00}));
    EXPECT_EQ(absolute.stream.GetBitLength(), 34);

    // A position equal to the starting one records nothing, not even a header.
    Demo unchanged;
    unchanged.RecordMousePosition(0, 0, 0);
    EXPECT_EQ(unchanged.stream.GetBitLength(), 0);
}

// Three signed bits hold -4 to 3. A code of -1 is stored as 111 and -2 as 110, so the read must
// ask for sign extension or they would come back as 7 and 6. The largest code here, 3, is also the
// largest that fits.
TEST(DemoTest, NegativeClickCodesSurviveTheThreeBitField) {
    Demo demo;
    for (int code : {1, 2, -1, -2, 3}) demo.RecordButton(0, true, code);
    demo.StartReading();
    for (int code : {1, 2, -1, -2, 3}) {
        ASSERT_TRUE(demo.IsDue(0));
        ASSERT_TRUE(demo.eventIsMouse);
        EXPECT_EQ(demo.stream.ReadBits(1, false), 1);
        EXPECT_EQ(demo.stream.ReadBits(3, true), code);
        // Ends the event after its payload was read by hand, so that IsDue can find the next one,
        // which is also at update 0.
        demo.Consume();
    }
}

// Lays out a file in the order LoadFile expects: magic, format version, seed, product version,
// then the fields that depend on the format version, then the rest. Texts carry a two-byte length
// in front. The caller supplies the marker block and the rest as raw bytes, so their contents may
// contradict each other.
std::vector<uint8_t> File(uint32_t magic, uint32_t version, const std::string& productVersion,
                          const std::vector<uint8_t>& markerBlock, const std::vector<uint8_t>& rest,
                          const std::string& productName = "Zorbit") {
    Buffer out;
    out.WriteI32(static_cast<int>(magic));
    out.WriteI32(static_cast<int>(version));
    out.WriteI32(1234);
    out.WriteText(productVersion);
    // The product name exists from format version 3 on, the marker block from version 2 on. A
    // version 1 file goes straight from the product version to the rest.
    if (version >= 3) out.WriteText(productName);
    if (version >= 2) {
        // The block's length in bytes comes first; the marker count is the first field inside the
        // block itself.
        out.WriteI32(static_cast<int>(markerBlock.size()));
        out.WriteRaw(markerBlock.data(), static_cast<int>(markerBlock.size()));
    }
    out.WriteRaw(rest.data(), static_cast<int>(rest.size()));
    return Bytes(out);
}

TEST(DemoTest, FileRoundTripsWithMarkers) {
    Demo written;
    written.seed = 0xDEADBEEF;
    written.productVersion = "0.2";
    written.productName = "Zorbit";
    // The second marker has an empty name, so a text of length zero has to survive the round trip
    // too.
    written.markers = {{"start", 5}, {"", 700}};
    written.totalUpdates = 1000;
    written.WriteHeader(3, false, Demo::CMD_QUIT);
    Demo read;
    std::string error;
    ASSERT_TRUE(read.LoadFile(written.FileBytes(), "0.2", error, "Zorbit")) << error;
    EXPECT_EQ(read.productName, "Zorbit");
    EXPECT_EQ(read.seed, 0xDEADBEEFu);
    EXPECT_EQ(read.totalUpdates, 1000);
    ASSERT_EQ(read.markers.size(), 2u);
    EXPECT_EQ(read.markers[0].name, "start");
    EXPECT_EQ(read.markers[1].update, 700);
    EXPECT_TRUE(read.Take(Demo::CMD_QUIT, 3) || read.IsDue(3));
}

// Each row gives one file and the text it must produce. A wrong product name is reported before a
// wrong version, and only version 3 files can name another game. The rows with handwritten bytes
// stop inside a text whose length promises more, such as 6 followed by a lone 'Z', which File
// cannot produce.
TEST(DemoTest, DamagedFilesGetTheirTexts) {
    const std::vector<uint8_t> noMarkers = {0, 0, 0, 0};
    const std::vector<uint8_t> tail = {10, 0, 0, 0, 0x5F};  // total 10, one event byte
    const std::vector<uint8_t> oneMarker = {1, 0, 0, 0, 1, 0, 'a', 5, 0, 0, 0};
    // Claims two markers but holds the bytes of one, so reading the second would run past the
    // block.
    const std::vector<uint8_t> countTooHigh = {2, 0, 0, 0, 1, 0, 'a', 5, 0, 0, 0};
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* error;  // "" = accepted
    } cases[] = {
        {"good", File(Demo::MAGIC, 2, "0.2", noMarkers, tail), ""},
        {"version 1 has no marker block", File(Demo::MAGIC, 1, "0.2", {}, tail), ""},
        {"one marker", File(Demo::MAGIC, 2, "0.2", oneMarker, tail), ""},
        {"other product", File(Demo::MAGIC, 2, "1.9 beta", noMarkers, tail),
         "This demo file appears to be for '1.9 beta'"},
        {"magic", File(0x42BEEF79, 2, "0.2", noMarkers, tail), "Invalid demo file."},
        {"version 3 names its game", File(Demo::MAGIC, 3, "0.2", noMarkers, tail), ""},
        {"another game of the same version", File(Demo::MAGIC, 3, "0.2", noMarkers, tail, "Pairs"),
         "This demo file was recorded by 'Pairs 0.2', not by 'Zorbit 0.2'"},
        {"another game and version", File(Demo::MAGIC, 3, "1.0", noMarkers, tail, "Pairs"),
         "This demo file was recorded by 'Pairs 1.0', not by 'Zorbit 0.2'"},
        {"this game, another version", File(Demo::MAGIC, 3, "0.1", noMarkers, tail),
         "This demo file appears to be for '0.1'"},
        {"cut in the product name",
         std::vector<uint8_t>{0x78, 0xEF, 0xBE, 0x42, 3, 0, 0, 0, 0, 0, 0, 0, 3, 0, '0', '.', '2', 6, 0, 'Z'},
         "Invalid demo file."},
        {"version 4", File(Demo::MAGIC, 4, "0.2", noMarkers, tail), "Invalid demo file."},
        {"marker count too high", File(Demo::MAGIC, 2, "0.2", countTooHigh, tail), "Invalid demo file."},
        {"only the total left", File(Demo::MAGIC, 2, "0.2", noMarkers, {10, 0, 0, 0}), "Invalid demo file."},
        {"marker block as long as the rest", File(Demo::MAGIC, 2, "0.2", std::vector<uint8_t>(4, 0), {}),
         "Invalid demo file."},
        {"empty", {}, "Invalid demo file."},
        {"cut in the version text",
         std::vector<uint8_t>{0x78, 0xEF, 0xBE, 0x42, 2, 0, 0, 0, 0, 0, 0, 0, 9, 0, '0'},
         "Invalid demo file."},
    };
    for (const auto& c : cases) {
        Demo demo;
        std::string error;
        const bool ok = demo.LoadFile(c.file, "0.2", error, "Zorbit");
        // Acceptance and the error text must agree: an accepted file leaves the error empty.
        EXPECT_EQ(ok, c.error[0] == '\0') << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// The length field claims 0x7FFFFFFF bytes while one follows. ReadBytes has to refuse before it
// sizes the vector, and the stream then counts as finished, so nothing after the bad length is
// read as an event.
TEST(DemoTest, LengthsBeyondTheStreamEndItInsteadOfAllocating) {
    Demo demo;
    demo.WriteHeader(0, false, Demo::CMD_DATA);
    demo.stream.WriteI32(0x7FFFFFFF);
    demo.stream.WriteU8(1);
    demo.StartReading();
    ASSERT_TRUE(demo.Take(Demo::CMD_DATA, 0));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(demo.ReadBytes(bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(demo.Finished());
    EXPECT_FALSE(demo.IsDue(0));
}

}  // namespace
}  // namespace Kesto

#include "app/KestoAppBase.h"
#include "platform/FileSystem.h"

#include <filesystem>
#include <unistd.h>

namespace Kesto {
namespace {

TEST(CrashDemoTest, TheCrashHandlersDemoIsTheNormalFileEndingAtTheCrash) {
    // The process number keeps test programs running at the same time from sharing one file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kesto_crash_demo_" + std::to_string(getpid()) + ".dmo")).string();
    KestoAppBase app;
    app.productVersion = "0.2";
    app.productName = "Zorbit";
    app.recordingDemo = true;
    app.randomSeed = 4242;
    app.demoPath = path;
    // Comes after the product, seed and path are set and before any event is recorded.
    app.PrepareCrashDemo();
    app.updateNumber = 7;
    app.WriteEventHeader(Demo::CMD_KEY_DOWN);
    app.demo.stream.WriteBits(65, 8);
    app.updateNumber = 100;  // a quiet stretch before the fault
    ASSERT_NE(app.WriteDemoFileInCrash(), nullptr);
    EXPECT_EQ(app.WriteDemoFileInCrash(), nullptr);  // once only
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile(path, bytes));
    // The same bytes the normal writer makes for the same recording.
    Demo expected;
    expected.seed = 4242;
    expected.productVersion = "0.2";
    expected.productName = "Zorbit";
    expected.totalUpdates = 100;
    expected.WriteHeader(7, false, Demo::CMD_KEY_DOWN);
    expected.stream.WriteBits(65, 8);
    // The crash writer closes the quiet stretch with fillers up to the last update. From 7 to 100
    // is 93 = 6 * 15 + 3, so six full steps are followed by a filler with delta 3.
    expected.WriteHeader(100, false, Demo::CMD_FILLER);
    EXPECT_EQ(bytes, expected.FileBytes());
    Demo read;
    std::string error;
    ASSERT_TRUE(read.LoadFile(bytes, "0.2", error)) << error;
    EXPECT_EQ(read.totalUpdates, 100);
    std::filesystem::remove(path);
    app.recordingDemo = false;  // nothing more to write at exit
}

}  // namespace
}  // namespace Kesto
