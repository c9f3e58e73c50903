// The application object's lifecycle: construction, command line, Init,
// Start, Shutdown and destruction, plus the small services (message boxes,
// the error log, URLs, volumes, strings).
//
// Sections: construction and images for resources; strings and version;
// command line; Init and Start; messages and errors; URLs; volumes.
#include "app/KestoAppBase.h"

#include "app/Diagnostics.h"
#include "app/LiveReload.h"
#include "app/MTRand.h"
#include "app/RunStatistics.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "graphics/D3DInterface.h"
#include "graphics/DDInterface.h"
#include "imagelib/ImageLib.h"
#include "resources/ResourceManager.h"
#include "platform/SignalWatcher.h"
#include "platform/SystemCursor.h"
#include "platform/Threads.h"
#include "platform/VersionBlock.h"
#include "sound/BassMusicInterface.h"
#include "sound/DSoundManager.h"
#include "sound/FModMusicInterface.h"
#include "sound/MusicInterface.h"
#include "sound/SoundInstance.h"
#include "crash/CrashHandler.h"
#include "net/HTTPTransfer.h"
#include "base/StringUtil.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <ctime>
// Last: its macros must not touch the names of the headers above.
#include "devtools/TunableValues.h"

namespace Kesto {

// Set by the constructor and cleared by the destructor. The crash report reads it from the signal
// handler, so it has to be null whenever no application exists.
KestoAppBase* gApp = nullptr;

namespace {

// Folders named on the command line are relative to where the program was
// started; it moves into its data folder before it uses them.
std::string AbsolutePath(const std::string& path) {
    // The overload with an error code does not throw; on failure the path comes back as it was
    // given. The normalising works on the text alone, so "/home/u/../data" becomes "/home/data"
    // without a look at the disk.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(FileSystem::NativePath(path), error);
    return error ? path : absolute.lexically_normal().string();
}

// GetProgramInfoText for the fault handler: the same lines, formatted without
// allocating, since it runs inside the signal handler.
class ProgramInfoForCrash : public CrashInfoSource {
public:
    size_t WriteProgramInfo(char* out, size_t capacity) noexcept override {
        KestoAppBase* app = gApp;
        if (app == nullptr) return 0;
        // The unsigned difference stays right when the tick count wraps past zero. A run of 3725
        // seconds is written as 01:02:05.
        const uint32_t seconds = (app->GetClock().GetTickCount() - app->startTick) / 1000;
        SignalSafeText text(out, capacity);
        text.Add("Product: ").Add(app->productName.c_str()).Add("\r\n");
        text.Add("Version: ").Add(app->productVersion.c_str()).Add("\r\n");
        text.Add("Time Loaded: ").Decimal(seconds / 3600, 2).Add(":").Decimal((seconds / 60) % 60, 2).Add(":");
        text.Decimal(seconds % 60, 2).Add("\r\n");
        text.Add("Fullscreen: ").Add(app->windowedNow ? "No" : "Yes").Add("\r\n");
        text.Add("Primary ThreadId: ").Hex(app->mainThreadId).Add("\r\n");
        return text.Length();
    }
};
// A static object, so the handler's pointer to it stays valid without any allocation. It holds no
// state and reads everything through gApp.
ProgramInfoForCrash programInfoForCrash;

// The deliberate fault of "-crash": a real write through a null pointer, so
// the crash reporter sees what it sees for a genuine fault. The sanitizers
// must not report it first. The store itself is volatile: an optimiser may
// drop a plain store through a pointer it can prove is null.
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteThroughNull() {
    // The pointer itself is volatile as well, so its value has to be read back and cannot be
    // assumed to be null.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 0;
}

}  // namespace

KestoAppBase::KestoAppBase() : clock(&SystemClock::Instance()) {
    gApp = this;
    printStatistics = RunStatistics::RequestedByEnvironment();
    // The program is made on its main thread; a fault while the command
    // line is read (-crash) already names this thread.
    mainThreadId = Threads::CurrentThreadId();
    // The registry has to be in place before the first image is made, since images announce
    // themselves to the current one.
    ImageRegistry::SetCurrent(this);
    // From here on a crash report describes the running program.
    CrashHandler::SetApplicationState(true, false);
    CrashHandler::SetInfoSource(&programInfoForCrash);
    // This tick is the zero point for the loading time and the "Time Loaded" line. The two present
    // times start from it too, so Redraw measures its first intervals from the program's start and
    // not from tick 0.
    startTick = clock->GetTickCount();
    lastPresentTime = startTick;
    nextPresentTime = startTick;
    // Only the default name: -demofile replaces it when the command line is parsed.
    demoPath = demoFileBase + ".dmo";
    productVersion = ReadProductVersion(FileSystem::ExecutablePath());
    // Made here, once, so a game's constructor may already use it; the sound
    // manager it loads sounds into joins it in Init.
    resourceManager = new ResourceManager(this, nullptr);
    // These are defaults. SetString overwrites by id, so a later call with the same id replaces
    // the text.
    SetString("DIALOG_BUTTON_OK", "OK");
    SetString("DIALOG_BUTTON_CANCEL", "CANCEL");
    SetString("UPDATE_CHECK_TITLE", "Update Check");
    SetString("UPDATE_CHECK_BODY", "Checking if there are any updates available for this product ...");
    SetString("UP_TO_DATE_TITLE", "Up to Date");
    SetString("UP_TO_DATE_BODY", "There are no updates available for this product at this time.");
    SetString("NEW_VERSION_TITLE", "New Version");
    SetString("NEW_VERSION_BODY",
              "There is an update available for this product.  Would you like to visit the web site to "
              "download it?");
}

KestoAppBase::~KestoAppBase() {
    // The crash handler lets go of this object first, so a fault during the teardown does not read
    // members that are already gone.
    CrashHandler::SetInfoSource(nullptr);
    CrashHandler::SetApplicationState(false, false);
    if (recordingDemo) CrashHandler::SetDemoSource(nullptr);
    // Does nothing after a normal quit. For an application destroyed without one, it stops the
    // cursor thread, which uses the display, before the display is deleted below.
    Shutdown();
    acceleration.AskAtExit();
    // The hook set in Init captures this object, so it must not outlive it.
    if (initDone) TunableValues::Instance().SetMessageHook(nullptr);
    // Diagnostics holds a reference to the application and draws over the widget manager's screen,
    // so it goes before them.
    diagnostics.reset();
    WriteDemoFile();
    if (recordingDemo || playingDemo) HTTPTransfer::SetDemoHook(nullptr);
    // Closed dialogs waiting in the queue are already out of the registry, so nothing is deleted
    // twice. The queue is emptied again after the open dialogs, because deleting them may queue
    // more widgets.
    EmptyDeferredDeletes();
    DeleteAllDialogs();
    EmptyDeferredDeletes();
    delete widgetManager;
    widgetManager = nullptr;
    // Images unregistering while the display goes must not reach it.
    DDInterface* oldDisplay = display;
    display = nullptr;
    delete oldDisplay;
    delete music;
    music = nullptr;
    delete soundManager;
    soundManager = nullptr;
    delete resourceManager;
    resourceManager = nullptr;
    mainWindow.Destroy();
    AwaitLoadingThread();
    SystemCursor::Release();
    if (loadingThread.joinable()) loadingThread.join();
    if (cursorThread.joinable()) cursorThread.join();
    // Cleared only if it still points here, so an application made later keeps its place. The
    // image registry below follows the same rule.
    if (gApp == this) gApp = nullptr;
    if (ImageRegistry::Current() == this) ImageRegistry::SetCurrent(nullptr);
    // The single-instance claim is given up last, so another copy cannot take it while this one is
    // still closing down.
    instance.Release();
}

void KestoAppBase::RegisterImage(MemoryImage* image) {
    // The lock lets images be made and destroyed on more than one thread at a time.
    std::lock_guard<std::mutex> hold(liveImagesLock);
    liveImages.insert(image);
}

void KestoAppBase::UnregisterImage(MemoryImage* image) {
    std::lock_guard<std::mutex> hold(liveImagesLock);
    liveImages.erase(image);
    // The destructor sets the display to null before deleting it, and this test then keeps late
    // images away from it.
    if (display != nullptr) display->RemoveImageTexture(image);
}

MemoryImage* KestoAppBase::LoadImageFile(const std::string& path) {
    std::unique_ptr<ImageLib::Image> picture = ImageLib::ReadPicture(path);
    // Null means the picture could not be read. Otherwise the caller owns the image; the registry
    // only notes that it exists.
    if (!picture) return nullptr;
    auto* image = new DDImage(display);
    image->SetPixels(picture->bits, picture->width, picture->height);
    return image;
}

MemoryImage* KestoAppBase::CopyImage(MemoryImage* image) {
    if (image == nullptr) return nullptr;
    auto* copy = new DDImage(display);
    // Only the pixels and the size are carried over; other settings of the source image are not.
    // The caller owns the copy.
    copy->SetPixels(image->GetPixels(), image->width, image->height);
    return copy;
}

void KestoAppBase::ReadResourceManifest() {
    if (!resourceManager->ReadManifest("properties\\resources.xml")) {
        FatalErrorBox(resourceManager->ErrorMessage());
        // Someone who started the program from elsewhere needs to know where it looked.
        if (resourceManager->ErrorMessage().rfind("Resource file not found: ", 0) == 0) {
            // Printed only when the message begins with the "not found" text. Other manifest
            // errors do not depend on the folder.
            std::fprintf(stderr, "(looked in the folder %s)\n", FileSystem::WorkingDirectory().c_str());
        }
        ExitProcess(1);
    }
}

void KestoAppBase::ReportResourceError(bool exitAfter) {
    // The resource manager's own message is used while there is a manager; the plain text covers
    // the time after the destructor has deleted it.
    FatalErrorBox(resourceManager != nullptr ? resourceManager->ErrorMessage() : std::string("Resource error"));
    if (exitAfter) ExitProcess(1);
}

// --- strings and version -------------------------------------------------

void KestoAppBase::SetString(const std::string& id, const std::string& text) { strings[id] = text; }

std::string KestoAppBase::GetString(const std::string& id, const std::string& defaultText) const {
    auto it = strings.find(id);
    // The default stands in only for an id that was never set. A string set to empty comes back
    // empty.
    return it == strings.end() ? defaultText : it->second;
}

std::string KestoAppBase::ReadProductVersion(const std::string& path) {
    return VersionBlock::ReadProductVersion(path);
}

std::string KestoAppBase::FindDataFolder() const {
    const std::string executableFolder = DirectoryPart(FileSystem::ExecutablePath(), false);
    const std::string found = FileSystem::FindDataFolder(executableFolder, DataFolderName(), "properties/resources.xml");
    // Without one, the executable's folder, where the missing manifest is then reported.
    return found.empty() ? executableFolder : found;
}

std::string KestoAppBase::DataFolderName() const {
    // The name doubles as the program's name in the usage text and the error messages.
    return dataFolderName.empty() ? LowerCase(productName) : dataFolderName;
}

std::string KestoAppBase::UserDataFolder() const {
    const char* home = std::getenv("XDG_DATA_HOME");
    std::string base;
    // The XDG rules want an absolute path here, so a relative value is ignored like a missing one.
    if (home != nullptr && home[0] == '/') {
        base = home;
    } else {
        const char* user = std::getenv("HOME");
        // With no home folder either, the result is empty and names no user folder.
        if (user == nullptr || *user == '\0') return {};
        base = std::string(user) + "/.local/share";
    }
    // With HOME at /home/u and no XDG_DATA_HOME, the result is /home/u/.local/share/ followed by
    // the registry key, or by the product name when no key is set.
    return base + "/" + FileSystem::NativePath(registryKey.empty() ? productName : registryKey);
}

// --- developer diagnostics -------------------------------------------------

Diagnostics& KestoAppBase::GetDiagnostics() {
    // Made on first use. Redraw tests the pointer directly, so a run that never asks for
    // diagnostics pays nothing for them.
    if (!diagnostics) diagnostics = std::make_unique<Diagnostics>(*this);
    return *diagnostics;
}

bool KestoAppBase::DebugKey(int key) { return GetDiagnostics().DebugKey(key); }

void KestoAppBase::SwitchAccelerationFromKey() {
    acceleration.ToggleByDeveloperKey();
    // The time the switch takes would otherwise count as elapsed and be caught up in a burst of
    // updates.
    ResetTiming();
}

std::string KestoAppBase::AccelerationVerdict() const { return acceleration.Verdict(); }

int64_t KestoAppBase::VideoMemoryUsed() const {
    const D3DInterface* d3d = display != nullptr ? display->GetD3D() : nullptr;
    return d3d != nullptr ? d3d->TextureBytes() : 0;
}

int64_t KestoAppBase::VideoMemoryTotal() const {
    // The shift by 20 turns megabytes into bytes: 256 gives 268435456. An unknown size is reported
    // as 0.
    return acceleration.videoMemoryMB > 0 ? acceleration.videoMemoryMB << 20 : 0;
}

void KestoAppBase::ResetTiming() {
    // Both have to be reset. A stale mark would let the next AccumulateElapsed add the whole gap
    // again, up to its limit of 1000 ms, which is 100 updates at 10 ms each.
    clockMark = clock->GetTickCount();
    elapsedMs = 0;
}

// --- command line --------------------------------------------------------

std::string KestoAppBase::UsageText() const {
    // This text is written by hand and not derived from the parser, so a switch added to
    // HandleCommandLineParam needs its line here too.
    std::string text = "Usage: " + DataFolderName() + " [switch ...]\n"
                       "  -record              record this run into the demo file\n"
                       "  -recnum[=N]          record into the next numbered demo file, keeping N (5)\n"
                       "  -play                play back the demo file\n"
                       "  -playnum[=N]         play back the numbered demo file N places from the newest (1)\n"
                       "  -demofile=NAME       the demo file (default \"" + demoFileBase + ".dmo\")\n"
                       "  -crash               fault at once, to try the crash report\n"
                       "  -screensaver         run as a screen saver: any input ends it\n"
                       "  --watch              reload data files as they are written (also KESTO_WATCH=1)\n"
                       "  --statistics         print the run's figures (display, loading, frames) to stderr\n"
                       "                       (also KESTO_STATISTICS=1)\n"
                       "  --data=FOLDER        read the data from FOLDER\n"
                       "  --goldens=FOLDER     with -play: compare the frames FOLDER/<update>.png with the\n"
                       "                       replay's and end with status 1 on a difference or a desync\n"
                       "  --update-goldens     write those frames instead (the ones in FOLDER, the updates of\n"
                       "                       --golden-frames=N,N,..., or four spread over the demo)\n"
                       "  --golden-realtime    replay at the recording's pace, not as fast as possible\n"
                       "  --golden-failures=FOLDER  write a frame that differs into FOLDER\n"
                       "  --check-repaint      also check after every update that painting only what changed\n"
                       "                       gives the screen a whole repaint gives\n"
                       "  --help               show this text and quit\n"
                       "  --version            show the name and version and quit\n";
    return text;
}

void KestoAppBase::SetCommandLine(int argc, const char* const* argv) {
    // Rebuild the single command-line text the parser expects: arguments with
    // spaces (or empty ones) are quoted, so each argument stays one parameter.
    commandLine.clear();
    // The arguments game and "-demofile=my run.dmo" become: game "-demofile=my run.dmo". The
    // quotes go around the whole argument, and a null argument counts as an empty one.
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] != nullptr ? argv[i] : "";
        if (i > 0) commandLine += ' ';
        const bool quote = arg.empty() || arg.find(' ') != std::string::npos;
        if (quote) commandLine += '"';
        for (char c : arg) {
            // Quote marks inside an argument are dropped, because the parser has no escape for
            // them and would take each one as the start or end of a quoted part.
            if (c != '"') commandLine += c;
        }
        if (quote) commandLine += '"';
    }
}

