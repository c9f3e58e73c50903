/*
 * Steers a replay from one chosen update to the next and tests the screen at each. Begin settles
 * the ordered list of frames and aims the application's jump at the first; AfterUpdate must then
 * run after every update, where it checks the frame that is due and aims at the next one, or at
 * the end once none are left. A failed check does not stop the replay: Fail collects the messages,
 * and Finish, called last, adds what only the end of the run can show and turns any message into
 * exit status 1.
 */
#include "app/DemoGoldens.h"

#include "app/Diagnostics.h"
#include "app/KestoAppBase.h"
#include "graphics/DDInterface.h"
#include "graphics/PixelMath.h"
#include "graphics/Surface.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"
#include "widgets/WidgetManager.h"
#include "base/StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Kesto {

namespace {

// How many of `count` pixels differ in their colour (the top byte aside), and
// the index of the first (-1 for none).
int CountDiffering(const uint32_t* a, const uint32_t* b, size_t count, int& first) {
    int differing = 0;
    first = -1;
    for (size_t i = 0; i < count; ++i) {
        // XOR leaves only the bits that differ, and the mask drops the top byte: 0xFF102030 and
        // 0x00102030 count as equal.
        if (((a[i] ^ b[i]) & 0xFFFFFFu) == 0) continue;
        if (first < 0) first = static_cast<int>(i);
        ++differing;
    }
    return differing;
}

// The screen's pixels as 0x00RRGGBB words: the draw surface's words with only
// their colour bits (the unused byte says nothing), or read back from the card.
bool ScreenWords(DDInterface& display, std::vector<uint32_t>& words, int& width) {
    // With 3D active, or without a draw surface, the pointer is null and the picture comes from
    // ReadScreen instead.
    const std::shared_ptr<Surface> surface = display.Is3DActive() ? nullptr : display.GetDrawSurface();
    if (!surface) {
        const std::unique_ptr<ImageLib::Image> screen = Diagnostics::ReadScreen(display);
        if (!screen) return false;
        width = screen->width;
        words.assign(screen->bits, screen->bits + static_cast<size_t>(screen->width) * screen->height);
        for (uint32_t& word : words) word &= 0xFFFFFFu;
        return true;
    }
    const PixelFormat& f = surface->format;
    // The words keep the surface's own channel layout, so whoever decodes them needs the same
    // format; CheckRepaint does this when it writes its picture.
    const uint32_t mask = f.redMask | f.greenMask | f.blueMask;
    width = surface->width;
    words.resize(static_cast<size_t>(surface->width) * surface->height);
    for (int y = 0; y < surface->height; ++y) {
        // Each row is fetched through Row, so nothing here assumes that the surface's rows follow
        // one another without gaps, while the output is tightly packed.
        const uint8_t* row = surface->Row(y);
        uint32_t* out = &words[static_cast<size_t>(y) * surface->width];
        if (f.bitsPerPixel == 32) {
            std::memcpy(out, row, static_cast<size_t>(surface->width) * 4);
            for (int x = 0; x < surface->width; ++x) out[x] &= mask;
        } else {
            for (int x = 0; x < surface->width; ++x) out[x] = surface->Get(x, y) & mask;
        }
    }
    return true;
}

}  // namespace

DemoGoldens::DemoGoldens(KestoAppBase& application, Options chosen)
    : app(application), options(std::move(chosen)) {}

DemoGoldens::~DemoGoldens() = default;

// Splits at commas, treating the end of the text as the last comma. Everything goes into a local
// list first, so a bad field leaves the caller's list as it was. "30,10,30" gives 10, 30.
bool DemoGoldens::ParseFrames(const std::string& text, std::vector<int>& out) {
    std::vector<int> parsed;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        int update = 0;
        if (!ParseInteger(std::string_view(text).substr(start, comma - start), update) || update < 1) return false;
        parsed.push_back(update);
        // After the last field this is one past the size, which ends the loop; a trailing comma
        // instead gives exactly the size, so the empty field behind it is still parsed.
        start = comma + 1;
    }
    // AfterUpdate walks the list forward and matches each entry once, so it must ascend without
    // repeats; unique removes only neighbours, hence the sort first.
    std::sort(parsed.begin(), parsed.end());
    parsed.erase(std::unique(parsed.begin(), parsed.end()), parsed.end());
    out = std::move(parsed);
    return true;
}

// A folder that cannot be opened gives an empty list, because the iterator made with an error code
// then equals the end. Begin relies on this in update mode, where the folder may not exist yet.
std::vector<int> DemoGoldens::FramesInFolder(const std::string& folder) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".png") continue;
        // Comparing the stem with the number written back also rejects "007.png": CheckFrame
        // builds its path from the number and would look for "7.png".
        int update = 0;
        // Only plain numbers name frames: a "172.actual.png" left beside them is not one.
        if (ParseInteger(entry.path().stem().string(), update) && update >= 1 &&
            entry.path().stem().string() == std::to_string(update)) {
            found.push_back(update);
        }
    }
    // A directory is listed in no particular order, but the replay only moves forward.
    std::sort(found.begin(), found.end());
    return found;
}

