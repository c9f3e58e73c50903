// Turns SIGTERM, SIGINT and SIGHUP into a request the main loop picks up, so
// they end the program through the same path as the end of a log-on session.
// The handler only sets a flag; all real work happens on the main thread.
#pragma once

namespace Kesto {

class SignalWatcher {
public:
    static void Install();
    // True once after one of the signals arrived.
    static bool TakeEndSessionRequest();
    // For tests: behave as if a signal had arrived.
    static void Raise();
};

}  // namespace Kesto
