// Facts about the system for the crash report: the kernel and the versions
// of the libraries the program shows and sounds through.
#pragma once

#include <string>

namespace Kesto {

class SystemInfo {
public:
    // "Linux 6.1.0-13-amd64 #1 SMP ... x86_64" from uname; "unknown" when it fails.
    static std::string KernelVersion();
    // The SDL library in use, "2.26.5".
    static std::string SdlVersion();
    // The C library in use, "glibc 2.36".
    static std::string LibcVersion();
};

}  // namespace Kesto
