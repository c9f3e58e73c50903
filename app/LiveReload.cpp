/*
 * Feeds changed files from a FileWatcher into the running program. Start builds the watcher; Poll,
 * called again and again, turns settled paths into root-relative names. A file without pictures
 * goes straight to Finish, while one with pictures queues in `waiting`, is decoded on a worker
 * thread and reaches Finish in a later Poll. `decoding` is the one batch in flight, and its files
 * belong to the worker until `done` is set. Finish also keeps each file's first problem, which
 * DrawOverlay paints across the screen.
 */
#include "app/LiveReload.h"

#include "app/KestoAppBase.h"
#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "platform/FileWatcher.h"
#include "platform/Threads.h"
#include "resources/ResourceManager.h"
#include "sound/MusicInterface.h"
#include "widgets/WidgetManager.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace Kesto {

// One batch of pictures decoding on its own thread; `done` tells the main
// thread that `pictures` may be read.
struct LiveReload::Decoding {
    std::vector<std::pair<std::string, std::vector<ResourceManager::PictureReload>>> files;
    std::atomic<bool> done{false};
    std::thread worker;
};

LiveReload::LiveReload(KestoAppBase& app) : app(app) {}

LiveReload::~LiveReload() {
    // The worker holds a raw pointer into the batch, and destroying a joinable std::thread ends
    // the program, so this waits for the whole batch to be decoded.
    if (decoding && decoding->worker.joinable()) decoding->worker.join();
}

bool LiveReload::Start(const std::vector<std::string>& folders) {
    if (app.recordingDemo || app.playingDemo) {
        std::fprintf(stderr, "%s: --watch is off while a demo is recorded or played back\n",
                     app.DataFolderName().c_str());
        return false;
    }
    // Built aside and moved into `watcher` only when at least one root is watched, so after a
    // failed Start Active() stays false and Poll returns at once.
    auto fresh = std::make_unique<FileWatcher>();
    for (const std::string& folder : folders) {
        // The per-user folder exists only once something was written there.
        std::error_code missing;
        if (folder.empty() || !std::filesystem::is_directory(folder, missing)) continue;
        std::string error;
        if (fresh->AddRoot(folder, error)) {
            roots.push_back(folder);
        } else {
            std::fprintf(stderr, "%s: cannot watch %s\n", app.DataFolderName().c_str(), error.c_str());
        }
    }
    if (!fresh->IsWatching()) return false;
    watcher = std::move(fresh);
    std::fprintf(stderr, "%s: watching %zu folder(s) for changed files\n", app.DataFolderName().c_str(), roots.size());
    if (watcher->Unwatched() > 0) {
        std::fprintf(stderr, "%s: %d folder(s) below them are not watched: %s\n",
                     app.DataFolderName().c_str(), watcher->Unwatched(),
                     FileWatcher::WatchLimitAdvice().c_str());
    }
    return true;
}

std::string LiveReload::Relative(const std::string& path) const {
    // The longest root wins: the user folder may lie inside the data folder.
    std::string best;
    // The '/' test keeps "/data2/a.png" from matching the root "/data". With roots "/data" and
    // "/data/user", "/data/user/a.png" becomes "a.png"; a path under no root comes back unchanged.
    for (const std::string& root : roots)
        if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/' &&
            root.size() > best.size())
            best = root;
    return best.empty() ? path : path.substr(best.size() + 1);
}