void KestoAppBase::ParseCommandLine() {
    // Init parses only when this is not set, so a program may parse early without the switches
    // being applied twice.
    commandLineParsed = true;
    // The subclass has named the product by now; "-crash" reports it.
    CrashHandler::SetProductInfo(productName, productVersion);
    ParseCommandLineText(commandLine);
    // Called again because the crash state includes whether a demo is playing, which is known only
    // after parsing.
    CrashHandler::SetApplicationState(true, playingDemo);
}

void KestoAppBase::ParseCommandLineText(const std::string& text) {
    size_t pos = 0;
    // Skip the program name: a quoted one ends at its closing quote, otherwise at the first space.
    if (!text.empty() && text[0] == '"') {
        const size_t close = text.find('"', 1);
        // A name without its closing quote takes up the whole text, and no parameters are left.
        pos = close == std::string::npos ? text.size() : close + 1;
        if (pos < text.size() && text[pos] == ' ') ++pos;
    } else {
        const size_t space = text.find(' ');
        pos = space == std::string::npos ? text.size() : space + 1;
    }
    // Without this return the call after the loop would pass an empty key, which counts as an
    // unknown switch and ends the program.
    if (pos >= text.size()) return;

    std::string key, value;
    bool quoted = false;
    bool inValue = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            // Quotes only switch the state and are not kept. So -play "--data=/a b" gives the
            // pairs "-play" with an empty value and "--data" with "/a b".
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            HandleCommandLineParam(key, value);
            key.clear();
            value.clear();
            inValue = false;
        } else if (c == '=') {
            inValue = true;
        } else if (inValue) {
            value += c;
        } else {
            key += c;
        }
    }
    // The last parameter has no space after it, so the loop has not handed it over yet.
    HandleCommandLineParam(key, value);
}

