#!/bin/sh
# Records a demo fixture for the game's regression tests.
#
#   tools/record-demo.sh NAME            play a session yourself: the game starts
#                                        in data/ recording; close the window
#                                        to end it
#   tools/record-demo.sh --scripted      re-record the scripted fixtures
#                                        ("play" and "edit") headless
#
# A played demo gets its golden frames at once; after --scripted run
# tools/update-goldens.sh. Look at the pictures before committing them.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD:-build-test}
data=tests/game/data

if [ "${1:-}" = "--scripted" ]; then
    cmake --build "$build" -j2 --target game_tests
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1 KESTO_SOURCE_DIR="$PWD" \
        "$build/game_tests" --gtest_also_run_disabled_tests --gtest_filter='DemoFixtureTest.DISABLED_Record*'
    exit 0
fi

name=${1:?usage: tools/record-demo.sh NAME | --scripted}
cmake --build "$build" -j2 --target zorbit
tools/kesto-demo record "$build/zorbit" "$data/$name.dmo" --data data
rm -f "$data/$name.expect"
tools/update-goldens.sh "$build" "$name"
echo "Recorded $data/$name.dmo; look at $data/$name/*.png and commit $data/$name.* and $data/$name/"
