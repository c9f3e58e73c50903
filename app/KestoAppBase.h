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
#include "app/Demo.h"
#include "app/DemoGoldens.h"
#include "app/DemoTransferHook.h"
#include "app/InputState.h"
#include "app/SettingsStore.h"
#include "base/Buffer.h"
#include "crash/CrashHandler.h"
#include "graphics/ImageRegistry.h"
#include "graphics/Rect.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/PlatformWindow.h"
#include "platform/SingleInstance.h"
#include "platform/WindowMessage.h"
#include "resources/ResourceHost.h"
#include "widgets/ButtonListener.h"

#include <atomic>
#include <condition_variable>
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

class DataCheck;

class DDInterface;
class Diagnostics;
class LiveReload;
class MusicInterface;
class ResourceManager;
class SoundManager;
class Widget;
class WidgetManager;

/// The application object: exactly one per process; the game derives from
/// it. It owns the main window, the widget manager and (as they start) the
/// display device, sound, music and resources, and runs the program:
/// start-up, the main loop with its fixed-rate logic updates (the frame
/// timer), the loading and cursor threads, and the ordered shutdown.
class KestoAppBase : public ButtonListener, public ImageRegistry, public ResourceHost, public AccelerationHost {
public:
    KestoAppBase();
    virtual ~KestoAppBase();
    KestoAppBase(const KestoAppBase&) = delete;
    KestoAppBase& operator=(const KestoAppBase&) = delete;

    // --- frame timer ---
    /// One pass of the main loop: due logic updates, then a draw when one is
    /// due; false once the program quits.
    virtual bool RunFramePass(bool allowSleep);
    /// One logic update: the widgets and the music.
    virtual void UpdateWidgets();
    /// Runs the next logic update when it is due; false when it cannot run now
    /// (idle, a playback dialog open, demo events due first).
    virtual bool TryUpdate();
    /// Once per drawn frame between updates, with the fraction of an update
    /// since the last one.
    virtual void UpdateSmooth(float fraction) { (void)fraction; }

    // --- window ---
    /// Creates the main window (hidden) at the game's size and place.
    virtual void CreateMainWindow();
    /// Hook before the display device starts (and restarts).
    virtual void BeforeDisplayStart() {}
    /// Shows the cursor kind asked for: the system's, or a custom cursor image.
    virtual bool ApplyCursor();
    /// After a display restart the images' display caches are made again.
    virtual void RestoreImages();
    /// Every image gives up its display and hardware caches (before a restart).
    virtual void ReleaseImageSurfaces();
    /// The loading thread has finished; on the main thread.
    virtual void OnLoadingFinished() {}
    /// Live reloading (--watch): `file` (relative to the data folder) was
    /// written while the program ran, and the resources that read it are
    /// loaded again already. A game reloads its own data here; a file that
    /// does not load should leave the old data in use and add its problem to
    /// `problems` as "file:line: message".
    virtual void OnDataFileChanged(const std::string& file, std::vector<std::string>& problems) {
        (void)file, (void)problems;
    }
    /// The live reload, when --watch (or KESTO_WATCH=1) started one; null otherwise.
    LiveReload* GetLiveReload() const { return liveReload.get(); }