bool DemoGoldens::Begin() {
    begun = true;
    std::error_code error;
    if (options.update) {
        frames = options.frames;
        if (frames.empty()) frames = FramesInFolder(options.folder);
        if (frames.empty()) {
            const int total = app.demoTotalUpdates;
            for (const int part : {1, 2, 3, 4}) {
                // Integer division can give 0 or repeat a value in a very short demo, and both are
                // skipped: a total of 10 gives 2, 5, 7, 10, while a total of 2 gives 0, 1, 1, 2
                // and keeps 1, 2.
                const int update = total * part / 4;
                if (update >= 1 && (frames.empty() || frames.back() != update)) frames.push_back(update);
            }
        }
        // The folder is tested first because create_directories also returns false when there was
        // nothing to create.
        if (!std::filesystem::is_directory(options.folder, error) &&
            !std::filesystem::create_directories(options.folder, error)) {
            Fail("cannot make the folder " + options.folder + ": " + error.message());
            return false;
        }
    } else {
        if (!std::filesystem::is_directory(options.folder, error)) {
            Fail("there is no golden folder " + options.folder);
            return false;
        }
        frames = FramesInFolder(options.folder);
        if (frames.empty()) {
            // A test that compares nothing must not pass.
            Fail("no golden frames (<update>.png) in " + options.folder + "; write them with --update-goldens");
            return false;
        }
    }
    AimAtNextFrame();
    return true;
}

void DemoGoldens::AimAtNextFrame() {
    // At the recording's own pace no jump is set; AfterUpdate still meets each frame as its update
    // comes by.
    if (options.realTime) return;
    if (next < frames.size()) {
        app.jumpTarget = frames[next];
    } else {
        // What follows the last frame still has to replay without a desync.
        app.jumpToEnd = true;
    }
}

void DemoGoldens::AfterUpdate() {
    if (!begun) return;
    if (app.demo.Finished() && app.demo.Damage().empty() && !app.demoQuitReplayed && !app.quitting) {
        // Past the last record the game would wait for live input forever.
        Fail(FormatText("the recording ends at update %d without its quit record", app.updateNumber));
        app.Shutdown();
        return;
    }
    // While loading, the loading thread moves the progress between the two
    // paints of a check: those frames are left to the golden pictures.
    if (options.checkRepaint && !repaintFailed && !options.update && app.loadingCompleted) {
        // This runs before the golden check, whose full repaint would wipe out whatever a partial
        // paint had left behind. After the first failure the check is switched off, so one
        // leftover is not reported again at each later update.
        repaintFailed = !CheckRepaint(app.updateNumber);
    }
    // Only an exact match counts. If the replay ends before this update, the index stays where it
    // is and Finish names the frame.
    if (next >= frames.size() || app.updateNumber != frames[next]) return;
    const int update = frames[next++];
    ++checked;
    if (!CheckFrame(update)) ++failed;
    AimAtNextFrame();
}

bool DemoGoldens::CheckFrame(int update) {
    if (app.widgetManager == nullptr || app.display == nullptr) {
        Fail("frame " + std::to_string(update) + ": there is no screen to read");
        return false;
    }
    // The whole screen is painted anew, so what it shows depends on the
    // game's state alone, not on which frames the replay happened to draw.
    app.widgetManager->InvalidateAll();
    app.widgetManager->PaintScreen();
    const std::unique_ptr<ImageLib::Image> screen = Diagnostics::ReadScreen(*app.display);
    if (!screen) {
        Fail("frame " + std::to_string(update) + ": the screen could not be read");
        return false;
    }
    const std::string path = options.folder + "/" + std::to_string(update) + ".png";
    if (options.update) {
        if (!ImageLib::WritePng(path, *screen)) {
            Fail("cannot write " + path + ": " + FileSystem::WriteErrorText(errno));
            return false;
        }
        std::printf("wrote %s\n", path.c_str());
        return true;
    }
    const std::unique_ptr<ImageLib::Image> golden = ImageLib::ReadPicture(path, false);
    if (!golden) {
        Fail("cannot read " + path);
        return false;
    }
    // The sizes must agree before the pixels are compared, since one count serves for both
    // buffers.
    if (golden->width != screen->width || golden->height != screen->height) {
        Fail(FormatText("frame %d: the screen is %d x %d, %s is %d x %d", update, screen->width, screen->height,
                        path.c_str(), golden->width, golden->height));
        return false;
    }
    int first = -1;
    const int differing =
        CountDiffering(golden->bits, screen->bits, static_cast<size_t>(screen->width) * screen->height, first);
    if (differing == 0) return true;
    // The index is turned back into a position: at a width of 640, pixel 1300 is at (20, 2).
    std::string text = FormatText("frame %d: %d pixels differ from %s, the first at (%d, %d)", update, differing,
                                  path.c_str(), first % screen->width, first / screen->width);
    if (!options.failureFolder.empty()) {
        std::error_code error;
        // The error is not looked at here, as a folder that could not be made shows up when the
        // picture is written.
        std::filesystem::create_directories(options.failureFolder, error);
        const std::string actual = options.failureFolder + "/" + std::to_string(update) + ".png";
        text += ImageLib::WritePng(actual, *screen)
                    ? "; this run's frame is " + actual
                    : "; this run's frame could not be written to " + actual + " (" +
                          FileSystem::WriteErrorText(errno) + ")";
    }
    Fail(text);
    return false;
}

