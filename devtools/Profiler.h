// The section profiler, a developer aid: code marks the begin and end of
// named sections (ProfileScope), the marks are buffered as time-stamped
// events and folded into per-section totals, and GetProfileReport prints a
// table of where the time went between StartProfiling and StopProfiling.
//
// Time stamps are processor ticks (the time-stamp counter where the processor
// has one, else the steady clock in nanoseconds); EstimateCpuSpeed turns them
// into milliseconds. Used from the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Kesto {

/// The processor's tick counter (see above).
uint64_t ReadProcessorTicks();
/// Processor ticks per second, measured over one hundredth of a second of the
/// steady clock; 0 when there is no clock to measure against.
uint64_t EstimateCpuSpeed();

/// The section profiler, a developer aid: code marks the begin and end of
/// named sections (ProfileScope), the marks are folded into per-section
/// totals, and GetProfileReport() prints a table of where the time went.
/// Used from the main thread only.
class Profiler {
public:
    /// Reads the tick counter.
    using TickSource = std::function<uint64_t()>;

    /// One section's totals.
    struct Section {
        /// Begins counted.
        int calls = 0;
        /// Begins not yet ended.
        int depth = 0;            // begins not yet ended
        /// Stamp of the outermost active begin.
        uint64_t start = 0;       // stamp of the outermost active begin
        /// Total and longest time in ticks.
        ///@{
        uint64_t totalTicks = 0;
        uint64_t longestTicks = 0;
        ///@}
        /// Total and longest time in milliseconds, set by StopProfiling().
        ///@{
        double total = 0.0;       // milliseconds, set by StopProfiling
        double longest = 0.0;     // milliseconds, set by StopProfiling
        ///@}
    };

    /// Events are folded into the sections whenever this many are pending.
    static constexpr size_t EVENT_BUFFER_SIZE = 4096;

    /// The process-wide profiler the marks and developer keys use.
    static Profiler& Instance();

    /// `ticksPerSecond` 0 measures the processor on the first stop.
    explicit Profiler(TickSource ticks = ReadProcessorTicks, uint64_t ticksPerSecond = 0);

    /// Clears the sections, starts the clock and, unless `keepDisabled`,
    /// records the marks.
    void StartProfiling(bool keepDisabled = false);
    /// Folds the pending events, stops recording and converts the times to
    /// milliseconds.
    void StopProfiling();
    /// "Total Time: ..." and one line per section in name order; meaningful
    /// after StopProfiling.
    std::string GetProfileReport() const;

    /// Marks the begin or end of a section (while recording).
    ///@{
    void BeginSection(const std::string& name);
    void EndSection(const std::string& name);
    ///@}

    /// Marks are recorded.
    bool IsEnabled() const { return enabled; }
    /// Milliseconds from start to stop.
    double GetTotalTime() const { return totalTime; }
    /// The sections by name.
    const std::map<std::string, Section>& GetSections() const { return sections; }

private:
    struct Event {
        std::string name;
        uint64_t stamp;
        bool begin;
    };

    void Record(const std::string& name, bool begin);
    void ProcessEvents();

    TickSource ticks;
    uint64_t speed;
    bool enabled = false;
    uint64_t startStamp = 0;
    uint64_t overheadTicks = 0;
    double totalTime = 0.0;
    std::vector<Event> events;
    std::map<std::string, Section> sections;
};

/// Marks a section from construction to the end of the scope in the
/// process-wide profiler; costs a flag test while profiling is off.
class ProfileScope {
public:
    /// Begins the section `scopeName` (a literal that outlives the scope).
    explicit ProfileScope(const char* scopeName) : name(scopeName) {
        if (Profiler::Instance().IsEnabled()) Profiler::Instance().BeginSection(name);
    }
    ~ProfileScope() {
        if (Profiler::Instance().IsEnabled()) Profiler::Instance().EndSection(name);
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    const char* name;
};

}  // namespace Kesto
