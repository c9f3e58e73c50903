/*
 * Turns inotify events from whole folder trees into a list of files that have stopped changing.
 * AddRoot walks a tree through WatchTree, which maps watch descriptors to folder paths; ReadEvents
 * rebuilds full paths from that map and stamps them in a pending map, and TakeChanged hands out
 * those quiet for long enough. Beside this runs a table of last seen times and sizes, which Rescan
 * compares with the disk once the kernel's queue has overflowed. A root must be added first, as
 * that call opens the inotify descriptor the reads depend on.
 */
#include "platform/FileWatcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

namespace Kesto {

namespace {
// Written and closed, or moved into place; folders as they are made.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;
constexpr uint32_t kFolderMask = kFileEvents | IN_ONLYDIR | IN_DONT_FOLLOW;

// lstat does not follow links, so a link to a folder counts as no folder and a link back to a
// parent cannot send the recursive walks round in circles.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// 2 s and 5 ns give 2000000005, so two saves within one second can still be told apart.
int64_t ModifiedNs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string ReadWatchLimit() {
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    std::string value;
    in >> value;
    return value;
}
}  // namespace

std::string FileWatcher::WatchLimitAdvice() {
    const std::string value = ReadWatchLimit();
    return "the system's limit of watched folders (fs.inotify.max_user_watches" +
           (value.empty() ? std::string() : " = " + value) +
           ") is reached; raise it, for example with: sudo sysctl fs.inotify.max_user_watches=524288";
}

FileWatcher::Rescans FileWatcher::TakeRescans() {
    const Rescans taken = rescans;
    rescans = Rescans();
    return taken;
}

// Counts itself first, so a folder that cannot be opened still gives 1; one holding two folders,
// one of which holds a third, gives 4.
int FileWatcher::CountFolders(const std::string& folder) {
    int count = 1;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && IsFolder(folder + "/" + name))
                count += CountFolders(folder + "/" + name);
        }
        ::closedir(dir);
    }
    return count;
}

int FileWatcher::NoteFiles(const std::string& folder, double nowMs, bool report) {
    int differed = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const FileState now{ModifiedNs(st), static_cast<int64_t>(st.st_size)};
        // try_emplace leaves an existing note alone and tells whether it made a new one, so a file
        // not noted before counts as differing even though its note already equals the present
        // state.
        auto [at, added] = known.try_emplace(path, now);
        if (!added && at->second == now) continue;
        at->second = now;
        if (report) {
            pending[path] = nowMs;
            ++differed;
        }
    }
    ::closedir(dir);
    return differed;
}

void FileWatcher::Rescan(double nowMs) {
    // New folders are watched as the walk finds them; WatchTree notes their
    // files as seen, so those are compared here after.
    std::vector<std::string> watched;
    // The walk below runs over a copy because WatchTree adds to the folder map; the set keeps
    // folders already watched from being taken as new.
    std::set<std::string> watchedSet;
    for (const auto& [wd, folder] : folders) {
        watched.push_back(folder);
        watchedSet.insert(folder);
    }
    int changed = 0;
    for (const std::string& folder : watched) {
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                const std::string path = folder + "/" + name;
                if (name == "." || name == ".." || !IsFolder(path) || watchedSet.count(path)) continue;
                {
                    // This fills the table of seen files for the new folder. The prefix compared
                    // next ends in a slash, so /a/b takes in /a/b/x but leaves /a/bc/x alone.
                    WatchTree(path);
                    // Everything in a folder made meanwhile is new.
                    for (auto& [file, state] : known)
                        if (file.compare(0, path.size() + 1, path + "/") == 0) {
                            pending[file] = nowMs;
                            ++changed;
                        }
                }
            }
            ::closedir(dir);
        }
        changed += NoteFiles(folder, nowMs, true);
    }
    ++rescans.count;
    rescans.changedFiles += changed;
}

FileWatcher::~FileWatcher() {
    if (fd >= 0) ::close(fd);
}

bool FileWatcher::AddRoot(const std::string& root, std::string& error) {
    if (fd < 0) {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) {
            error = std::string("inotify: ") + std::strerror(errno);
            return false;
        }
    }
    if (!IsFolder(root)) {
        error = root + ": not a folder";
        return false;
    }
    // WatchTree returns nothing, so growth of the map is the sign that the root got its watch; a
    // subfolder that fails later does not undo it.
    const size_t before = folders.size();
    const int unwatchedBefore = unwatched;
    WatchTree(root);
    if (folders.size() == before) {
        error = root + ": " + (unwatched > unwatchedBefore ? WatchLimitAdvice() : std::strerror(errno));
        return false;
    }
    return true;
}

void FileWatcher::WatchTree(const std::string& folder) {
    // With maxWatches 2 and two folders watched, a third gets -1 and ENOSPC without asking the
    // kernel, so it takes the same path as the system's own limit.
    const bool capped = maxWatches > 0 && folders.size() >= maxWatches;
    const int wd = capped ? -1 : ::inotify_add_watch(fd, folder.c_str(), kFolderMask);
    if (capped) errno = ENOSPC;
    if (wd < 0) {
        // ENOSPC: out of watches; the folders below go unwatched too.
        if (errno == ENOSPC) unwatched += CountFolders(folder);
        return;
    }
    // The watch is in place before files are noted and subfolders listed, so a file or folder that
    // appears during the walk still raises an event.
    folders[wd] = folder;
    (void)NoteFiles(folder, 0, false);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        if (IsFolder(path)) WatchTree(path);
    }
    ::closedir(dir);
}

void FileWatcher::ReadEvents(double nowMs) {
    if (fd < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0) return;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Steps on before the checks below, as several of them continue; len covers the name
            // with its padding, so a 16-byte header with len 16 moves on by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An overflow event carries descriptor -1, so it has to be caught before the lookup in
            // the folder map.
            if (event->mask & IN_Q_OVERFLOW) {
                Rescan(nowMs);
                continue;
            }
            if (event->mask & IN_IGNORED) {
                folders.erase(event->wd);
                continue;
            }
            const auto folder = folders.find(event->wd);
            if (folder == folders.end() || event->len == 0) continue;
            const std::string path = folder->second + "/" + event->name;
            if (event->mask & IN_ISDIR) {
                // A new folder: watch it, and report what was already written
                // into it before the watch began.
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                    const size_t before = folders.size();
                    WatchTree(path);
                    if (folders.size() > before) {
                        if (DIR* dir = ::opendir(path.c_str())) {
                            while (const dirent* entry = ::readdir(dir))
                                if (entry->d_name[0] != '.') pending[path + "/" + entry->d_name] = nowMs;
                            ::closedir(dir);
                        }
                    }
                }
                continue;
            }
            pending[path] = nowMs;
        }
    }
}

std::vector<std::string> FileWatcher::TakeChanged(double nowMs) {
    ReadEvents(nowMs);
    std::vector<std::string> settled;
    for (auto it = pending.begin(); it != pending.end();) {
        // With a settle time of 40, a path last touched at 1000 stays at 1030 and leaves at 1040;
        // a new event in between restarts the wait.
        if (nowMs - it->second < settleMs) {
            ++it;
            continue;
        }
        if (IsRegularFile(it->first)) {
            settled.push_back(it->first);
            // As reported: a rescan compares with this.
            struct stat st {};
            if (::stat(it->first.c_str(), &st) == 0)
                known[it->first] = {ModifiedNs(st), static_cast<int64_t>(st.st_size)};
        }
        it = pending.erase(it);
    }
    return settled;  // a std::map walks in sorted order
}

}  // namespace Kesto
