// Thread priorities, best effort: on Linux an unprivileged process may only
// lower its niceness, so raising quietly does what the system allows.
#pragma once

#include <cstdint>

namespace Kesto {

enum class ThreadPriority { Normal, AboveNormal };

class Threads {
public:
    static void SetCurrentPriority(ThreadPriority priority);
    // A small number naming the calling thread (the kernel's thread id).
    static uint32_t CurrentThreadId();
};

}  // namespace Kesto
