// Keeps one running copy per product. The first copy holds a locked file and
// listens on a local socket beside it; a later copy finds the lock taken,
// sends the notify message over the socket, waits briefly for the answer and
// leaves. Processes the holder forks never hold the lock.
#pragma once

#include <string>
#include <string_view>

namespace Kesto {

/// Keeps one running copy per product. The first copy holds a locked file
/// and listens on a local socket beside it; a later copy finds the lock
/// taken, sends the notify message over the socket and leaves.
class SingleInstance {
public:
    /// What Acquire() found.
    enum class Result { First, AlreadyRunning, Failed };

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// Takes the lock named after `productName` + "Mutex". When another copy
    /// holds it, that copy is sent `notifyName` and AlreadyRunning is returned;
    /// HolderAnswered() and HolderProcess() then tell whether it answered
    /// within `answerWaitMs` and who it is. The lock file holds the holder's
    /// process id; a process the holder forks (a message box's helper, say)
    /// does not hold the lock, so it cannot keep later copies out.
    /// `folder` overrides where the lock lives (tests); "" picks
    /// $XDG_RUNTIME_DIR, or without it a folder of this user's own below
    /// /tmp (made with mode 0700; refused when it is not ours, not private
    /// or a symbolic link). Failed (with FailureReason) when no lock can be
    /// taken, for example when a symbolic link sits at the lock's path.
    Result Acquire(std::string_view productName, std::string_view notifyName, std::string_view folder = {},
                   int answerWaitMs = 2000);
    /// Why Acquire() failed.
    const std::string& FailureReason() const { return failure; }
    /// The private fallback folder below `parent` for this user; "" (with
    /// `reason`) when it cannot be made or is not safely ours.
    static std::string PrivateFolder(const std::string& parent, std::string& reason);

    /// After AlreadyRunning: whether the copy holding the lock answered the
    /// notify message. A copy that does not answer shows no window to come
    /// to the front (it is stuck, or waits in a blocking call).
    bool HolderAnswered() const { return holderAnswered; }
    /// After AlreadyRunning: the process id the lock file names; 0 when unknown.
    long HolderProcess() const { return holderProcess; }

    /// True once for each notify message a later copy sent since the last
    /// call; each message is answered, so its sender knows this copy is alive.
    bool TakeNotification();

    /// Lets go of the lock and the socket; a later copy may then start.
    void Release();

    /// The name as one harmless path component: letters, digits, '-', '_' and
    /// '.' kept, everything else '_', never starting with '.'.
    static std::string SafeName(std::string_view name);

private:
    int lockFd = -1;
    int listenFd = -1;
    std::string lockPath;
    std::string socketPath;
    std::string notifyText;
    std::string failure;
    bool holderAnswered = false;
    long holderProcess = 0;
};

}  // namespace Kesto
