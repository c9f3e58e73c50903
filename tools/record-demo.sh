#!/bin/sh
# Records a demo fixture for the game's regression tests.
#
#   tools/record-demo.sh NAME            play a session yourself: the game starts
#                                        in data/ recording; close the window
#                                        to end it
#   tools/record-demo.sh --scripted      re-record the scripted fixtures
#                                        ("play" and "edit") headless
#
# Afterwards run tools/update-goldens.sh to write the golden frames, look at
# them, and commit tests/game/data/NAME.*.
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
exe=$(find "$build" data -maxdepth 1 -name zorbit -type f | head -n 1)
[ -n "$exe" ] || { echo "no zorbit executable in $build or data/" >&2; exit 1; }
# The game runs from data/ (its working folder) and writes the demo where we ask.
cp "$exe" data/zorbit.recording
trap 'rm -f data/zorbit.recording' EXIT
(cd data && ./zorbit.recording -record -demofile="$PWD/../$data/$name.dmo")
# The end state the replay must reach and the frame updates are taken from a
# first replay (update-goldens.sh writes NAME.expect when it is missing); the
# state hashes inside the demo tie that replay to the recorded session.
rm -f "$data/$name.expect"
tools/update-goldens.sh "$build"
echo "Recorded $data/$name.dmo; look at $data/${name}_*.png and commit $data/$name.*"
