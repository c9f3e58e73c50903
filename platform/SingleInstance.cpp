#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Kesto {

namespace {


bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::PrivateFolder(const std::string& parent, std::string& reason) {
    // A shared folder such as /tmp would let another user create and hold the
    // lock first; a folder only this user can enter cannot be taken over.
    const std::string folder = parent + "/kesto-" + std::to_string(getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = folder + ": " + std::strerror(errno);
        return {};
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        reason = folder + " is not a folder";
        return {};
    }
    if (info.st_uid != getuid() || (info.st_mode & 077) != 0) {
        reason = folder + " is not a private folder of this user";
        return {};
    }
    return folder;
}

std::string SingleInstance::SafeName(std::string_view name) {
    // The product name becomes part of a path: keep it to one harmless component.
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        safe += plain ? c : '_';
    }
    if (safe.empty() || safe[0] == '.') safe.insert(safe.begin(), '_');
    return safe;
}

SingleInstance::Result SingleInstance::Acquire(std::string_view productName, std::string_view notifyName,
                                               std::string_view folder) {
    Release();
    failure.clear();
    std::string where(folder);
    if (where.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime != nullptr && *runtime != '\0') {
            where = runtime;
        } else {
            where = PrivateFolder("/tmp", failure);
            if (where.empty()) return Result::Failed;
        }
    }
    const std::string base = where + "/" + SafeName(std::string(productName) + "Mutex") + "-" + std::to_string(getuid());
    lockPath = base + ".lock";
    socketPath = base + ".sock";
    notifyText = std::string(notifyName);

    // O_NOFOLLOW: a symbolic link planted at the lock's path is refused, never followed.
    lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        failure = lockPath + ": " + std::strerror(errno);
        return Result::Failed;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(lockFd);
        lockFd = -1;
        if (reason != EWOULDBLOCK) {
            failure = lockPath + ": " + std::strerror(reason);
            return Result::Failed;
        }
        // Another copy runs: tell it to come to the front.
        sockaddr_un address;
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && FillAddress(socketPath, address)) {
            (void)::sendto(fd, notifyText.data(), notifyText.size(), 0, reinterpret_cast<sockaddr*>(&address),
                           sizeof address);
        }
        if (fd >= 0) ::close(fd);
        return Result::AlreadyRunning;
    }

    // We hold the lock, so any socket file left there is stale.
    ::unlink(socketPath.c_str());
    sockaddr_un address;
    listenFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd >= 0 && FillAddress(socketPath, address) &&
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::chmod(socketPath.c_str(), 0600);
    } else if (listenFd >= 0) {
        // Without the socket the lock still keeps one copy; only the raising is lost.
        ::close(listenFd);
        listenFd = -1;
    }
    return Result::First;
}

bool SingleInstance::TakeNotification() {
    if (listenFd < 0) return false;
    bool notified = false;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::recv(listenFd, buffer, sizeof buffer, 0);
        if (n < 0) break;
        if (std::string_view(buffer, static_cast<size_t>(n)) == notifyText) notified = true;
    }
    return notified;
}

void SingleInstance::Release() {
    if (listenFd >= 0) {
        ::close(listenFd);
        listenFd = -1;
        ::unlink(socketPath.c_str());
    }
    if (lockFd >= 0) {
        ::close(lockFd);
        lockFd = -1;
    }
}

}  // namespace Kesto
