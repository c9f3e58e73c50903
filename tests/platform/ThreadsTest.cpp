// Every thread of the program has an alternate signal stack, however it was
// started, so a stack overflow on it still reaches the crash handler.
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

namespace Kesto {
namespace {

// The framework's own stack, not only some stack: a sanitizer gives each
// thread a small one of its own, too small for the crash handler.
bool HasOurSignalStack() { return Threads::SignalStackSize() >= Threads::SIGNAL_STACK_BYTES; }

void* SignalStackOfThisThread(void* out) {
    *static_cast<bool*>(out) = HasOurSignalStack();
    return nullptr;
}

TEST(ThreadsTest, EveryThreadHasASignalStackHoweverItWasStarted) {
    bool viaStart = false, viaStdThread = false, viaPthread = false;
    Threads::Start([&] { viaStart = HasOurSignalStack(); }).join();
    std::thread([&] { viaStdThread = HasOurSignalStack(); }).join();
    pthread_t raw;
    ASSERT_EQ(pthread_create(&raw, nullptr, &SignalStackOfThisThread, &viaPthread), 0);
    ASSERT_EQ(pthread_join(raw, nullptr), 0);
    EXPECT_TRUE(viaStart);
    EXPECT_TRUE(viaStdThread);
    EXPECT_TRUE(viaPthread);
}

}  // namespace
}  // namespace Kesto
