// Developer diagnostics: which keys are taken, the overlays and their first
// measurement, the memory report's exact text, numbered screenshots equal to
// the presented frame, and an image dump whose page a real browser opens.
#include "app/Diagnostics.h"
#include "app/FakeClock.h"
#include "app/KestoAppBase.h"
#include "graphics/D3DInterface.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"
#include "platform/SdlPresenter.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include "app/HeadlessApp.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>

namespace Kesto {
namespace {

// Drives the developer diagnostics through key codes and checks what they leave behind: overlay
// state, report text, pixels and files. The first tests use a bare KestoAppBase with no window.
// The DiagnosticsFilesTest fixture starts a HeadlessApp in a temporary working directory, draws a
// known picture through Painted, and reads the presented frame back for comparison. The image dump
// is also loaded in Chromium, so its links and sums are checked on the page as the browser parsed
// it.
constexpr int kF = 0x70;  // VK_F1

// Records the keys that get past the developer keys. It accepts focus so that it can be made the
// focused widget, which is where key messages end up.
class KeyLog : public Widget {
public:
    void KeyDown(int key) override { keys.push_back(key); }
    bool AcceptsFocus() override { return true; }
    std::vector<int> keys;
};

TEST(DiagnosticsKeysTest, DeveloperKeysTakeF8ToF11OnlyWhenOn) {
    FakeClock clock;
    KestoAppBase app;
    app.SetClock(&clock);
    app.widgetManager = new WidgetManager();
    KeyLog widget;
    widget.Resize(0, 0, 10, 10);
    app.widgetManager->AddWidget(&widget);
    app.widgetManager->SetFocus(&widget);
    testing::internal::CaptureStderr();
    // The off pass comes first: all five keys must reach the widget in the order sent. With
    // developer keys on, F8 to F11 are swallowed and only F3 arrives.
    for (bool on : {false, true}) {
        app.developerKeysOn = on;
        widget.keys.clear();
        // Function keys have consecutive codes, so F8 is kF + 8 - 1, or 0x77. WindowProc only
        // queues the messages; ProcessMessageQueue delivers them.
        for (int f : {8, 9, 10, 11, 3}) app.WindowProc({WindowId::Main, WM_KEYDOWN, static_cast<uint32_t>(kF + f - 1), 0});
        app.ProcessMessageQueue();
        if (on) {
            EXPECT_EQ(widget.keys, (std::vector<int>{kF + 2})) << "F3 is seen and passed on";
        } else {
            EXPECT_EQ(widget.keys, (std::vector<int>{kF + 7, kF + 8, kF + 9, kF + 10, kF + 2}));
        }
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[Mode Switch] 3D-Mode: OFF"), std::string::npos) << said;
    EXPECT_NE(said.find("[Memory Usage] 3D-Mode Off"), std::string::npos) << said;
    // The widget is a local declared after app and is destroyed before it, so the manager must let
    // go of it first.
    app.widgetManager->RemoveWidget(&widget);
}

// The first UpdateOverlays call only starts the measurement, so the rate stays 0 until a full
// second has passed. F4 turns the display on in mode 0 when it was off, and moves on to mode 1
// when it was already showing.
TEST(DiagnosticsKeysTest, F4BeforeF3ShowsTheFrameRateAndTheFirstMeasurementIsZero) {
    FakeClock clock;
    KestoAppBase app;
    app.SetClock(&clock);
    Diagnostics& d = app.GetDiagnostics();
    d.DebugKey(kF + 3);  // F4 first
    EXPECT_TRUE(d.showFps);
    EXPECT_EQ(d.fpsMode, 0);
    d.UpdateOverlays();
    EXPECT_EQ(d.lastFps, 0);
    // The call at 0 ms counts as a frame, so the one at 1000 ms is number 51, and 51 frames in
    // 1000 ms give 51. The ten calls after that cover just 200 ms and leave the result alone.
    for (int i = 0; i < 60; ++i) {  // 60 frames over 1200 ms
        clock.Advance(20);
        d.UpdateOverlays();
    }
    EXPECT_EQ(d.lastFps, 51);  // 51 frames (the first at 0 ms) when 1000 ms had passed
    d.DebugKey(kF + 3);
    EXPECT_EQ(d.fpsMode, 1);
    d.DebugKey(kF + 2);  // F3 turns it off
    EXPECT_FALSE(d.showFps);
}

// Groups of three are counted from the right and the sign stays outside them, so -1234 gives
// -1,234 and not a comma after the minus. The report must also work on an application that was
// never initialised, with zeros in every row.
TEST(DiagnosticsReportTest, MemoryReportAndGrouping) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"}, {-1234, "-1,234"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(Diagnostics::Grouped(value), text) << value;
    KestoAppBase app;
    EXPECT_EQ(app.GetDiagnostics().MemoryReportText(),
              "3D-Mode Off (3D is Unsupported on this system)\r\n\r\nVideo Memory: 0/0 KB\r\n\r\n"
              "Texture Memory: 0 KB\r\nA8R8G8B8: 0 - 0 KB\r\nA4R4G4B4: 0 - 0 KB\r\nR5G6B5: 0 - 0 KB\r\n"
              "Palette8: 0 - 0 KB\r\n");
}

TEST(DiagnosticsReportTest, TexturesAreReportedUnderTheirOwnFormats) {
    // Declared before the images, so it is destroyed after them.
    KestoAppBase app;
    struct Held {
        int format;
        int64_t bytes;
    } held[] = {{D3DInterface::FORMAT_A8R8G8B8, 16384},
                {D3DInterface::FORMAT_A4R4G4B4, 8192},
                {D3DInterface::FORMAT_R5G6B5, 2048},
                {D3DInterface::FORMAT_R5G6B5, 2048}};
    // Each image gets texture data with its format and size filled in by hand, so no graphics
    // device is needed. The sizes are bytes and the report shows KB: 16384 + 8192 + 2 * 2048 =
    // 28672, which is 28 KB.
    std::vector<std::unique_ptr<MemoryImage>> images;
    for (const Held& h : held) {
        images.push_back(std::make_unique<MemoryImage>(&app));
        images.back()->Create(4, 4);
        auto data = std::make_unique<D3DTextureData>(nullptr, images.back().get());
        data->format = h.format;
        data->memorySize = h.bytes;
        images.back()->textureData = std::move(data);
    }
    const std::string text = app.GetDiagnostics().MemoryReportText();
    const std::string rows = "Texture Memory: 28 KB\r\nA8R8G8B8: 1 - 16 KB\r\nA4R4G4B4: 1 - 8 KB\r\nR5G6B5: 2 - 4 KB\r\n"
                             "Palette8: 0 - 0 KB\r\n";
    ASSERT_GE(text.size(), rows.size());
    // Compares only the end of the report, because the lines above it describe the 3D mode and
    // video memory and are not this test's subject.
    EXPECT_EQ(text.substr(text.size() - rows.size()), rows) << text;
}

// Paints bands 50 pixels high in differing colours, with a yellow diagonal that would show a
// shifted or mirrored frame. The band at y = 550 is (550 % 256, 1650 % 256, 200) = (38, 114, 200),
// so the bottom rows hold neither black nor white. The overlay tests count those two colours and
// depend on this.
class Painted : public Widget {
public:
    void Draw(Graphics* g) override {
        for (int y = 0; y < height; y += 50) {
            g->SetColor(Color(y % 256, (y * 3) % 256, 200));
            g->FillRect(0, y, width, 50);
        }
        g->SetColor(Color(255, 255, 0));
        g->DrawLine(0, 0, width - 1, height - 1);
    }
};

class DiagnosticsFilesTest : public ::testing::Test {
protected:
    // The working directory changes before Init because the diagnostics write to relative folders
    // such as _screenshots and _dump. The folder name holds the process number and the test name,
    // so tests do not see each other's files. If the first Redraw fails, the test body is skipped
    // but TearDown still runs.
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("kesto_diag_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        app.SetCommandLine(0, nullptr);
        app.Init();
        painted.Resize(0, 0, 800, 600);
        app.widgetManager->AddWidget(&painted);
        app.inMainLoop = true;
        app.forcePresent = true;
        ASSERT_TRUE(app.Redraw());
    }
    // The widget leaves the manager first, since painted is destroyed before app. The old working
    // directory is restored before the temporary one is removed, so the process does not stand in
    // a deleted folder.
    void TearDown() override {
        app.widgetManager->RemoveWidget(&painted);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path previous, folder;
    HeadlessApp app;
    Painted painted;
};

TEST_F(DiagnosticsFilesTest, ScreenshotsAreNumberedAndEqualThePresentedFrame) {
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(app.display->GetPresenter()->ReadBack(shown, w, h));
    app.developerKeysOn = true;
    // F10 twice with no redraw in between: both files must show the same frame, under consecutive
    // numbers starting at 1.
    EXPECT_TRUE(app.DebugKey(kF + 9));
    EXPECT_TRUE(app.DebugKey(kF + 9));
    for (const char* name : {"_screenshots/image1", "_screenshots/image2"}) {
        // The name is given without its extension; ReadPicture finds the file itself.
        const auto picture = ImageLib::ReadPicture(name);
        ASSERT_NE(picture, nullptr) << name;
        ASSERT_EQ(picture->width, w);
        ASSERT_EQ(picture->height, h);
        size_t differing = 0;
        // Alpha is masked out, so only the colour channels have to match.
        for (size_t i = 0; i < shown.size(); ++i) differing += (picture->bits[i] & 0xFFFFFF) != (shown[i] & 0xFFFFFF);
        EXPECT_EQ(differing, 0u) << name;
    }
    EXPECT_FALSE(std::filesystem::exists("_screenshots/image3.png"));
}

TEST_F(DiagnosticsFilesTest, TheFrameRateOverlayIsDrawnOverTheWidgetsBottomRight) {
    app.developerKeysOn = true;
    EXPECT_FALSE(app.DebugKey(kF + 2));  // F3, passed on
    // No update runs here, so the flag is set by hand before the frame is drawn again.
    app.hadUpdateSinceDraw = true;
    ASSERT_TRUE(app.Redraw());
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(app.display->GetPresenter()->ReadBack(shown, w, h));
    // The overlay: 50 pixels wide, opaque black with white text, in the corner.
    EXPECT_EQ(shown[static_cast<size_t>(h - 1) * w + (w - 50)] & 0xFFFFFF, 0u);
    // One pixel left of the box must still show the band. Column 10 of the same row serves as the
    // reference, as a band has one colour across its width and the diagonal meets this row only at
    // its right end.
    EXPECT_EQ(shown[static_cast<size_t>(h - 1) * w + (w - 51)] & 0xFFFFFF, shown[static_cast<size_t>(h - 1) * w + 10] & 0xFFFFFF);
    // "FPS: 0" in white: grey to white where the glyphs cover; the widgets
    // below have no pixel light in all three channels.
    int light = 0, white = 0;
    for (int y = h - 20; y < h; ++y)
        for (int x = w - 50; x < w; ++x) {
            const uint32_t p = shown[static_cast<size_t>(y) * w + x];
            light += ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) > 0x80 && (p & 0xFF) > 0x80;
            white += (p & 0xFFFFFF) == 0xFFFFFF;
        }
    EXPECT_GT(light, 15);
    EXPECT_GT(white, 3);
}

TEST_F(DiagnosticsFilesTest, ADesynchronisedReplaySaysSoInTheWindow) {
    // Set after Init has run, so the application starts normally and only the drawing sees a
    // replay that went wrong at update 400.
    app.playingDemo = true;
    app.desyncUpdate = 400;
    (void)app.GetDiagnostics();
    app.hadUpdateSinceDraw = true;
    ASSERT_TRUE(app.Redraw());
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(app.display->GetPresenter()->ReadBack(shown, w, h));
    // Above the replay clock in the bottom right: a black box, wider than
    // the clock, with white text. The two boxes are equally high and black
    // down their right edge, where no text reaches.
    const int clockHeight = [&] {
        // Walks up the right edge while it is black and halves the distance, as two boxes lie on
        // top of each other. With two boxes of 20 rows, y stops at h - 41, and (h - 1 - y) / 2 is
        // 20.
        int y = h - 1;
        while (y > 0 && (shown[static_cast<size_t>(y) * w + (w - 1)] & 0xFFFFFF) == 0) --y;
        return (h - 1 - y) / 2;
    }();
    ASSERT_GT(clockHeight, 0);
    int box = 0, white = 0;
    // Looks only at the upper box's rows, with two to spare, and only at columns left of the
    // clock's 50 pixels. Black and white found there must belong to the wider message.
    for (int y = h - 2 * clockHeight - 2; y < h - clockHeight; ++y)
        for (int x = w - 160; x < w - 50; ++x) {
            const uint32_t p = shown[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
            box += p == 0;
            white += p == 0xFFFFFF;
        }
    EXPECT_GT(box, 500);
    EXPECT_GT(white, 10);
}

// Returns the page as the browser sees it after parsing, or an empty string if the command cannot
// be started. The output is read to its end before the pipe is closed. The address stands in
// single quotes for the shell, so it must not contain one itself.
std::string RunBrowser(const std::string& url) {
    const std::string command = "chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage "
                                "--user-data-dir=" + (std::filesystem::temp_directory_path() / ("kesto_chromium_" + std::to_string(getpid()))).string() +
                                " --dump-dom '" + url + "' 2>/dev/null";
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), got);
    ::pclose(pipe);
    return out;
}

TEST_F(DiagnosticsFilesTest, TheImageDumpOpensInABrowserWithEveryLinkAndTheTotals) {
    // A wide and a tall image, both smaller than a thumbnail in one direction, and one of them
    // with alpha. Every thumbnail must still come out 64 pixels wide.
    MemoryImage wide, tall;
    wide.Create(30, 20);
    tall.Create(8, 90);
    wide.hasAlpha = true;
    app.developerKeysOn = true;
    EXPECT_TRUE(app.DebugKey(kF + 10));
    // The list also holds the application's own images, so the expected numbers are taken from it
    // and not fixed at two.
    const int images = static_cast<int>(app.liveImages.size());
    ASSERT_GT(images, 1);
    for (int i = 0; i < images; ++i) {
        char png[32], jpg[32];
        std::snprintf(png, sizeof png, "_dump/img%04d.png", i);
        std::snprintf(jpg, sizeof jpg, "_dump/thumb%04d.jpg", i);
        EXPECT_TRUE(std::filesystem::exists(png)) << png;
        ASSERT_TRUE(std::filesystem::exists(jpg)) << jpg;
        // Cuts off the four characters of ".jpg", because ReadPicture takes a name without
        // extension.
        const auto thumb = ImageLib::ReadPicture(std::string(jpg).substr(0, std::string(jpg).size() - 4));
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->width, 64);
    }

