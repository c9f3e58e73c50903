// The steady clock behind the application's time.
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace Kesto {

namespace {
// Ticks start near a few seconds rather than 0: a tick of 0 means "not set"
// for several of the frame timer's marks.
const auto kEpoch = std::chrono::steady_clock::now() - std::chrono::seconds(5);
}  // namespace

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
