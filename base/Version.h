// The framework's own version, apart from any game's: the one the installed
// package, its CMake version file and its pkg-config file carry.
#pragma once

namespace Kesto {

/// "major.minor.patch", for example "0.3.0".
const char* Version();

}  // namespace Kesto
