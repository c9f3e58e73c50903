// An application object for tests that start the real window and display
// headless: the 800 x 600 game size, no second-copy check, no sound, and the
// test's working folder kept.
#pragma once

#include "app/KestoAppBase.h"

#include <string>

namespace Kesto {

class HeadlessApp : public KestoAppBase {
public:
    HeadlessApp() {
        width = 800;
        height = 600;
        singleInstance = false;
        noSound = true;
    }
    bool KeepWorkingDirectory(const std::string&) override { return true; }
};

}  // namespace Kesto
