#!/usr/bin/env bash
# Renders the game's pictures, fonts, sound effects and music with our own generators and
# writes them into data/. The results are committed, so a clone plays
# without running this; run it after changing a generator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKESTO_TESTS=OFF >/dev/null
cmake --build "$root/build" --target MakeArt kesto-makefont MakeMusic MakeSounds -j"$(nproc)"
# The system font draws on a display surface; no window is needed.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
"$root/build/MakeArt" "$root/data"
bash "$root/tools/make-fonts.sh" "$root/build/kesto-makefont" "$root/data/fonts"
"$root/build/MakeSounds" "$root/data"
# The game reads "music/music.mo3"; libopenmpt recognises modules by their
# content, and ours is a four-channel module.
"$root/build/MakeMusic" "$root/data/music/music.mo3"
echo "data written to $root/data"
