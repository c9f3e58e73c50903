// Every file the program opens goes through here. Names written with
// backslashes ("properties\resources.xml") work as they do on the original
// platform: '\' is taken as '/'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Kesto {

class FileSystem {
public:
    // The name with every '\' turned into '/'.
    static std::string NativePath(std::string_view name);
    // fopen on the native path; null when the file cannot be opened.
    static std::FILE* Open(std::string_view name, const char* mode);
    // The whole file; false (and `out` empty) when it cannot be read.
    [[nodiscard]] static bool ReadFile(std::string_view name, std::vector<uint8_t>& out);
    // Writes through a temporary file renamed over the target, so readers
    // never see half a file; false leaves the old file untouched.
    [[nodiscard]] static bool WriteFileAtomically(std::string_view name, const void* data, size_t size);
    static bool Exists(std::string_view name);
    // Last modification time in 100-nanosecond units since 1601-01-01 UTC; 0 when absent.
    static uint64_t ModificationTime(std::string_view name);
    static bool MakeDirectories(std::string_view path);

    // Absolute path of the running executable ("" when unknown).
    static std::string ExecutablePath();
    static bool SetWorkingDirectory(std::string_view path);
    static std::string WorkingDirectory();
};

}  // namespace Kesto
