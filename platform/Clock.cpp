// The steady clock behind the application's time.
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace Kesto {

namespace {
// Ticks start near a few seconds rather than 0: a tick of 0 means "not set"
// for several of the frame timer's marks.
const auto kEpoch = std::chrono::steady_clock::now() - std::chrono::seconds(5);
}  // namespace

uint32_t Clock::GetSystemTickCount() {
    timespec now{};
    // The boot clock counts suspended time too, like the system's tick count.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint32_t SystemClock::GetTickCount() {
    auto elapsed = std::chrono::steady_clock::now() - kEpoch;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

double SystemClock::GetPreciseMs() {
    auto elapsed = std::chrono::steady_clock::now() - kEpoch;
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

void SystemClock::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

SystemClock& SystemClock::Instance() {
    static SystemClock clock;
    return clock;
}

}  // namespace Kesto
