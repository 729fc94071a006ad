#!/usr/bin/env python3
"""End to end: the playlist in the real program under Xvfb, with real PortAudio into a private PulseAudio null
sink, driven by real input events (xdotool) and read through AT-SPI. Screenshots go to the output folder.

Scenario: open a project of four one-bar patterns on an SSG channel; in the playlist place the four patterns one
after the other (A at beat 0, B at 4, C at 8, D at 12) with left clicks; set the loop offset "L" at beat 4 with
a right click on the ruler; Shift + click on the ruler at beat 8 and choose "Envelope shape"; open that marker
(Shift + click on its label) and toggle Att and Alt in the change editor; render the song: the VGM writes the
envelope shape register with Att and Alt turned at beat 8 (four seconds); play the song: the ruler's cursor
moves and the pattern lights flash. Before that, 10,000 nested arrays offered on the clipboard as
"application/bson" are pasted: the program stays up and the project is unchanged. Then a loop band dragged on
the ruler over bars 3 to 5 makes Play loop there; File > New > From template > PSG (the changes let go), a step
clicked in the rack and its pattern placed six times in the playlist, Song mode, Play: the position display
starts in bar 1, goes on past bar 5 without coming back to bar 3, and the song ends by itself: the band went
with the old project. Screenshots: the arranged playlist, the playlist mid-song, the loop band, the new song
playing.
"""

import os
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as base  # noqa: E402
from e2e_support import Failure, check, log, open_project, run, wait_until  # noqa: E402

RATE = 44100
TEMPO = 120
CELL = 24
SAMPLES_PER_BEAT = RATE * 60 // TEMPO


def extents(screen, accessible):
    box = accessible.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def click_at(screen, x, y, button="1", shift=False):
    screen.xdotool("mousemove", "--sync", str(x), str(y))
    # A move of its own first: the timeline finds the bar under the mouse on moves without a button.
    screen.xdotool("mousemove", "--sync", str(x + 1), str(y))
    if shift:
        screen.xdotool("keydown", "shift")
    screen.xdotool("click", button)
    if shift:
        screen.xdotool("keyup", "shift")
    time.sleep(0.15)


def vgm_writes(path, chip, register):
    """(sample time, value) of every write of the chip command to the register."""
    with open(path, "rb") as handle:
        data = handle.read()
    check(data[:4] == b"Vgm ", "the rendered file is a VGM file")
    offset = struct.unpack_from("<I", data, 0x34)[0]
    position = 0x34 + offset if offset else 0x40
    samples = 0
    writes = []
    lengths = {0x50: 2, 0x51: 3, 0x52: 3, 0x53: 3, 0xA0: 3, 0x96: 5}
    while position < len(data):
        command = data[position]
        if command == 0x66:
            break
        if command == chip and data[position + 1] == register:
            writes.append((samples, data[position + 2]))
        if command == 0x61:
            samples += struct.unpack_from("<H", data, position + 1)[0]
            position += 3
        elif command == 0x62:
            samples += 735
            position += 1
        elif command == 0x63:
            samples += 882
            position += 1
        elif 0x70 <= command <= 0x7F:
            samples += (command & 0x0F) + 1
            position += 1
        elif 0x80 <= command <= 0x8F:
            samples += command & 0x0F
            position += 1
        elif command == 0x67:
            size = struct.unpack_from("<I", data, position + 3)[0]
            position += 7 + size
        elif 0xD0 <= command <= 0xDF:
            position += 3
        elif 0xE0 <= command <= 0xEF:
            position += 5
        elif 0xF0 <= command <= 0xFF:
            position += 2
        elif command in lengths:
            position += lengths[command]
        else:
            raise Failure("unknown VGM command 0x%02X at 0x%X" % (command, position))
    return writes


