/*
 * Reads the steady clock as a nanosecond count and times an interval by subtracting the count kept
 * at Start from the one at Stop.
 */
#include "devtools/Stopwatch.h"

#include <chrono>

namespace Kesto {

int64_t Stopwatch::ReadCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t Stopwatch::CounterFrequency() { return 1000000000; }

void Stopwatch::Start() {
    startCount = ReadCounter();
    running = true;
}

void Stopwatch::Stop() {
    // A difference of 2500000 counts gives 2.5 ms.
    duration = static_cast<double>(ReadCounter() - startCount) * 1000.0 / static_cast<double>(CounterFrequency());
    running = false;
}

double Stopwatch::GetDuration() {
    if (running) Stop();
    return duration;
}

}  // namespace Kesto
