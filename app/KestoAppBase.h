// The application object: exactly one per process; the game derives from it.
// It owns the main window, the widget manager and (as they start) the display
// device, sound, music and resources, and runs the program: start-up, the main
// loop with its fixed-rate logic updates (the frame timer), the loading and
// cursor threads, and the ordered shutdown.
//
// Sections: fields; lifecycle (KestoAppBase.cpp); frame timer (FrameTimer.cpp);
// window and input (WindowInput.cpp).
#pragma once

#include "app/AccelerationPolicy.h"
#include "base/Buffer.h"
#include "app/Demo.h"
#include "app/DemoTransferHook.h"
#include "app/SettingsStore.h"
#include "graphics/ImageRegistry.h"
#include "resources/ResourceHost.h"
#include "graphics/Rect.h"
#include "crash/CrashHandler.h"
#include "platform/Desktop.h"
#include "platform/Clock.h"
#include "platform/PlatformWindow.h"
#include "platform/SingleInstance.h"
#include "platform/WindowMessage.h"
#include "widgets/ButtonListener.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Kesto {

class DDInterface;
class Diagnostics;
class LiveReload;
class MusicInterface;
class ResourceManager;
class SoundManager;
class Widget;
class WidgetManager;

class KestoAppBase : public ButtonListener, public ImageRegistry, public ResourceHost, public AccelerationHost {
public:
    KestoAppBase();
    virtual ~KestoAppBase();
    KestoAppBase(const KestoAppBase&) = delete;
    KestoAppBase& operator=(const KestoAppBase&) = delete;

    // --- frame timer ---
    virtual bool RunFramePass(bool allowSleep);
    virtual void UpdateWidgets();
    virtual bool TryUpdate();
    virtual void UpdateSmooth(float fraction) { (void)fraction; }

    // --- window ---
    virtual void CreateMainWindow();
    /// Hook before the display device starts (and restarts).
    virtual void BeforeDisplayStart() {}
    virtual bool ApplyCursor();
    virtual void RestoreImages();
    virtual void ReleaseImageSurfaces();
    virtual void OnLoadingFinished() {}
    /// Live reloading (--watch): `file` (relative to the data folder) was
    /// written while the program ran, and the resources that read it are
    /// loaded again already. A game reloads its own data here; a file that
    /// does not load should leave the old data in use and add its problem to
    /// `problems` as "file:line: message".
    virtual void OnDataFileChanged(const std::string& file, std::vector<std::string>& problems) {
        (void)file, (void)problems;
    }

