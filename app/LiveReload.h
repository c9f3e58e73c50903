// Live reloading for artists and level designers: with "--watch" (or
// KESTO_WATCH=1) the data folder and the per-user write folder are watched,
// and a file written there is loaded again while the program runs: the
// resource manager reloads what its records read (resources/
// ResourceReload.cpp), then the game's hook (KestoAppBase::OnDataFileChanged)
// reloads its own data. Never during demo recording or playback: a replay
// must not depend on the file system.
//
// A file that does not load leaves the old data in use: its problem goes to
// stderr in the data checker's "file:line: message" form and stays on a line
// at the top of the window until the file loads again. Owned by the
// application; everything runs on the main thread, once a frame pass, but
// the decoding of changed pictures (seconds for a large one), which runs on
// a thread of its own and is put in by a later pass.
#pragma once

#include "graphics/Rect.h"
#include "resources/ResourceManager.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kesto {

class FileWatcher;
class Image;
class KestoAppBase;
class MemoryImage;
class SysFont;

/// Live reloading for artists and level designers: with "--watch" (or
/// KESTO_WATCH=1) the data folder and the per-user write folder are watched,
/// and a file written there is loaded again while the program runs, never
/// during demo recording or playback. A file that does not load leaves the
/// old data in use; its problem goes to stderr and stays on a line at the
/// top of the window until the file loads again.
class LiveReload {
public:
    /// Works for `app`, which outlives it.
    explicit LiveReload(KestoAppBase& app);
    ~LiveReload();

    /// Starts watching the folders (after the data folder is known); false
    /// when it is refused (a demo records or plays) or nothing can be watched,
    /// said on stderr.
    bool Start(const std::vector<std::string>& roots);
    /// Start() succeeded.
    bool Active() const { return watcher != nullptr; }

    /// Reloads what settled since the last call; the relative names reloaded.
    /// Nothing while the loading thread runs: what changed meanwhile waits.
    std::vector<std::string> Poll(double nowMs);
    /// Reloads one file now, as Poll does for what it finds, pictures
    /// decoded on the calling thread.
    void Reload(const std::string& relativeName);
    /// Pictures are being decoded away from the main thread; a later Poll
    /// puts them in.
    bool DecodingPictures() const { return decoding != nullptr; }

    /// A frame was presented: the first after a reload shows it.
    void OnPresented(double nowMs) {
        if (lastReloadMs >= 0 && presentedAfterReloadMs < lastReloadMs) presentedAfterReloadMs = nowMs;
    }

    /// Files reloaded so far (each settled write counts once), when the last
    /// was, and when the first frame after it was presented (-1: not yet).
    ///@{
    int reloadCount = 0;
    double lastReloadMs = -1;
    double presentedAfterReloadMs = -1;
    ///@}

    /// The first problem still standing ("" when none).
    std::string ShownProblem() const;
    /// Draws the problem line over the top of `screen`; the area drawn.
    Rect DrawOverlay(Image* screen);

private:
    struct Decoding;
    std::string Relative(const std::string& path) const;
    // Reloads `name`; its pictures from `pictures` (decoded already) when given.
    void Finish(const std::string& name, std::vector<ResourceManager::PictureReload>* pictures);
    // Starts decoding what waits, when nothing is being decoded.
    void StartDecoding();

    KestoAppBase& app;
    std::unique_ptr<FileWatcher> watcher;
    std::unique_ptr<Decoding> decoding;
    // Settled files whose pictures wait for the decoding thread.
    std::vector<std::pair<std::string, std::vector<ResourceManager::PictureReload>>> waiting;
    std::vector<std::string> roots;
    std::map<std::string, std::string> problems;  // file -> its first problem
    std::unique_ptr<SysFont> font;
    std::unique_ptr<MemoryImage> overlay;
    std::string overlayText;
};

}  // namespace Kesto