void KestoAppBase::HandleCommandLineParam(const std::string& key, const std::string& value) {
    if (key == "-play") {
        // Recording and playback exclude each other. Each of the four switches sets both flags, so
        // the last one given wins.
        playingDemo = true;
        recordingDemo = false;
    } else if (key == "-record") {
        recordingDemo = true;
        playingDemo = false;
    } else if (key == "-recnum") {
        recordingDemo = true;
        playingDemo = false;
        int count = 0;
        // A missing, unreadable or non-positive number falls back to 5: "-recnum" keeps 5 files
        // and "-recnum=3" keeps 3.
        if (!ParseInteger(value, count) || count <= 0) count = 5;
        demoKeepCount = count;
    } else if (key == "-playnum") {
        playingDemo = true;
        recordingDemo = false;
        int back = 0;
        if (!ParseInteger(value, back) || back < 1) back = 1;
        demoPlayBack = back;
    } else if (key == "-demofile") {
        demoPath = value;
    } else if (key == "-crash") {
        // A deliberate fault, so the crash reporter can be tried out.
        WriteThroughNull();
    } else if (key == "-screensaver") {
        screensaverMode = true;
    } else if (key == "--watch") {
        watchRequested = true;
    } else if (key == "--statistics") {
        printStatistics = true;
    } else if (key == "--data" && !value.empty()) {
        // Made absolute at once, since Init changes the working directory later. With an empty
        // value the switch falls through to the unknown-switch branch and ends the program.
        dataFolderSwitch = AbsolutePath(value);
    } else if (key == "--goldens" && !value.empty()) {
        // A folder here is what turns the golden test on. Init checks later that a replay was
        // asked for, so the order of the switches does not matter.
        goldenOptions.folder = AbsolutePath(value);
    } else if (key == "--update-goldens") {
        goldenOptions.update = true;
    } else if (key == "--golden-realtime") {
        goldenOptions.realTime = true;
    } else if (key == "--check-repaint") {
        goldenOptions.checkRepaint = true;
    } else if (key == "--golden-failures" && !value.empty()) {
        goldenOptions.failureFolder = AbsolutePath(value);
    } else if (key == "--golden-frames") {
        if (!DemoGoldens::ParseFrames(value, goldenOptions.frames)) {
            std::fprintf(stderr, "%s: --golden-frames wants updates above 0 separated by commas, not \"%s\"\n",
                         DataFolderName().c_str(), value.c_str());
            ExitProcess(1);
        }
    } else if (key == "--help") {
        std::fputs(UsageText().c_str(), stdout);
        // Leaves before Init has opened the display, so the switch also works where there is none.
        ExitProcess(0);
    } else if (key == "--version") {
        std::printf("%s %s\n", productName.c_str(), productVersion.c_str());
        ExitProcess(0);
    } else {
        std::fprintf(stderr, "%s: unknown switch \"%s\"; try --help\n", DataFolderName().c_str(), key.c_str());
        FatalErrorBox("Invalid Command Line Param: " + key);
        // A fatal error is a failure: the exit status says so.
        ExitProcess(1);
    }
}