    // --- lifecycle ---
    virtual void Init();
    virtual void BeforeExit() {}
    virtual void LoadInBackground() {}
    virtual void WriteSettings();
    virtual void ReadSettings();
    /// The windowed client size, kept with the settings ("WindowWidth",
    /// "WindowHeight") outside the demo stream.
    void ReadWindowSize();
    void WriteWindowSize();
    virtual void RunLoop(int dialogId);
    virtual void BeginSystemPopup();
    virtual void EndSystemPopup();
    virtual int MessageBox(const std::string& text, const std::string& caption, int flags);
    void FatalErrorBox(const std::string& text) override;
    virtual void LogError(const std::string& text);
    virtual void DeferDelete(Widget* widget);
    virtual void OnUrlOpenFailed();
    virtual void OnUrlOpened();
    virtual bool OpenUrl(const std::string& url, bool quitAfter);
    virtual std::string ReadProductVersion(const std::string& path);
    virtual void HideAppWindow();
    virtual std::string GetProgramInfoText();
    virtual void Shutdown();
    virtual void ParseCommandLine();
    virtual void ParseCommandLineText(const std::string& text);
    virtual void HandleCommandLineParam(const std::string& key, const std::string& value);
    virtual void Start();
    virtual MusicInterface* MakeMusicInterface(PlatformWindow* window);
    virtual void PlaySoundEffect(int id, int pan);
    virtual void PlaySoundEffect(int id);
    /// At a volume (0..1, under the sound volume) as well.
    virtual void PlaySoundEffect(int id, int pan, double volume);
    /// The folder the program reads its data from: beside the executable
    /// (a build), "../share/<name>" (an installed program) or $XDG_DATA_DIRS.
    virtual std::string FindDataFolder() const;
    std::string DataFolderName() const;
    /// $XDG_DATA_HOME (or ~/.local/share) + the registry key as folders.
    std::string UserDataFolder() const;
    /// The switches, one a line, for --help.
    virtual std::string UsageText() const;
    virtual bool KeepWorkingDirectory(const std::string& path) {
        (void)path;
        return false;
    }
    virtual double GetMasterVolume();
    virtual double GetMusicVolume() { return musicVolume; }
    virtual double GetSfxVolume() { return sfxVolume; }
    virtual bool IsMuted() { return silenceDepth > 0; }
    virtual void SetMasterVolume(double volume);
    virtual void SetMusicVolume(double volume);
    virtual void SetSfxVolume(double volume);
    virtual void Mute(bool autoMute);
    virtual void Unmute(bool autoMute);
    virtual double GetLoadingProgress();
    virtual void ChangeScreenMode(bool windowed);
    /// The window mode and the hardware drawing path in one display restart.
    virtual void ChangeScreenMode(bool windowed, bool is3D);
    /// The hardware drawing path (see app/AccelerationPolicy.h).
    int Set3D(bool enable, bool restart) { return acceleration.Set3D(enable, restart); }
    bool Is3DEnabled() const { return acceleration.Is3DEnabled(); }
    bool Is3DActive() const override;
    /// The resources ask through their host interface: the same answer.
    bool Is3DActive() override { return static_cast<const KestoAppBase&>(*this).Is3DActive(); }
    void Report3DError(const std::string& text) override;
    AccelerationPolicy acceleration{*this};
    /// Where the client area of a windowed main window goes: the whole window,
    /// frame included (`frameLeft`.. are its sizes), centred in `area` with its
    /// top at the golden section of the free height, or at the preferred outer
    /// position (-1: none) pushed 4 pixels inside `area`.
    static void PlaceWindow(const DesktopArea& area, int clientWidth, int clientHeight, int frameLeft, int frameTop,
                            int frameRight, int frameBottom, int preferredX, int preferredY, int& clientX,
                            int& clientY);
    virtual void AppActivated() {}
    virtual void AppDeactivated() {}
    virtual bool IsAppSysKey(int ch) { return ch == 'r' || ch == 'R'; }
    /// A key press before the widgets see it: true when the application took
    /// it (the game's Escape opens its options, for example).
    virtual bool PreviewKeyDown(int key) {
        (void)key;
        return false;
    }
    /// The developer keys (see app/Diagnostics.h); true when consumed.
    virtual bool DebugKey(int key);
    /// F8: the hardware path switched and the "Mode Switch" box shown.
    virtual void SwitchAccelerationFromKey();
    /// The capability test's verdict for the memory report: "Recommended",
    /// "Supported" or "Unsupported".
    virtual std::string AccelerationVerdict() const;
    /// Video memory for textures in bytes, used and total (0 when unknown).
    virtual int64_t VideoMemoryUsed() const;
    virtual int64_t VideoMemoryTotal() const;
    Diagnostics& GetDiagnostics();
    /// Forgets the time spent in a box or a report, so no updates are owed for it.
    void ResetTiming();
    virtual std::string GetCrashReportText() { return {}; }
    virtual bool Redraw();
    virtual void PresentFrame();

    /// Images for resources and fonts: display images made from a file or a copy.
    MemoryImage* LoadImageFile(const std::string& path) override;
    MemoryImage* CopyImage(MemoryImage* image) override;
    DDInterface* GetDisplay() override { return display; }
    /// Reads "properties\resources.xml"; a failure is fatal.
    void ReadResourceManifest();
    /// Shows the resource manager's error; with `exitAfter` the process ends.
    void ReportResourceError(bool exitAfter);

