#!/usr/bin/env bash
# Checks the installed framework as a game developer meets it: stages an
# install of the "kesto" component from a build folder, compiles every
# installed header alone (warnings, shadowing included, are errors), builds
# and runs a program through the README's pkg-config line and through its
# two CMake lines exactly as written there, and the examples through
# find_package, headless.
# Usage: tools/check-package.sh BUILD_FOLDER (an optimised build of kesto)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: tools/check-package.sh BUILD_FOLDER}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# What the component installs: the library and the font maker.
cmake --build "$build" -j"$(nproc)" --target kesto kesto-makefont >/dev/null
DESTDIR="$stage" cmake --install "$build" --prefix /usr --component kesto >/dev/null
prefix="$stage/usr"
include="$prefix/include/kesto"
[ -f "$prefix/lib/libkesto.a" ] || [ -f "$prefix/lib/libkesto.so" ] || { echo "no library installed"; exit 1; }
[ -f "$prefix/lib/cmake/Kesto/KestoConfig.cmake" ] || { echo "no CMake package installed"; exit 1; }
[ -f "$prefix/lib/cmake/Kesto/KestoDemoTest.cmake" ] || { echo "no kesto_add_demo_test installed"; exit 1; }
[ -x "$prefix/bin/kesto-demo" ] || { echo "no kesto-demo script installed"; exit 1; }
[ -x "$prefix/bin/kesto-makefont" ] || { echo "no kesto-makefont installed"; exit 1; }
"$prefix/bin/kesto-makefont" --help | grep -q '^Usage: kesto-makefont' || { echo "kesto-makefont --help shows no usage"; exit 1; }

# Every header on its own, as the first line of a translation unit, under
# the warnings a game may build with: a header's warning is the game's.
count=$(find "$include" -name '*.h' | wc -l)
find "$include" -name '*.h' | sort | xargs -P "$(nproc)" -I{} sh -c \
  'printf "#include \"%s\"\n" "${1#$2/}" |
     c++ -std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Werror -fsyntax-only -I"$2" -x c++ - \
     || { echo "installed header does not compile alone without warnings: ${1#$2/}"; exit 255; }' _ {} "$include"
echo "package: $count installed headers compile alone without warnings"

# pkg-config: the file finds its prefix from where it lies.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --modversion kesto)" = "$(sed -n 's/^project(Kesto VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ]
work="$stage/work"
mkdir -p "$work"
cat > "$work/game.cpp" <<'PROGRAM'
// Opens the application and quits.
#include "app/KestoAppBase.h"
#include "base/Version.h"

#include <cstdio>

int main(int argc, char** argv) {
    auto* app = new Kesto::KestoAppBase();
    app->registryKey = "";
    app->singleInstance = false;
    app->SetCommandLine(argc, argv);
    app->Init();
    const bool opened = !app->quitting;
    app->Shutdown();
    delete app;
    std::printf("Kesto %s opened: %s\n", Kesto::Version(), opened ? "yes" : "no");
    return opened ? 0 : 1;
}
PROGRAM
# The README's own command line, run as it is written there (the compiler's
# default language level included): the package must bring what it needs.
readme_command=$(grep -o 'c++ game\.cpp \$(pkg-config [^`]*)' "$root/README.md" | head -n 1)
[ -n "$readme_command" ] || { echo "package: README.md has no 'c++ game.cpp \$(pkg-config ...)' line"; exit 1; }
(cd "$work" && eval "$readme_command") || { echo "package: the README's '$readme_command' fails"; exit 1; }
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1 "$work/a.out"

# The README's CMake lines, as written there, are all a game's project needs
# besides naming itself and its program.
readme_cmake=$(sed -n '/^## Building a game on Kesto/,/^## /{/^```cmake$/,/^```$/p}' "$root/README.md" | sed '1d;$d')
[ -n "$readme_cmake" ] || { echo "package: README.md's 'Building a game on Kesto' has no cmake block"; exit 1; }
mkdir -p "$work/mygame"
cp "$work/game.cpp" "$work/mygame/game.cpp"
{
  echo "cmake_minimum_required(VERSION 3.20)"
  echo "project(MyGame LANGUAGES CXX)"
  echo "add_executable(mygame game.cpp)"
  printf '%s\n' "$readme_cmake"
} > "$work/mygame/CMakeLists.txt"
cmake -S "$work/mygame" -B "$work/mygame-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null ||
  { echo "package: a project with the README's CMake lines does not configure"; cat "$work/mygame/CMakeLists.txt"; exit 1; }
cmake --build "$work/mygame-build" >/dev/null ||
  { echo "package: a project with the README's CMake lines does not build"; cat "$work/mygame/CMakeLists.txt"; exit 1; }
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1 "$work/mygame-build/mygame"

# find_package: every example game, configured from examples/ alone with
# nothing of the source tree on its paths, built and tested.
cmake -S "$root/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$work/examples" -j"$(nproc)" >/dev/null
# Headers come from the staged install only, never from the framework's sources.
if grep -Eq -- "(-I|-isystem )$root/(app|base|crash|devtools|fonts|graphics|imagelib|net|platform|resources|sound|widgets)" \
     "$work/examples/compile_commands.json"; then
  echo "package: an example includes the framework's source tree"; exit 1
fi
(cd "$work/examples" && ctest --output-on-failure -j"$(nproc)")
echo "package: pkg-config and find_package builds run, the examples' tests pass"

# A plain configure and build leaves the source tree as it was.
bash "$root/tools/check-clean-build.sh" "$build"