// --- Init and Start ------------------------------------------------------

void KestoAppBase::Init() {
    // First, so a signal during start-up takes the end-of-session path.
    SignalWatcher::Install();
    // Taken again, so the thread that runs Init counts as the main one in the crash report, even
    // if another thread made the object.
    mainThreadId = Threads::CurrentThreadId();
    // Init does nothing once the program has begun to quit. Start makes the same test, so a caller
    // may run both without checking in between.
    if (quitting) return;

    // The command line first: --help and --version need no display.
    if (!commandLineParsed) ParseCommandLine();

    std::string videoError;
    if (!Desktop::InitVideo(videoError)) {
        std::fprintf(stderr, "%s cannot start: the video system failed (%s).\n", title.c_str(), videoError.c_str());
        ExitProcess(1);
    }

    if (screensaverMode) singleInstance = false;
    const bool goldenTest = !goldenOptions.folder.empty();
    if (goldenTest) {
        if (!playingDemo) {
            std::fprintf(stderr, "%s: --goldens needs a replay (-play or -playnum)\n", DataFolderName().c_str());
            ExitProcess(1);
        }
        // Tests run side by side, and a copy already running must not make one pass unseen.
        singleInstance = false;
    }
    if (singleInstance) {
        const SingleInstance::Result taken = instance.Acquire(productName, "Notify" + productName);
        if (taken == SingleInstance::Result::AlreadyRunning) {
            // The running copy has answered, so this start has done its work and ends with status
            // 0. A copy that stays silent leads to the message and status 1 below.
            if (instance.HolderAnswered()) ExitProcess(0);
            // The copy holding the lock shows no window to come to the front:
            // leaving without a word would look like a program that never starts.
            const std::string holder =
                instance.HolderProcess() > 0 ? " (process " + std::to_string(instance.HolderProcess()) + ")" : "";
            MessageBox(productName + " is already running" + holder +
                           " but did not answer: it may be waiting on a message box, or be stuck. Close it, or end "
                           "it" +
                           (instance.HolderProcess() > 0 ? " with: kill " + std::to_string(instance.HolderProcess())
                                                         : std::string()) +
                           ".",
                       title, MB_OK | MB_ICONWARNING);
            ExitProcess(1);
        }
        if (taken == SingleInstance::Result::Failed) {
            // Failing to get the lock is no reason to refuse: the program runs on and only says
            // that the protection is off.
            std::fprintf(stderr, "%s: single-instance protection is off (%s)\n", title.c_str(),
                         instance.FailureReason().c_str());
        }
    }

    if (!dataFolderSwitch.empty()) {
        // A folder named on the command line has to work. Falling back to another would run the
        // program on data the user did not ask for.
        if (!FileSystem::SetWorkingDirectory(dataFolderSwitch)) {
            std::fprintf(stderr, "%s: cannot read the data folder %s\n", DataFolderName().c_str(),
                         dataFolderSwitch.c_str());
            ExitProcess(1);
        }
    } else {
        const std::string folder = FindDataFolder();
        if (!folder.empty() && !KeepWorkingDirectory(folder)) FileSystem::SetWorkingDirectory(folder);
    }
    // An installed program's data folder is read-only: what it writes goes
    // to the user's own folder and is read back from there.
    FileSystem::SetUserFolder(UserDataFolder());
    // "crash.txt" goes where the program's other files go.
    if (!FileSystem::WritesToWorkingFolder()) CrashHandler::SetCrashFolder(FileSystem::UserFolder());
    // A fault while recording saves the demo and attaches it to the report.
    if (recordingDemo) {
        // Prepared before the crash handler learns of it, so a fault at this point already finds a
        // source that is filled in. RunUpdateSequence prepares it again before each update.
        PrepareCrashDemo();
        CrashHandler::SetDemoSource(&crashDemo);
    }

    // Live-tunable values report through the application's boxes.
    TunableValues::Instance().SetMessageHook(
        [this](const std::string& text, const std::string& caption) { MessageBox(text, caption, MB_OK); });

    // One seed feeds two generators: the application's own here and the C library's further down,
    // after the demo has been opened.
    randomSeed = clock->GetSystemTickCount();
    SeedRandom(randomSeed);

    ResolveDemoPath();
    if (recordingDemo) HTTPTransfer::SetDemoHook(&transferHook);
    if (playingDemo) {
        std::string reason;
        if (!OpenDemoFile(reason)) {
            playingDemo = false;
            FatalErrorBox(reason);
            ExitProcess(1);
        }
        if (goldenTest) {
            demoGoldens = std::make_unique<DemoGoldens>(*this, goldenOptions);
            // A golden test that cannot begin ends with status 1, so a test run does not take it
            // for a success.
            if (!demoGoldens->Begin()) ExitProcess(1);
        }
    }

    std::srand(randomSeed);
    ReadSettings();

    const char* watchSwitch = std::getenv("KESTO_WATCH");
    // Unset, empty and "0" all mean off; any other value turns watching on, as --watch does.
    if (watchRequested || (watchSwitch != nullptr && std::strcmp(watchSwitch, "0") != 0 && *watchSwitch != '\0')) {
        liveReload = std::make_unique<LiveReload>(*this);
        // A watcher that fails to start is dropped. The main loop tests only the pointer, so the
        // program then runs as if watching had not been requested.
        if (!liveReload->Start({FileSystem::WorkingDirectory(), FileSystem::UserFolder()})) liveReload.reset();
    }

    widgetManager = new WidgetManager();
    // The callbacks capture this object. That holds because the destructor deletes the widget
    // manager while the application still exists.
    widgetManager->cursorRequest = [this](int kind) { SetCursorKind(kind); };
    widgetManager->fontMaker = [this](const std::string& face, int points, int charSet, bool bold) -> Font* {
        return new SysFont(this, face, points, charSet, bold);
    };
    widgetManager->SetSize(width, height);

    if (wantWindowed) {
        // What the desktop's panels leave free decides, not the whole display.
        const DesktopArea area = Desktop::UsableArea();
        // A window as large as the free area already counts as too big. With 1024 by 728 free, a
        // game of 1024 by 700 goes full screen because the widths are equal.
        if (width >= area.width || height >= area.height) wantWindowed = false;
    }

    CreateMainWindow();
    // The recorded display state replaces this machine's own. The flag is read before the rate, as
    // the values lie in the stream, and the rate then sets the drawing pace in FrameIntervalMs.
    if (playingDemo && demo.Take(Demo::CMD_DISPLAY, updateNumber)) {
        wantWindowed = demo.stream.ReadBool();
        refreshRate = demo.stream.ReadU8();
    }

    // A null window is how the sound manager is told to stay silent. The object is made in either
    // case.
    soundManager = new DSoundManager(noSound ? nullptr : &mainWindow, useFmod);
    // The volume is already stored. Setting it again passes it to the sound manager that has just
    // been made, and the music below gets the same.
    SetSfxVolume(sfxVolume);
    music = MakeMusicInterface(&mainWindow);
    SetMusicVolume(musicVolume);
    // The constructor made the resource manager with no sound manager, so sounds can be loaded
    // through it only from here on.
    resourceManager->SetSoundManager(soundManager);

    if (screensaverMode) {
        cursorKind = 5;
        ApplyCursor();
    }
    // Tells the destructor that the message hook for tunable values was set and has to be removed.
    initDone = true;
}

