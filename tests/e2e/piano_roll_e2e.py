#!/usr/bin/env python3
"""End to end: the piano roll in the real program under Xvfb, sounding through real PortAudio into a private
PulseAudio null sink whose monitor is recorded (the set-up of main_window_e2e.py).

Scenario: on the PSG template, the first tone channel's rack row opens its piano roll from its context menu
("Piano roll"). Three clicks draw C5 E5 F5 one beat apart; F5 is dragged two rows up to G5 and G5's end
dragged half a beat longer; with Snap off E5 is nudged off the grid, and Key on quantizes it back; a press in
the velocity lane sets E5's velocity to 50; in the pitch lane a bend of +0.5 is placed at beat 0 and dragged
back to 0. A drag on the ruler sets a loop over the three beats; Play loops the range (screenshot of the roll
while looping); Stop. The sink hears the three notes in order, each in tune within a few cents.
Played again, Pause in the second beat of the loop (the position display reads the beat) and Play again: the
sink hears the note of the paused position go on after the silence, not the loop's first note again.
Then the roll's File > Save writes a .mid (read back here: keys, starts, lengths and velocities as edited),
File > New empties the track and Close closes the roll; the .mid is dragged from another program's window onto
the second tone channel's rack row, whose piano roll then shows the notes; Play: the sink hears the arpeggio
again, in tune, from that channel alone.
"""

import array
import math
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (RATE, Failure, Recorder, Transport, Watch, answer_file_dialog, check,  # noqa: E402
                         drag_files, heard_whole, log, measured_frequency, quit_program, run, start_program,
                         wait_until, window_title)

MAX_CENTS = 10.0
ROW_HEIGHT = 14
ROWS = 108
PIXELS_PER_BEAT = 64
ARPEGGIO = (60, 64, 67)
# The velocity lane is 128 px high with 16 px of headroom: a press 72 px down sets velocity 50.
VELOCITY_LANE_Y = 72
EDITED_VELOCITY = 50
# The pitch lane: y 32 of 128 is a bend of +0.5, y 64 none.
PITCH_UP_Y = 32
PITCH_NONE_Y = 64
TICKS_PER_BEAT = 480


def key_hz(key):
    # Key 57 is A at 440 Hz.
    return 440.0 * 2.0 ** ((key - 57) / 12.0)


def extents(screen, accessible):
    return accessible.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)


def find_lane(screen, name, root):
    """The lane of that name: of the showing accessibles that carry the title (the tab, the tab bar, the
    lane), the tallest. The lanes are 128 px high."""
    best, best_height = None, 0
    for node in screen.walk(lambda node: node.name == name, root, tables=True, last_child_first=True):
        try:
            height = extents(screen, node).height
        except Exception:
            continue
        if height >= 100 and height > best_height:
            best, best_height = node, height
    return best


def act(screen, root, entry_name):
    """Runs a menu entry of the window through the screen reader. One that opens a modal dialog answers
    only when the dialog closes."""
    entry = wait_until('the "%s" entry' % entry_name,
                       lambda: screen.find("menu item", entry_name, root=root, showing=False), timeout=30)
    try:
        entry.queryAction().doAction(0)
    except Exception:
        pass


def drag(screen, points, settle=0.05):
    """A left-button drag through the points, as a hand does: hover, press, move, release."""
    first = points[0]
    # Arriving from a step away: the pointer may rest on the very spot, and only a move there shows what
    # lies under it.
    screen.xdotool("mousemove", "--sync", str(first[0] - 3), str(first[1]))
    time.sleep(settle)
    screen.xdotool("mousemove", "--sync", str(first[0]), str(first[1]))
    time.sleep(settle)
    screen.xdotool("mousedown", "1")
    for x, y in points[1:]:
        screen.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(settle)
    screen.xdotool("mouseup", "1")
    time.sleep(0.2)


