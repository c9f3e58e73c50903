#include "platform/Threads.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

namespace Kesto {

namespace {

// The unwinder and the sanitizers both want room on the signal stack.
constexpr size_t kSignalStackBytes = 256 * 1024;

// Owns the calling thread's signal stack; switched off and unmapped as the
// thread ends, so short-lived threads (one per HTTP request) leave nothing.
struct SignalStack {
    void* memory = nullptr;
    ~SignalStack() {
        if (memory == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, kSignalStackBytes);
    }
};
thread_local SignalStack threadSignalStack;

}  // namespace

void Threads::SetCurrentPriority(ThreadPriority priority) {
    // On Linux setpriority with a thread id changes only that thread. Raising
    // needs CAP_SYS_NICE; a refusal leaves the thread as it was, which is fine.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    const int nice = priority == ThreadPriority::AboveNormal ? -2 : 0;
    (void)setpriority(PRIO_PROCESS, tid, nice);
}

uint32_t Threads::CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void Threads::PrepareSignalStack() {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        current.ss_size >= kSignalStackBytes)
        return;
    void* memory = mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kSignalStackBytes);
        return;
    }
    if (threadSignalStack.memory != nullptr) munmap(threadSignalStack.memory, kSignalStackBytes);
    threadSignalStack.memory = memory;
}

bool Threads::HasSignalStack() {
    stack_t current;
    return sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 && current.ss_size > 0;
}

}  // namespace Kesto