void KestoAppBase::Start() {
    if (quitting) return;
    if (!cursorLoopActive) {
        // Set before the thread starts and cleared by the thread at its end. Shutdown waits on
        // this flag, so setting it inside the thread would leave a moment in which a quit does not
        // see the loop.
        cursorLoopActive = true;
        Threads::SetCurrentPriority(ThreadPriority::AboveNormal);
        cursorThread = Threads::Start([this] { RunCursorLoop(); });
    }
    // With the automatic start off, the loading thread runs only when something else launches it.
    if (loadingThreadAutoStart) LaunchLoadingThread();

    mainWindow.Show(true);
    // The frame around the window is known only once it is shown.
    PlaceMainWindow();

    const double started = clock->GetPreciseMs();
    // The idle time counts from here, so a long start-up does not suspend the program at its first
    // frames.
    lastInputTime = clock->GetTickCount();
    inMainLoop = true;
    // The id -1 stands for no dialog, so this returns only when the program quits.
    RunLoop(-1);
    EmptyDeferredDeletes();
    inMainLoop = false;
    // The loading thread uses this object, so the closing steps wait until it has finished, even
    // after an early quit.
    AwaitLoadingThread();

    WriteStatistics((clock->GetPreciseMs() - started) / 1000.0);
    // The hook runs before the settings are written, so a change it makes to them is still saved.
    BeforeExit();
    WriteSettings();
    // The golden test has the last word on the exit status, since a difference in the frames has
    // to turn a normal end into a failure.
    if (demoGoldens) exitStatus = demoGoldens->Finish(exitStatus);
}