    // --- lifecycle ---
    /// Start-up: settings, the window, the display, sound, music and resources.
    virtual void Init();
    /// Just before shutdown.
    virtual void BeforeExit() {}
    /// Runs on the loading thread; the game loads its resources here.
    virtual void LoadInBackground() {}
    /// The settings kept between runs: written at shutdown, read at start-up.
    ///@{
    virtual void WriteSettings();
    virtual void ReadSettings();
    ///@}
    /// The windowed client size, kept with the settings ("WindowWidth",
    /// "WindowHeight") outside the demo stream.
    void ReadWindowSize();
    /// See ReadWindowSize().
    void WriteWindowSize();
    /// Runs the main loop until the program quits, or until dialog `dialogId`
    /// (-1: none) has a result or is gone.
    virtual void RunLoop(int dialogId);
    /// A system box is open over the full-screen window: the frame timer stops
    /// and starts again afterwards.
    ///@{
    virtual void BeginSystemPopup();
    virtual void EndSystemPopup();
    ///@}
    /// A message box over the window (MB_ flags); the button pressed (ID...).
    virtual int MessageBox(const std::string& text, const std::string& caption, int flags);
    void FatalErrorBox(const std::string& text) override;
    /// Appends the text to "ScrError.txt", the first call of a run starting it afresh.
    virtual void LogError(const std::string& text);
    /// Deletes the widget at the end of the update (it may be in use now).
    virtual void DeferDelete(Widget* widget);
    /// Opening a URL failed, or the browser took it (then the program quits when
    /// asked to).
    ///@{
    virtual void OnUrlOpenFailed();
    virtual void OnUrlOpened();
    ///@}
    /// Hands the URL to the desktop's browser; false when that fails at once.
    virtual bool OpenUrl(const std::string& url, bool quitAfter);
    /// The product version embedded in the executable at `path`.
    virtual std::string ReadProductVersion(const std::string& path);
    /// Silences the music and hides the window.
    virtual void HideAppWindow();
    /// "Product:", "Version:" and more lines about the program, for reports.
    virtual std::string GetProgramInfoText();
    /// Ends the program through the normal quit path.
    virtual void Shutdown();
    /// Reads the command line given to SetCommandLine(), each switch through
    /// HandleCommandLineParam().
    virtual void ParseCommandLine();
    /// Splits a command line into switches (the program name skipped).
    virtual void ParseCommandLineText(const std::string& text);
    /// One switch ("-play", "-record", ...) and its value; a game adds its own.
    virtual void HandleCommandLineParam(const std::string& key, const std::string& value);
    /// Runs the program after Init(): the cursor and loading threads, the
    /// window shown, the main loop; then BeforeExit() and the settings written.
    virtual void Start();
    /// The music back end the game uses; the base's: silent with `noSound`,
    /// FMOD with `useFmod`, else BASS. The application owns it.
    virtual MusicInterface* MakeMusicInterface(PlatformWindow* window);
    /// Plays a loaded sound effect, panned (hundredths of a decibel).
    virtual void PlaySoundEffect(int id, int pan);
    /// Plays a loaded sound effect.
    virtual void PlaySoundEffect(int id);
    /// At a volume (0..1, under the sound volume) as well.
    virtual void PlaySoundEffect(int id, int pan, double volume);
    /// The folder the program reads its data from: beside the executable
    /// (a build), "../share/<name>" (an installed program) or $XDG_DATA_DIRS.
    virtual std::string FindDataFolder() const;
    /// The data folder's name: dataFolderName, else the product name in lower case.
    std::string DataFolderName() const;
    /// $XDG_DATA_HOME (or ~/.local/share) + the registry key as folders.
    std::string UserDataFolder() const;
    /// The switches, one a line, for --help.
    virtual std::string UsageText() const;
    /// True keeps the working folder where it is instead of moving into the
    /// data folder `path`.
    virtual bool KeepWorkingDirectory(const std::string& path) {
        (void)path;
        return false;
    }
    /// The output's master volume, 0..1.
    virtual double GetMasterVolume();
    /// The music and effects volumes, 0..1.
    ///@{
    virtual double GetMusicVolume() { return musicVolume; }
    virtual double GetSfxVolume() { return sfxVolume; }
    ///@}
    /// Silenced by Mute() more often than unmuted.
    virtual bool IsMuted() { return silenceDepth > 0; }
    /// Sets the volume, 0..1, and applies it.
    ///@{
    virtual void SetMasterVolume(double volume);
    virtual void SetMusicVolume(double volume);
    virtual void SetSfxVolume(double volume);
    ///@}
    /// Silences music and effects, counted; `autoMute` marks the silence that
    /// leaving the window brings.
    virtual void Mute(bool autoMute);
    /// Undoes one Mute().
    virtual void Unmute(bool autoMute);
    /// Loading tasks done, 0..1; 1 once loading has completed.
    virtual double GetLoadingProgress();
    /// Switches between windowed and full screen in one display restart.
    virtual void ChangeScreenMode(bool windowed);
    /// The window mode and the hardware drawing path in one display restart.
    virtual void ChangeScreenMode(bool windowed, bool is3D);
    /// The hardware drawing path (see app/AccelerationPolicy.h).
    int Set3D(bool enable, bool restart) { return acceleration.Set3D(enable, restart); }
    /// The hardware path is wanted (see app/AccelerationPolicy.h).
    bool Is3DEnabled() const { return acceleration.Is3DEnabled(); }
    bool Is3DActive() const override;
    /// The resources ask through their host interface: the same answer.
    bool Is3DActive() override { return static_cast<const KestoAppBase&>(*this).Is3DActive(); }
    void Report3DError(const std::string& text) override;
    /// Decides and switches the hardware drawing path.
    AccelerationPolicy acceleration{*this};
    /// Where the client area of a windowed main window goes: the whole window,
    /// frame included (`frameLeft`.. are its sizes), centred in `area` with its
    /// top at the golden section of the free height, or at the preferred outer
    /// position (-1: none) pushed 4 pixels inside `area`.
    static void PlaceWindow(const DesktopArea& area, int clientWidth, int clientHeight, int frameLeft, int frameTop,
                            int frameRight, int frameBottom, int preferredX, int preferredY, int& clientX,
                            int& clientY);
    /// The window became active or inactive.
    ///@{
    virtual void AppActivated() {}
    virtual void AppDeactivated() {}
    ///@}
    /// A character the application takes with Alt held instead of the system
    /// ('r' and 'R' by default).
    virtual bool IsAppSysKey(int ch) { return ch == 'r' || ch == 'R'; }
    /// A key press before the widgets see it: true when the application took
    /// it (the game's Escape opens its options, for example).
    virtual bool PreviewKeyDown(int key) {
        (void)key;
        return false;
    }
    /// Escape closes the newest open dialog before the application or the
    /// widgets see the key; true when it closed one.
    virtual bool EscapeClosesDialog(int key);
    /// A gamepad button (GAMEPAD_A ...) before the widgets see it: true when
    /// the application took it. A button neither it nor the focused widget
    /// takes is walked as a key: the d-pad as the arrows, A as Enter, B,
    /// Back and Start as Escape, the shoulders as Page Up and Page Down.
    virtual bool PreviewGamepadButton(int pad, int button, bool down) {
        (void)pad, (void)button, (void)down;
        return false;
    }
    /// The check behind a game's --check switch (see CheckDataFolder()):
    /// the manifest and every resource group, without bindings. A game
    /// returns one with its groups' bindings, or a DataCheck of its own that
    /// adds checks of its other files.
    virtual std::unique_ptr<DataCheck> MakeDataCheck();
    /// Checks the data folder as MakeDataCheck() says, from inside it: each
    /// problem as "file:line: message" on standard output (names as seen from
    /// where the program was started) and "<name>: N problems in <folder>"
    /// on standard error; the exit status for the switch, 0 when clean.
    int CheckDataFolder(const std::string& folder);
    /// A gamepad was plugged in (`connected`) or out at the slot.
    virtual void GamepadConnected(int pad, bool connected) { (void)pad, (void)connected; }
    /// What is held right now: a key (VK_ code), a gamepad's button and axis
    /// (see InputState). A replayed demo answers as the recorded run did.
    ///@{
    bool IsKeyDown(int key) const;
    bool IsGamepadConnected(int pad) const { return input.IsGamepadConnected(pad); }
    bool IsGamepadButtonDown(int pad, int button) const { return input.IsGamepadButtonDown(pad, button); }
    int GamepadAxis(int pad, int axis) const { return input.GamepadAxis(pad, axis); }
    ///@}
    /// The gamepads' state, kept from their messages.
    InputState input;
    /// The developer keys (see app/Diagnostics.h); true when consumed.
    virtual bool DebugKey(int key);
    /// F8: the hardware path switched and the "Mode Switch" box shown.
    virtual void SwitchAccelerationFromKey();
    /// The capability test's verdict for the memory report: "Recommended",
    /// "Supported" or "Unsupported".
    virtual std::string AccelerationVerdict() const;
    /// Video memory for textures in bytes, used and total (0 when unknown).
    ///@{
    virtual int64_t VideoMemoryUsed() const;
    virtual int64_t VideoMemoryTotal() const;
    ///@}
    /// The developer keys' state and overlays.
    Diagnostics& GetDiagnostics();
    /// Forgets the time spent in a box or a report, so no updates are owed for it.
    void ResetTiming();
    /// Extra text for the crash report.
    virtual std::string GetCrashReportText() { return {}; }
    /// Draws the widgets into the screen image; false when nothing could be drawn.
    virtual bool Redraw();
    /// Presents what Redraw() drew (the present area, or all of it).
    virtual void PresentFrame();

