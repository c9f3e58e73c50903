// Points the per-user folders ($XDG_CONFIG_HOME, $XDG_DATA_HOME) of a test
// program at a scratch folder before any test runs, so no test reads or
// writes the real home. Include it from exactly one file of a test program.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Kesto {

struct IsolatedHome {
    IsolatedHome() {
        root = std::filesystem::temp_directory_path() / ("kesto_home_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "data");
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    ~IsolatedHome() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
};

inline IsolatedHome gIsolatedHome;

}  // namespace Kesto
