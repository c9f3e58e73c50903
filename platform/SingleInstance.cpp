#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Kesto {

namespace {

// The descriptors of every lock held, closed in each forked child: a lock
// taken with flock() belongs to the open file, which a fork shares, so a
// child left running (a message box's helper) would keep it after the
// holder ended and every later copy would stay out.
constexpr int kHeldSlots = 8;
std::atomic<int> heldDescriptors[kHeldSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};

void CloseHeldInChild() {
    for (auto& held : heldDescriptors) {
        const int fd = held.load();
        if (fd >= 0) ::close(fd);
    }
}

void Hold(int fd) {
    static const bool registered = pthread_atfork(nullptr, nullptr, &CloseHeldInChild) == 0;
    (void)registered;
    for (auto& held : heldDescriptors) {
        int empty = -1;
        if (held.compare_exchange_strong(empty, fd)) return;
    }
}

void LetGo(int fd) {
    for (auto& held : heldDescriptors) {
        int expected = fd;
        if (held.compare_exchange_strong(expected, -1)) return;
    }
}

long ReadHolderProcess(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    return std::strtol(text, nullptr, 10);
}

constexpr char kAnswer[] = "here";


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
                                               std::string_view folder, int answerWaitMs) {
    Release();
    failure.clear();
    holderAnswered = false;
    holderProcess = 0;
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
        // Another copy runs: tell it to come to the front, from an address
        // of our own (an unnamed one the kernel picks) so it can answer.
        holderProcess = ReadHolderProcess(lockPath);
        sockaddr_un address;
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un own;
        std::memset(&own, 0, sizeof own);
        own.sun_family = AF_UNIX;
        if (fd >= 0 && FillAddress(socketPath, address) &&
            ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof(sa_family_t)) == 0 &&
            ::sendto(fd, notifyText.data(), notifyText.size(), 0, reinterpret_cast<sockaddr*>(&address),
                     sizeof address) >= 0) {
            pollfd wait{fd, POLLIN, 0};
            char answer[16];
            if (::poll(&wait, 1, answerWaitMs) == 1 && ::recv(fd, answer, sizeof answer, 0) > 0) holderAnswered = true;
        }
        if (fd >= 0) ::close(fd);
        return Result::AlreadyRunning;
    }

    Hold(lockFd);
    // Who holds the lock, for a later copy to name.
    const std::string self = std::to_string(getpid()) + "\n";
    if (::ftruncate(lockFd, 0) != 0 || ::pwrite(lockFd, self.data(), self.size(), 0) < 0) {
        // Only the naming is lost.
    }

    // We hold the lock, so any socket file left there is stale.
    ::unlink(socketPath.c_str());
    sockaddr_un address;
    listenFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd >= 0 && FillAddress(socketPath, address) &&
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::chmod(socketPath.c_str(), 0600);
        Hold(listenFd);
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
        sockaddr_un sender;
        socklen_t senderSize = sizeof sender;
        const ssize_t n =
            ::recvfrom(listenFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (n < 0) break;
        if (std::string_view(buffer, static_cast<size_t>(n)) != notifyText) continue;
        notified = true;
        if (senderSize > sizeof(sa_family_t)) {
            (void)::sendto(listenFd, kAnswer, sizeof kAnswer - 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender),
                           senderSize);
        }
    }
    return notified;
}

void SingleInstance::Release() {
    if (listenFd >= 0) {
        LetGo(listenFd);
        ::close(listenFd);
        listenFd = -1;
        ::unlink(socketPath.c_str());
    }
    if (lockFd >= 0) {
        LetGo(lockFd);
        ::close(lockFd);
        lockFd = -1;
    }
}

}  // namespace Kesto
