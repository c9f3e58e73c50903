// The data checker for level designers: reads a data folder the way the game
// does (the manifest, every resource group with the game's bindings, every
// level and map file) and reports each problem as "file:line: message", the
// form editors jump to. It also reports what the game tolerates silently: a
// ball off the table, balls overlapping, a rule naming a colour no ball has,
// a level without a map.
#pragma once

#include "app/DataCheck.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Kesto {

class GameApp;

// The framework's check of the manifest and the resource groups, with the
// game's bindings, and the level checks on top.
class DataChecker : public DataCheck {
public:
    // Checks the working folder; `game` supplies the bindings of its groups.
    explicit DataChecker(GameApp& game);

    // Runs every check; the number of problems found.
    int Run() override;
    // Checks one level's level and map file only (ball sizes as shipped);
    // the number of problems found.
    int RunLevel(int number);
    // Ball radii by size kind when the manifest gives no ball picture: the
    // shipped pictures' (hero 52, tiny 40, normal 52, big 64 pixels wide).
    static constexpr int kShippedRadii[4] = {26, 20, 26, 32};

    // The table the balls lie on.
    static constexpr int kTableWidth = 626;
    static constexpr int kTableHeight = 600;

private:
    // Why a file that is there cannot be read: a link loop, a FIFO, a
    // folder, no permission.
    static std::string WhyUnreadable(const std::string& name, int error);
    // A level or map file is there (as a name, even when it cannot be read).
    static bool Present(const std::string& name);
    void CheckLevels();
    void CheckLevel(int number);

    int radii[4] = {0, 0, 0, 0};  // by size kind, from the ball pictures
};

}  // namespace Kesto
