#include "platform/SignalWatcher.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace Kesto {

namespace {
std::atomic<int> endSessionRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void OnSignal(int) { endSessionRequested.store(1, std::memory_order_relaxed); }
}  // namespace

void SignalWatcher::Install() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool SignalWatcher::TakeEndSessionRequest() { return endSessionRequested.exchange(0) != 0; }

void SignalWatcher::Raise() { endSessionRequested.store(1); }

namespace {
constexpr int kWatched[3] = {SIGTERM, SIGINT, SIGHUP};
}  // namespace

SignalWatcher::DefaultActionScope::DefaultActionScope() : saved(new struct sigaction[3]) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kWatched[i], &action, &saved[i]);
    // A signal that came just before the box opened is not lost.
    if (endSessionRequested.load() != 0) std::raise(SIGTERM);
}

SignalWatcher::DefaultActionScope::~DefaultActionScope() {
    for (int i = 0; i < 3; ++i) sigaction(kWatched[i], &saved[i], nullptr);
    delete[] saved;
}

}  // namespace Kesto
