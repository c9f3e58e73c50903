#include "platform/Threads.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>

namespace Kesto {

namespace {

constexpr size_t kSignalStackBytes = Threads::SIGNAL_STACK_BYTES;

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

}  // namespace Kesto

// Every thread gets its signal stack, not only those started through
// Threads::Start: a game's own std::thread, and the threads libraries start
// (SDL's audio thread), would otherwise die of a stack overflow without a
// report. Defined here, pthread_create is the one every thread of the
// program is made with; it starts the thread through the next definition
// (the C library's, or a sanitizer's in front of it).
namespace {

struct ThreadStart {
    void* (*body)(void*);
    void* argument;
};

void* StartWithSignalStack(void* raw) {
    const ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    Kesto::Threads::PrepareSignalStack();
    return start.body(start.argument);
}

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

// A sanitizer keeps its own pthread_create (which must see every thread) under
// this name too; linked into the program, it may be the definition ours
// displaced, so it is called by name, not looked for after ours.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) noexcept {
    static const auto next = &__interceptor_pthread_create != nullptr
                                 ? &__interceptor_pthread_create
                                 : reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    if (next == nullptr) return EAGAIN;
    auto* start = new (std::nothrow) ThreadStart{body, argument};
    if (start == nullptr) return EAGAIN;
    const int result = next(thread, attributes, &StartWithSignalStack, start);
    if (result != 0) delete start;
    return result;
}

namespace Kesto {

size_t Threads::SignalStackSize() {
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) != 0) return 0;
    return current.ss_size;
}

bool Threads::HasSignalStack() {
    stack_t current;
    return sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 && current.ss_size > 0;
}

}  // namespace Kesto