std::vector<std::string> LiveReload::Poll(double nowMs) {
    std::vector<std::string> done;
    if (!watcher) return done;
    // The loading thread creates the records and images a reload would
    // change: what was written meanwhile loads once it is done.
    if (app.loaderStarted && !app.loadingThreadDone) {
        watcher->Collect(nowMs);
        return done;
    }
    // Pictures decoded since the last pass go in first, in the order saved.
    if (decoding && decoding->done) {
        // The worker sets `done` as its last step, so this join is short, and its writes to
        // `files` are visible here.
        decoding->worker.join();
        for (auto& [name, pictures] : decoding->files) {
            Finish(name, &pictures);
            done.push_back(name);
        }
        // Frees the slot, so that StartDecoding below can launch the next batch in this same pass.
        decoding.reset();
    }
    for (const std::string& path : watcher->TakeChanged(nowMs)) {
        const std::string name = Relative(path);
        std::vector<ResourceManager::PictureReload> pictures;
        if (app.resourceManager != nullptr) pictures = app.resourceManager->TakePictureReloads(name);
        if (pictures.empty()) {
            Finish(name, nullptr);
            done.push_back(name);
        } else {
            // Not yet in the returned names: the file is reported by the Poll that puts its
            // pictures in. A file saved twice may stand here twice; the later entry is applied
            // last.
            waiting.emplace_back(name, std::move(pictures));
        }
    }
    StartDecoding();
    const FileWatcher::Rescans rescans = watcher->TakeRescans();
    if (rescans.count > 0) {
        std::fprintf(
            stderr,
            "%s: the system dropped file change events (more at once than it queues): the watched folders "
            "were scanned again, %d file(s) changed\n",
            app.DataFolderName().c_str(), rescans.changedFiles);
    }
    // OnPresented compares against this: after a reload at 500, a frame at 516 is recorded, and
    // one at 533 is not, since 516 is no longer below 500.
    if (!done.empty()) lastReloadMs = nowMs;
    return done;
}

void LiveReload::StartDecoding() {
    if (decoding || waiting.empty()) return;
    decoding = std::make_unique<Decoding>();
    decoding->files.swap(waiting);
    // The thread gets the batch, not `this`: the heap object stays put while `decoding` owns it,
    // and it is freed only after a join.
    Decoding* batch = decoding.get();
    decoding->worker = Threads::Start([batch] {
        for (auto& [name, pictures] : batch->files) ResourceManager::ReadPictures(pictures);
        batch->done = true;
    });
}

void LiveReload::Reload(const std::string& name) {
    Finish(name, nullptr);
}

// Both paths end here. With `pictures` the decoded ones are applied before ReloadFile runs;
// without, ReloadFile's last argument is true. The return values are dropped because success is
// judged by `found` staying empty.
void LiveReload::Finish(const std::string& name, std::vector<ResourceManager::PictureReload>* pictures) {
    ++reloadCount;
    std::vector<std::string> found;
    if (app.resourceManager != nullptr) {
        if (pictures != nullptr) (void)app.resourceManager->ApplyPictureReloads(*pictures, found);
        (void)app.resourceManager->ReloadFile(name, found, pictures == nullptr);
    }
    if (app.music != nullptr) (void)app.music->ReloadSongFile(name, found);
    app.OnDataFileChanged(name, found);
    for (const std::string& problem : found) std::fprintf(stderr, "%s\n", problem.c_str());
    // A file that loads clears what it said before.
    if (found.empty()) {
        problems.erase(name);
    } else {
        // Only the first problem is kept for the overlay; the loop above has already printed them
        // all.
        problems[name] = found.front();
    }
    if (app.widgetManager != nullptr) app.widgetManager->InvalidateAll();
}

// The map is sorted by file name, so "first" is by name and not by time: a problem in "a.txt"
// hides an older one in "b.txt".
std::string LiveReload::ShownProblem() const { return problems.empty() ? std::string() : problems.begin()->second; }

Rect LiveReload::DrawOverlay(Image* screen) {
    const std::string text = ShownProblem();
    if (screen == nullptr || text.empty()) return Rect();
    if (!font) font = std::make_unique<SysFont>(&app, "Tahoma", 10, 0, false);
    const int height = font->GetHeight() + 6;
    // The strip is painted again only when the screen width or the text changes; other frames just
    // copy the finished image.
    if (!overlay || overlay->width != screen->width || overlayText != text) {
        // The system font draws onto images with a display surface.
        if (app.display != nullptr) {
            overlay = std::make_unique<DDImage>(app.display, &app);
        } else {
            overlay = std::make_unique<MemoryImage>(&app);
        }
        overlay->Create(screen->width, height);
        overlay->MarkVolatile(true);
        Graphics g(overlay.get());
        g.SetColor(Color(96, 0, 0, 255));
        g.FillRect(0, 0, overlay->width, overlay->height);
        g.SetFont(font.get());
        g.SetColor(Color(255, 255, 255, 255));
        g.DrawString(text, 4, 3 + font->GetAscent());
        overlayText = text;
    }
    Graphics g(screen);
    g.DrawImage(overlay.get(), 0, 0);
    return Rect(0, 0, overlay->width, overlay->height);
}

}  // namespace Kesto
