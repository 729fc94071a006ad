#!/usr/bin/env python3
"""End to end: the FM patch editor of the real program under Xvfb, sounding through real PortAudio into a
private PulseAudio null sink whose monitor is recorded; driven with real input events (xdotool) and read
as a screen reader reads it (AT-SPI). The session set-up is e2e_support's.

Scenario: File > From template > FM + PSG; the rack's "FM 1" opens its editor "FM 1: FM", its operator rows
numbered 1 to 4 top to bottom. A drag turns the first operator's AR dial through several values: Edit then
offers "Undo edit channel settings", and one undo puts AR back. The algorithm buttons step down to 0 and up
through 1 to 7, the number and the diagram following each press. Three keys pressed with the mouse on the
editor's keyboard show held there (the keyboard's description names them) and sound on the sink at their
pitch. Screenshots: the editor, its algorithms 4 and 7, a key held.
"""

import math
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (RATE, Failure, Recorder, act, check, heard_whole, log, quit_program, run,  # noqa: E402
                         start_program, wait_until, window_title)

MAX_CENTS = 10.0
# Keys played on the on-screen keyboard: A (440 Hz), E above it, A an octave up.
KEYS = (57, 64, 69)
# The keys' names, as the keyboard's description gives them.
KEY_NAMES = {57: "A4", 64: "E5", 69: "A5"}
AR_TARGET = 20


def key_hz(key):
    # Key 57 is A at 440 Hz.
    return 440.0 * 2.0 ** ((key - 57) / 12.0)


def extents(screen, node):
    box = node.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def value_of(node):
    return int(round(node.queryValue().currentValue))


def shot(screen, path, area, margin=4):
    """A screenshot of one area of the screen."""
    x, y, width, height = area
    x, y = max(0, x - margin), max(0, y - margin)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width + 2 * margin, height + 2 * margin,
                                                                          x, y), "+repage", path],
                   env=screen.session.env, check=True, stderr=subprocess.DEVNULL)
    log("screenshot " + path)


# --- the dial ------------------------------------------------------------------------------------------

def dial_point(area, value, maximum):
    """Where the pointer turns a dial to a value: a dial without wrapping spans 300 degrees, from the lower
    left (0) clockwise to the lower right (maximum)."""
    x, y, width, height = area
    angle = math.radians(240.0 - 300.0 * value / maximum)
    radius = min(width, height) / 2.0 - 3
    return (int(round(x + width / 2.0 + radius * math.cos(angle))),
            int(round(y + height / 2.0 - radius * math.sin(angle))))


def drag_dial(screen, dial, start, end, maximum):
    area = extents(screen, dial)
    step = 1 if end > start else -1
    x, y = dial_point(area, start, maximum)
    screen.xdotool("mousemove", "--sync", str(x), str(y))
    screen.xdotool("mousedown", "1")
    for value in range(start, end + step, step):
        x, y = dial_point(area, value, maximum)
        screen.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.02)
    screen.xdotool("mouseup", "1")


# --- the keyboard --------------------------------------------------------------------------------------

WHITE_KEYS = (0, 2, 4, 5, 7, 9, 11)


def key_point(area, key, first_octave=2):
    """The middle of a white key's lower part, where no black key lies (the keyboard's geometry: a white
    key is 0.15 of the height wide)."""
    x, y, _, height = area
    white = int(height * 0.15)
    octave = key // 12 - first_octave
    position = WHITE_KEYS.index(key % 12)
    return x + octave * 7 * white + position * white + white // 2, y + height - 20


# --- pitch ---------------------------------------------------------------------------------------------

def mono(samples, first, count):
    return [samples[2 * frame] for frame in range(first, first + count)]


def difference(signal, lag, length):
    return sum(abs(signal[i] - signal[i + lag]) for i in range(length))


