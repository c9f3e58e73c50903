// Threads as the framework runs them: priorities (best effort: on Linux an
// unprivileged process may only lower its niceness, so raising quietly does
// what the system allows) and an alternate signal stack on every thread,
// however it was started, so that a stack overflow on any of them still
// reaches the crash handler instead of killing the process without a word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>

namespace Kesto {

/// A thread's priority; raising it is best effort.
enum class ThreadPriority { Normal, AboveNormal };

/// Threads as the framework runs them: priorities (best effort) and an
/// alternate signal stack on every thread, so that a stack overflow on any
/// of them still reaches the crash handler.
class Threads {
public:
    /// Best effort: an unprivileged process may only lower its niceness.
    static void SetCurrentPriority(ThreadPriority priority);
    /// A small number naming the calling thread (the kernel's thread id).
    static uint32_t CurrentThreadId();

    /// The size of the alternate signal stack every thread gets: the
    /// unwinder and the sanitizers both want room on it.
    static constexpr size_t SIGNAL_STACK_BYTES = 256 * 1024;

    /// Gives the calling thread an alternate signal stack unless it has a
    /// large enough one already. The stack is released when the thread ends;
    /// calling again is harmless.
    static void PrepareSignalStack();
    /// Whether the calling thread has an alternate signal stack.
    static bool HasSignalStack();
    /// The size of the calling thread's alternate signal stack; 0 without one.
    static size_t SignalStackSize();

    /// Starts a thread that prepares its signal stack before running `body`.
    /// Threads started otherwise (std::thread, pthread_create, a library's
    /// own) get their signal stack too: the platform layer starts every
    /// thread of the program through its own pthread_create.
    template <typename Body>
    static std::thread Start(Body&& body) {
        return std::thread([work = std::forward<Body>(body)]() mutable {
            PrepareSignalStack();
            work();
        });
    }
};

}  // namespace Kesto
