// The game program's switches, run as a player runs it: --help and --version
// answer and quit, an unknown switch fails with a hint, and --check reports
// a data folder's problems through its exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome RunGame(const std::string& arguments) {
    const char* game = std::getenv("KESTO_GAME_EXE");
    Outcome outcome;
    if (game == nullptr) return outcome;
    const std::string command = std::string("'") + game + "' " + arguments + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) outcome.output.append(chunk.data(), got);
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

TEST(GameSwitchesTest, StatusAndFirstLine) {
    ASSERT_NE(std::getenv("KESTO_GAME_EXE"), nullptr) << "run through ctest, which says where the game is";
    const std::string data = std::string(std::getenv("KESTO_SOURCE_DIR")) + "/data";
    struct Case {
        std::string arguments;
        int status;
        std::string firstLine;
    };
    const Case cases[] = {
        {"--help", 0, "Usage: zorbit [switch ...]"},
        {"--version", 0, "Zorbit 0.2"},
        {"-nonsense", 1, "zorbit: unknown switch \"-nonsense\"; try --help"},
        {"--check=" + data, 0, "zorbit: 0 problems in " + data},
        {"--check=/nonexistent-folder", 1, "zorbit: cannot enter the data folder /nonexistent-folder"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunGame(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments << "\n" << outcome.output;
        EXPECT_EQ(outcome.output.substr(0, outcome.output.find('\n')), c.firstLine) << c.arguments;
    }
    // The usage names every switch.
    const std::string usage = RunGame("--help").output;
    for (const char* name : {"-record", "-recnum", "-play ", "-playnum", "-demofile", "-crash", "-screensaver",
                             "--help", "--version", "--check"}) {
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    }
}

}  // namespace
