#include "platform/Threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Kesto {

void Threads::SetCurrentPriority(ThreadPriority priority) {
    // On Linux setpriority with a thread id changes only that thread. Raising
    // needs CAP_SYS_NICE; a refusal leaves the thread as it was, which is fine.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    const int nice = priority == ThreadPriority::AboveNormal ? -2 : 0;
    (void)setpriority(PRIO_PROCESS, tid, nice);
}

uint32_t Threads::CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

}  // namespace Kesto
