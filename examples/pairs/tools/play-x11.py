#!/usr/bin/env python3
"""Plays a round of Pairs on an X display the way a player with a perfect
memory would: clicks "Play", turns cards two at a time, remembers what each
card showed (from a screenshot of the window) and clicks pairs it knows.
Needs xdotool and ImageMagick's import/convert; the game must be running.

Usage: DISPLAY=:77 play-x11.py [--tour] [SCREENSHOT.png]
  --tour   also visits the options (drags the music slider, switches the
           sound off and on, "Done"), asks for a new game and declines
           (Escape) and, once won, plays again: what the recorded demo shows
  SCREENSHOT.png  is taken of the "Well done!" dialog at the end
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


def drag(x0, y0, x1, y1):
    run("xdotool", "mousemove", "--window", window, str(x0), str(y0), "mousedown", "1")
    for step in range(1, 6):
        run("xdotool", "mousemove", "--window", window, str(x0 + (x1 - x0) * step // 5), str(y1))
        time.sleep(0.05)
    run("xdotool", "mouseup", "1")
    time.sleep(0.2)


def key(name):
    run("xdotool", "key", "--window", window, name)
    time.sleep(0.4)


tour = "--tour" in sys.argv[1:]
args = [a for a in sys.argv[1:] if a != "--tour"]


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
if tour:
    click(713, 542, 0.5)  # "Options"
    drag(497, 258, 460, 258)  # the music slider's thumb, to the left
    click(454, 301, 0.3)  # sound effects off
    click(454, 301, 0.3)  # and on again
    click(400, 386, 0.5)  # "Done"
seen, done, moves = {}, set(), 0
while len(done) < CARDS:
    if tour and moves == 2:
        click(713, 490, 0.5)  # "New game" while a round is under way: asks first
        key("Escape")  # no, play on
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
if args:
    run("import", "-window", window, args[0])
if tour:
    click(304, 344, 1.0)  # "Play again": a fresh deal
    click(*card_centre(0), 1.0)
