#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

namespace Kesto {

std::string FileSystem::NativePath(std::string_view name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::FILE* FileSystem::Open(std::string_view name, const char* mode) {
    return std::fopen(NativePath(name).c_str(), mode);
}

bool FileSystem::ReadFile(std::string_view name, std::vector<uint8_t>& out) {
    out.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(Open(name, "rb"), &std::fclose);
    if (!file) return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        out.insert(out.end(), chunk, chunk + got);
    }
    if (std::ferror(file.get())) {
        out.clear();
        return false;
    }
    return true;
}

bool FileSystem::WriteFileAtomically(std::string_view name, const void* data, size_t size) {
    const std::string path = NativePath(name);
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool FileSystem::Exists(std::string_view name) {
    struct stat st {};
    return ::stat(NativePath(name).c_str(), &st) == 0;
}

uint64_t FileSystem::ModificationTime(std::string_view name) {
    struct stat st {};
    if (::stat(NativePath(name).c_str(), &st) != 0) return 0;
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr uint64_t kEpochDifference = 11644473600ULL;
    return (static_cast<uint64_t>(st.st_mtim.tv_sec) + kEpochDifference) * 10000000ULL +
           static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

bool FileSystem::MakeDirectories(std::string_view path) {
    std::string native = NativePath(path);
    for (size_t i = 1; i <= native.size(); ++i) {
        if (i == native.size() || native[i] == '/') {
            std::string part = native.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

std::string FileSystem::ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

bool FileSystem::SetWorkingDirectory(std::string_view path) {
    return ::chdir(NativePath(path).c_str()) == 0;
}

std::string FileSystem::WorkingDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

}  // namespace Kesto
