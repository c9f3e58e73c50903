// Feeds arbitrary bytes to the linker map reader and rewrites a report with
// what it read, and reads them as a raw crash record too: neither may crash,
// and a text without section:offset pairs must come back unchanged.
#include "crash/CrashReport.h"
#include "crash/MapFile.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Kesto::MapFile map;
    map.Parse(input);
    const std::string report =
        "Logical Address: 0001:00000010\r\n00007F 00007F 0002:00000100 zorbit\r\nx0001:00000000\r\n";
    (void)map.Rewrite(report);
    (void)map.Rewrite(input);
    const std::string plain = "no pairs here: 0001:0000 and 00001:0000000\r\n";
    if (map.Rewrite(plain) != plain) __builtin_trap();

    Kesto::CrashFacts facts;
    std::string error;
    (void)Kesto::CrashReport::ParseRawFacts(input, facts, error);
    return 0;
}
