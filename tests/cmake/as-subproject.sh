#!/bin/sh
# Kesto added to another project's build (add_subdirectory) is a library
# there: its tests, benchmarks and game stay off, no test framework is needed
# to configure it, the project's own build type is left alone, and the
# project links Kesto::kesto by the installed package's name.
# Usage: as-subproject.sh SOURCE_FOLDER
set -eu
source=${1:?usage: as-subproject.sh SOURCE_FOLDER}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/mygame"
cat >"$work/mygame/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.20)
project(MyGame LANGUAGES C CXX)
add_subdirectory("$source" kesto)
add_executable(mygame game.cpp)
target_link_libraries(mygame PRIVATE Kesto::kesto)
PROJECT
echo 'int main() { return 0; }' >"$work/mygame/game.cpp"
# As on a machine without GoogleTest or Google Benchmark.
cmake -S "$work/mygame" -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "the project does not configure with Kesto in it"; }
for setting in KESTO_TESTS:BOOL=OFF KESTO_BENCH:BOOL=OFF ZORBIT_GAME:BOOL=OFF CMAKE_BUILD_TYPE:STRING=; do
    grep -qxF "$setting" "$work/build/CMakeCache.txt" ||
        fail "not $setting: $(grep "^${setting%%:*}:" "$work/build/CMakeCache.txt")"
done
targets=$(cmake --build "$work/build" --target help)
for target in kesto mygame; do
    printf '%s\n' "$targets" | grep -qx "\.\.\. $target" || fail "no target $target"
done
for target in zorbit app_tests MakeArt; do
    printf '%s\n' "$targets" | grep -qx "\.\.\. $target" && fail "a target $target in another project's build"
done
echo "Kesto inside another project: a library, without its tests, benchmarks or game"
