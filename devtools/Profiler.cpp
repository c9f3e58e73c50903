// The section profiler and the processor speed estimate.
#include "devtools/Profiler.h"

#include "devtools/Stopwatch.h"
#include "base/StringUtil.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define KESTO_HAVE_RDTSC 1
#endif

namespace Kesto {

uint64_t ReadProcessorTicks() {
#ifdef KESTO_HAVE_RDTSC
    return __rdtsc();
#else
    return static_cast<uint64_t>(Stopwatch::ReadCounter());
#endif
}

uint64_t EstimateCpuSpeed() {
    const int64_t frequency = Stopwatch::CounterFrequency();
    if (frequency <= 0) return 0;
    // The highest priority the system grants, so the wait is not preempted;
    // an unprivileged process is refused and measures at its own priority.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    // getpriority may return -1 as a real value, so only errno, cleared beforehand, tells a
    // failure.
    errno = 0;
    const int savedNice = getpriority(PRIO_PROCESS, thread);
    const bool haveSaved = errno == 0;
    (void)setpriority(PRIO_PROCESS, thread, -20);

    // One hundredth of a second: a frequency of 1000000000 gives 10000000 counts. If 30000000
    // ticks pass meanwhile, the result is 3000000000 per second.
    const int64_t wait = frequency / 100;
    const int64_t begin = Stopwatch::ReadCounter();
    const uint64_t ticksBefore = ReadProcessorTicks();
    while (Stopwatch::ReadCounter() - begin < wait) {
    }
    const uint64_t ticksAfter = ReadProcessorTicks();

    // Without a known earlier value there is nothing to restore.
    if (haveSaved) (void)setpriority(PRIO_PROCESS, thread, savedNice);
    return (ticksAfter - ticksBefore) * 100;
}

Profiler& Profiler::Instance() {
    static Profiler profiler;
    return profiler;
}

Profiler::Profiler(TickSource ticks, uint64_t ticksPerSecond) : ticks(std::move(ticks)), speed(ticksPerSecond) {
    // Record folds the events as soon as the buffer is full, and clearing keeps its capacity, so
    // adding an event does not reallocate the vector.
    events.reserve(EVENT_BUFFER_SIZE);
}

void Profiler::StartProfiling(bool keepDisabled) {
    sections.clear();
    events.clear();
    overheadTicks = 0;
    totalTime = 0.0;
    // Stamped after the clearing, which therefore stays out of the total time.
    startStamp = ticks();
    enabled = !keepDisabled;
}

void Profiler::StopProfiling() {
    // Pending events must be folded before the ticks are converted. A section still open here adds
    // no time for its unfinished run.
    ProcessEvents();
    enabled = false;
    // The measured speed is kept for later runs. The fallback of 1 keeps the division below
    // defined.
    if (speed == 0) {
        speed = EstimateCpuSpeed();
        if (speed == 0) speed = 1;
    }
    // At a speed of 1000000 ticks per second the factor is 0.001, so 5000 ticks become 5 ms.
    const double toMs = 1000.0 / static_cast<double>(speed);
    const uint64_t now = ticks();
    totalTime = static_cast<double>(now - startStamp - overheadTicks) * toMs;
    for (auto& [name, section] : sections) {
        section.total = static_cast<double>(section.totalTicks) * toMs;
        section.longest = static_cast<double>(section.longestTicks) * toMs;
    }
}

std::string Profiler::GetProfileReport() const {
    std::string report = FormatText("Total Time: %.2f\n", totalTime);
    for (const auto& [name, section] : sections) {
        // Nested sections each count the time they share, so the shares can add up to more than
        // 100.
        const double share = totalTime > 0.0 ? section.total * 100.0 / totalTime : 0.0;
        const double average = section.calls > 0 ? section.total / section.calls : 0.0;
        report += FormatText("%s (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n", name.c_str(),
                             section.calls, share, section.total, average, section.longest);
    }
    return report;
}

void Profiler::BeginSection(const std::string& name) { Record(name, true); }

void Profiler::EndSection(const std::string& name) { Record(name, false); }

void Profiler::Record(const std::string& name, bool begin) {
    if (!enabled) return;
    // Stamped when the mark is made, so folding the event later does not shift it.
    events.push_back(Event{name, ticks(), begin});
    if (events.size() >= EVENT_BUFFER_SIZE) ProcessEvents();
}

void Profiler::ProcessEvents() {
    const uint64_t processingStart = ticks();
    for (const Event& event : events) {
        if (event.begin) {
            // Depth and start live in the section, so a begin and its end may fall into different
            // batches.
            Section& section = sections[event.name];
            ++section.calls;
            // Only the outermost begin sets the start, so recursion is not timed twice. Begins at
            // 100 and 150 with ends at 180 and 300 give two calls and 200 ticks.
            if (section.depth++ == 0) section.start = event.stamp;
            continue;
        }
        auto found = sections.find(event.name);
        // An end without a begin (profiling started inside the section) is
        // not counted.
        if (found == sections.end() || found->second.depth == 0) continue;
        Section& section = found->second;
        if (--section.depth == 0) {
            const uint64_t interval = event.stamp - section.start;
            section.totalTicks += interval;
            section.longestTicks = std::max(section.longestTicks, interval);
        }
    }
    events.clear();
    // Collects the time spent folding, which StopProfiling subtracts from the total.
    overheadTicks += ticks() - processingStart;
}

}  // namespace Kesto