    /// Images for resources and fonts: display images made from a file or a copy.
    MemoryImage* LoadImageFile(const std::string& path) override;
    MemoryImage* CopyImage(MemoryImage* image) override;
    /// The display device; null before it starts.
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
    /// MakeDialog() under the number, closing a dialog of that number first;
    /// null when none is made.
    virtual Dialog* OpenDialog(int dialogId, bool isModal, const std::string& header, const std::string& lines,
                               const std::string& footer, int buttonSet);
    /// The open dialog of that number, or null.
    virtual Dialog* FindDialog(int dialogId);
    /// Takes the dialog into the registry (closing one of the same number) and
    /// connects its host; null only closes.
    virtual void RegisterDialog(int dialogId, Dialog* dialog);
    /// Takes the dialog out of the manager and deletes it after the update;
    /// false when it was not open.
    ///@{
    virtual bool CloseDialog(Dialog* dialog);
    virtual bool CloseDialog(int dialogId);
    ///@}
    /// How many dialogs are open.
    virtual int CountDialogs();
    /// A modal dialog opened, or the last one closed.
    ///@{
    virtual void OnModalOpened() {}
    virtual void OnModalClosed() {}
    ///@}
    /// Removes every open dialog from the widget manager and deletes it (destruction).
    void DeleteAllDialogs();
    /// The dialog registry.
    struct DialogTable {
        /// Dialogs by number; owned.
        std::map<int, Dialog*> byId;
        /// In opening order.
        std::vector<Dialog*> opened;  // in opening order
        ~DialogTable();               // deletes what DeleteAllDialogs left
    } dialogs;
    /// @var dialogs
    /// The open dialogs.