void KestoAppBase::WriteStatistics(double seconds) {
    if (!printStatistics) return;
    RunStatistics::Totals totals;
    totals.seconds = seconds;
    totals.sleeps = sleepCount;
    totals.updates = updateNumber;
    totals.frames = framesDrawn.load();
    totals.drawMs = drawTimeTotal;
    totals.presentMs = presentTimeTotal;
    std::fputs(RunStatistics::Format(totals).c_str(), stderr);
}

void KestoAppBase::Shutdown() {
    if (quitting) return;
    // Set before anything else, so a second call from the steps below returns at once. The main
    // loop and the cursor thread both end when they see it.
    quitting = true;
    // Every quit, the game's own (a Quit button) as much as a closed window
    // or a signal, is a record: its replay ends at the same update.
    if (recordingDemo) WriteEventHeader(Demo::CMD_QUIT);
    if (playingDemo) TakeRecordedQuit();
    if (playingDemo) {
        // The playback sound toggle leaves the volumes as they were found.
        if (musicVolume == 0 && savedMusicVolume != 0) SetMusicVolume(savedMusicVolume);
        // A volume of 0 with a saved one beside it means the toggle is still on. It is undone
        // before the settings are written, or the silence would be kept for the next run.
        if (sfxVolume == 0 && savedSfxVolume != 0) SetSfxVolume(savedSfxVolume);
    }
    // The cursor thread watches `quitting`; it must be gone before the display stops.
    WakeCursorThread();
    while (cursorLoopActive) clock->Sleep(10);
    // The flag is already clear, so the thread is past its loop and the join is short.
    if (cursorThread.joinable()) cursorThread.join();
    if (music != nullptr) music->StopAllSongs();
    mainWindow.Hide();
    // Written only if the settings were read before, so a quit during start-up does not replace
    // the user's settings with defaults.
    if (settingsLoaded) WriteSettings();
}