    /// Every live MemoryImage, for display restarts; guarded by `liveImagesLock`
    /// because the loading thread creates images too.
    void RegisterImage(MemoryImage* image) override;
    void UnregisterImage(MemoryImage* image) override;

    // --- dialog registry ---
    /// Open dialogs by number; the application owns them (app/DialogRegistry.cpp).
    /// The base makes no dialog: a subclass that opens dialogs creates them here.
    virtual class Dialog* MakeDialog(int dialogId, bool isModal, const std::string& header, const std::string& lines,
                                     const std::string& footer, int buttonSet);
    virtual Dialog* OpenDialog(int dialogId, bool isModal, const std::string& header, const std::string& lines,
                               const std::string& footer, int buttonSet);
    virtual Dialog* FindDialog(int dialogId);
    virtual void RegisterDialog(int dialogId, Dialog* dialog);
    virtual bool CloseDialog(Dialog* dialog);
    virtual bool CloseDialog(int dialogId);
    virtual int CountDialogs();
    virtual void OnModalOpened() {}
    virtual void OnModalClosed() {}
    /// Removes every open dialog from the widget manager and deletes it (destruction).
    void DeleteAllDialogs();
    struct DialogTable {
        std::map<int, Dialog*> byId;
        std::vector<Dialog*> opened;  // in opening order
        ~DialogTable();               // deletes what DeleteAllDialogs left
    } dialogs;

    // --- settings (app/AppSettings.cpp) ---
    /// Named values below `registryKey` in the per-user settings file; a name
    /// "Sub\\Value" is the value of a sub-key. While a demo records, every
    /// result is written into it; while one plays, results come from it and
    /// nothing is read or written on disk. An empty key disables all of it.
    /// `length` gives the room in `bytes` and returns the value's length.
    bool SettingsRead(const std::string& name, int& type, uint8_t* bytes, int& length);
    /// The same for a value of any length up to `maxLength`.
    bool SettingsReadValue(const std::string& name, int& type, std::vector<uint8_t>& bytes, size_t maxLength);
    bool SettingsReadInteger(const std::string& name, int& value);
    bool SettingsReadString(const std::string& name, std::string& value);
    bool SettingsWrite(const std::string& name, int type, const uint8_t* bytes, int length);
    bool SettingsWriteInteger(const std::string& name, int value);
    bool SettingsWriteString(const std::string& name, const std::string& value);
    void SettingsDelete(const std::string& name);
    /// `$XDG_CONFIG_HOME/<registryKey as folders>/settings.ini`; "" without a key.
    std::string SettingsFilePath() const;
    bool settingsLoaded = false;
    bool lastRunEndedCleanly = true;
    /// The user closed the window: a playing demo stops feeding settings results.
    bool userClosed = false;

