#!/bin/sh
# kesto_add_demo_test with a demo not recorded yet: the project configures,
# the test is reported as skipped with the command that records it, and once
# the file is there the same test replays it without configuring again.
# Usage: demo-not-recorded.sh SOURCE_FOLDER
set -eu
source=${1:?usage: demo-not-recorded.sh SOURCE_FOLDER}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/game"
# A stand-in game: says how it was started.
cat > "$work/game/fake-game" <<'GAME'
#!/bin/sh
echo "replayed with $*"
GAME
chmod +x "$work/game/fake-game"
cat > "$work/game/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.20)
project(Later NONE)
enable_testing()
include("$source/cmake/KestoDemoTest.cmake")
kesto_add_demo_test(NAME later GAME "$work/game/fake-game" DEMO demos/later.dmo GOLDENS demos/later DATA data)
PROJECT
cmake -S "$work/game" -B "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring stopped"; }

status=0
ctest --test-dir "$work/build" -V >"$work/first.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/first.log"; fail "ctest ended with $status over a skipped test"; }
grep -q "Skipped" "$work/first.log" || { cat "$work/first.log"; fail "the test was not reported as skipped"; }
expected="not recorded yet: kesto-demo record $work/game/fake-game $work/game/demos/later.dmo --data $work/game/data"
grep -qxF "1: $expected" "$work/first.log" || { cat "$work/first.log"; fail "no line \"$expected\""; }
expected="then: kesto-demo goldens $work/game/fake-game $work/game/demos/later.dmo $work/game/demos/later --data $work/game/data"
grep -qxF "1: $expected" "$work/first.log" || { cat "$work/first.log"; fail "no line \"$expected\""; }
grep -q "replayed with" "$work/first.log" && fail "the game ran without its demo"

# Recorded: the same test now replays it.
mkdir -p "$work/game/demos"
echo demo >"$work/game/demos/later.dmo"
ctest --test-dir "$work/build" -V >"$work/second.log" 2>&1 || { cat "$work/second.log"; fail "the replay failed"; }
grep -q "Skipped" "$work/second.log" && { cat "$work/second.log"; fail "still skipped once recorded"; }
grep -qF "replayed with -play -demofile=$work/game/demos/later.dmo" "$work/second.log" ||
    { cat "$work/second.log"; fail "the game was not started on the demo"; }
echo "a demo not recorded yet is skipped, then replayed once recorded"
