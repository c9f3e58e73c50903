/*
 * Asks the running system for its versions and formats the answers as plain text: uname for the
 * kernel, and SDL's and glibc's own run-time queries for the libraries.
 */
#include "platform/SystemInfo.h"

#include <SDL.h>
#include <gnu/libc-version.h>
#include <sys/utsname.h>

namespace Kesto {

std::string SystemInfo::KernelVersion() {
    utsname name{};
    if (uname(&name) != 0) return "unknown";
    return std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
}

std::string SystemInfo::SdlVersion() {
    // SDL_GetVersion reports the library linked at run time, which may differ from the headers
    // compiled against.
    SDL_version linked{};
    SDL_GetVersion(&linked);
    return std::to_string(linked.major) + "." + std::to_string(linked.minor) + "." + std::to_string(linked.patch);
}

std::string SystemInfo::LibcVersion() { return std::string("glibc ") + gnu_get_libc_version(); }

}  // namespace Kesto
