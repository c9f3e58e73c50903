// Time for the frame timer and everything that counts milliseconds. The
// application reads time only through a Clock, so tests drive the real loop
// with a scripted one (see tests/app/FakeClock.h).
#pragma once

#include <cstdint>

namespace Kesto {

/// Time for the frame timer and everything that counts milliseconds. The
/// application reads time only through a Clock, so tests drive the real loop
/// with a scripted one.
class Clock {
public:
    virtual ~Clock() = default;
    /// Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
    virtual uint32_t GetTickCount() = 0;
    /// A finer counter in milliseconds, for timing draws and presents.
    virtual double GetPreciseMs() = 0;
    /// Waits at least `ms` milliseconds (a scripted clock advances instead).
    virtual void Sleep(uint32_t ms) = 0;
    /// Milliseconds since the machine started, truncated to 32 bits: differs
    /// from run to run, unlike GetTickCount whose origin is the process start,
    /// so it is what seeds the random generator.
    virtual uint32_t GetSystemTickCount();
};

/// The steady clock of the machine.
class SystemClock final : public Clock {
public:
    uint32_t GetTickCount() override;
    double GetPreciseMs() override;
    void Sleep(uint32_t ms) override;

    /// The process-wide instance.
    static SystemClock& Instance();
};

}  // namespace Kesto
