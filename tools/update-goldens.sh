#!/bin/sh
# Rewrites the golden frames of the recorded demo fixtures
# (tests/game/data/NAME/<update>.png) from a replay in the game program, at
# the updates already there (four spread over a new demo). Run it only when
# a drawing change is intended, and look at the new pictures before
# committing them.
# Usage: tools/update-goldens.sh [build folder, default build-test] [NAME...]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-test}
[ $# -gt 0 ] && shift
cmake --build "$build" -j2 --target zorbit game_tests
data=tests/game/data
names=$*
[ -n "$names" ] || names=$(cd "$data" && ls *.dmo | sed 's/\.dmo$//')
for name in $names; do
    # A new demo's end state comes from its first replay, which the state
    # hashes inside the demo tie to the recorded session.
    if [ ! -f "$data/$name.expect" ]; then
        KESTO_UPDATE_GOLDENS=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1 KESTO_SOURCE_DIR="$PWD" \
            "$build/game_tests" --gtest_filter="Fixtures/DemoFixtureReplay.*/$name"
    fi
    tools/kesto-demo goldens "$build/zorbit" "$data/$name.dmo" "$data/$name" --data data
done
git status --short "$data"