    // --- settings (app/AppSettings.cpp) ---
    /// Named values below `registryKey` in the per-user settings file; a name
    /// "Sub\\Value" is the value of a sub-key. While a demo records, every
    /// result is written into it; while one plays, results come from it and
    /// nothing is read or written on disk. An empty key disables all of it.
    /// `length` gives the room in `bytes` and returns the value's length.
    bool SettingsRead(const std::string& name, int& type, uint8_t* bytes, int& length);
    /// The same for a value of any length up to `maxLength`.
    bool SettingsReadValue(const std::string& name, int& type, std::vector<uint8_t>& bytes, size_t maxLength);
    /// Typed forms of SettingsRead() and SettingsWrite(); false when the value
    /// is missing or cannot be written.
    ///@{
    bool SettingsReadInteger(const std::string& name, int& value);
    bool SettingsReadString(const std::string& name, std::string& value);
    bool SettingsWrite(const std::string& name, int type, const uint8_t* bytes, int length);
    bool SettingsWriteInteger(const std::string& name, int value);
    bool SettingsWriteString(const std::string& name, const std::string& value);
    ///@}
    /// Removes the value.
    void SettingsDelete(const std::string& name);
    /// `$XDG_CONFIG_HOME/<registryKey as folders>/settings.ini`; "" without a key.
    std::string SettingsFilePath() const;
    /// The settings were read at start-up.
    bool settingsLoaded = false;
    /// The last run shut down cleanly (its "InProgress" mark was cleared).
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
    /// Applies the demo's records due at this update (playback).
    void ProcessDemoEvents();
    /// Starts a demo record of the command at this update (recording).
    void WriteEventHeader(int command);
    /// A whole file, recorded while recording and replayed from the demo while
    /// playing; `bypass` reads the disk and records nothing. At most
    /// `maxBytes` + 1 bytes are read (one more than the caller takes tells it
    /// the file was longer).
    bool ReadFileThroughDemo(const std::string& path, Buffer& out, bool bypass, size_t maxBytes = 16u << 20);
    /// Data that must be the same in a replay: recorded, or replaced by the recording.
    void RouteThroughDemo(Buffer& data);
    /// RouteThroughDemo() for a text or a truth value.
    ///@{
    std::string RouteStringThroughDemo(const std::string& text);
    bool RouteBoolThroughDemo(bool value);
    ///@}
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
    ///@{
    virtual void OpenJumpToTimeDialog();
    virtual void OpenMarkerListDialog();
    ///@}
    /// A playback dialog is open: the replay waits and live input reaches the widgets.
    bool PlaybackDialogOpen();
    /// The recording or the replay.
    Demo demo;
    /// Writes the recording from inside the crash handler: plain system calls
    /// on memory prepared beforehand (the path, room in the stream); the path
    /// written, or null. The filler that stamps the crash's update is left out
    /// when the stream has no room for it.
    const char* WriteDemoFileInCrash() noexcept;
    /// Keeps the crash handler's path and room up to date while recording.
    void PrepareCrashDemo();
    /// Where the crash handler writes the recording.
    std::string crashDemoPath;
    // What the crash handler calls to write the recording; plumbing that the
    // reference leaves out.
    /// @cond
    struct CrashDemo : CrashDemoSource {
        explicit CrashDemo(KestoAppBase* owner) : app(owner) {}
        const char* WriteCrashDemo() noexcept override { return app->WriteDemoFileInCrash(); }
        KestoAppBase* app;
    } crashDemo{this};
    /// @endcond
    /// HTTP transfers record their results through it (set while a demo records or plays).
    DemoTransferHook transferHook{*this};
    /// The recording says when loading completed.
    bool loadingCompletedInDemo = false;
    /// Updates in the demo being replayed.
    int demoTotalUpdates = 0;
    /// The volumes kept while a replay is paused.
    ///@{
    double savedMusicVolume = 0, savedSfxVolume = 0;
    ///@}
    /// Every this many updates a recording stores the state hash.
    int stateHashInterval = 100;
    /// First update at which the replayed state differed; -1 while it matches.
    int desyncUpdate = -1;
    /// The replay reached the recording's quit record.
    bool demoQuitReplayed = false;
    /// The replay is a test against golden frames (--goldens=); null otherwise.
    std::unique_ptr<DemoGoldens> demoGoldens;

