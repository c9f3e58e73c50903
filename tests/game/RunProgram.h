// Runs a shell command line the way a player or a script would, and gives
// back its exit status and everything it wrote (stdout and stderr together).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace Kesto {

struct ProgramOutcome {
    int status = -1;  // the exit status; 128 + the signal for a killed program
    std::string output;
};

inline ProgramOutcome RunProgram(const std::string& command) {
    ProgramOutcome outcome;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return outcome;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) outcome.output.append(chunk.data(), got);
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

}  // namespace Kesto
