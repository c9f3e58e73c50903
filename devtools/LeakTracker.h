// The leak tracker, a developer aid: allocation hooks record each live
// allocation with its source file and line, and at exit whatever is still
// recorded is listed in "mem_leaks.txt" and on the debug output (stderr).
// The program installs no hooks, so the report is never written unless a
// developer enables the tracker and records allocations.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace Kesto {

/// The leak tracker, a developer aid: allocation hooks record each live
/// allocation with its source file and line, and at exit whatever is still
/// recorded is listed in "mem_leaks.txt" and on stderr.
class LeakTracker {
public:
    /// The process-wide tracker; it writes its report when destroyed at exit
    /// if enabled and asked to.
    static LeakTracker& Instance();

    LeakTracker() = default;
    ~LeakTracker();
    LeakTracker(const LeakTracker&) = delete;
    LeakTracker& operator=(const LeakTracker&) = delete;

    /// Recording on or off.
    void SetEnabled(bool on);
    /// The report is written when the tracker is destroyed.
    void SetReportAtExit(bool on);
    /// See SetEnabled().
    bool IsEnabled();

    /// The hooks: an allocation made at `file`:`line`, and its release.
    /// Nothing is recorded while the tracker is disabled.
    void RecordAllocation(const void* address, size_t size, const char* file, int line);
    /// The allocation at `address` was released.
    void RecordRelease(const void* address);

    /// Lists the allocations still recorded, in address order, in `path`
    /// (replaced) and on the debug output. Only while enabled; nothing happens
    /// when the file cannot be opened.
    void WriteLeakReport(const std::string& path = "mem_leaks.txt");

private:
    struct Allocation {
        size_t size;
        std::string file;
        int line;
    };

    std::mutex mutex;
    bool enabled = false;
    bool reportAtExit = false;
    std::map<const void*, Allocation> allocations;
};

}  // namespace Kesto
