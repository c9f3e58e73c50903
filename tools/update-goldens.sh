#!/bin/sh
# Rewrites the golden frames of the recorded demo fixtures (tests/game/data/
# NAME_<update>.png) from a replay. Run it only when a drawing change is
# intended, and look at the new pictures before committing them.
# Usage: tools/update-goldens.sh [build folder, default build-test]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-test}
cmake --build "$build" -j2 --target game_tests
KESTO_UPDATE_GOLDENS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1 KESTO_SOURCE_DIR="$PWD" \
    "$build/game_tests" --gtest_filter='Fixtures/DemoFixtureReplay.*'
git status --short tests/game/data