    // --- demos (app/DemoControl.cpp) ---
    /// Reads `demoPath` for playback and reseeds the shared generator; false
    /// with the text to show.
    bool OpenDemoFile(std::string& errorText);
    /// Writes the recording to `demoPath` (in DemoFolder() when relative).
    void WriteDemoFile();
    /// The crash path: the file ends at the update of the crash.
    void WriteDemoFileAfterCrash();
    void ProcessDemoEvents();
    void WriteEventHeader(int command);
    /// A whole file, recorded while recording and replayed from the demo while
    /// playing; `bypass` reads the disk and records nothing. At most
    /// `maxBytes` + 1 bytes are read (one more than the caller takes tells it
    /// the file was longer).
    bool ReadFileThroughDemo(const std::string& path, Buffer& out, bool bypass, size_t maxBytes = 16u << 20);
    /// Data that must be the same in a replay: recorded, or replaced by the recording.
    void RouteThroughDemo(Buffer& data);
    std::string RouteStringThroughDemo(const std::string& text);
    bool RouteBoolThroughDemo(bool value);
    /// Largest n of the files base + n + ".dmo" in DemoFolder(), 0 when none;
    /// with `deleteOldest` and at least `keep` of them, the smallest goes.
    int FindNumberedDemo(const std::string& base, int keep, bool deleteOldest);
    /// Where demos are written: the working (data) folder when writable, else
    /// the per-user data folder.
    std::string DemoFolder();
    /// A named position in the recording, listed by the marker dialog.
    void AddDemoMarker(const std::string& name);
    /// A live character during playback; true when it is a playback control.
    bool HandlePlaybackKey(int ch);
    /// "hh:mm:ss / hh:mm:ss": the playback position and the demo's length, for
    /// an overlay; "" when no demo plays.
    std::string GetDemoClockText() const;
    /// The game's state that must replay exactly, as a hash; false when the
    /// program has none (nothing is recorded or checked then).
    virtual bool GetStateHash(uint32_t& hash) {
        (void)hash;
        return false;
    }
    /// The playback dialogs ("Jump To Time", "Marker List").
    virtual void OpenJumpToTimeDialog();
    virtual void OpenMarkerListDialog();
    /// A playback dialog is open: the replay waits and live input reaches the widgets.
    bool PlaybackDialogOpen();
    Demo demo;
    /// Writes the recording from inside the crash handler: plain system calls
    /// on memory prepared beforehand (the path, room in the stream); the path
    /// written, or null. The filler that stamps the crash's update is left out
    /// when the stream has no room for it.
    const char* WriteDemoFileInCrash() noexcept;
    /// Keeps the crash handler's path and room up to date while recording.
    void PrepareCrashDemo();
    std::string crashDemoPath;
    struct CrashDemo : CrashDemoSource {
        explicit CrashDemo(KestoAppBase* owner) : app(owner) {}
        const char* WriteCrashDemo() noexcept override { return app->WriteDemoFileInCrash(); }
        KestoAppBase* app;
    } crashDemo{this};
    /// HTTP transfers record their results through it (set while a demo records or plays).
    DemoTransferHook transferHook{*this};
    bool loadingCompletedInDemo = false;
    int demoTotalUpdates = 0;
    double savedMusicVolume = 0, savedSfxVolume = 0;
    /// Every this many updates a recording stores the state hash.
    int stateHashInterval = 100;
    /// First update at which the replayed state differed; -1 while it matches.
    int desyncUpdate = -1;

    // --- non-virtual services ---
    /// The command line as the process received it (program name first).
    void SetCommandLine(int argc, const char* const* argv);
    void SetString(const std::string& id, const std::string& text);
    std::string GetString(const std::string& id, const std::string& defaultText) const;
    void AccumulateElapsed();
    void LaunchLoadingThread();
    void AwaitLoadingThread();
    void UpdateActiveState();
    void SetCursorKind(int kind);
    void CopyToClipboard(const std::string& text);
    /// Every queued window message, as the window procedure queues it.
    void QueueWindowMessage(const WindowMessage& message);
    void ProcessMessageQueue();
    /// Takes the desktop's pending events through the window procedure.
    void DispatchWindowMessages();
    /// The window procedure: queues input and window-state messages.
    void WindowProc(const WindowMessage& message);
    void SetClock(Clock* newClock) { clock = newClock; }
    PlatformWindow& MainWindow() { return mainWindow; }
    Clock& GetClock() { return *clock; }
    /// Ends the process; the run's exit status is `code`.
    [[noreturn]] virtual void ExitProcess(int code);

