#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it; it reads data/ (as
# ../data from build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=OFF >/dev/null
cmake --build "$root/build" --target zorbit -j"$(nproc)"
exec "$root/build/zorbit" "$@"