    // --- non-virtual services ---
    /// The command line as the process received it (program name first).
    void SetCommandLine(int argc, const char* const* argv);
    /// Texts by id, for the game (for example translated labels).
    ///@{
    void SetString(const std::string& id, const std::string& text);
    std::string GetString(const std::string& id, const std::string& defaultText) const;
    ///@}
    /// Adds the time since the last call to the updates owed (at most 1000 ms).
    void AccumulateElapsed();
    /// Starts the loading thread, or waits for it to finish.
    ///@{
    void LaunchLoadingThread();
    void AwaitLoadingThread();
    ///@}
    /// Notes whether the window is active and not minimised; muting and the
    /// widgets follow.
    void UpdateActiveState();
    /// The cursor kind the widgets asked for (see Widget::RequestCursor()).
    void SetCursorKind(int kind);
    /// Puts the text on the desktop's clipboard.
    void CopyToClipboard(const std::string& text);
    /// Every queued window message, as the window procedure queues it.
    void QueueWindowMessage(const WindowMessage& message);
    /// Handles the queued window messages.
    void ProcessMessageQueue();
    /// Takes the desktop's pending events through the window procedure.
    void DispatchWindowMessages();
    /// The window procedure: queues input and window-state messages.
    void WindowProc(const WindowMessage& message);
    /// Sets the clock the loop reads time from; not owned.
    void SetClock(Clock* newClock) { clock = newClock; }
    /// The main window.
    PlatformWindow& MainWindow() { return mainWindow; }
    /// The clock the loop reads time from.
    Clock& GetClock() { return *clock; }
    /// Ends the process; the run's exit status is `code`.
    [[noreturn]] virtual void ExitProcess(int code);