    // --- fields ---
    std::string productName = "Product";
    /// The installed data folder's name (`share/<name>`) and the program's name
    /// in its usage text; "" means the product name in lower case.
    std::string dataFolderName;
    std::string title = "KestoApp";
    std::string registryKey;
    std::string productVersion;
    int width = 640, height = 480;
    int preferredX = -1, preferredY = -1;
    /// The windowed window's client size, remembered like its position; 0: not
    /// set (the game's size, or a whole multiple of it on a high-density screen).
    int windowWidth = 0, windowHeight = 0;
    double musicVolume = 0.85, sfxVolume = 0.85;
    int silenceDepth = 0, autoSilenceDepth = 0;
    bool autoMuteWhenInactive = true;
    bool wantWindowed = true;
    bool windowedNow = true;
    bool forceFullScreen = false, fullScreenFailed = false;
    bool initDone = false;
    std::atomic<bool> quitting{false};
    bool hidden = false;
    bool inMainLoop = false;
    bool screensaverMode = false;
    bool monitorMayPowerOff = true;
    bool singleInstance = true;
    bool noSound = false;
    bool useFmod = false;
    bool appActive = true;
    bool minimized = false;
    bool hasFocus = true;
    bool mouseInWindow = false;
    int cursorKind = 0;
    int refreshRate = 100;
    bool showFps = false;
    int fpsMode = 0;
    bool developerKeysOn = false;
    bool recordingDemo = false, playingDemo = false;
    std::string demoFileBase = "kestoapp";
    std::string demoPath;
    int demoKeepCount = 0;   // "-recnum": how many numbered demo files to keep
    int demoPlayBack = 0;    // "-playnum": places back from the newest
    std::deque<WindowMessage> messageQueue;
    std::map<std::string, std::string> strings;
    std::set<MemoryImage*> liveImages;
    std::mutex liveImagesLock;
    WidgetManager* widgetManager = nullptr;
    DDInterface* display = nullptr;
    /// Images drawn by the display as the cursor, one per cursor kind; used
    /// when set and `customCursors` is on.
    MemoryImage* cursorImages[6] = {};
    bool customCursors = false;
    SoundManager* soundManager = nullptr;
    ResourceManager* resourceManager = nullptr;
    MusicInterface* music = nullptr;
    uint32_t mainThreadId = 0;
    uint32_t startTick = 0;
    uint32_t randomSeed = 0;

