// The real game as the live tests run it: in the scratch folder the test
// made (not moved into the shipped data folder), and beside any other copy
// that may be running (ctest runs tests side by side).
#pragma once

#include "game/GameApp.h"

#include <string>

namespace Kesto {

class ScratchGame : public GameApp {
public:
    ScratchGame() { singleInstance = false; }
    bool KeepWorkingDirectory(const std::string&) override { return true; }
};

}  // namespace Kesto