    // --- fields ---
    /// Shown in reports and boxes.
    std::string productName = "Product";
    /// The installed data folder's name (`share/<name>`) and the program's name
    /// in its usage text; "" means the product name in lower case.
    std::string dataFolderName;
    /// The window's title.
    std::string title = "KestoApp";
    /// Where the settings live; empty keeps none.
    std::string registryKey;
    /// The game's version.
    std::string productVersion;
    /// The game's screen size in pixels.
    ///@{
    int width = 640, height = 480;
    ///@}
    /// Where the window goes; -1: centred.
    ///@{
    int preferredX = -1, preferredY = -1;
    ///@}
    /// The windowed window's client size, remembered like its position; 0: not
    /// set (the game's size, or a whole multiple of it on a high-density screen).
    ///@{
    int windowWidth = 0, windowHeight = 0;
    ///@}
    /// The music and effects volumes, 0..1.
    ///@{
    double musicVolume = 0.85, sfxVolume = 0.85;
    ///@}
    /// The music's gain with its volume at 1: a game whose music would drown
    /// its effects scales the whole range of the music's volume below them.
    double musicCeiling = 1.0;
    /// Mute() depth, and the part of it from leaving the window.
    ///@{
    int silenceDepth = 0, autoSilenceDepth = 0;
    ///@}
    /// Silences the program while its window is inactive.
    bool autoMuteWhenInactive = true;
    /// Windowed is wanted; windowed now.
    ///@{
    bool wantWindowed = true;
    bool windowedNow = true;
    ///@}
    /// Full screen is forced; it failed.
    ///@{
    bool forceFullScreen = false, fullScreenFailed = false;
    ///@}
    /// Init() has finished.
    bool initDone = false;
    /// The program is ending; no update follows.
    std::atomic<bool> quitting{false};
    /// The window is hidden.
    bool hidden = false;
    /// The main loop runs.
    bool inMainLoop = false;
    /// Running as a screen saver ("/s").
    bool screensaverMode = false;
    /// The monitor may power off while the program runs.
    bool monitorMayPowerOff = true;
    /// Only one copy of the program runs.
    bool singleInstance = true;
    /// No sound is played.
    bool noSound = false;
    /// The FMOD music back end is used.
    bool useFmod = false;
    /// The window is active, minimised, has the focus, and has the mouse.
    ///@{
    bool appActive = true;
    bool minimized = false;
    bool hasFocus = true;
    bool mouseInWindow = false;
    ///@}
    /// The cursor kind shown (see SetCursorKind()).
    int cursorKind = 0;
    /// The monitor's frequency.
    int refreshRate = 100;
    /// Shows the frame counter, in one of its modes.
    ///@{
    bool showFps = false;
    int fpsMode = 0;
    ///@}
    /// Ctrl+Alt+D switched the developer keys on.
    bool developerKeysOn = false;
    /// A demo records, or plays.
    ///@{
    bool recordingDemo = false, playingDemo = false;
    ///@}
    /// The name numbered demo files start with.
    std::string demoFileBase = "kestoapp";
    /// The demo file written or replayed.
    std::string demoPath;
    /// "-recnum": how many numbered demo files to keep.
    int demoKeepCount = 0;   // "-recnum": how many numbered demo files to keep
    /// "-playnum": places back from the newest.
    int demoPlayBack = 0;    // "-playnum": places back from the newest
    /// Window messages waiting for the main loop.
    std::deque<WindowMessage> messageQueue;
    /// See SetString().
    std::map<std::string, std::string> strings;
    /// Every live MemoryImage, guarded by liveImagesLock.
    ///@{
    std::set<MemoryImage*> liveImages;
    std::mutex liveImagesLock;
    ///@}
    /// The widgets' manager; owned.
    WidgetManager* widgetManager = nullptr;
    /// The display device; owned.
    DDInterface* display = nullptr;
    /// Images drawn by the display as the cursor, one per cursor kind; used
    /// when set and `customCursors` is on.
    MemoryImage* cursorImages[6] = {};
    /// The cursor images are used.
    bool customCursors = false;
    /// Sound effects, music and resources; owned.
    ///@{
    SoundManager* soundManager = nullptr;
    ResourceManager* resourceManager = nullptr;
    MusicInterface* music = nullptr;
    ///@}
    /// The thread that runs the main loop.
    uint32_t mainThreadId = 0;
    /// When the program started (GetTickCount()).
    uint32_t startTick = 0;
    /// The seed of the shared random generator (recorded in demos).
    uint32_t randomSeed = 0;