def midi_notes(path):
    """(key, start tick, length in ticks, velocity) of every note of the file's first track, by start."""
    with open(path, "rb") as handle:
        data = handle.read()
    check(data[:4] == b"MThd", "the saved file is a standard MIDI file")
    header_length = struct.unpack(">I", data[4:8])[0]
    position = 8 + header_length
    while data[position:position + 4] != b"MTrk":
        position += 8 + struct.unpack(">I", data[position + 4:position + 8])[0]
    length = struct.unpack(">I", data[position + 4:position + 8])[0]
    track = data[position + 8:position + 8 + length]
    index = 0
    tick = 0
    status = 0
    sounding = {}
    notes = []

    def quantity():
        nonlocal index
        value = 0
        while True:
            byte = track[index]
            index += 1
            value = (value << 7) | (byte & 0x7F)
            if not byte & 0x80:
                return value

    while index < len(track):
        tick += quantity()
        if track[index] & 0x80:
            status = track[index]
            index += 1
        if status == 0xFF:
            index += 1
            length = quantity()
            index += length
            continue
        if status in (0xF0, 0xF7):
            length = quantity()
            index += length
            continue
        kind = status & 0xF0
        size = 1 if kind in (0xC0, 0xD0) else 2
        values = track[index:index + size]
        index += size
        if kind == 0x90 and values[1] > 0:
            sounding[values[0]] = (tick, values[1])
        elif kind in (0x80, 0x90) and values[0] in sounding:
            start, velocity = sounding.pop(values[0])
            notes.append((values[0], start, tick - start, velocity))
    return sorted(notes, key=lambda note: note[1])


