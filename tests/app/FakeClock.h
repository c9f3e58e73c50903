// A scripted clock: time moves only when the code under test sleeps or the
// test advances it, so frame-timer rules can be checked exactly. The time is
// atomic: a game's loading thread reads it beside the main loop.
#pragma once

#include "platform/Clock.h"

#include <atomic>

namespace Kesto {

class FakeClock final : public Clock {
public:
    explicit FakeClock(uint32_t start = 100000) : now(start) {}
    uint32_t GetTickCount() override { return now; }
    double GetPreciseMs() override { return now; }
    void Sleep(uint32_t ms) override {
        now += ms;
        slept += ms;
        ++sleeps;
    }
    void Advance(uint32_t ms) { now += ms; }

    std::atomic<uint32_t> now;
    uint32_t slept = 0;
    int sleeps = 0;
};

}  // namespace Kesto
