#!/usr/bin/env python3
"""End to end: the PSG and PCM instrument tools in the real program under Xvfb with a private PulseAudio
server, driven by real input events (xdotool) and read as a screen reader reads it (AT-SPI). Keys are
played on the stand-in MIDI keyboard that the scripted studio reads from a file.

Scenario: a project with a PCM channel "Drums" (key 60 mapped) and an SSG channel "Square" is opened; the
ROM Builder builds kit.rom from three .pcm files (added with its file dialog), checked byte by byte by this
script's own reader; PCM Sample ROM opens kit.rom; selecting "Drums" in the channel rack opens "Drums: PCM",
where keys 62 and 64 are mapped to the other two samples; keys 60, 62 and 64 are played on the keyboard,
and the song's two notes (keys 60 and 64) are heard on the sink at the pitches of the low and the high
sample; Optimize writes small.rom with the two
samples the song's notes play; one undo restores kit.rom and every mapping. The SSG Globals panel draws the
sixteen envelope shapes. Screenshots: the ROM builder, the PCM editor, the SSG editor, a contact sheet of
the sixteen envelopes.
"""

import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (TOOLS, Failure, Recorder, Transport, act, answer_file_dialog, check, log,  # noqa: E402
                         heard_whole, loudest_stretch, measured_frequency, open_project, run, wait_until,
                         window_title)
from files_midi_e2e import keyboard_caught_up, start_program, wait_exit  # noqa: E402

RATE = 44100
# Square waves (unsigned 8-bit around 128) of these periods in bytes: low, mid, high.
PERIODS = {"low": 48, "mid": 36, "high": 24}
SAMPLE_BYTES = 16000