def check_arpeggio(samples, what, passes=1, judged=True):
    """The three notes, in order and in tune: the first loud frame starts beat 0; each beat lasts half a
    second at the template's 120 beats per minute, and a loop repeats the three beats. Each note's pitch is
    the median of short stretches from the middle of the note in every pass heard: on a loaded machine a
    stretch the sound server dropped must not decide. Unless judged, the pitches are only logged."""
    frames = len(samples) // 2
    first = next((f for f in range(frames) if abs(samples[2 * f]) > 300), None)
    check(first is not None, "the sink heard %s" % what)
    beat_frames = RATE // 2
    stretch = RATE // 20
    for index, key in enumerate(ARPEGGIO):
        heard = []
        for loop in range(passes):
            note_start = first + (loop * len(ARPEGGIO) + index) * beat_frames
            for begin in range(note_start + beat_frames // 5, note_start + beat_frames * 4 // 5 - stretch, stretch):
                if begin + stretch <= frames:
                    heard.append(measured_frequency(samples, begin, stretch))
        if not heard:
            raise Failure("the recording ended before note %d" % (index + 1))
        hz = sorted(heard)[len(heard) // 2]
        cents = 1200.0 * math.log2(hz / key_hz(key)) if hz > 0 else float("inf")
        log("note %d: heard %.2f Hz (median of %d stretches), expected %.2f Hz (%.1f cents)"
            % (index + 1, hz, len(heard), key_hz(key), cents))
        if not judged:
            continue
        check(abs(cents) <= MAX_CENTS, "%s: note %d (key %d) is in tune within %.0f cents"
              % (what, index + 1, key, MAX_CENTS))


def open_roll(screen, wid, channel):
    """Opens a channel's piano roll from its rack row's context menu; returns the roll's frame."""
    row = wait_until("the rack row " + channel,
                     lambda: screen.find("check box", channel) or screen.find("push button", channel), timeout=30)
    area = extents(screen, row)
    log("rack row %s at %d,%d %dx%d" % (channel, area.x, area.y, area.width, area.height))
    title = "%s: Piano Roll" % channel
    # The menu runs modally, out of the screen reader's reach: its first entry is "Piano roll". Keys sent
    # before a loaded machine has shown it are lost; then the menu is closed and opened again.
    for attempt in range(4):
        screen.xdotool("windowfocus", "--sync", wid)
        screen.xdotool("mousemove", "--sync", str(area.x + area.width // 2), str(area.y + area.height // 2))
        time.sleep(0.2)
        screen.xdotool("click", "3")
        time.sleep(0.5 * (attempt + 1))
        screen.xdotool("key", "Down")
        screen.xdotool("key", "Return")
        try:
            frame = wait_until("the piano roll", lambda: screen.find("frame", title)
                               or screen.named(title, last_child_first=True), timeout=30 if attempt < 3 else 60)
            break
        except Failure:
            if attempt == 3:
                raise
            log("the piano roll did not open; the menu again")
            screen.xdotool("key", "Escape")
    check(frame is not None, 'the roll opened titled "%s"' % title)
    time.sleep(0.5)
    return frame


def mini_roll_of(screen, channel):
    """The mini roll a track edited in the piano roll shows on its rack row, or None."""
    row = screen.find("check box", channel) or screen.find("push button", channel)
    if row is None:
        return None
    row_area = extents(screen, row)
    screen.pump()
    stack = [screen.application()]
    while stack:
        node = stack.pop()
        try:
            if node.name == "Piano roll" and node.getState().contains(screen.pyatspi.STATE_SHOWING):
                area = extents(screen, node)
                middle = area.y + area.height // 2
                if row_area.y <= middle < row_area.y + row_area.height:
                    return node
            stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        except Exception:
            continue
    return None


def open_roll_from_mini_roll(screen, wid, channel):
    """A click on a rack row's mini roll opens the roll (the context menu's "Piano roll" entry is then
    checked, and would turn the piano roll off)."""
    mini = wait_until("the mini roll of " + channel, lambda: mini_roll_of(screen, channel), timeout=30)
    screen.xdotool("windowfocus", "--sync", wid)
    screen.click(mini)
    title = "%s: Piano Roll" % channel
    frame = wait_until("the piano roll",
                       lambda: screen.find("frame", title) or screen.named(title, last_child_first=True), timeout=30)
    check(frame is not None, 'a click on the mini roll opened the roll titled "%s"' % title)
    time.sleep(0.5)
    return frame


def play_and_record(screen, session, path, seconds, shot=None):
    recorder = Recorder(session, path)
    time.sleep(0.3)
    # Each change of the button's name is announced: a song that starts and ends between two looks at a
    # loaded machine's screen is still seen to have started.
    transport = Transport(screen)
    transport.play()
    transport.close()
    started = time.monotonic()
    if shot:
        time.sleep(2.0)
        screen.screenshot(shot)

    # At least the seconds asked for, and until the sink has heard all but the last of them from the song's
    # first sound on: a loaded machine's sound lags behind the clock.
    def heard():
        samples = recorder.samples()
        frames = len(samples) // 2
        first = next((frame for frame in range(0, frames, 64) if abs(samples[2 * frame]) > 300), None)
        return first is not None and frames - first >= int((seconds - 1.0) * RATE)

    try:
        wait_until("%.1f s of the song on the sink" % (seconds - 1.0), heard, timeout=60, interval=0.5)
    except Failure:
        pass
    time.sleep(max(0.0, seconds - (time.monotonic() - started)))
    screen.click(wait_until("the Stop button", lambda: screen.find("push button", "Stop"), timeout=30))
    wait_until("Play again", lambda: screen.find("push button", "Play"), timeout=30)
    time.sleep(0.5)
    return recorder.stop()


# Long enough for a screenshot of the paused roll and a look that the position stays.
PAUSE_SECONDS = 1.2
# The position display shows bars and sixteenths: "01:05" to "01:12" are beats 1 to 3 of the loop.
STEPS_PER_BEAT = 4


def shown_beat(text):
    """The beat a bars-and-steps display text ("01:06") stands for, at four beats a bar; None when it is not
    one."""
    try:
        bar, step = (int(part) for part in text.split(":"))
    except (AttributeError, ValueError):
        return None
    return ((bar - 1) * 4 * STEPS_PER_BEAT + step - 1) / float(STEPS_PER_BEAT)


def heard_runs(samples, threshold=300):
    """The notes of the arpeggio the sink heard, silences cut out: (index in ARPEGGIO, seconds) for each run
    of one note, in 50 ms windows. A stretch quiet for 10 ms or more is a silence (a pause, or the sound
    server falling behind); what is heard around it is joined."""
    frames = len(samples) // 2
    kept = array.array("h")
    quiet_from = None
    for frame in range(frames):
        if abs(samples[2 * frame]) > threshold:
            if quiet_from is not None and frame - quiet_from < RATE // 100 and kept:
                kept.extend(samples[2 * quiet_from:2 * frame])
            quiet_from = None
            kept.extend(samples[2 * frame:2 * frame + 2])
        elif quiet_from is None:
            quiet_from = frame
    window = RATE // 20
    runs = []
    for first in range(0, len(kept) // 2 - window, window):
        hz = measured_frequency(kept, first, window)
        if hz <= 0:
            continue
        cents = [abs(1200.0 * math.log2(hz / key_hz(key))) for key in ARPEGGIO]
        index = cents.index(min(cents))
        if cents[index] > 100:
            continue
        if runs and runs[-1][0] == index:
            runs[-1][1] += window / float(RATE)
        else:
            runs.append([index, window / float(RATE)])
    # A window across two notes may read as a third: a run of one window is such a seam.
    joined = []
    for index, seconds in runs:
        if seconds < 1.5 * window / float(RATE):
            continue
        if joined and joined[-1][0] == index:
            joined[-1][1] += seconds
        else:
            joined.append([index, seconds])
    return joined


def pause_and_resume(screen, session, out, attempt):
    """Plays the loop, pauses within its second beat, waits, and plays again: the position display goes on
    from where it stopped. Returns the sink's recording."""
    display = wait_until("the position display", lambda: screen.named("Position"), timeout=10)
    position = Watch(screen, display, "description")
    transport = Transport(screen)
    recorder = Recorder(session, os.path.join(out, "resume-monitor-%d.raw" % attempt))
    try:
        time.sleep(0.3)
        transport.play()
        # Paused in the second beat (E5). The loop comes round every three beats, so a look that misses it
        # has another chance; a pause that a slow click lands near the loop's ends (where going on and
        # starting again show alike) is played on and tried again.
        def in_second_beat():
            beat = shown_beat(position.read())
            return beat is not None and 1.0 <= beat < 1.75

        def shown():
            beat = shown_beat(position.read())
            return (beat,) if beat is not None else None

        for _ in range(6):
            wait_until("the second beat of the loop", in_second_beat, timeout=60, interval=0.005)
            screen.click(transport.button)
            wait_until("Pause to turn back into Play", lambda: transport.watch.read() == "Play", timeout=30)
            paused = wait_until("the paused position", shown, timeout=10)[0]
            log("paused at %s (beat %.2f)" % (position.read(), paused))
            if 0.5 <= paused < 2.5:
                break
            transport.play()
        else:
            raise Failure("no pause landed inside the loop")
        screen.screenshot(os.path.join(out, "paused.png"))
        time.sleep(PAUSE_SECONDS)
        still = shown_beat(position.read())
        check(still is not None and abs(still - paused) <= 1.0 / STEPS_PER_BEAT, "the position stays while paused")
        paused = still
        announced = len(position.announced)
        transport.play()
        wait_until("the position to move on from the pause", lambda: position.read() is not None
                   and len(position.announced) > announced, timeout=30)
        resumed = shown_beat(position.announced[announced])
        log("the first position shown after Play: %s" % position.announced[announced])
        # A step's slack: the display may have shown the step before the one the device stopped in.
        check(resumed is not None and paused - 1.0 / STEPS_PER_BEAT <= resumed < 3.0,
              "Play after Pause goes on from the paused position (%.2f), not from the loop's start" % paused)
        time.sleep(1.0)
        screen.click(screen.find("push button", "Stop"))
        wait_until("Play again", lambda: transport.watch.read() == "Play", timeout=30)
        time.sleep(0.5)
    finally:
        samples = recorder.stop()
        transport.close()
        position.close()
    return samples


def check_heard_loop(samples, judged=True):
    """The loop heard through the pause without a break: its notes in order, each a beat long (the first and
    the last run heard may be cut short). Had Play started the loop again, the note of the pause would be
    cut short or followed by a whole first note out of turn. Sound lost on its way to the sink can look
    alike: unless judged, what was heard is only logged."""
    runs = heard_runs(samples)
    log("heard %d runs (note, seconds): %s"
        % (len(runs), ", ".join("%d %.2f" % (ARPEGGIO[i], t) for i, t in runs)))
    if not judged:
        check(runs, "the sink heard the loop")
        return
    check(len(runs) >= 4, "the sink heard the loop before and after the pause")
    beat = 0.5
    out_of_turn = [ARPEGGIO[after] for (before, _), (after, _) in zip(runs, runs[1:])
                   if after != (before + 1) % len(ARPEGGIO)]
    check(not out_of_turn, "the notes follow the loop's order through the pause (out of turn: %s)" % out_of_turn)
    wrong = ["%d: %.2f s" % (ARPEGGIO[index], seconds) for index, seconds in runs[1:-1]
             if abs(seconds - beat) > 0.15]
    check(not wrong, "every note heard between the first and the last lasts a beat (not: %s)" % wrong)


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
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)
    screen.xdotool("windowsize", "--sync", wid, "1800", "1150")

    try:
        frame = open_roll(screen, wid, "Tone 1")
    except Failure:
        log(screen.dump())
        raise
    editor = wait_until("the editing area", lambda: screen.named("Timeline", frame, last_child_first=True), timeout=30)
    check(screen.named("Piano keys", frame, last_child_first=True) is not None,
          "the keys column is named for screen readers")
    check(screen.named("Note velocities", frame, last_child_first=True) is not None, "the velocity lane is named")

    # C5 E5 F5, one beat apart.
    scroll_to_known_height(screen, editor)
    for beat, key in enumerate((60, 64, 65)):
        x, y = editor_point(screen, editor, key, float(beat))
        screen.xdotool("mousemove", "--sync", str(x), str(y))
        screen.xdotool("click", "1")
        time.sleep(0.15)

    # F5 dragged two rows up by its body: G5. The body follows the (snapped) mouse time, so it is held
    # just past its start edge.
    fx, fy = editor_point(screen, editor, 65, 2.0)
    drag(screen, [(fx, fy), (fx, fy - ROW_HEIGHT), (fx, fy - 2 * ROW_HEIGHT)])
    # G5's end edge, at beat 3, dragged to beat 3.5.
    gx, gy = editor_point(screen, editor, 67, 3.0)
    end_x = gx - 6 - 2
    drag(screen, [(end_x, gy), (end_x + 16, gy), (end_x + PIXELS_PER_BEAT // 2 + 3, gy)])

    # With Snap off, E5 nudged a little late, off the grid; Snap on again.
    snap = wait_until("the Snap box", lambda: screen.find("check box", "Snap", root=frame), timeout=30)
    screen.click(snap)
    time.sleep(0.2)
    ex, ey = editor_point(screen, editor, 64, 1.0)
    drag(screen, [(ex, ey), (ex + 1, ey)])
    screen.click(snap)
    time.sleep(0.2)
    # A click on empty space clears the selection: Key on quantizes every note.
    empty_x, empty_y = editor_point(screen, editor, 70, 6.0)
    screen.xdotool("mousemove", "--sync", str(empty_x), str(empty_y))
    screen.xdotool("click", "1")
    time.sleep(0.2)
    act(screen, frame, "Key on")
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "quantized.png"))

    # E5's velocity bar pressed at half height: velocity 50.
    lane = wait_until("the velocity lane", lambda: find_lane(screen, "Note velocities", frame), timeout=30)
    area = extents(screen, lane)
    log("velocity lane at %d,%d %dx%d" % (area.x, area.y, area.width, area.height))
    screen.xdotool("mousemove", "--sync", str(area.x + PIXELS_PER_BEAT + 3), str(area.y + VELOCITY_LANE_Y))
    screen.xdotool("click", "1")
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "velocity.png"))

    # A bend of +0.5 at beat 0 in the pitch lane, then dragged back to none.
    tab = wait_until("the pitch tab", lambda: screen.find("page tab", "Channel pitch", root=frame), timeout=30)
    screen.click(tab)
    pitch = wait_until("the pitch lane", lambda: find_lane(screen, "Channel pitch", frame), timeout=30)
    area = extents(screen, pitch)
    screen.xdotool("mousemove", "--sync", str(area.x + 2), str(area.y + PITCH_UP_Y))
    screen.xdotool("click", "1")
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "bend.png"))
    drag(screen, [(area.x + 2, area.y + PITCH_UP_Y), (area.x + 2, area.y + 48), (area.x + 2, area.y + PITCH_NONE_Y)])
    screen.screenshot(os.path.join(args.out, "edited.png"))

    # A loop over the three beats, dragged on the ruler.
    ruler = screen.named("Ruler", frame, last_child_first=True)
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

    # Play with the roll in front: the loop plays, in tune (the bend went back to none).
    # A try in which the sound ran out on its way to the sink is played again.
    samples, whole = heard_whole(session, "the looped arpeggio", lambda attempt: play_and_record(
        screen, session, os.path.join(args.out, "monitor-%d.raw" % attempt), 4.5,
        shot=os.path.join(args.out, "looping.png")), stderr_path)
    check_arpeggio(samples, "the looped arpeggio", passes=2, judged=whole)

    # Paused inside the loop and played again with the roll still in front: it resumes where it paused.
    samples, whole = heard_whole(session, "the paused loop",
                                 lambda attempt: pause_and_resume(screen, session, args.out, attempt), stderr_path)
    check_heard_loop(samples, judged=whole)

    # Saved as MIDI: the notes as edited.
    saved = os.path.join(session.home, "arpeggio.mid")
    screen.xdotool("windowfocus", "--sync", wid)
    act(screen, frame, "Save")
    answer_file_dialog(screen, "Save file", saved)
    wait_until("the saved file", lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, timeout=30)
    notes = midi_notes(saved)
    log("saved notes (key, start, length, velocity): %s" % notes)
    check([note[0] for note in notes] == list(ARPEGGIO), "the file holds C5 E5 G5: F5 was dragged to G5")
    check([note[1] for note in notes] == [0, TICKS_PER_BEAT, 2 * TICKS_PER_BEAT],
          "the notes start on beats 0, 1 and 2: E5 was quantized back onto the grid")
    check([note[2] for note in notes] == [TICKS_PER_BEAT, TICKS_PER_BEAT, 3 * TICKS_PER_BEAT // 2],
          "G5 lasts a beat and a half: its end was dragged")
    velocity = (EDITED_VELOCITY * 127 + 99) // 100
    check([note[3] for note in notes] == [127, velocity, 127], "E5 keeps the velocity set in the lane")

    # The first channel emptied and its roll closed; the file dropped on the second channel's rack row.
    act(screen, frame, "New")
    time.sleep(0.3)
    act(screen, frame, "Close")
    wait_until("the roll to close", lambda: screen.find("frame", "Tone 1: Piano Roll") is None, timeout=30)
    target = wait_until("the rack row Tone 2",
                        lambda: screen.find("check box", "Tone 2") or screen.find("push button", "Tone 2"), timeout=30)
    drag_files(screen, session, args.drag_source, [saved], target, lambda: mini_roll_of(screen, "Tone 2"),
               "the notes on Tone 2's rack row")
    open_roll_from_mini_roll(screen, wid, "Tone 2")
    screen.screenshot(os.path.join(args.out, "dropped.png"))

    # Played from the start: the second channel alone sounds the arpeggio.
    samples, whole = heard_whole(session, "the dropped arpeggio", lambda attempt: play_and_record(
        screen, session, os.path.join(args.out, "dropped-monitor-%d.raw" % attempt), 2.5), stderr_path)
    check_arpeggio(samples, "the dropped arpeggio", judged=whole)

    # The edits make the project modified: quitting asks, and No quits without saving.
    quit_program(screen, process, wid, stderr_path, answer="No")


if __name__ == "__main__":
    sys.exit(run(scenario, ["--drag-source"], prefix="vello-e2e-roll-"))