void KestoAppBase::ExitProcess(int code) {
    // _Exit runs no destructors or exit handlers and does not flush the streams, so text still in
    // the buffers would be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

// --- messages and errors -------------------------------------------------

void KestoAppBase::BeginSystemPopup() {
    if (!windowedNow) systemPopupActive = true;
}

void KestoAppBase::EndSystemPopup() {
    if (!windowedNow) systemPopupActive = false;
    // The loop stood still while the box was open. Without the reset, the wait would be made up by
    // a run of updates at once.
    clockMark = clock->GetTickCount();
    elapsedMs = 0;
    if (widgetManager != nullptr) {
        // Keys let go while the box had the focus sent their key-up there, so they would otherwise
        // stay down for the widgets.
        for (bool& down : widgetManager->keyDown) down = false;
    }
}

int KestoAppBase::MessageBox(const std::string& text, const std::string& caption, int flags) {
    if (screensaverMode) {
        // A screen saver must not stop at a box nobody answers. The text goes to the log and the
        // caller gets 1 as if a button had been pressed.
        LogError(text);
        return 1;
    }
    BeginSystemPopup();
    const int result = Desktop::ShowMessageBox(mainWindow.Native(), text, caption, flags);
    EndSystemPopup();
    return result;
}

void KestoAppBase::FatalErrorBox(const std::string& text) {
    if (screensaverMode) {
        LogError(text);
        return;
    }
    BeginSystemPopup();
    // No box opens once the program is quitting, so an error on the way out cannot hold up the
    // end.
    if (!quitting) Desktop::ShowMessageBox(mainWindow.Native(), text, "FATAL ERROR", MB_OK | MB_ICONERROR);
    EndSystemPopup();
}

void KestoAppBase::LogError(const std::string& text) {
    // The first entry of a run starts the file afresh and later ones are added, so it holds the
    // messages of one run.
    std::FILE* file = FileSystem::Open("ScrError.txt", logErrorStarted ? "a" : "w");
    logErrorStarted = true;
    if (file == nullptr) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char timeText[16];
    std::snprintf(timeText, sizeof timeText, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::fprintf(file, "%s %s %u\n", text.c_str(), timeText, clock->GetTickCount());
    std::fclose(file);
}

std::string KestoAppBase::GetProgramInfoText() {
    // The same lines as in ProgramInfoForCrash, which has to format them without allocating. A
    // line changed in one needs the same change in the other.
    const uint32_t seconds = (clock->GetTickCount() - startTick) / 1000;
    std::string text;
    text += "Product: " + productName + "\r\n";
    text += "Version: " + productVersion + "\r\n";
    text += FormatText("Time Loaded: %02d:%02d:%02d\r\n", static_cast<int>(seconds / 3600),
                       static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
    text += std::string("Fullscreen: ") + (windowedNow ? "No" : "Yes") + "\r\n";
    text += FormatText("Primary ThreadId: %X\r\n", mainThreadId);
    return text;
}

void KestoAppBase::CopyToClipboard(const std::string& text) {
    // A replay repeats the recorded input, and a copy in it must not overwrite what the user has
    // in the clipboard now.
    if (playingDemo) return;
    Desktop::SetClipboardText(text);
}

// --- URLs ------------------------------------------------------------------

bool KestoAppBase::OpenUrl(const std::string& url, bool quitAfter) {
    // The same address asked for again while it is still opening counts as done, so repeated
    // clicks do not start it twice. A different address takes its place.
    if (urlPending && pendingUrl == url) return true;
    pendingUrl = url;
    urlQuitAfter = quitAfter;
    urlOpenTime = clock->GetTickCount();
    urlPending = true;
    if (!Desktop::OpenUrl(url)) {
        // Clears the pending mark, so the same address can be tried again.
        OnUrlOpenFailed();
        return false;
    }
    return true;
}

void KestoAppBase::OnUrlOpenFailed() { urlPending = false; }

void KestoAppBase::OnUrlOpened() {
    urlPending = false;
    // The quit waits for the report that the page has opened, so a failed attempt leaves the
    // program running.
    if (urlQuitAfter) Shutdown();
}

void KestoAppBase::HideAppWindow() {
    // Goes straight to the music device and leaves musicVolume alone, so the user's setting is not
    // lost.
    if (music != nullptr) music->SetVolume(0.0);
    hidden = true;
    mainWindow.Hide();
    ApplyCursor();
}

// --- volumes ---------------------------------------------------------------

MusicInterface* KestoAppBase::MakeMusicInterface(PlatformWindow* window) {
    // With sound off the base class itself serves, so Init still gets an object to set the volume
    // on. This choice comes before the one for FMOD.
    if (noSound) return new MusicInterface();
    if (useFmod) return new FModMusicInterface(window);
    return new BassMusicInterface(window);
}

void KestoAppBase::PlaySoundEffect(int id, int pan) {
    // Negative ids are turned away here, because the cast below would make a huge number of -1.
    if (soundManager == nullptr || id < 0) return;
    SoundInstance* instance = soundManager->CreateInstance(static_cast<unsigned>(id));
    if (instance == nullptr) return;
    instance->SetPan(pan);
    instance->Play(false, true);
}

void KestoAppBase::PlaySoundEffect(int id, int pan, double volume) {
    if (soundManager == nullptr || id < 0) return;
    SoundInstance* instance = soundManager->CreateInstance(static_cast<unsigned>(id));
    if (instance == nullptr) return;
    // Volume and pan are set before Play, so the sound does not begin at other values and then
    // jump.
    instance->SetVolume(volume);
    instance->SetPan(pan);
    instance->Play(false, true);
}

void KestoAppBase::PlaySoundEffect(int id) {
    if (soundManager == nullptr || id < 0) return;
    SoundInstance* instance = soundManager->CreateInstance(static_cast<unsigned>(id));
    if (instance != nullptr) instance->Play(false, true);
}

// The master volume is the mixer's own gain: the desktop's volume is never touched.
double KestoAppBase::GetMasterVolume() { return soundManager != nullptr ? soundManager->GetMasterVolume() : sfxVolume; }

void KestoAppBase::SetMasterVolume(double volume) {
    // The effects volume holds this value too, and GetMasterVolume returns it while there is no
    // sound manager.
    sfxVolume = volume;
    if (soundManager != nullptr) soundManager->SetMasterVolume(volume);
}

void KestoAppBase::SetMusicVolume(double volume) {
    musicVolume = volume;
    // The stored volume stays the wanted one while the device hears 0, so the end of the silence
    // can restore it. A volume of 0.8 under a ceiling of 0.5 plays at 0.4.
    if (music != nullptr) music->SetVolume(silenceDepth > 0 ? 0.0 : volume * musicCeiling);
}

void KestoAppBase::SetSfxVolume(double volume) {
    sfxVolume = volume;
    if (soundManager != nullptr) soundManager->SetVolume(silenceDepth > 0 ? 0.0 : volume);
}

void KestoAppBase::Mute(bool autoMute) {
    // A count and not a flag, because silences overlap. A fast-forward in an inactive window makes
    // 2, and ending one of them leaves 1, which is still silent.
    ++silenceDepth;
    if (autoMute) ++autoSilenceDepth;
    // Setting the unchanged volumes again passes the new silence to the devices.
    SetSfxVolume(sfxVolume);
    SetMusicVolume(musicVolume);
}

void KestoAppBase::Unmute(bool autoMute) {
    // The counts stop at 0, so an Unmute without its Mute cannot cancel a later one.
    if (silenceDepth > 0) --silenceDepth;
    if (autoMute && autoSilenceDepth > 0) --autoSilenceDepth;
    SetSfxVolume(sfxVolume);
    SetMusicVolume(musicVolume);
}

void KestoAppBase::UpdateActiveState() {
    const bool active = appActive && !minimized;
    // Only a real change goes on, so each loss of focus mutes once and each return unmutes once,
    // however often this is called.
    if (active == hasFocus) return;
    hasFocus = active;
    if (active) {
        if (autoMuteWhenInactive) Unmute(true);
        if (widgetManager != nullptr) widgetManager->AppGotFocus();
        AppActivated();
    } else {
        if (autoMuteWhenInactive) Mute(true);
        if (widgetManager != nullptr) widgetManager->AppLostFocus();
        AppDeactivated();
        // The mouse is let go and the pressed widget released, since the button may come up over
        // another program and that message would not arrive here.
        mainWindow.SetMouseCapture(false);
        if (widgetManager != nullptr) widgetManager->ReleasePressedWidget();
    }
}

}  // namespace Kesto
