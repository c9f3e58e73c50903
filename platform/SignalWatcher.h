// Turns SIGTERM, SIGINT and SIGHUP into a request the main loop picks up, so
// they end the program through the same path as the end of a log-on session.
// The handler only sets a flag (and ends a box's helper process, see
// HelperScope); all real work happens on the main thread.
#pragma once

#include <csignal>

namespace Kesto {

/// Turns SIGTERM, SIGINT and SIGHUP into a request the main loop picks up,
/// so they end the program through the same path as the end of a log-on
/// session. The handler only sets a flag.
class SignalWatcher {
public:
    /// Installs the handlers; once is enough.
    static void Install();
    /// True once after one of the signals arrived.
    static bool TakeEndSessionRequest();
    /// Whether a request is waiting, without taking it: for waits that must
    /// give way to the orderly exit.
    static bool EndSessionPending();
    /// For tests: behave as if a signal had arrived.
    static void Raise();

    /// For calls that block in a loop of their own and show their window
    /// from a process they fork, such as a system message box. While it
    /// lives, a process the calling thread forks is a helper: it ends when
    /// the program ends (even by SIGKILL), and a termination signal ends it
    /// at once, so the blocking call returns and the main loop takes the
    /// orderly way out. A request that came before the scope opened ends the
    /// helper before it shows anything. Needs Install().
    class HelperScope {
    public:
        HelperScope();
        ~HelperScope();
        HelperScope(const HelperScope&) = delete;
        HelperScope& operator=(const HelperScope&) = delete;
    };
};

}  // namespace Kesto
