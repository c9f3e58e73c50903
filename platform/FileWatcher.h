// Watches folders for files that were written, for live reloading: inotify
// on every folder below the roots (folders made later are watched as they
// appear), so an idle watch costs nothing but one empty read a frame.
//
// Editors save in several steps (a temporary file renamed over the target,
// or the target truncated and written): a path is reported once, after no
// event has touched it for the settle time, and only if it is still a
// regular file then (a temporary that was renamed away is not reported).
#pragma once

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

private:
    void WatchTree(const std::string& folder);
    void ReadEvents(double nowMs);

    int fd = -1;
    std::map<int, std::string> folders;      // watch descriptor -> folder
    std::map<std::string, double> pending;   // path -> time of its last event
};

}  // namespace Kesto
