#include "platform/FileWatcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Kesto {

namespace {
// Written and closed, or moved into place; folders as they are made.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;
constexpr uint32_t kFolderMask = kFileEvents | IN_ONLYDIR | IN_DONT_FOLLOW;

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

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
    const size_t before = folders.size();
    WatchTree(root);
    if (folders.size() == before) {
        error = root + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void FileWatcher::WatchTree(const std::string& folder) {
    const int wd = ::inotify_add_watch(fd, folder.c_str(), kFolderMask);
    if (wd < 0) return;
    folders[wd] = folder;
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
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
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
        if (nowMs - it->second < settleMs) {
            ++it;
            continue;
        }
        if (IsRegularFile(it->first)) settled.push_back(it->first);
        it = pending.erase(it);
    }
    return settled;  // a std::map walks in sorted order
}

}  // namespace Kesto
