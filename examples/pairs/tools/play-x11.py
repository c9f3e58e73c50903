#!/usr/bin/env python3
"""Plays a round of Pairs on an X display the way a player with a perfect
memory would: clicks "Play", turns cards two at a time, remembers what each
card showed (from a screenshot of the window) and clicks pairs it knows.
Needs xdotool and ImageMagick's import/convert; the game must be running.

Usage: DISPLAY=:77 play-x11.py [SCREENSHOT.png]  (the screenshot is taken
of the "Well done!" dialog at the end)
"""
import subprocess
import sys
import time

LEFT, TOP, W, H, GAP, COLUMNS, CARDS = 22, 50, 92, 116, 12, 6, 24


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip()


window = run("xdotool", "search", "--sync", "--name", "^Pairs$").split()[0]


def click(x, y, pause=0.15):
    run("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")
    time.sleep(pause)


def card_centre(i):
    return LEFT + i % COLUMNS * (W + GAP) + W // 2, TOP + i // COLUMNS * (H + GAP) + H // 2


def face(i):
    """The card's average colour once it has turned: tells the 12 faces apart."""
    time.sleep(0.25)
    run("import", "-window", window, "/tmp/pairs-look.png")
    x, y = card_centre(i)
    return run("convert", "/tmp/pairs-look.png", "-crop", f"60x60+{x - 30}+{y - 30}", "-resize", "1x1!",
               "-format", "%[pixel:p{0,0}]", "info:")


click(400, 350, 1.0)  # "Play" on the loading screen
seen, done, moves = {}, set(), 0
while len(done) < CARDS:
    pair = next(((a, b) for a in seen for b in seen if a < b and a not in done and b not in done
                 and seen[a] == seen[b]), None)
    if pair:
        click(*card_centre(pair[0]))
        click(*card_centre(pair[1]))
        done.update(pair)
    else:
        first = next(i for i in range(CARDS) if i not in seen)
        click(*card_centre(first))
        seen[first] = face(first)
        partner = next((j for j in seen if j != first and j not in done and seen[j] == seen[first]), None)
        if partner is None:
            partner = next(i for i in range(CARDS) if i not in seen)
            click(*card_centre(partner))
            seen[partner] = face(partner)
            if seen[partner] == seen[first]:
                done.update((first, partner))
        else:
            click(*card_centre(partner))
            done.update((first, partner))
    moves += 1
print(f"won in {moves} moves")
time.sleep(1.5)  # the "Well done!" dialog opens after a short pause
if len(sys.argv) > 1:
    run("import", "-window", window, sys.argv[1])
