#!/usr/bin/env bash
# Checks the installed framework as a game developer meets it: stages an
# install of the "kesto" component from a build folder, compiles every
# installed header alone, builds and runs a program through pkg-config and
# the example in examples/hello through find_package, headless.
# Usage: tools/check-package.sh BUILD_FOLDER (an optimised build of kesto)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: tools/check-package.sh BUILD_FOLDER}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr --component kesto >/dev/null
prefix="$stage/usr"
include="$prefix/include/kesto"
[ -f "$prefix/lib/libkesto.a" ] || [ -f "$prefix/lib/libkesto.so" ] || { echo "no library installed"; exit 1; }
[ -f "$prefix/lib/cmake/Kesto/KestoConfig.cmake" ] || { echo "no CMake package installed"; exit 1; }
[ -f "$prefix/lib/cmake/Kesto/KestoDemoTest.cmake" ] || { echo "no kesto_add_demo_test installed"; exit 1; }
[ -x "$prefix/bin/kesto-demo" ] || { echo "no kesto-demo script installed"; exit 1; }
[ -x "$prefix/bin/kesto-makefont" ] || { echo "no kesto-makefont installed"; exit 1; }
"$prefix/bin/kesto-makefont" --help | grep -q '^Usage: kesto-makefont' || { echo "kesto-makefont --help shows no usage"; exit 1; }

# Every header on its own, as the first line of a translation unit.
count=$(find "$include" -name '*.h' | wc -l)
find "$include" -name '*.h' | sort | xargs -P "$(nproc)" -I{} sh -c \
  'printf "#include \"%s\"\n" "${1#$2/}" | c++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$2" -x c++ - \
     || { echo "installed header does not compile alone: ${1#$2/}"; exit 255; }' _ {} "$include"
echo "package: $count installed headers compile alone"

# pkg-config: the file finds its prefix from where it lies.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --modversion kesto)" = "$(sed -n 's/^project(Kesto VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")" ]
work="$stage/work"
mkdir -p "$work"
cat > "$work/open.cpp" <<'PROGRAM'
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
# shellcheck disable=SC2046
c++ -std=c++20 -o "$work/open" "$work/open.cpp" $(pkg-config --cflags --libs kesto)
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1 "$work/open"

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
