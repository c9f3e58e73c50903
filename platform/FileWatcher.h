// Watches folders for files that were written, for live reloading: inotify
// on every folder below the roots (folders made later are watched as they
// appear), so an idle watch costs nothing but one empty read a frame.
//
// Editors save in several steps (a temporary file renamed over the target,
// or the target truncated and written): a path is reported once, after no
// event has touched it for the settle time, and only if it is still a
// regular file then (a temporary that was renamed away is not reported).
//
// When the kernel's event queue overflows (thousands of events while the
// program was busy) the events are lost: every watched folder is then
// scanned again and what differs from the last scan is reported as changed.
// Past the system's limit of watches, folders go unwatched and are counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Kesto {

class FileWatcher {
public:
    FileWatcher() = default;
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Watches `root` and every folder below it; false with `error` when the
    // root cannot be watched (the watch goes on for the other roots).
    [[nodiscard]] bool AddRoot(const std::string& root, std::string& error);
    bool IsWatching() const { return fd >= 0 && !folders.empty(); }

    // Reads what happened since the last call and returns the files that
    // settled (absolute paths, sorted). `nowMs` is any millisecond clock.
    std::vector<std::string> TakeChanged(double nowMs);
    // Reads what happened without reporting anything: the changes wait for
    // a later TakeChanged, and the kernel's queue does not fill meanwhile.
    void Collect(double nowMs) { ReadEvents(nowMs); }

    // How long a path must stay quiet before it is reported.
    double settleMs = 40;

    // Rescans after a lost queue since the last call, and the files each
    // found changed (added up); both back to 0.
    struct Rescans {
        int count = 0;
        int changedFiles = 0;
    };
    Rescans TakeRescans();

    // Folders below the roots left unwatched at the limit of watches.
    int Unwatched() const { return unwatched; }
    // What to tell about the limit of watches: its name, its value and how
    // to raise it.
    static std::string WatchLimitAdvice();
    // A limit of our own on the watches (0: only the system's), which stands
    // in for the system's in tests.
    size_t maxWatches = 0;

private:
    struct FileState {
        int64_t modified = 0;
        int64_t size = 0;
        bool operator==(const FileState&) const = default;
    };
    void WatchTree(const std::string& folder);
    // Folders at and below `folder`, for the count of unwatched ones.
    static int CountFolders(const std::string& folder);
    // Notes the files of `folder` as they are now; with `report` those that
    // differ from the last note become pending. The number that differed.
    int NoteFiles(const std::string& folder, double nowMs, bool report);
    void Rescan(double nowMs);
    void ReadEvents(double nowMs);

    int fd = -1;
    std::map<int, std::string> folders;      // watch descriptor -> folder
    std::map<std::string, double> pending;   // path -> time of its last event
    std::map<std::string, FileState> known;  // file -> as last seen, for a rescan
    Rescans rescans;
    int unwatched = 0;
};

}  // namespace Kesto