    // A missing browser fails the test and does not skip it.
    ASSERT_EQ(std::system("chromium --version > /dev/null 2>&1"), 0) << "the browser check needs Debian's chromium";
    const std::string dom = RunBrowser("file://" + (folder / "_dump" / "imagelist.html").string());
    ASSERT_NE(dom.find("<table"), std::string::npos) << "the browser did not render the page:\n" << dom;
    EXPECT_NE(dom.find("Total Image Allocation: "), std::string::npos);
    // Every link and picture the browser sees names a file that exists.
    std::set<std::string> targets;
    const std::regex reference("(?:href|src)=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), reference); it != std::sregex_iterator(); ++it) {
        targets.insert((*it)[1]);
    }
    // A set, so a file referenced more than once counts once. Each image contributes two names,
    // its picture and its thumbnail.
    EXPECT_EQ(targets.size(), static_cast<size_t>(2 * images));
    for (const std::string& target : targets) EXPECT_TRUE(std::filesystem::exists(folder / "_dump" / target)) << target;
    // The rows' byte counts add up to the totals row and the header.
    const std::regex rowBytes("<br>([0-9,]+) bytes</td>", std::regex::icase);
    int64_t sum = 0, last = 0;
    int rows = 0;
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), rowBytes); it != std::sregex_iterator(); ++it) {
        std::string digits = (*it)[1];
        // std::stoll stops at the first comma, so "1,234" would be read as 1 without this.
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        last = std::stoll(digits);
        sum += last;
        ++rows;
    }
    ASSERT_EQ(rows, images + 1);  // one per image and the totals row
    // The totals row matches the same pattern and comes last, so sum contains it too. Rows of 100
    // and 200 with a total of 300 sum to 600, and 600 - 300 must equal the total again.
    EXPECT_EQ(sum - last, last);
    EXPECT_NE(dom.find("Total Image Allocation: " + Diagnostics::Grouped(last) + " bytes"), std::string::npos);
}

}  // namespace
}  // namespace Kesto
