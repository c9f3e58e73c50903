#!/usr/bin/env bash
# Checks that a plain configure and build (no options) writes nothing into the
# source tree: a clone of the committed tree is configured and built into its
# own build/, and then git finds nothing else there, ignored files included.
# The clone lies in the build folder given, at the same place each run, so a
# compiler cache finds its objects again.
# Usage: tools/check-clean-build.sh BUILD_FOLDER
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/check-clean-build.sh BUILD_FOLDER}" && pwd)
git -C "$root" rev-parse --git-dir >/dev/null 2>&1 ||
  { echo "clean build: $root is not a git clone, so what a build writes there cannot be told"; exit 1; }
copy="$build/clean-source"
rm -rf "$copy"
git clone --quiet --no-hardlinks "$root" "$copy"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$copy" -B "$copy/build" "${launcher[@]}" >/dev/null
cmake --build "$copy/build" -j"$(nproc)" >/dev/null
written=$(git -C "$copy" status --porcelain --ignored --untracked-files=all -- . ':(exclude)build')
if [ -n "$written" ]; then
  echo "clean build: a plain configure and build writes into the source tree:"
  printf '%s\n' "$written"
  exit 1
fi
rm -rf "$copy"
echo "clean build: a plain configure and build writes nothing into the source tree"