    /// Frame timer.
    int updateIntervalMs = 10;
    /// Logic updates per interval: 1 is normal speed.
    double updateSpeed = 1.0;
    /// Logic updates so far.
    int updateNumber = 0;
    /// Frames drawn so far.
    std::atomic<int> framesDrawn{0};
    /// Sleeps of the frame timer, updates since the last draw, and whether one
    /// ran since then.
    ///@{
    int sleepCount = 0;
    int updatesSinceDraw = 0;
    bool hadUpdateSinceDraw = true;
    ///@}
    /// The last draw failed.
    bool lastDrawFailed = false;
    /// Time owed to updates, and the clock reading it was last taken at.
    ///@{
    double elapsedMs = 0;
    uint32_t clockMark = 0;
    ///@}
    /// When the last frame was presented, and when the next is due.
    ///@{
    uint32_t lastPresentTime = 0;
    std::atomic<uint32_t> nextPresentTime{0};
    ///@}
    /// The next frame is presented even when nothing changed.
    bool forcePresent = false;
    /// Milliseconds spent drawing and presenting.
    ///@{
    int drawTimeTotal = 0;
    int presentTimeTotal = 0;
    ///@}
    /// The setting that asks for waiting on the vertical blank.
    bool waitForVSync = false;
    /// The display waits for the vertical blank when presenting (the setting
    /// is on and the display can).
    bool vsyncActive = false;
    /// Frames drawn a second at most; 0: the display's refresh rate.
    int frameRateCap = 0;
    /// The part of the screen the next present shows; empty: all of it.
    Rect presentArea;
    /// The painted parts of presentArea that are shown; empty: all of it.
    std::vector<Rect> presentRects;
    /// When the last frame was drawn (precise clock), for the frame pacing.
    double lastRedrawMs = -1e9;
    /// The shortest time between two drawn frames (0: no limit).
    double FrameIntervalMs() const;
    /// The loading thread starts with Start().
    bool loadingThreadAutoStart = true;
    /// The loading thread was started; has finished; loading has completed.
    ///@{
    bool loaderStarted = false;
    std::atomic<bool> loadingThreadDone{false};
    bool loadingCompleted = false;
    ///@}
    /// The loading thread runs ahead of the main loop.
    bool loadingPriorityBoost = false;
    /// Loading tasks in all, and done.
    ///@{
    int totalLoadingTasks = 0;
    std::atomic<int> completedLoadingTasks{0};
    ///@}
    /// Shutdown() runs at the next pass of the loop.
    bool shutdownRequested = false;
    /// What the process returns once Start is over: a failure that ends the
    /// program through the normal quit path sets it above 0.
    int exitStatus = 0;
    /// The cursor thread runs.
    std::atomic<bool> cursorLoopActive{false};
    /// Widgets waiting for DeferDelete().
    std::vector<Widget*> deferredDeletes;
    /// When the last input arrived, for idle suspension.
    uint32_t lastInputTime = 0;
    /// When a message was last taken from the queue, and when a frame last
    /// painted something: a second of neither lets the loop rest between
    /// batches of updates (LoopAtRest()).
    ///@{
    uint32_t lastMessageTick = 0;
    uint32_t lastPaintTick = 0;
    ///@}
    /// At rest the loop wakes once for this many updates and runs them back
    /// to back: the same updates in the same order, a quarter of the wake-ups.
    static constexpr int kRestingUpdateBatch = 4;
    /// False keeps the loop waking for every update even at rest.
    bool restWhenIdle = true;
    /// Nothing has been painted and no message has come for a second, the
    /// data is loaded, and no demo is recorded or replayed (their input keeps
    /// its exact update).
    bool LoopAtRest(uint32_t now) const;
    /// Demo playback controls; playback drives them.
    int jumpTarget = 0;
    /// Replays to the end; replays one update; the replay is paused.
    ///@{
    bool jumpToEnd = false;
    bool singleStep = false;
    bool loopSuspended = false;
    ///@}
    /// Idle suspension.
    bool idleSuspended = false;
    /// Milliseconds without input after which the loop suspends; 0: never.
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
    /// The settings file, made for registryKey on first use.
    ///@{
    SettingsStore* Settings();
    std::unique_ptr<SettingsStore> settingsStore;
    std::string settingsStoreKey;
    ///@}
    /// Resolves "-recnum"/"-playnum" and a relative demo path once the working folder is set.
    void ResolveDemoPath();
    /// The demo file's path, in DemoFolder() when relative.
    std::string DemoFilePath();
    /// Applies one demo record (playback).
    void ApplyDemoRecord();
    /// Ends a replay whose stream is damaged: a box naming the update and the
    /// damage, exit status 1.
    void StopDamagedDemo();
    /// At a quit the game asks for while replaying: takes the recording's
    /// quit when it is the record due now.
    void TakeRecordedQuit();
    /// Records a window message into the demo.
    void RecordWindowMessage(const WindowMessage& message);
    /// Checks the recorded state hash at this update (playback).
    void CheckStateHash();
    /// The recording was written.
    bool demoWritten = false;
    /// The cursor thread's loop.
    void RunCursorLoop();
    /// In screen-saver mode: turns input into the end of the program; true
    /// when the message was taken.
    bool ScreenSaverFilter(const WindowMessage& message);
    /// The screen saver is closing; mouse moves and where the mouse was.
    ///@{
    bool saverClosing = false;
    int saverMoves = 0;
    uint32_t saverMousePosition = 0xFFFFFFFFu;
    ///@}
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
    /// Suspends the loop after idleLimitMs without input.
    void CheckIdle();
    /// Deletes the widgets given to DeferDelete().
    void EmptyDeferredDeletes();
    /// The logic updates due now.
    void RunUpdateSequence();
    /// A timer message: updates due, the mouse-in-window check.
    void HandleTimerMessage();
    /// A queued mouse move or button message, turned into widget-manager calls.
    void HandleMouseMessage(const WindowMessage& message);
    /// A gamepad message, live or replayed: the input state, the
    /// application's and the widgets' hooks, and the keys it stands for.
    void HandleGamepadMessage(const WindowMessage& message);
    /// The key each gamepad button went down as, to let the same key up.
    int gamepadKeys[GAMEPAD_SLOTS][GAMEPAD_BUTTON_COUNT] = {};
    /// Prints the run's statistics (updates, draws, sleeps, times) on stderr.
    void WriteStatistics(double seconds);
    /// The display was lost; presents are tried again.
    bool displayLost = false;
    /// The last mouse position the window reported, for the cursor thread.
    ///@{
    std::atomic<int> latestMouseX{0}, latestMouseY{0};
    ///@}
    /// Wakes the cursor thread: the mouse moved, or the program is ending.
    void WakeCursorThread();
    /// What the cursor thread sleeps on while the mouse is still: counts the
    /// moves reported (under the lock).
    ///@{
    std::mutex cursorWakeLock;
    std::condition_variable cursorWake;
    uint32_t cursorMoves = 0;
    ///@}
    /// Redraw() runs.
    bool drawingNow = false;
    /// A system box is open (see BeginSystemPopup()).
    bool systemPopupActive = false;
    /// ParseCommandLine() has run.
    bool commandLineParsed = false;
    /// The user closed the window.
    bool closeByUser = false;
    /// CreateMainWindow() has run.
    bool mainWindowCreated = false;
    /// See SetCommandLine().
    std::string commandLine;
    /// See MainWindow().
    PlatformWindow mainWindow;
    /// The lock that keeps one copy running.
    SingleInstance instance;
    /// See SetClock().
    Clock* clock;
    /// The developer keys' state.
    std::unique_ptr<Diagnostics> diagnostics;
    /// Live reloading: asked for by --watch or KESTO_WATCH=1; made in Init.
    bool watchRequested = false;
    /// The run's figures (RunStatistics) go to stderr: asked for by
    /// --statistics or KESTO_STATISTICS=1; off, the console stays quiet.
    bool printStatistics = false;
    /// What --goldens= and its companions asked for; `folder` empty: nothing.
    DemoGoldens::Options goldenOptions;
    /// The data folder named by --data= (absolute); empty: found as usual.
    std::string dataFolderSwitch;
    /// The file watcher of --watch.
    std::unique_ptr<LiveReload> liveReload;
    /// The loading and cursor threads.
    ///@{
    std::thread loadingThread;
    std::thread cursorThread;
    ///@}
    /// ScrError.txt was started this run.
    bool logErrorStarted = false;
    /// URL opening.
    bool urlPending = false;
    /// Quit once the URL is open; the URL; when it was given to the desktop.
    ///@{
    bool urlQuitAfter = false;
    std::string pendingUrl;
    uint32_t urlOpenTime = 0;
    ///@}
    /// Timer messages and the mouse-in-window check.
    uint32_t lastTimerMessage = 0;
    /// Timer bookkeeping: when a run of timer messages started, the latest one.
    ///@{
    uint32_t timerRunStart = 0;
    uint32_t latestTimerTime = 0;
    ///@}
    /// Fast-forwarding a replay, and when it last drew.
    ///@{
    bool fastForwarding = false;
    uint32_t lastFastForwardDraw = 0;
    ///@}
    /// When idleness and its settings were last checked.
    ///@{
    uint32_t lastIdleCheck = 0;
    uint32_t lastIdleSettingsRead = 0;
    ///@}
    /// The desktop's screen saver is enabled.
    bool screenSaverEnabled = false;
    /// When restoring the display was last tried.
    uint32_t lastRestoreAttempt = 0;
};

/// The process-wide application object; null outside its lifetime.
extern KestoAppBase* gApp;

}  // namespace Kesto
