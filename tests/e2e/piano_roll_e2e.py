#!/usr/bin/env python3
"""End to end: the piano roll in the real program under Xvfb, sounding through real PortAudio into a private
PulseAudio null sink whose monitor is recorded (the set-up of e2e_support.py).

Scenario: on the PSG template, the first tone channel's rack row opens its piano roll from its context menu
("Piano roll"); three clicks draw the arpeggio C5 E5 G5 one beat apart; a drag on the ruler sets a loop over
it; Play loops the range (screenshot of the roll while looping); Stop. The sink hears the three notes in
order, each in tune within a few cents.
"""

import argparse
import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (RATE, Failure, Recorder, check, log, measured_frequency, run, start_program,  # noqa: E402
                         wait_until, window_title)

MAX_CENTS = 10.0
ROW_HEIGHT = 14
ROWS = 108
PIXELS_PER_BEAT = 64
ARPEGGIO = (60, 64, 67)


def key_hz(key):
    # Key 57 is A at 440 Hz.
    return 440.0 * 2.0 ** ((key - 57) / 12.0)


def find_named(screen, name, root=None):
    """The first showing accessible of that name, whatever its role (painted widgets have none of their own)."""
    screen.pump()
    start = root or screen.application()
    stack = [start] if start else []
    while stack:
        node = stack.pop()
        try:
            if node.name == name and node.getState().contains(screen.pyatspi.STATE_SHOWING):
                return node
            if node.getRoleName() in ("tree table", "table", "tree"):
                continue
            stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        except Exception:
            continue
    return None


def extents(screen, accessible):
    return accessible.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)


# The wheel scrolls the editing area 3 px a notch; from the top, this many notches bring C5 into view.
WHEEL_NOTCHES = 150
WHEEL_PIXELS = 3