def measured_pitch(samples, first, count):
    """The fundamental of any periodic tone (an FM patch is rich in harmonics): the lag of least difference
    between the signal and itself finds one period coarsely; the least difference near many periods later
    then makes the period exact."""
    signal = mono(samples, first, count)
    length = 2048
    shortest, longest = RATE // 1500, RATE // 80
    scores = [(difference(signal, lag, length), lag) for lag in range(shortest, longest)]
    # The first deep dip is one period; later dips (its multiples) may be deeper, since a period is rarely a
    # whole number of frames.
    typical = sum(score for score, _ in scores) / len(scores)
    first = next(index for index, (score, _) in enumerate(scores) if score <= 0.35 * typical)
    while first + 1 < len(scores) and scores[first + 1][0] <= scores[first][0]:
        first += 1
    period = scores[first][1]
    periods = max(1, (count - length - 4) // period - 1)
    periods = min(periods, 40)
    around = periods * period
    window = max(2, periods)
    fine = min((difference(signal, lag, length), lag) for lag in range(around - window, around + window + 1))
    lag = fine[1]
    # Parabolic refinement between neighbouring lags.
    left, middle, right = (difference(signal, lag - 1, length), fine[0], difference(signal, lag + 1, length))
    denominator = left - 2 * middle + right
    shift = 0.5 * (left - right) / denominator if denominator else 0.0
    return RATE * periods / (lag + shift)


def loud_range(samples, threshold=400):
    frames = len(samples) // 2
    loud = [frame for frame in range(0, frames, 32) if abs(samples[2 * frame]) > threshold]
    if not loud:
        return None, None
    return loud[0], loud[-1]


# --- the scenario --------------------------------------------------------------------------------------

def scenario(args, session, screen):
    session.start_pulse()
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)
    screen.xdotool("windowsize", "--sync", wid, "1900", "1150")
    screen.xdotool("windowmove", "--sync", wid, "0", "0")

    # File > From template > FM + PSG.
    entry = wait_until("the FM + PSG entry", lambda: screen.find("menu item", "FM + PSG", showing=False), timeout=30)
    act(entry)
    try:
        row = wait_until("the FM 1 row", lambda: screen.find("check box", "FM 1"), timeout=30)
    except Failure:
        log(screen.dump())
        raise
    check(screen.find("check box", "Tone 1") is not None, "the FM + PSG template has its PSG channels")
    # A click on the selected row lets it go: it is let go first, then selected.
    if row.getState().contains(screen.pyatspi.STATE_CHECKED):
        screen.click(row)
        wait_until("the row to be let go", lambda: not row.getState().contains(screen.pyatspi.STATE_CHECKED),
                   timeout=30)
    screen.click(row)
    frame = wait_until("the FM editor", lambda: screen.find("frame", "FM 1: FM"), timeout=30)
    check(True, 'the rack opened the editor "FM 1: FM"')
    time.sleep(0.5)
    editor_area = extents(screen, frame)
    log("editor at %d,%d %dx%d" % editor_area)
    shot(screen, os.path.join(args.out, "fm-editor.png"), editor_area)

    operators = sorted(screen.walk(lambda node: node.name.startswith("Operator "), frame, last_child_first=True),
                       key=lambda node: extents(screen, node)[1])
    check([node.name for node in operators] == ["Operator 1", "Operator 2", "Operator 3", "Operator 4"],
          "the operators stand top to bottom as 1, 2, 3, 4, as the algorithm diagram numbers them")
    # Each row shows its number on its left, at its height.
    for number, row in enumerate(operators, 1):
        ox, oy, ow, oh = extents(screen, row)
        shown = screen.walk(lambda node: node.getRoleName() == "label" and node.name == str(number)
                            and extents(screen, node)[0] < ox
                            and oy <= extents(screen, node)[1] + extents(screen, node)[3] // 2 < oy + oh, frame)
        check(len(shown) == 1, 'the row of operator %d shows "%d" beside it' % (number, number))

    # A drag turns the first operator's AR: one edit, undone in one step.
    # The dial and the label under it share the name "AR".
    dials = screen.walk(lambda node: node.getRoleName() == "dial" and node.name == "AR", operators[0],
                        last_child_first=True)
    check(len(dials) == 1, "operator 1 has its AR dial")
    dial = dials[0]
    before = value_of(dial)
    log("AR before: %d" % before)
    drag_dial(screen, dial, before, AR_TARGET, 31)
    wait_until("AR to follow the drag", lambda: value_of(dial) == AR_TARGET, timeout=30)
    check(True, "the drag turned AR from %d to %d" % (before, AR_TARGET))
    check(screen.named(str(AR_TARGET), operators[0], last_child_first=True) is not None,
          "the value under the dial reads %d" % AR_TARGET)
    wait_until("the title to show the change", lambda: window_title(session, wid).endswith("*]"), timeout=30)
    undo = wait_until("the undo entry", lambda: screen.find("menu item", "Undo edit channel settings", showing=False),
                      timeout=30)
    check(True, 'Edit shows "&Undo edit channel settings"')
    act(undo)
    wait_until("AR to come back", lambda: value_of(dial) == before, timeout=30)
    check(True, "one undo put AR back to %d" % before)

    # The algorithms: down to 0, then up through every one to 7.
    previous = screen.named("Previous algorithm", frame, last_child_first=True)
    following = screen.named("Next algorithm", frame, last_child_first=True)
    check(previous is not None and following is not None, "the algorithm buttons are named")
    px, py, pw, ph = extents(screen, previous)
    nx = extents(screen, following)[0]
    display = screen.named("Algorithm", frame, last_child_first=True)
    check(display is not None, "the diagram is named")

    def algorithm_number():
        labels = screen.walk(lambda node: node.getRoleName() == "label", frame, last_child_first=True)
        for label in labels:
            x, y, width, height = extents(screen, label)
            centre = x + width // 2
            if px + pw <= centre <= nx and y <= py + ph and y + height >= py:
                return label.name
        return None

    start = algorithm_number()
    log("algorithm at the start: %s" % start)
    for _ in range(int(start)):
        expected = str(int(algorithm_number()) - 1)
        screen.click(previous)
        wait_until("algorithm " + expected, lambda: algorithm_number() == expected, timeout=30)
    check(algorithm_number() == "0", "Previous stepped down to algorithm 0")
    seen = ["0"]
    for number in range(1, 8):
        screen.click(following)
        wait_until("algorithm %d" % number, lambda: algorithm_number() == str(number), timeout=30)
        seen.append(algorithm_number())
        if number in (4, 7):
            time.sleep(0.3)
            shot(screen, os.path.join(args.out, "algorithm-%d.png" % number), extents(screen, display))
    check(seen == [str(n) for n in range(8)], "Next stepped through the algorithms 0 to 7")
    shot(screen, os.path.join(args.out, "fm-editor-algorithm-7.png"), extents(screen, frame))

    # Keys played with the mouse on the editor's keyboard light up and sound at their pitch.
    keyboard = screen.named("Keyboard", frame, last_child_first=True)
    check(keyboard is not None, "the keyboard is named")
    keys_area = extents(screen, keyboard)
    log("keyboard at %d,%d %dx%d" % keys_area)
    # A try in which the sound ran out on its way to the sink is played again.
    for key in KEYS:
        def press(attempt):
            x, y = key_point(keys_area, key)
            recorder = Recorder(session, os.path.join(args.out, "key-%d-%d.raw" % (key, attempt)))
            time.sleep(0.3)
            screen.xdotool("mousemove", "--sync", str(x), str(y))
            screen.xdotool("mousedown", "1")
            pressed = time.monotonic()
            descriptions = []

            def shows(wanted):
                descriptions.append(keyboard.description)
                return descriptions[-1] == wanted

            held = True
            try:
                wait_until("key %d to show held" % key, lambda: shows("Held: " + KEY_NAMES[key]), timeout=60,
                           interval=0.05)
            except Failure:
                held = False
            if held and key == KEYS[0]:
                shot(screen, os.path.join(args.out, "key-held.png"), keys_area)
            # Held a second in all, and until the sink has heard 0.6 s of the key: long enough to measure the
            # tone, however far a loaded machine's sound lags behind the press.
            def heard():
                first, last = loud_range(recorder.samples())
                return first is not None and last - first >= RATE * 6 // 10

            try:
                wait_until("key %d on the sink" % key, heard, timeout=60, interval=0.1)
            except Failure:
                pass
            time.sleep(max(0.0, 1.0 - (time.monotonic() - pressed)))
            screen.xdotool("mouseup", "1")
            released = True
            try:
                wait_until("key %d to show released" % key, lambda: shows("No key held"), timeout=60,
                           interval=0.05)
            except Failure:
                released = False
            time.sleep(0.6)
            return recorder.stop(), held, released, descriptions

        (samples, held, released, descriptions), whole = heard_whole(session, "key %d" % key, press, stderr_path)
        check(held, "key %d shows held while pressed (descriptions read %s)" % (key, sorted(set(descriptions))))
        check(released, "key %d shows released after the release" % key)
        first, last = loud_range(samples)
        check(first is not None, "the sink heard key %d" % key)
        if not whole:
            continue
        log("key %d heard for %.2f s" % (key, (last - first) / RATE))
        begin = first + RATE // 10
        count = last - begin
        check(count > RATE // 10, "key %d sounded long enough to measure" % key)
        # The median of its tenths of a second: a stretch the sound server dropped must not decide.
        window = RATE // 10
        pitches = []
        for start in range(begin, last - window + 1, window):
            try:
                pitches.append(measured_pitch(samples, start, window))
            except (StopIteration, ZeroDivisionError):
                pass
        pitches = sorted(pitches) or [measured_pitch(samples, begin, min(RATE // 4, count))]
        hz = pitches[len(pitches) // 2]
        log("key %d: %d tenths of a second measured" % (key, len(pitches)))
        cents = 1200.0 * math.log2(hz / key_hz(key)) if hz > 0 else float("inf")
        log("key %d: heard %.2f Hz, expected %.2f Hz (%.1f cents)" % (key, hz, key_hz(key), cents))
        check(abs(cents) <= MAX_CENTS, "key %d is in tune within %.0f cents" % (key, MAX_CENTS))

    quit_program(screen, process, wid, stderr_path, answer="No", if_asked=True)


if __name__ == "__main__":
    sys.exit(run(scenario, prefix="vello-e2e-fm-"))