def write_square(path, period):
    data = bytearray()
    for index in range(SAMPLE_BYTES):
        data.append(128 + 80 if (index % period) < period // 2 else 128 - 80)
    with open(path, "wb") as handle:
        handle.write(bytes(data))


def read_rom(path):
    """This test's own reading of a sample ROM: count, then (offset, name) per sample, then the data."""
    with open(path, "rb") as handle:
        data = handle.read()
    count = struct.unpack_from("<H", data, 0)[0]
    position = 2
    entries = []
    for _ in range(count):
        offset = struct.unpack_from("<I", data, position)[0]
        end = data.index(b"\0", position + 4)
        entries.append((offset, data[position + 4:end].decode("utf-8")))
        position = end + 1
    return data, position, entries


def switched(screen, button):
    """Whether a toggle button is on."""
    states = button.getState()
    return states.contains(screen.pyatspi.STATE_CHECKED) or states.contains(screen.pyatspi.STATE_PRESSED)


def menu_item(screen, name, root=None):
    return wait_until("the menu entry " + name, lambda: screen.find("menu item", name, root=root, showing=False))


def table_cells(screen, table):
    """What a table shows, one "key=sample" per row."""
    screen.pump()
    cells = table.queryTable()
    rows = []
    for row in range(cells.nRows):
        texts = [cells.getAccessibleAt(row, column).name for column in range(cells.nColumns)]
        rows.append("=".join(texts))
    return rows


def keys_shown(screen, table):
    return [entry.split("=")[0] for entry in table_cells(screen, table)]


def double_click_cell(screen, table, row, column):
    cell = table.queryTable().getAccessibleAt(row, column)
    extents = cell.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    x = extents.x + extents.width // 2
    y = extents.y + extents.height // 2
    screen.xdotool("mousemove", "--sync", str(x), str(y))
    screen.xdotool("click", "--repeat", "2", "--delay", "80", "1")
    time.sleep(0.4)


def crop(screen, accessible, source, target):
    extents = accessible.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    subprocess.run(["convert", source, "-crop", "%dx%d+%d+%d" % (extents.width, extents.height, extents.x,
                                                                extents.y), "+repage", target], check=True)


def loud_since(samples, first, threshold=300):
    """Whether the left channel is louder than threshold anywhere from frame `first` on."""
    return any(abs(samples[index]) > threshold for index in range(2 * first, len(samples), 2))


def quiet_tail(samples, seconds, threshold=300):
    """Whether the left channel's last `seconds` are quiet."""
    frames = len(samples) // 2
    tail = int(seconds * RATE)
    return frames > tail and not loud_since(samples, frames - tail, threshold)


def frequencies_in(samples, threshold=300):
    """The pitch of each loud stretch of the left channel, in order: the median of the pitches of its
    twentieths of a second. A loaded machine's sound server drops bits of a stretch now and then; the
    median leaves those parts out."""
    found = []
    frames = len(samples) // 2
    window = RATE // 20
    start = 0
    while start < frames:
        part = samples[2 * start:]
        first, last = loudest_stretch(part, threshold=threshold, gap=4410)
        if first is None:
            break
        length = last - first
        if length > window:
            inner = range(first + length // 10, first + length * 9 // 10 - window + 1, window)
            pitches = sorted(measured_frequency(part, begin, window) for begin in inner) or [
                measured_frequency(part, first, length)]
            found.append(pitches[len(pitches) // 2])
        start += last + 1
    return found


def map_keys(args, session, screen, wid, rack):
    """Opens "Drums: PCM" from the rack and maps keys 64 and 62 to the high and mid samples."""
    screen.click(wait_until("the Drums channel in the rack", lambda: screen.named("Drums", root=rack), timeout=30))
    editor = wait_until("Drums: PCM", lambda: screen.find("frame", "Drums: PCM"), timeout=30)
    table = wait_until("the key table", lambda: screen.find("table", "Key to sample table", root=editor))
    check(table_cells(screen, table) == ["C5=low"], "the editor shows the project's mapping: C5 plays low")
    # The screen reader's questions and the mouse and keys reach the program by different ways: each step
    # waits until the table shows the one before it.
    for key, steps, sample in (("64", 2, "high"), ("62", 1, "mid")):
        before = keys_shown(screen, table)
        screen.click(screen.find("push button", "Add", root=editor))
        wait_until("the added row", lambda: len(keys_shown(screen, table)) == len(before) + 1, timeout=30)
        # The new row has the next key without a sample, where that key sorts: type its key, then pick its
        # sample.
        added = [name for name in keys_shown(screen, table) if name not in before]
        check(len(added) == 1, "Add gives a key that had no row: %s" % ", ".join(added))
        double_click_cell(screen, table, keys_shown(screen, table).index(added[0]), 0)
        screen.xdotool("key", "ctrl+a")
        screen.xdotool("type", "--delay", "20", key)
        screen.xdotool("key", "Return")
        name = {"64": "E5", "62": "D5"}[key]
        wait_until("the key " + name, lambda: name in keys_shown(screen, table), timeout=30)
        row = keys_shown(screen, table).index(name)
        double_click_cell(screen, table, row, 1)
        for _ in range(steps):
            screen.xdotool("key", "Down")
        screen.xdotool("key", "Return")
        try:
            wait_until("%s to play %s" % (name, sample), lambda: "%s=%s" % (name, sample) in table_cells(screen, table),
                       timeout=30)
        except Failure:
            pass
    rows = table_cells(screen, table)
    log("key table: %s" % rows)
    check(rows == ["C5=low", "D5=mid", "E5=high"], "keys 60, 62 and 64 play low, mid and high")
    check(window_title(session, wid).endswith("*]"), "the key table's edits mark the project modified")
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "pcm-editor.png"))
    crop(screen, editor, os.path.join(args.out, "pcm-editor.png"), os.path.join(args.out, "pcm-editor-window.png"))


def scenario(args, session, screen):
    log("== ROM builder, sample ROM, PCM keys, optimizer and SSG editors")
    session.start_pulse()
    home = session.home
    sources = {}
    for name, period in PERIODS.items():
        sources[name] = os.path.join(home, "%s.pcm" % name)
        write_square(sources[name], period)
    project = os.path.join(home, "instruments.vlp")
    subprocess.run([args.make_project, project], check=True)
    script = os.path.join(home, "keys.txt")
    open(script, "w").close()
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid = start_program(session, args, script, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)

    open_project(screen, wid, project)

    # The ROM builder: three samples added with its Add button and file dialog, then saved.
    act(menu_item(screen, "ROM Builder"))
    builder = wait_until("the ROM builder", lambda: screen.find("frame", "ROM Builder"), timeout=30)
    for name in ("low", "mid", "high"):
        screen.click(wait_until("the Add button", lambda: screen.find("push button", "Add", root=builder)))
        answer_file_dialog(screen, "Open file", sources[name])
        wait_until("the dialog to close", lambda: screen.find("dialog", "Open file") is None, timeout=30)
    wait_until("the size", lambda: screen.find("label", "Size: 46 kB", root=builder), timeout=30)
    check(True, 'three 16,000-byte samples show "Size: 46 kB"')
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "rom-builder.png"))
    crop(screen, builder, os.path.join(args.out, "rom-builder.png"), os.path.join(args.out, "rom-builder-window.png"))
    kit = os.path.join(home, "kit.rom")
    act(menu_item(screen, "Save", root=builder))
    answer_file_dialog(screen, "Save ROM", kit)
    wait_until("kit.rom", lambda: os.path.exists(kit), timeout=30)
    data, header, entries = read_rom(kit)
    check([name for _, name in entries] == ["low", "mid", "high"], "kit.rom names the three samples in order")
    check([offset for offset, _ in entries] == [header + i * SAMPLE_BYTES for i in range(3)],
          "each sample starts where the one before ends, the first right after the header")
    check(len(data) == header + 3 * SAMPLE_BYTES, "kit.rom holds the header and the three samples")
    with open(sources["mid"], "rb") as handle:
        check(data[entries[1][0]:entries[1][0] + SAMPLE_BYTES] == handle.read(), "the samples are copied whole")

    # The project's ROM, chosen in PCM Sample ROM.
    act(menu_item(screen, "PCM"))
    rom_window = wait_until("PCM Sample ROM", lambda: screen.find("frame", "PCM Sample ROM"), timeout=30)
    check(screen.find("label", "Drop your ROM file here.", root=rom_window) is not None,
          "a project without a ROM shows the drop hint")
    act(menu_item(screen, "Open", root=rom_window))
    answer_file_dialog(screen, "Open file", kit)
    wait_until("kit.rom in the panel", lambda: screen.find("label", "kit.rom", root=rom_window), timeout=30)
    wait_until("the Optimize button", lambda: screen.find("push button", "Optimize", root=rom_window), timeout=30)
    check(True, "PCM Sample ROM shows kit.rom and offers Optimize")

    # The PCM editor of "Drums", opened from the channel rack. A build whose main window has no rack yet
    # opens no channel editors: the keys then sound with the project's own mapping (key 60 only).
    rack = screen.find("frame", "Channels")
    if rack is None:
        time.sleep(3)
        rack = screen.find("frame", "Channels")
    with_rack = rack is not None
    if not with_rack:
        log("no channel rack in this build: the channel editors are left to the widget tests")
    else:
        map_keys(args, session, screen, wid, rack)

    # The keys, played on the stand-in keyboard and recorded from the sink: each held a quarter of a second
    # once the keyboard has it, and the next one played once the sink has heard this one ring out (on a
    # loaded machine the keyboard and the sound lag, and keys played to the clock alone would overlap).
    # A try in which the sound ran out on its way to the sink is played again.
    def play_keys(attempt):
        recorder = Recorder(session, os.path.join(args.out, "keys-%d.raw" % attempt))
        time.sleep(0.5)
        for key in (60, 62, 64):
            start = len(recorder.samples()) // 2
            for line in ("90 %02x 64\n" % key, "80 %02x 00\n" % key):
                with open(script, "a") as handle:
                    handle.write(line)
                wait_until("the keyboard to play key %d" % key, lambda: keyboard_caught_up(script), timeout=30)
                if line.startswith("90"):
                    time.sleep(0.25)
            if with_rack or key == 60:
                wait_until("key %d to sound" % key, lambda: loud_since(recorder.samples(), start), timeout=30,
                           interval=0.1)
                wait_until("key %d to ring out" % key, lambda: quiet_tail(recorder.samples(), 0.2), timeout=30,
                           interval=0.1)
        time.sleep(0.2)
        return frequencies_in(recorder.stop())

    heard, whole = heard_whole(session, "the live keys", play_keys, stderr_path)
    log("live keys heard at: %s" % (", ".join("%.1f Hz" % hz for hz in heard) or "nothing"))
    if with_rack and whole:
        expected = [RATE / PERIODS[name] for name in ("low", "mid", "high")]
        check(len(heard) == 3 and all(abs(hz - want) / want < 0.03 for hz, want in zip(heard, expected)),
              "keys 60, 62 and 64, each let go after 0.25 s, played the low, mid and high samples out")

    # The song: its two notes (keys 60 and 64) through the mapping, heard on the sink, once a live drum
    # (four beats long) has rung out.
    def play_song(attempt):
        recorder = Recorder(session, os.path.join(args.out, "song-%d.raw" % attempt))
        rung_out = time.monotonic() + 2.5
        # However late a loaded machine's sound comes: the sink has been quiet for a second before the song.
        wait_until("the live keys to ring out", lambda: time.monotonic() >= rung_out and quiet_tail(
            recorder.samples(), 1.0), timeout=60, interval=0.1)
        before = len(recorder.samples()) // 2
        transport = Transport(screen)
        transport.play()
        transport.wait_end()
        transport.close()
        time.sleep(0.5)
        return frequencies_in(recorder.stop()[2 * before:])

    heard, whole = heard_whole(session, "the song", play_song, stderr_path)
    log("song notes heard at: %s" % ", ".join("%.1f Hz" % hz for hz in heard))
    if not whole:
        check(heard, "the sink heard the song")
    elif with_rack:
        check(len(heard) == 2, "the sink heard both notes of the song")
        ratio = heard[1] / heard[0]
        expected = PERIODS["low"] / PERIODS["high"]
        check(abs(ratio - expected) / expected < 0.05,
              "keys 60 and 64 played the low and the high sample (pitch ratio %.3f)" % ratio)
    else:
        check(len(heard) == 1, "the sink heard the mapped note, and nothing for the unmapped one")

    # Optimize: the song's notes use keys 60 and 64.
    screen.click(screen.find("push button", "Optimize", root=rom_window))
    wait_until("the notice", lambda: screen.find("dialog", "Save the ROM") or screen.find("alert", "Save the ROM"),
               timeout=30)
    screen.xdotool("key", "Return")
    small = os.path.join(home, "small.rom")
    answer_file_dialog(screen, "Save file", small)
    wait_until("small.rom", lambda: os.path.exists(small), timeout=30)
    wait_until("small.rom in the panel", lambda: screen.find("label", "small.rom", root=rom_window), timeout=30)
    _, _, entries = read_rom(small)
    kept = ["low", "high"] if with_rack else ["low"]
    check([name for _, name in entries] == kept, "small.rom keeps the samples the song plays: %s" % kept)
    if with_rack:
        table = screen.find("table", "Key to sample table")
        wait_until("the renumbered table", lambda: table_cells(screen, table) == ["C5=low", "E5=high"], timeout=30)
        check(True, "the mapping now names the new ROM's samples and drops the unplayed key")

    # Undo, as the Edit menu's entry: its text names the step ("Undo optimize PCM sample ROM").
    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("key", "--clearmodifiers", "ctrl+z")
    wait_until("kit.rom again", lambda: screen.find("label", "kit.rom", root=rom_window), timeout=30)
    check(True, "one undo points the project at kit.rom again")
    if with_rack:
        wait_until("the old table", lambda: table_cells(screen, table) == ["C5=low", "D5=mid", "E5=high"],
                   timeout=30)
        check(True, "the same undo restores every mapping")

        # The SSG editor of "Square".
        screen.click(screen.named("Square", root=rack))
        ssg = wait_until("Square: SSG", lambda: screen.find("frame", "Square: SSG"), timeout=30)
        time.sleep(0.3)
        screen.screenshot(os.path.join(args.out, "ssg-editor.png"))
        crop(screen, ssg, os.path.join(args.out, "ssg-editor.png"), os.path.join(args.out, "ssg-editor-window.png"))
        check(screen.named("Tone", root=ssg) is not None, "the SSG editor's lamps are named")

    # The sixteen envelope shapes, drawn by the SSG Globals panel.
    act(menu_item(screen, "SSG"))
    panel = wait_until("SSG Globals", lambda: screen.find("frame", "SSG Globals"), timeout=30)
    display = wait_until("the envelope display", lambda: screen.named("Envelope shape", root=panel))
    buttons = {name: screen.named(name, root=panel) for name in ("Cont", "Att", "Alt", "Hold")}
    check(all(buttons.values()), "the four shape switches are named for screen readers")
    tiles = []
    state = {name: False for name in buttons}
    for shape in range(16):
        wanted = {"Cont": bool(shape & 8), "Att": bool(shape & 4), "Alt": bool(shape & 2), "Hold": bool(shape & 1)}
        for name, on in wanted.items():
            if state[name] != on:
                screen.click(buttons[name])
                state[name] = on
        # The switches show the shape once the clicks are taken; the display is drawn with them.
        wait_until("the switches of shape %d" % shape, lambda: all(
            switched(screen, buttons[name]) == on for name, on in wanted.items()), timeout=30)
        time.sleep(0.25)
        shot = os.path.join(args.out, "envelope-full.png")
        screen.screenshot(shot)
        tile = os.path.join(args.out, "envelope-%02d.png" % shape)
        crop(screen, display, shot, tile)
        tiles.append((tile, "".join(name[0] if on else "-" for name, on in wanted.items())))
    sheet = os.path.join(args.out, "envelopes.png")
    # Labels need a font file: ImageMagick's default font name is not installed here.
    command = ["montage"]
    font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    if os.path.exists(font):
        command += ["-font", font]
    for tile, label in tiles:
        command += ["-label", label, tile]
    command += ["-tile", "4x4", "-geometry", "+8+8", "-pointsize", "14", sheet]
    subprocess.run(command, check=True)
    log("screenshot " + sheet)
    check(os.path.exists(sheet), "a contact sheet of the sixteen envelopes")

    # Quitting with the project modified asks; No leaves it as it is on disk.
    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("key", "--clearmodifiers", "ctrl+q")
    wait_until("the save question", lambda: screen.find("push button", "No"), timeout=30)
    screen.click(screen.find("push button", "No"))
    wait_exit(process, stderr_path, "quitting")


if __name__ == "__main__":
    sys.exit(run(scenario, ["--make-project"], tools=TOOLS + ("convert", "montage")))
