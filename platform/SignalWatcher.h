// Turns SIGTERM, SIGINT and SIGHUP into a request the main loop picks up, so
// they end the program through the same path as the end of a log-on session.
// The handler only sets a flag; all real work happens on the main thread.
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
    /// For tests: behave as if a signal had arrived.
    static void Raise();

    /// While it lives, the three signals take their default action (end the
    /// process): for calls that block in a loop of their own, such as a
    /// system message box, where the main loop cannot pick the request up.
    class DefaultActionScope {
    public:
        DefaultActionScope();
        ~DefaultActionScope();
        DefaultActionScope(const DefaultActionScope&) = delete;
        DefaultActionScope& operator=(const DefaultActionScope&) = delete;

    private:
        struct sigaction* saved;
    };
};

}  // namespace Kesto
