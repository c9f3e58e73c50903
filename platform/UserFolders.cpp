/*
 * Finds the per-user settings folder from environment variables, and joins relative names written
 * with either slash onto a base folder, leaving out the parts that would climb.
 */
#include "platform/UserFolders.h"

#include <cstdlib>

namespace Kesto {
namespace {

std::string FromEnvironment(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return std::string(value);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/" + fallbackBelowHome;
}

}  // namespace

std::string UserFolders::ConfigHome() {
    return FromEnvironment("XDG_CONFIG_HOME", ".config");
}

std::string UserFolders::Below(const std::string& base, std::string_view relative) {
    std::string path = base;
    size_t start = 0;
    // With a relative name of "a\..//b" and base "/x" the parts are "a", "..", "" and "b", giving
    // "/x/a/b". The last part sets start to size + 1, which ends the loop.
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view part = relative.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            path += '/';
            path += part;
        }
        start = end + 1;
    }
    return path;
}

}  // namespace Kesto
