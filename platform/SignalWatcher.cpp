#include "platform/SignalWatcher.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <new>

namespace Kesto {

namespace {
std::atomic<int> endSessionRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Shared between the program and the helper it forks: the helper enters its
// process id, the handler reads it. A page mapped shared before the fork is
// the one memory both sides see without a system call.
struct HelperSlot {
    std::atomic<pid_t> helper{0};
    std::atomic<int> ended{0};
    std::atomic<pid_t> owner{0};
};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handler reads the helper's id");
HelperSlot* slot = nullptr;
std::atomic<int> openScopes{0};
pthread_t scopeThread;

void OnSignal(int) {
    endSessionRequested.store(1);
    if (slot == nullptr) return;
    slot->ended.store(1);
    const pid_t helper = slot->helper.load();
    // SIGKILL: the helper inherited this handler, which would only set a flag there.
    if (helper > 0 && helper != getpid()) kill(helper, SIGKILL);
}

void InForkedChild() {
    if (slot == nullptr || openScopes.load() == 0 || !pthread_equal(pthread_self(), scopeThread)) return;
    // The helper must never outlive the program: the kernel ends it when
    // its parent goes, however the parent goes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != slot->owner.load()) _exit(1);
    slot->helper.store(getpid());
    // A request that came before the id was there is not missed: the
    // handler set `ended` first, then looked for the id.
    if (slot->ended.load() != 0) _exit(1);
}
}  // namespace

void SignalWatcher::Install() {
    if (slot == nullptr) {
        void* page = mmap(nullptr, sizeof(HelperSlot), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) {
            slot = new (page) HelperSlot;
            pthread_atfork(nullptr, nullptr, &InForkedChild);
        }
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool SignalWatcher::TakeEndSessionRequest() { return endSessionRequested.exchange(0) != 0; }

bool SignalWatcher::EndSessionPending() { return endSessionRequested.load() != 0; }

void SignalWatcher::Raise() { endSessionRequested.store(1); }

SignalWatcher::HelperScope::HelperScope() {
    if (slot == nullptr) return;
    scopeThread = pthread_self();
    slot->owner.store(getpid());
    slot->helper.store(0);
    slot->ended.store(endSessionRequested.load());
    openScopes.fetch_add(1);
}

SignalWatcher::HelperScope::~HelperScope() {
    if (slot == nullptr) return;
    openScopes.fetch_sub(1);
    slot->helper.store(0);
}

}  // namespace Kesto
