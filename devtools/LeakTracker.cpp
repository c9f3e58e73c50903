// The leak tracker's records and its report.
#include "devtools/LeakTracker.h"

#include "platform/FileSystem.h"
#include "base/StringUtil.h"

#include <cstdio>
#include <ctime>

namespace Kesto {

LeakTracker& LeakTracker::Instance() {
    // Built on the first call and destroyed at normal exit, which is when the destructor can write
    // the report.
    static LeakTracker tracker;
    return tracker;
}

LeakTracker::~LeakTracker() {
    bool write;
    {
        // The lock must end with this block: WriteLeakReport takes the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> lock(mutex);
        write = enabled && reportAtExit;
    }
    if (write) WriteLeakReport();
}

void LeakTracker::SetEnabled(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    enabled = on;
}

void LeakTracker::SetReportAtExit(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    reportAtExit = on;
}

bool LeakTracker::IsEnabled() {
    std::lock_guard<std::mutex> lock(mutex);
    return enabled;
}

void LeakTracker::RecordAllocation(const void* address, size_t size, const char* file, int line) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!enabled || address == nullptr) return;
    // Assignment replaces an entry left at a reused address. The file name is copied, so the
    // caller's pointer need not stay valid.
    allocations[address] = Allocation{size, file != nullptr ? file : "", line};
}

void LeakTracker::RecordRelease(const void* address) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!enabled) return;
    // Erasing an address that was not recorded does nothing, so blocks allocated before tracking
    // began can be released.
    allocations.erase(address);
}

void LeakTracker::WriteLeakReport(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!enabled) return;
    std::FILE* file = FileSystem::Open(path, "w");
    if (file == nullptr) return;
    auto emit = [file](const std::string& text) {
        std::fputs(text.c_str(), file);
        std::fputs(text.c_str(), stderr);
    };
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // asctime_r needs room for at least 26 characters. Its newline and the one in the format leave
    // a blank line under the heading.
    char stamp[64] = "";
    asctime_r(&local, stamp);  // ends in its own newline
    emit(FormatText("Memory Leak Report for %s\n", stamp));
    unsigned long long total = 0;
    for (const auto& [address, allocation] : allocations) {
        // Sizes 0 and 1 print "byte", larger ones "bytes".
        emit(FormatText("%s(%d) : Leak %llu byte%s\n", allocation.file.c_str(), allocation.line,
                        static_cast<unsigned long long>(allocation.size), allocation.size > 1 ? "s" : ""));
        total += allocation.size;
    }
    emit(std::string(59, '-') + "\n");
    emit(FormatText("Total Unfreed: %llu bytes\n\n", total));
    std::fclose(file);
}

}  // namespace Kesto