    /// Frame timer.
    int updateIntervalMs = 10;
    double updateSpeed = 1.0;
    int updateNumber = 0;
    std::atomic<int> framesDrawn{0};
    int sleepCount = 0;
    int updatesSinceDraw = 0;
    bool hadUpdateSinceDraw = true;
    bool lastDrawFailed = false;
    double elapsedMs = 0;
    uint32_t clockMark = 0;
    uint32_t lastPresentTime = 0;
    std::atomic<uint32_t> nextPresentTime{0};
    bool forcePresent = false;
    int drawTimeTotal = 0;
    int presentTimeTotal = 0;
    bool waitForVSync = false;
    /// The display waits for the vertical blank when presenting (the setting
    /// is on and the display can).
    bool vsyncActive = false;
    /// Frames drawn a second at most; 0: the display's refresh rate.
    int frameRateCap = 0;
    /// The part of the screen the next present shows; empty: all of it.
    Rect presentArea;
    /// When the last frame was drawn (precise clock), for the frame pacing.
    double lastRedrawMs = -1e9;
    /// The shortest time between two drawn frames (0: no limit).
    double FrameIntervalMs() const;
    bool loadingThreadAutoStart = true;
    bool loaderStarted = false;
    std::atomic<bool> loadingThreadDone{false};
    bool loadingCompleted = false;
    bool loadingPriorityBoost = false;
    int totalLoadingTasks = 0;
    std::atomic<int> completedLoadingTasks{0};
    bool shutdownRequested = false;
    /// What the process returns once Start is over: a failure that ends the
    /// program through the normal quit path sets it above 0.
    int exitStatus = 0;
    std::atomic<bool> cursorLoopActive{false};
    std::vector<Widget*> deferredDeletes;
    uint32_t lastInputTime = 0;
    /// Demo playback controls; playback drives them.
    int jumpTarget = 0;
    bool jumpToEnd = false;
    bool singleStep = false;
    bool loopSuspended = false;
    /// Idle suspension.
    bool idleSuspended = false;
    int idleLimitMs = 0;

protected:
    // --- what the acceleration policy asks of the application ---
    DDInterface* AccelerationDisplay() override { return display; }
    SettingsStore* AccelerationSettings() override { return Settings(); }
    bool AccelerationReadSetting(const std::string& name, int& value) override {
        return SettingsReadInteger(name, value);
    }
    void AccelerationWriteSetting(const std::string& name, int value) override { (void)SettingsWriteInteger(name, value); }
    void AccelerationDeleteSetting(const std::string& name) override { SettingsDelete(name); }
    std::string AccelerationRouteString(const std::string& value) override { return RouteStringThroughDemo(value); }
    bool AccelerationRouteBool(bool value) override { return RouteBoolThroughDemo(value); }
    bool AccelerationPlayingDemo() const override { return playingDemo; }
    bool AccelerationScreenSaver() const override { return screensaverMode; }
    int AccelerationMessageBox(const std::string& text, const std::string& caption, int flags) override {
        return MessageBox(text, caption, flags);
    }
    void AccelerationFatalError(const std::string& text) override {
        FatalErrorBox(text);
        ExitProcess(1);
    }
    uint32_t AccelerationTickCount() override;
    int AccelerationRestartDisplay() override;
    SettingsStore* Settings();
    std::unique_ptr<SettingsStore> settingsStore;
    std::string settingsStoreKey;
    /// Resolves "-recnum"/"-playnum" and a relative demo path once the working folder is set.
    void ResolveDemoPath();
    std::string DemoFilePath();
    void ApplyDemoRecord();
    /// Ends a replay whose stream is damaged: a box naming the update and the
    /// damage, exit status 1.
    void StopDamagedDemo();
    void RecordWindowMessage(const WindowMessage& message);
    void CheckStateHash();
    bool demoWritten = false;
    void RunCursorLoop();
    /// In screen-saver mode: turns input into the end of the program; true
    /// when the message was taken.
    bool ScreenSaverFilter(const WindowMessage& message);
    bool saverClosing = false;
    int saverMoves = 0;
    uint32_t saverMousePosition = 0xFFFFFFFFu;
    /// Starts or restarts the display on the main window; its result code.
    int StartDisplay();
    /// Moves the windowed main window where PlaceWindow puts it, with the
    /// frame the window has now.
    void PlaceMainWindow();
    /// The client size a windowed main window gets: the remembered one, else
    /// the game's size times the display's whole scale factor when that fits
    /// the usable area, else the game's size.
    void WindowedClientSize(int& clientWidth, int& clientHeight) const;
    /// The display's scale factor as a whole number (1 when unknown).
    static int DisplayScaleFactor();
    void CheckIdle();
    void EmptyDeferredDeletes();
    void RunUpdateSequence();
    void HandleTimerMessage();
    /// A queued mouse move or button message, turned into widget-manager calls.
    void HandleMouseMessage(const WindowMessage& message);
    void WriteStatistics(double seconds);
    bool displayLost = false;
    /// The last mouse position the window reported, for the cursor thread.
    std::atomic<int> latestMouseX{0}, latestMouseY{0};
    bool drawingNow = false;
    bool systemPopupActive = false;
    bool commandLineParsed = false;
    bool closeByUser = false;
    bool mainWindowCreated = false;
    std::string commandLine;
    PlatformWindow mainWindow;
    SingleInstance instance;
    Clock* clock;
    std::unique_ptr<Diagnostics> diagnostics;
    /// Live reloading: asked for by --watch or KESTO_WATCH=1; made in Init.
    bool watchRequested = false;
    std::unique_ptr<LiveReload> liveReload;
    std::thread loadingThread;
    std::thread cursorThread;
    bool logErrorStarted = false;
    /// URL opening.
    bool urlPending = false;
    bool urlQuitAfter = false;
    std::string pendingUrl;
    uint32_t urlOpenTime = 0;
    /// Timer messages and the mouse-in-window check.
    uint32_t lastTimerMessage = 0;
    uint32_t timerRunStart = 0;
    uint32_t latestTimerTime = 0;
    bool fastForwarding = false;
    uint32_t lastFastForwardDraw = 0;
    uint32_t lastIdleCheck = 0;
    uint32_t lastIdleSettingsRead = 0;
    bool screenSaverEnabled = false;
    uint32_t lastRestoreAttempt = 0;
};

/// The process-wide application object; null outside its lifetime.
extern KestoAppBase* gApp;

}  // namespace Kesto