// Prints the message at once and keeps it; a list that is not empty is what makes Finish return 1.
void DemoGoldens::Fail(const std::string& text) {
    problems.push_back(text);
    std::fprintf(stderr, "demo test: %s\n", text.c_str());
}

// Paints twice at the same update, first only what changed and then everything, and compares the
// two. The second paint also leaves a fully painted screen, so the next check starts from a clean
// state. Without a screen there is nothing to compare and the check passes.
bool DemoGoldens::CheckRepaint(int update) {
    if (app.widgetManager == nullptr || app.display == nullptr) return true;
    std::vector<uint32_t> painted, anew;
    int width = 0;
    app.widgetManager->PaintScreen();
    // The first picture must be copied out before InvalidateAll, because the second paint goes
    // over the same screen.
    const bool readPainted = ScreenWords(*app.display, painted, width);
    app.widgetManager->InvalidateAll();
    app.widgetManager->PaintScreen();
    if (!readPainted || !ScreenWords(*app.display, anew, width) || painted.size() != anew.size() || width <= 0) {
        Fail(FormatText("update %d: the screen could not be read", update));
        return false;
    }
    ++repaintsChecked;
    int first = -1;
    const int differing = CountDiffering(painted.data(), anew.data(), anew.size(), first);
    if (differing == 0) return true;
    std::string text = FormatText(
        "update %d: the frame painted from what changed differs from the screen painted anew in %d pixels, the first "
        "at (%d, %d)",
        update, differing, first % width, first / width);
    if (!options.failureFolder.empty()) {
        // The frame as painted, for a look beside a golden frame.
        std::error_code error;
        std::filesystem::create_directories(options.failureFolder, error);
        ImageLib::Image seen(width, static_cast<int>(painted.size()) / width);
        // This repeats the choice made in ScreenWords, so the words are decoded in the layout they
        // were read in: the surface's format, or 32-bit colour when they came from ReadScreen.
        const std::shared_ptr<Surface> surface = app.display->Is3DActive() ? nullptr : app.display->GetDrawSurface();
        const PixelMath::Channels ch(surface ? surface->format : PixelFormat::X8R8G8B8());
        for (size_t i = 0; i < painted.size(); ++i) {
            seen.bits[i] = PixelMath::Pack(255, ch.Read(painted[i], 0), ch.Read(painted[i], 1), ch.Read(painted[i], 2));
        }
        // The suffix keeps this picture apart from the "<update>.png" that CheckFrame may write to
        // the same folder.
        const std::string path = options.failureFolder + "/" + std::to_string(update) + "-repainted.png";
        text += ImageLib::WritePng(path, seen) ? "; the frame painted is " + path
                                               : "; the frame painted could not be written to " + path + " (" +
                                                     FileSystem::WriteErrorText(errno) + ")";
    }
    Fail(text);
    return false;
}

int DemoGoldens::Finish(int status) {
    if (app.desyncUpdate >= 0) {
        Fail(FormatText("the replay desynchronised at update %d", app.desyncUpdate));
    }
    // Reported only when nothing else failed, since an earlier problem may be why the replay never
    // got this far.
    if (begun && next < frames.size() && problems.empty()) {
        Fail(FormatText("the replay ended at update %d, before frame %d", app.updateNumber, frames[next]));
    }
    // A replay that stopped early (a closed window, a fatal error) proves
    // nothing about the rest of the recording.
    if (app.userClosed || !app.demoQuitReplayed) {
        Fail(FormatText("the replay stopped at update %d before the recording's end", app.updateNumber));
    }
    if (status != 0 && problems.empty()) Fail(FormatText("the game ended with status %d", status));
    std::printf("demo test: %d frame%s %s, %d update%s replayed", checked, checked == 1 ? "" : "s",
                options.update ? "written" : "compared", app.updateNumber, app.updateNumber == 1 ? "" : "s");
    if (options.checkRepaint) std::printf(", repaint checked at %d", repaintsChecked);
    std::printf("%s\n", problems.empty() ? "" : ", FAILED");
    std::fflush(stdout);
    // A nonzero status has already become a problem above, so the result is 0 or 1.
    return problems.empty() ? status : 1;
}

}  // namespace Kesto
