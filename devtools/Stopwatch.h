// A high-resolution stopwatch in milliseconds for frame statistics and
// developer overlays, on the machine's steady clock.
#pragma once

#include <cstdint>

namespace Kesto {

/// A high-resolution stopwatch in milliseconds for frame statistics and
/// developer overlays, on the machine's steady clock.
class Stopwatch {
public:
    /// Starts timing from now.
    void Start();
    /// Keeps the time since Start as the duration.
    void Stop();
    /// Milliseconds between Start and Stop; a running stopwatch is stopped first.
    double GetDuration();
    /// Started and not stopped.
    bool IsRunning() const { return running; }

    /// The steady clock as a counter and its ticks per second.
    ///@{
    static int64_t ReadCounter();
    static int64_t CounterFrequency();
    ///@}

private:
    int64_t startCount = 0;
    bool running = false;
    double duration = 0.0;
};

}  // namespace Kesto
