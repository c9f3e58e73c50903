#!/bin/sh
# Installs the game into a scratch prefix, as a package would (DESTDIR), and
# replays a demo with the installed program started from an unrelated
# folder: it must find its data in share/pairs on its own and draw the same
# golden frames, and the desktop entry and icon must be where desktops look.
# Usage: installed-game.sh BUILD_FOLDER DEMO GOLDENS
set -eu
build=$1 demo=$2 goldens=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >/dev/null
prefix="$scratch/root/usr"
for file in bin/pairs share/pairs/properties/resources.xml share/applications/pairs.desktop \
            share/icons/hicolor/64x64/apps/pairs.png; do
    [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1 HOME="$scratch" \
    XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/share" XDG_DATA_DIRS=/nonexistent \
    "$prefix/bin/pairs" -play "-demofile=$demo" --goldens="$goldens"
