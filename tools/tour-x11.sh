#!/usr/bin/env bash
# Plays Zorbit under Xvfb with xdotool as a player would and takes the
# README's screenshots of the rules on the panel, the pause menu, the ending,
# the level menu and the ball symbols: a shipped level with a colour sequence
# (started with --level), a one-level data folder won to its end, then the
# shipped levels again with progress and the symbols option in the settings.
# Needs xdotool, Xvfb and ImageMagick.
# Usage: tools/tour-x11.sh [zorbit program, default build-test/zorbit] [output folder, default docs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
game=${1:-$root/build-test/zorbit}
out=${2:-$root/docs}
scratch=$(mktemp -d)
display=:77
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$scratch"' EXIT
export DISPLAY=$display HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/share
export SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0
mkdir -p "$HOME"
sleep 1

start() {  # start ARGS...: the game, and its window once it shows
    "$game" "$@" >"$scratch/game.log" 2>&1 &
    pid=$!
    window=$(xdotool search --sync --onlyvisible --name '^Zorbit' | tail -n 1)
    sleep 4  # the title screen's loading
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "${3:-0.6}"; }
key() { xdotool key --window "$window" "$1"; sleep 0.8; }
shot() { import -window "$window" "$out/$1"; echo "wrote $out/$1"; }
finish() { kill -TERM "$pid"; wait "$pid" || true; }

# A shipped level with a colour sequence: its rules on the panel, then the pause menu.
start --data="$root/data" --level=7
click 400 400 1.5            # the intro's click
xdotool mousemove --window "$window" 330 230; sleep 0.5
shot rules.png
key Escape
shot pause.png
click 400 411 2              # Quit to title
key Escape                   # "Quit Zorbit?"
finish

# One level of one ball above the hero, won to the ending.
data=$scratch/data
mkdir -p "$data/levels/maps"
for part in "$root"/data/*; do
    [ "$(basename "$part")" = levels ] || ln -s "$part" "$data/$(basename "$part")"
done
printf 'name "Last"\ndesc "One ball to go"\nback BackGreen\n' >"$data/levels/lev01.txt"
printf 'hero 313 300\nball 313 60 4 2 1\n' >"$data/levels/maps/map01.txt"
start --data="$data"
click 400 541 2              # click to continue
click 400 400 1.5            # the intro's click
click 313 150 4              # the shot: the ball leaves over the top
click 300 300 1.5            # on after "Level completed"
shot ending.png
finish

# The level menu of a player who has reached level 12, with won levels and
# ball symbols on: opened from the title, scrolled by the wheel alone, walked
# with the keys, and a level started with Enter.
settings=$(find "$XDG_CONFIG_HOME" -type f -name settings.ini | head -n 1)
[ -n "$settings" ] || { echo "tour: the game wrote no settings file under $XDG_CONFIG_HOME" >&2; exit 1; }
sed -i '/^\(HighestLevel\|BallSymbols\|LevelResults\) =/d' "$settings"
sed -i '0,/^\[\]$/s//[]\nHighestLevel = int:12\nBallSymbols = int:1\nLevelResults = string:"1:1:3%202:3:3%203:4:2%204:6:1%205:2:3"/' "$settings"
start --data="$root/data"
click 400 570 1              # choose a level
xdotool mousemove --window "$window" 400 300 click 5 click 5 click 5; sleep 0.8
key End
key Home
shot levels.png
key Down
key Down
key Return                   # level 3
sleep 1.5
shot symbols.png
finish
