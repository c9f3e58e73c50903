#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them headless (SDL's dummy video and
# audio drivers). Then the fuzz targets each run for a short while.
# FUZZ_SECONDS (default 20) sets how long each fuzz target runs; 0 skips them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/tools/install-deps.sh"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A compiler cache, where the machine has one, makes repeated runs quick.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKESTO_SANITIZE=ON \
      -DKESTO_TESTS=ON -DZORBIT_IN_DATA=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest --output-on-failure -j"$jobs")

# The optimised build that players run and install: what an optimiser may
# remove or change is caught here. The demo fixtures replay in the game
# program against their golden frames (as kesto_add_demo_test runs them),
# -crash leaves a report naming our function, the switches answer and the
# shipped data checks clean.
release="$root/build-release"
release_start=$(date +%s)
cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release -DKESTO_SANITIZE=OFF -DKESTO_TESTS=ON \
      -DZORBIT_IN_DATA=OFF "${launcher[@]}" >/dev/null
cmake --build "$release" -j"$jobs" --target zorbit game_tests
(cd "$release" && ctest --output-on-failure -j"$jobs" -R 'GameSwitchesTest|DemoFixture|DemoGoldens|ZorbitDemo')
"$release/zorbit" --check="$root/data"
echo "optimised build smoke: $(( $(date +%s) - release_start ))s"

# The framework as game developers get it: folders that point one way, the
# API reference (every public class and function documented, the page opens
# in a browser) and the installed package (headers alone, pkg-config,
# find_package).
bash "$root/tools/check-layers.sh"
bash "$root/tools/check-guide.sh"
reference_start=$(date +%s)
bash "$root/tools/check-reference.sh" "$release"
echo "API reference: $(( $(date +%s) - reference_start ))s"
package_start=$(date +%s)
bash "$root/tools/check-package.sh" "$release"
echo "package checks: $(( $(date +%s) - package_start ))s"

# The shipped data checks clean, and so does an installed copy, found by the
# installed program from any folder; the desktop files pass their validators.
"$build/zorbit" --check="$root/data"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
(cd / && "$stage/usr/bin/zorbit" --version && XDG_DATA_DIRS="$stage/usr/share" "$stage/usr/bin/zorbit" --check)
desktop-file-validate "$stage/usr/share/applications/zorbit.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/zorbit.metainfo.xml"

fuzz_seconds=${FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" -gt 0 ] && ls "$root"/tests/fuzz/*.cc >/dev/null 2>&1; then
  fuzz_build="$root/build-fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=Debug \
      -DKESTO_SANITIZE=ON -DKESTO_TESTS=OFF -DKESTO_FUZZ=ON -DZORBIT_IN_DATA=OFF "${launcher[@]}" >/dev/null
  targets=()
  for source in "$root"/tests/fuzz/*.cc; do targets+=("$(basename "$source" .cc)"); done
  cmake --build "$fuzz_build" -j"$jobs" --target "${targets[@]}"
  # The corpus folders are given relative to the build folder, as a person
  # runs a target by hand: a target that changes the working folder must
  # still run its whole time (libFuzzer's closing line says how long).
  for source in "$root"/tests/fuzz/*.cc; do
    name=$(basename "$source" .cc)
    mkdir -p "$fuzz_build/corpus/$name"
    seeds="$root/tests/fuzz/seeds/$name"
    [ -d "$seeds" ] || seeds=
    echo "fuzzing $name for ${fuzz_seconds}s"
    (cd "$fuzz_build" && "./$name" -max_total_time="$fuzz_seconds" -print_final_stats=0 \
        "corpus/$name" $seeds > "$name.log" 2>&1) \
      || { tail -n 60 "$fuzz_build/$name.log"; exit 1; }
    done_line=$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$fuzz_build/$name.log" | tail -n 1)
    ran_for=$(echo "$done_line" | sed -E 's/^Done [0-9]+ runs in ([0-9]+) second.*/\1/')
    echo "  ${done_line:-no closing line}"
    if [ -z "$ran_for" ] || [ "$ran_for" -lt "$fuzz_seconds" ]; then
      tail -n 60 "$fuzz_build/$name.log"
      echo "$name stopped before its ${fuzz_seconds}s"
      exit 1
    fi
  done
fi
