/*
 * Gives the program its file access on Linux, accepting names with backslashes and sending files
 * to a user folder when the working folder cannot be written. SetUserFolder makes that choice and
 * keeps it in two variables shared by the whole file; ReadPath and WritePath consult them, so it
 * must run before the calls that it should affect. Reads prefer a copy in the user folder and fall
 * back to the working folder, while relative writes go to the user folder alone. Besides this, the
 * code replaces files as a whole through a temporary and waits for file locks with a time limit.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Kesto {

namespace {
// Leaves at least one character, so "/" survives while "/a//" becomes "/a".
std::string DropTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
}  // namespace

std::string FileSystem::NativePath(std::string_view name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

namespace {

// Until SetUserFolder runs, these values make names resolve against the working folder alone.
std::string userFolder;
bool workingFolderWritable = true;

// An empty name counts as not relative, so the user folder is not put in front of it.
bool IsRelative(const std::string& path) { return !path.empty() && path[0] != '/'; }

}  // namespace

void FileSystem::SetUserFolder(std::string_view folder) {
    userFolder = DropTrailingSlash(NativePath(folder));
    // The test is made once, for the folder that is current now; changing the working directory
    // later does not repeat it. An empty user folder leaves nowhere to redirect to, so the working
    // folder then counts as writable without a test.
    workingFolderWritable = userFolder.empty() || IsWritableFolder(".");
}

const std::string& FileSystem::UserFolder() { return userFolder; }

bool FileSystem::WritesToWorkingFolder() { return workingFolderWritable; }

std::string FileSystem::ReadPath(std::string_view name) {
    std::string path = NativePath(name);
    if (!workingFolderWritable && IsRelative(path)) {
        const std::string saved = userFolder + "/" + path;
        struct stat info {};
        if (::stat(saved.c_str(), &info) == 0) return saved;
    }
    return path;
}

std::string FileSystem::WritePath(std::string_view name) {
    std::string path = NativePath(name);
    if (workingFolderWritable || !IsRelative(path)) return path;
    path = userFolder + "/" + path;
    const size_t slash = path.rfind('/');
    // Creates the parent folders as a side effect, so that the file can be opened afterwards; a
    // failure here shows only at that open. With an absolute user folder MakeDirectories takes the
    // path as it is and does not call back into WritePath.
    if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
    return path;
}

bool FileSystem::IsWritableFolder(std::string_view path) {
    const std::string native = NativePath(path);
    struct stat info {};
    if (::stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // For root, access() succeeds even on a folder with mode 0555; the test of the write bits
    // makes such a folder count as read-only for root too.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(native.c_str(), W_OK) == 0;
}

std::string FileSystem::FindDataFolder(std::string_view executableFolder, std::string_view name,
                                       std::string_view marker) {
    const std::string exe(executableFolder);
    // The order is the priority: folders near the executable win over the system-wide ones, and
    // the first that holds `marker` as a regular file is taken.
    std::vector<std::string> candidates = {exe, exe + "/../data", exe + "/../share/" + std::string(name)};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        // The minimum turns "not found" into the end of the list, so the last entry needs no colon
        // after it. In "/a:/b" the second round starts at 3, ends at 5, and moves `start` to 6,
        // which stops the loop.
        const size_t colon = std::min(list.find(':', start), list.size());
        const std::string dir = list.substr(start, colon - start);
        // Relative entries are skipped, as the XDG base directory rules ask.
        if (!dir.empty() && dir[0] == '/') candidates.push_back(dir + "/" + std::string(name));
        start = colon + 1;
    }
    for (const std::string& candidate : candidates) {
        struct stat info {};
        if (::stat((candidate + "/" + NativePath(marker)).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        char resolved[PATH_MAX];
        // Resolving removes the "..", so "/opt/k/bin/../data" is returned as "/opt/k/data"; if
        // that fails, the unresolved form still names the folder.
        return ::realpath(candidate.c_str(), resolved) != nullptr ? std::string(resolved) : candidate;
    }
    return {};
}

namespace {
// Interrupts a blocking flock(): its handler does nothing, and without
// SA_RESTART the call returns EINTR.
const int kLockWakeSignal = SIGRTMIN + 3;
// The handler must exist although it is empty, because a real-time signal ends the process by
// default.
void OnLockWake(int) {}
}  // namespace

// Returns 0 with the lock held, otherwise an errno value: ETIMEDOUT when the wait is over,
// ECANCELED when `stop` asks for an end, or the error of the call that failed. A free lock is
// taken at once, without a timer or a question to `stop`, which may be null.
int FileSystem::LockExclusive(int fd, int waitMs, bool (*stop)()) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK) return errno;
    if (stop != nullptr && stop()) return ECANCELED;
    static const bool handlerSet = [] {
        struct sigaction action {};
        action.sa_handler = &OnLockWake;
        sigemptyset(&action.sa_mask);
        return sigaction(kLockWakeSignal, &action, nullptr) == 0;
    }();
    // A timer aimed at this thread alone wakes the blocked call a few times a
    // second, to look at the clock and at `stop`; between wakes the wait
    // stays in the kernel's queue.
    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kLockWakeSignal;
    event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    timer_t timer {};
    if (!handlerSet || ::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return errno != 0 ? errno : EINVAL;
    // Wakes the thread every 50 ms. The timer has to repeat: a single signal arriving between two
    // flock() calls would be lost, and the next call could block for good. The limit and `stop`
    // are therefore noticed up to about 50 ms late, even with `waitMs` at 0.
    const itimerspec every{{0, 50 * 1000 * 1000}, {0, 50 * 1000 * 1000}};
    ::timer_settime(timer, 0, &every, nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int result = 0;
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) break;
        if (errno != EINTR) {
            result = errno;
            break;
        }
        if (stop != nullptr && stop()) {
            result = ECANCELED;
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            result = ETIMEDOUT;
            break;
        }
    }
    ::timer_delete(timer);
    return result;
}

std::string FileSystem::WriteErrorText(int error) {
    if (error == ELOOP) return "a symbolic link is there, and files are never written through one";
    return std::strerror(error);
}

std::FILE* FileSystem::Open(std::string_view name, const char* mode) {
    if (mode[0] != 'r') {
        // A file the program writes is never written through a symbolic
        // link at its name: a link planted there would have the program
        // overwrite whatever it points to (errno ELOOP, see WriteErrorText).
        const bool update = std::string_view(mode).find('+') != std::string_view::npos;
        // Repeats what fopen() does for each mode, with O_NOFOLLOW added: "w+" gives O_RDWR with
        // O_TRUNC, and "a" gives O_WRONLY with O_APPEND.
        const int flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC | O_NOFOLLOW |
                          (mode[0] == 'a' ? O_APPEND : O_TRUNC);
        const int fd = ::open(WritePath(name).c_str(), flags, 0644);
        if (fd < 0) return nullptr;
        std::FILE* file = ::fdopen(fd, mode);
        // fdopen() takes over the descriptor only when it succeeds, so after a failure it must be
        // closed here.
        if (file == nullptr) ::close(fd);
        return file;
    }
    const std::string path = ReadPath(name);
    // Non-blocking so that opening a FIFO cannot wait for a writer; the flag
    // is dropped again once the file is known to be a regular one.
    const int flags = (std::string_view(mode).find('+') != std::string_view::npos ? O_RDWR : O_RDONLY);
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        // Set after the close, which could itself change errno, so the caller sees why the file
        // was refused.
        errno = reason;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) ::close(fd);
    return file;
}

bool FileSystem::ReadFile(std::string_view name, std::vector<uint8_t>& out, size_t maxBytes, bool* truncated) {
    out.clear();
    if (truncated != nullptr) *truncated = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(Open(name, "rb"), &std::fclose);
    if (!file) return false;
    uint8_t chunk[65536];
    // One byte past the limit tells a file of exactly `maxBytes` from a longer one.
    const size_t wanted = maxBytes + 1;
    while (out.size() < wanted) {
        const size_t got = std::fread(chunk, 1, std::min(sizeof chunk, wanted - out.size()), file.get());
        // A count of 0 means either the end of the file or an error; ferror() below tells them
        // apart.
        if (got == 0) break;
        out.insert(out.end(), chunk, chunk + got);
    }
    if (std::ferror(file.get())) {
        out.clear();
        return false;
    }
    // With a limit of 10, up to 11 bytes are read: a file of 10 passes whole, while one of 12
    // stops at 11, is cut to 10 and is reported as truncated. Both return true.
    if (out.size() > maxBytes) {
        out.resize(maxBytes);
        if (truncated != nullptr) *truncated = true;
    }
    return true;
}

namespace {

// Temporary files "<name>.tmp<pid>" left by a writer that died (its process
// is gone) are removed; a live writer's file is left alone.
void RemoveStaleTemporaries(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName.size() <= prefix.size() || entryName.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = entryName.substr(prefix.size());
        // Other files that share the prefix are kept. Nine digits at most also ensure that stol()
        // and pid_t can hold the number.
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid == ::getpid() || pid <= 0) continue;
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone proves it
        // gone; EPERM would mean that it lives under another user.
        if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink((folder + "/" + entryName).c_str());
    }
    ::closedir(dir);
}

}  // namespace

// Writes a temporary beside the target and renames it over the target, so a reader finds the old
// content or the new, not a mixture. When a step fails before the rename, the target keeps its old
// content and errno holds the reason.
bool FileSystem::WriteFileAtomically(std::string_view name, const void* data, size_t size) {
    std::string path = WritePath(name);
    // A symbolic link stays a link: its target is what gets replaced.
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        char resolved[PATH_MAX];
        // A link whose target does not exist fails here, since realpath() needs the target to be
        // there.
        if (::realpath(path.c_str(), resolved) == nullptr) return false;
        path = resolved;
    }
    // Stays in use for a new file. `info` is then still zeroed, so the fchmod() below is skipped
    // and the umask keeps its effect.
    mode_t mode = 0644;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            errno = EINVAL;
            return false;
        }
        // A write-protected file is the owner's wish, even for a user who
        // could replace it anyway.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) {
            errno = EACCES;
            return false;
        }
        mode = info.st_mode & 07777;
    }
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    // The replacement keeps the permissions of the file it replaces.
    if (info.st_mode != 0) ::fchmod(fd, mode);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        // write() may take fewer bytes than asked: after 3000 of 8192, the next round offers the
        // remaining 5192 from offset 3000.
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        // Kept because unlink() could overwrite the reason.
        const int reason = errno;
        ::unlink(temp.c_str());
        errno = reason;
        return false;
    }
    RemoveStaleTemporaries(path);
    return true;
}

bool FileSystem::Exists(std::string_view name) {
    struct stat st {};
    return ::stat(ReadPath(name).c_str(), &st) == 0;
}

uint64_t FileSystem::ModificationTime(std::string_view name) {
    struct stat st {};
    if (::stat(ReadPath(name).c_str(), &st) != 0) return 0;
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr uint64_t kEpochDifference = 11644473600ULL;
    // Counts steps of 100 ns since 1601, as a Windows FILETIME does: one second into 1970 gives
    // 11644473601 * 10000000 = 116444736010000000. The 0 returned above stands for a file that
    // cannot be queried.
    return (static_cast<uint64_t>(st.st_mtim.tv_sec) + kEpochDifference) * 10000000ULL +
           static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

bool FileSystem::MakeDirectories(std::string_view path) {
    // A folder the program makes for its own files goes where they are written.
    std::string native = IsRelative(NativePath(path)) ? WritePath(path) : NativePath(path);
    // Starting at 1 skips the leading slash: "/a/b" makes "/a" and then "/a/b". Parts that exist
    // already are accepted, and an empty path makes nothing and returns true.
    for (size_t i = 1; i <= native.size(); ++i) {
        if (i == native.size() || native[i] == '/') {
            std::string part = native.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

std::vector<std::string> FileSystem::ListFolder(std::string_view folder) {
    std::vector<std::string> names;
    // When writes are redirected, a relative folder is listed in the user folder alone, without
    // the entries of the working folder.
    const std::string path = IsRelative(NativePath(folder)) ? WritePath(folder) : NativePath(folder);
    DIR* dir = ::opendir(path.c_str());
    // A folder that cannot be opened gives the same empty list as one without entries.
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string FileSystem::ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink() adds no terminator, so the length has to come from `n`.
    return std::string(buffer, static_cast<size_t>(n));
}

bool FileSystem::SetWorkingDirectory(std::string_view path) {
    // The working directory belongs to the whole process, so this changes what relative names mean
    // in its other threads too.
    return ::chdir(NativePath(path).c_str()) == 0;
}

std::string FileSystem::WorkingDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

}  // namespace Kesto
