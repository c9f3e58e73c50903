#!/usr/bin/env bash
# The tests where the game's threads meet (the loading thread, live reload's
# picture decoding and the main loop) under ThreadSanitizer, in their own
# build folder (build-tsan/). Too slow a build for every CI run: run it after
# a change to loading, live reload or what the loader touches. Any data race
# fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build="$root/build-tsan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKESTO_SANITIZE=OFF -DKESTO_TESTS=ON -DZORBIT_IN_DATA=OFF \
      -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target game_tests
cd "$build"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1 KESTO_SOURCE_DIR="$root" \
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" ./game_tests --gtest_filter='LiveReloadGameTest.*'