def paste_nested_arrays(args, session, screen, process, wid, timeline):
    """Another program offers a document of 10,000 nested arrays as "application/bson"; the playlist's
    Paste refuses it and says so: the program stays up and the project is unchanged."""
    log("== paste 10,000 nested arrays into the playlist")
    path = os.path.join(session.home, "deep.bson")
    with open(path, "wb") as out:
        out.write(base.nested_arrays_bson("a", 10000))
    owner = session.start([args.clipboard_owner, path, "application/bson"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    said = []
    threading.Thread(target=lambda: said.extend(line.decode().strip() for line in owner.stdout), daemon=True).start()
    try:
        wait_until("the clipboard's owner", lambda: "owner" in said, timeout=30)
        # The playlist's own Paste: the nearest window around the timeline with one.
        window, paste = timeline, None
        while paste is None and window is not None:
            window = window.parent
            paste = window and screen.find("menu item", "Paste", root=window, showing=False)
        check(paste is not None, "the playlist has a Paste entry")
        title = base.window_title(session, wid)
        # The entry's action answers once the paste has run.
        base.act(paste)
        # A round trip through the program: it still answers, and says the paste was refused.
        wait_until("the program to answer", lambda: screen.named("Timeline") is not None, timeout=30)
        check(process.poll() is None, "the program stays up after the paste")
        refused = "Nothing pasted: the clipboard holds no placement of this project's patterns."
        wait_until('the status "%s"' % refused, lambda: screen.find("label", refused), timeout=30)
        check(True, 'the status reads "%s"' % refused)
        check(base.window_title(session, wid) == title and not title.endswith("*]"),
              "the project is unchanged: %s" % title)
        screen.screenshot(os.path.join(args.out, "paste-deep.png"))
    finally:
        owner.kill()
        owner.wait()


def shown_bar(text):
    """The bar a bars-and-steps position text ("03:05") is in, or None."""
    try:
        return int(text.split(":")[0])
    except (AttributeError, ValueError):
        return None


def played_bars(screen, display, until, timeout):
    """Presses Play and follows the position display until `until(bars)` holds for the bars its
    announcements showed since, in their order. Returns those bars and the transport (still watching)."""
    position = base.Watch(screen, display)
    transport = base.Transport(screen)
    first = len(position.announced)

    def bars():
        position.read()
        return [bar for bar in map(shown_bar, position.announced[first:]) if bar is not None]

    try:
        transport.play()
        wait_until("the position display to show the play", lambda: until(bars()), timeout=timeout, interval=0.005)
        return bars(), transport
    finally:
        log("position display announced: %s" % position.announced[first:])
        position.close()


def loop_band_goes_with_the_project(args, session, screen, wid):
    """A loop band dragged over bars 3 to 5 loops there; after File > New > From template it is gone: the new
    song plays from bar 1 to its end."""
    log("== a loop band, then a new project")
    screen.click(screen.find("push button", "Stop"))
    wait_until("Play", lambda: screen.find("push button", "Play"), timeout=30)
    display = wait_until("the position display", lambda: screen.named("Position"), timeout=30)

    # Pressed at beat 8 (bar 3), dragged to beat 20 (the end of bar 5) and let go.
    rx, ry, rw, rh = extents(screen, screen.named("Ruler"))
    screen.xdotool("mousemove", "--sync", str(rx + 8 * CELL + 2), str(ry + 10))
    screen.xdotool("mousedown", "1")
    for beat in range(9, 21):
        screen.xdotool("mousemove", "--sync", str(rx + beat * CELL + 2), str(ry + 10))
        time.sleep(0.02)
    screen.xdotool("mouseup", "1")
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "loop-band.png"))
    # The old song is 16 beats long and loops from beat 4: a plain play from bar 3 would come round to bar 2.
    # The band keeps Play in bars 3 to 5 and brings it back to bar 3.
    def came_round(bars):
        return any(bar == 3 and max(bars[:index], default=0) >= 4 for index, bar in enumerate(bars))

    bars, transport = played_bars(screen, display, came_round, timeout=90)
    transport.close()
    check(min(bars) >= 3 and max(bars) <= 5, "the band plays bars 3 to 5 of the old song and comes round to bar 3")
    screen.click(screen.find("push button", "Stop"))
    wait_until("Play", lambda: screen.find("push button", "Play"), timeout=30)

    # File > New > From template > PSG; the arrangement let go.
    base.act(wait_until("the PSG entry", lambda: screen.find("menu item", "PSG (Tone + Noise)", showing=False),
                        timeout=30))
    screen.click(wait_until("the question", lambda: screen.find("push button", "No"), timeout=30))
    wait_until("the new project", lambda: base.window_title(session, wid) == "Vellophone Studio [untitled]"
               and screen.find("check box", "Tone 1") is not None, timeout=30)
    check(True, "File > New > From template > PSG replaced the project")

    # A note on the first step of the first row, Song mode, and the pattern at bars 1 to 6.
    steps = wait_until("the step rows", lambda: sorted(
        screen.walk(lambda node: node.name == "Steps" and node.getRoleName() in ("unknown", "panel", "filler")),
        key=lambda node: extents(screen, node)[1]), timeout=30)
    sx, sy, sw, sh = extents(screen, steps[0])
    screen.xdotool("mousemove", "--sync", str(sx + 8), str(sy + sh // 2))
    screen.xdotool("click", "1")
    wait_until("the step to change the project", lambda: base.window_title(session, wid).endswith("*]"), timeout=30)
    screen.click(wait_until("the Song mode button", lambda: screen.find("radio button", "Song"), timeout=30))
    tx, ty, tw, th = extents(screen, wait_until("the timeline", lambda: screen.named("Timeline"), timeout=30))
    for bar in range(6):
        click_at(screen, tx + 4 * bar * CELL + CELL // 2, ty + CELL // 2)

    # Play with the playlist in front (the last click was on it).
    def past_bar_five(bars):
        if bars and bars[-1] >= 2 and not os.path.exists(os.path.join(args.out, "new-song-playing.png")):
            screen.screenshot(os.path.join(args.out, "new-song-playing.png"))
        # A bar shown after a later one is a loop: no use waiting for bar 6 then.
        return max(bars, default=0) >= 6 or any(a > b for a, b in zip(bars, bars[1:]))

    bars, transport = played_bars(screen, display, past_bar_five, timeout=90)
    try:
        check(bars[0] <= 2, "the new song starts in bar 1, not at the old band's bar 3 (first shown: bar %d)" % bars[0])
        check(all(a <= b for a, b in zip(bars, bars[1:])), "it plays on past bar 5 without coming back to bar 3")
        transport.wait_end(timeout=60)
        check(True, "the new song ended by itself: no band loops it")
    finally:
        transport.close()


def scenario(args, session, screen):
    session.start_pulse()
    project = os.path.join(session.home, "four-parts.vlp")
    subprocess.run([args.make_project, project], check=True)
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, seconds = base.start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: base.window_title(session, wid) == "Vellophone Studio [untitled]")
    screen.xdotool("windowsize", "--sync", wid, "1900", "1150")
    open_project(screen, wid, project)

    timeline = wait_until("the playlist's timeline", lambda: screen.named("Timeline"), timeout=30)
    ruler = screen.named("Ruler")
    patterns = screen.named("Patterns")
    check(ruler is not None and patterns is not None, "the playlist's ruler and pattern column are named")
    paste_nested_arrays(args, session, screen, process, wid, timeline)
    tx, ty, tw, th = extents(screen, timeline)

    # Four patterns one after the other: pattern p (row p) at beat 4p.
    for p in range(4):
        click_at(screen, tx + (4 * p) * CELL + CELL // 2, ty + p * CELL + CELL // 2)
    wait_until("the title to show the change", lambda: base.window_title(session, wid).endswith("*]"))
    check(True, "placing the patterns marked the project modified")

    # The loop offset at beat 4.
    rx, ry, rw, rh = extents(screen, ruler)
    click_at(screen, rx + 4 * CELL + 5, ry + 10, button="3")

    # An envelope shape change at beat 8 from the ruler's menu.
    # The popup takes the keyboard: the fourth entry is "Envelope shape". It runs modally, out of the screen
    # reader's reach; keys sent before a loaded machine has shown it are lost: then it is closed and opened
    # again. The ruler grows by a lane for the marker; its label sits in the bottom lane.
    for attempt in range(4):
        click_at(screen, rx + 8 * CELL + 5, ry + 10, shift=True)
        time.sleep(0.3 * (attempt + 1))
        if attempt == 0:
            screen.screenshot(os.path.join(args.out, "ruler-menu.png"))
        for _ in range(4):
            screen.xdotool("key", "Down")
        screen.xdotool("key", "Return")
        try:
            wait_until("the marker lane", lambda: extents(screen, screen.named("Ruler"))[3] >= 2 * CELL,
                       timeout=30 if attempt < 3 else 60)
            break
        except Failure:
            if attempt == 3:
                raise
            log("no marker from the ruler's menu; the menu again")
            screen.xdotool("key", "Escape")
    rx, ry, rw, rh = extents(screen, screen.named("Ruler"))
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "arranged.png"))

    click_at(screen, rx + 8 * CELL + 6, ry + rh - 10, shift=True)
    # The shape's switches are toggle buttons.
    att = wait_until("the change editor", lambda: screen.named("Att"), timeout=30)
    screen.click(att)
    screen.click(screen.named("Alt"))
    screen.click(screen.find("push button", "Done"))
    wait_until("the timeline again", lambda: screen.named("Timeline"), timeout=30)

    # Rendered: the shape written at the start, and with Att and Alt turned at beat 8.
    rendered = os.path.join(session.home, "four-parts.vgm")
    screen.xdotool("windowfocus", "--sync", wid)
    render = wait_until("the Render entry", lambda: screen.find("menu item", "Render", showing=False))
    try:
        # The call answers only once the dialog it opens has closed.
        render.queryAction().doAction(0)
    except Exception:
        pass
    base.answer_file_dialog(screen, "Save file", rendered)
    wait_until("the rendered file", lambda: screen.find("label", "Saved four-parts.vgm."), timeout=60)
    shapes = vgm_writes(rendered, 0xA0, 0x0D)
    log("envelope shape writes (sample, value): %s" % shapes)
    check(len(shapes) >= 2 and shapes[0][0] == 0, "the song starts by writing the envelope shape")
    at_change = [value for sample, value in shapes if abs(sample - 8 * SAMPLES_PER_BEAT) <= 2]
    check(at_change and at_change[0] == shapes[0][1] ^ 0x06,
          "at beat 8 the shape is written with Att and Alt turned")

    # Played: the cursor follows the song and the pattern lights flash at note starts. A flash lasts a
    # frame or two; the column names its lit patterns in its description, and the ruler the beat its cursor
    # stands on in its own, every change of either announced. The song loops from beat 4, so B, C and D
    # keep coming round: the play goes on until the cursor was seen on five beats and each of their lights
    # flashed, however slowly the machine runs.
    cursor = base.Watch(screen, screen.named("Ruler"))
    lights = base.Watch(screen, screen.named("Patterns"))
    before = len(lights.values)
    log("the lights before playing: %s; the cursor: %s" % (lights.values, cursor.values))
    screen.click(screen.find("push button", "Play"))
    wait_until("Play to turn into Pause", lambda: screen.find("push button", "Pause"), timeout=30)
    started = time.monotonic()
    shot = False
    flashed = {"On: Part B", "On: Part C", "On: Part D"}

    def beats():
        return {text for text in cursor.values if text.startswith("Cursor at beat ")}

    def seen_enough():
        nonlocal shot
        cursor.read()
        lights.read()
        if not shot and time.monotonic() - started > 5:
            screen.screenshot(os.path.join(args.out, "mid-song.png"))
            shot = True
        return shot and len(beats()) >= 5 and flashed <= set(lights.values) and "Off" in lights.values[before:]

    try:
        wait_until("the cursor to move and the lights of B, C and D to flash", seen_enough, timeout=180,
                   interval=0.005)
    finally:
        log("cursor read: %s; lights read: %s; %d and %d changes announced" % (
            cursor.values, lights.values, cursor.changes, lights.changes))
    check(screen.find("push button", "Pause") is not None, "the song loops: it is still playing")
    lights.close()
    cursor.close()
    check(len(beats()) >= 5, "the ruler's cursor moved while the song played")
    check(flashed <= set(lights.values), "the lights of B, C and D flashed as the song reached them")
    check(set(lights.values) <= {"Off", "On: Part A"} | flashed,
          "one light at a time: the patterns follow one another")
    check(lights.changes >= 2 * len(flashed), "each flash went out again (%d changes)" % lights.changes)
    check(shot, "a screenshot mid-song")
    loop_band_goes_with_the_project(args, session, screen, wid)
    # The arrangement is not saved: quitting asks, and "No" lets the program go.
    base.quit_program(screen, process, wid, stderr_path, answer="No")


if __name__ == "__main__":
    sys.exit(run(scenario, ["--make-project", "--clipboard-owner"], prefix="vello-playlist-e2e-"))