def scroll_to_known_height(screen, editor):
    """Scrolls the editing area to the top, where the wheel stops, then a known distance down."""
    area = extents(screen, editor)
    screen.xdotool("mousemove", "--sync", str(area.x + area.width // 2), str(area.y + area.height // 2))
    screen.xdotool("click", "--repeat", "700", "--delay", "1", "4")
    screen.xdotool("click", "--repeat", str(WHEEL_NOTCHES), "--delay", "1", "5")
    time.sleep(0.3)


def editor_point(screen, editor, key, beat):
    """Where a key's row and a beat lie on the editing area once scrolled by scroll_to_known_height: rows of
    14 px from key 107 at the top, 64 px a beat from beat 0 at the left."""
    area = extents(screen, editor)
    scroll = WHEEL_NOTCHES * WHEEL_PIXELS
    y = area.y + (ROWS - 1 - key) * ROW_HEIGHT - scroll + ROW_HEIGHT // 2
    x = area.x + int(beat * PIXELS_PER_BEAT) + 6
    return x, y


def scenario(args, session, screen):
    session.start_pulse()
    recorder = Recorder(session, os.path.join(args.out, "monitor.raw"))
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)
    screen.xdotool("windowsize", "--sync", wid, "1800", "1150")

    # The rack row's context menu: "Piano roll".
    try:
        row = wait_until("the first rack row", lambda: screen.find("check box", "Tone 1") or screen.find("push button", "Tone 1"), timeout=30)
    except Failure:
        log(screen.dump())
        raise
    area = extents(screen, row)
    log("rack row at %d,%d %dx%d" % (area.x, area.y, area.width, area.height))
    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("mousemove", "--sync", str(area.x + area.width // 2), str(area.y + area.height // 2))
    time.sleep(0.2)
    screen.xdotool("click", "3")
    # The menu runs modally, out of the screen reader's reach: its first entry is "Piano roll".
    time.sleep(0.5)
    screen.xdotool("key", "Down")
    screen.xdotool("key", "Return")
    frame = wait_until("the piano roll", lambda: screen.find("frame", "Tone 1: Piano Roll") or
                       find_named(screen, "Tone 1: Piano Roll"), timeout=30)
    check(frame is not None, 'the roll opened titled "Tone 1: Piano Roll"')
    time.sleep(0.5)
    editor = wait_until("the editing area", lambda: find_named(screen, "Timeline", frame), timeout=10)
    check(find_named(screen, "Piano keys", frame) is not None, "the keys column is named for screen readers")
    check(find_named(screen, "Note velocities", frame) is not None, "the velocity lane is named")

    # The arpeggio, one beat apart.
    scroll_to_known_height(screen, editor)
    for beat, key in enumerate(ARPEGGIO):
        x, y = editor_point(screen, editor, key, float(beat))
        screen.xdotool("mousemove", "--sync", str(x), str(y))
        screen.xdotool("click", "1")
        time.sleep(0.15)
    screen.screenshot(os.path.join(args.out, "arpeggio.png"))

    # A loop over the three beats, dragged on the ruler.
    ruler = find_named(screen, "Ruler", frame)
    check(ruler is not None, "the ruler is named")
    r = extents(screen, ruler)
    start_x = r.x + 2
    end_x = r.x + 3 * PIXELS_PER_BEAT + 2
    screen.xdotool("mousemove", "--sync", str(start_x), str(r.y + 6))
    screen.xdotool("mousedown", "1")
    for x in range(start_x, end_x + 1, 16):
        screen.xdotool("mousemove", "--sync", str(x), str(r.y + 6))
    screen.xdotool("mousemove", "--sync", str(end_x), str(r.y + 6))
    screen.xdotool("mouseup", "1")
    time.sleep(0.2)

    # Play with the roll in front: the loop plays.
    screen.click(wait_until("the Play button", lambda: screen.find("push button", "Play"), timeout=10))
    wait_until("Play to turn into Pause", lambda: screen.find("push button", "Pause"), timeout=30)
    time.sleep(2.0)
    screen.screenshot(os.path.join(args.out, "looping.png"))
    time.sleep(2.5)
    screen.click(screen.find("push button", "Stop"))
    wait_until("Play again", lambda: screen.find("push button", "Play"), timeout=30)
    time.sleep(0.5)
    samples = recorder.stop()

    # The three notes, in order and in tune: the first loud frame starts beat 0; each beat lasts half a
    # second at the template's 120 beats per minute.
    frames = len(samples) // 2
    first = next((f for f in range(frames) if abs(samples[2 * f]) > 300), None)
    check(first is not None, "the sink heard the arpeggio")
    beat_frames = RATE // 2
    for index, key in enumerate(ARPEGGIO):
        begin = first + index * beat_frames + beat_frames // 5
        count = beat_frames * 3 // 5
        if begin + count > frames:
            raise Failure("the recording ended before note %d" % (index + 1))
        hz = measured_frequency(samples, begin, count)
        cents = 1200.0 * math.log2(hz / key_hz(key)) if hz > 0 else float("inf")
        log("note %d: heard %.2f Hz, expected %.2f Hz (%.1f cents)" % (index + 1, hz, key_hz(key), cents))
        check(abs(cents) <= MAX_CENTS, "note %d (key %d) is in tune within %.0f cents" % (index + 1, key, MAX_CENTS))

    # The drawn notes make the project modified: quitting asks, and No quits without saving.
    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("key", "--clearmodifiers", "ctrl+q")
    time.sleep(1.0)
    screen.xdotool("key", "--clearmodifiers", "alt+n")
    try:
        code = process.wait(60)
    except Exception:
        raise Failure("the program did not quit")
    with open(stderr_path, "rb") as handle:
        errors = handle.read().decode(errors="replace")
    check(code == 0, "the program quit with exit code 0 (got %s)" % code)
    check("ERROR: AddressSanitizer" not in errors and "runtime error" not in errors, "no sanitizer report")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    return run(parser, scenario, prefix="vello-e2e-roll-")


if __name__ == "__main__":
    sys.exit(main())
