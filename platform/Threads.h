// Threads as the framework runs them: priorities (best effort: on Linux an
// unprivileged process may only lower its niceness, so raising quietly does
// what the system allows) and an alternate signal stack on every thread, so
// that a stack overflow on any of them still reaches the crash handler
// instead of killing the process without a word.
#pragma once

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

    /// Gives the calling thread an alternate signal stack unless it has a
    /// large enough one already. The stack is released when the thread ends;
    /// calling again is harmless.
    static void PrepareSignalStack();
    /// Whether the calling thread has an alternate signal stack.
    static bool HasSignalStack();

    /// Starts a thread that prepares its signal stack before running `body`.
    /// Every thread the framework starts goes through here, and games should
    /// start theirs the same way.
    template <typename Body>
    static std::thread Start(Body&& body) {
        return std::thread([work = std::forward<Body>(body)]() mutable {
            PrepareSignalStack();
            work();
        });
    }
};

}  // namespace Kesto
