#!/usr/bin/env python3
"""End to end: a take from a MIDI keyboard, rendered and saved, in the real program under Xvfb with a
private PulseAudio server, driven by real input events (xdotool) and read as a screen reader reads it
(AT-SPI). There is no MIDI hardware or sequencer here: the program is built with a stand-in keyboard that
plays the lines this script appends to a file, through the real MIDI poller thread.

Scenario: New from the FM + PSG template; Record and Play count off "3", "2", "1" and "Ready."; a scripted
phrase (note-ons and note-offs, one ended by velocity 0, a drum pad on channel 10, a pitch bend) is played;
Stop turns it into a "Recording" channel; Render writes song.vgm, whose header is checked by this script's
own reader and which plays, not silent, through the program's engine; quitting asks to save, Yes names
t.vlp; the program is started again, opens t.vlp and the recorded notes are in it.
Screenshots: the count-off, the window after the take.
"""

import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support  # noqa: E402
from e2e_support import (Failure, act, answer_file_dialog, check, log, open_project, run, wait_until,  # noqa: E402
                         window_title)

PHRASE_KEYS = [60, 64, 67, 72]


def start_program(session, args, script, stderr_path):
    """The studio with the stand-in keyboard playing the lines appended to `script`."""
    process, wid, _ = e2e_support.start_program(session, args.program, stderr_path, [script])
    return process, wid


def keyboard_caught_up(script):
    """Whether the stand-in keyboard has read every line appended to the script (it writes how far it has
    read beside it)."""
    try:
        with open(script + ".read") as handle:
            done = int(handle.read() or 0)
    except (OSError, ValueError):
        done = 0
    return done >= os.path.getsize(script)


def wait_exit(process, stderr_path, what):
    code, errors = e2e_support.wait_exit(process, stderr_path)
    check(code == 0, "the program quit with exit code 0 after %s (got %s)" % (what, code))
    check("Sanitizer" not in errors and "runtime error" not in errors, "no sanitizer report (%s)" % what)
    check("PortMIDI error" not in errors, "no MIDI library complaint (%s)" % what)


def play_phrase(script):
    """A keyboard player's phrase, as the stand-in device hands it over, line by line in real time."""
    def send(*messages):
        with open(script, "a") as handle:
            for status, data1, data2 in messages:
                handle.write("%02x %02x %02x\n" % (status, data1, data2))
        time.sleep(0.2)

    send((0x90, PHRASE_KEYS[0], 127))
    send((0x80, PHRASE_KEYS[0], 0))
    # Velocity 0 ends a note as a note-off does.
    send((0x90, PHRASE_KEYS[1], 90))
    send((0x90, PHRASE_KEYS[1], 0))
    # A drum pad on channel 10 and a controller: no PCM channel is the target, so nothing sounds.
    send((0x99, 0x24, 100), (0x89, 0x24, 0), (0xB0, 0x07, 100))
    send((0x90, PHRASE_KEYS[2], 100))
    send((0xE0, 0x00, 0x50), (0xE0, 0x00, 0x40))
    send((0x80, PHRASE_KEYS[2], 0))
    # Channel 2 is not played.
    send((0x91, 50, 100), (0x81, 50, 0))
    send((0x90, PHRASE_KEYS[3], 80))
    send((0x80, PHRASE_KEYS[3], 0))


VGM_COMMAND_LENGTHS = {0x4F: 2, 0x50: 2, 0x61: 3, 0x62: 1, 0x63: 1, 0x68: 12,
                       0x90: 5, 0x91: 5, 0x92: 6, 0x93: 11, 0x94: 2, 0x95: 5}


def read_vgm(path):
    """This test's own reading of a VGM file by the public format: magic, end-of-file offset, the GD3
    tag's place, and the header's total samples against the sum of every wait in the stream."""
    with open(path, "rb") as handle:
        data = handle.read()

    def u32(offset):
        return struct.unpack_from("<I", data, offset)[0]

    info = {"magic": data[:4], "eof_ok": len(data) >= 0x40 and u32(0x04) + 0x04 == len(data)}
    info["total"] = u32(0x18)
    gd3 = u32(0x14)
    info["gd3"] = gd3 != 0 and data[0x14 + gd3:0x18 + gd3] == b"Gd3 "
    version = u32(0x08)
    position = 0x34 + u32(0x34) if version >= 0x150 and u32(0x34) else 0x40
    waits = 0
    end = 0x14 + gd3 if gd3 else len(data)
    while position < end:
        command = data[position]
        if command == 0x66:
            break
        if command == 0x61:
            waits += struct.unpack_from("<H", data, position + 1)[0]
        elif command == 0x62:
            waits += 735
        elif command == 0x63:
            waits += 882
        elif 0x70 <= command <= 0x7F:
            waits += (command & 0x0F) + 1
        elif 0x80 <= command <= 0x8F:
            waits += command & 0x0F
        if command == 0x67:
            position += 7 + u32(position + 3)
            continue
        if command in VGM_COMMAND_LENGTHS:
            length = VGM_COMMAND_LENGTHS[command]
        elif 0x30 <= command <= 0x3F:
            length = 2
        elif 0x40 <= command <= 0x5F:
            length = 3
        elif 0x70 <= command <= 0x8F:
            length = 1
        elif 0xA0 <= command <= 0xBF:
            length = 3
        elif 0xC0 <= command <= 0xDF:
            length = 4
        elif 0xE0 <= command <= 0xFF:
            length = 5
        else:
            raise Failure("unknown VGM command 0x%02x at 0x%x" % (command, position))
        position += length
    info["waits"] = waits
    return info


def scenario(args, session, screen):
    session.start_pulse()
    # A plain target profile, so the rendered stream holds only the public format's commands.
    config = os.path.join(session.home, ".config", "Quillmark")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "Vellophone Studio.conf"), "w") as handle:
        handle.write("[General]\ndevice=genesis\nisVellophone=false\npcmStrategy=none\n"
                     "discretePCM=false\nusePCMSRAM=false\n")
    script = os.path.join(session.root, "keyboard.txt")
    open(script, "w").close()
    song = os.path.join(session.home, "song.vgm")
    saved = os.path.join(session.home, "t.vlp")

    log("== a take, a render and the save on quitting")
    stderr_path = os.path.join(args.out, "stderr-take.txt")
    process, wid = start_program(session, args, script, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)
    wait_until("the status", lambda: screen.find("label", "Template loaded."), timeout=30)

    template = wait_until("the FM + PSG entry", lambda: screen.find("menu item", "FM + PSG", showing=False))
    act(template)
    status = wait_until("the template", lambda: screen.find("label", "Template loaded."), timeout=30)

    try:
        record = wait_until("the Record button", lambda: screen.find("check box", "Record")
                            or screen.find("push button", "Record"), timeout=30)
    except Failure:
        log(screen.dump())
        raise
    # The count-off shows each step for a second. Every change of the status is announced and read, and the
    # label is read between announcements as well: a step is missed only if the machine stalls for a
    # whole second.
    steps = ["3", "2", "1", "Ready."]
    watch = e2e_support.Watch(screen, status, "name")
    screen.click(record)
    screen.click(wait_until("the Play button", lambda: screen.find("push button", "Play")))
    shot = None

    def counted_off():
        nonlocal shot
        value = watch.read()
        if shot is None and "3" in watch.values:
            # Taken alongside, so that the next steps are still read as they show.
            shot = subprocess.Popen(["import", "-window", "root", os.path.join(args.out, "count-off.png")],
                                    env=session.env, stderr=subprocess.DEVNULL)
        return value == "Ready."

    wait_until('the count-off to reach "Ready."', counted_off, timeout=30, interval=0.01)
    watch.close()
    if shot is not None:
        shot.wait(30)
    log("status read during the count-off: %s; as announced: %s (%d changes)" % (watch.values, watch.announced,
                                                                                 watch.changes))
    announced = [steps.index(value) for value in watch.announced if value in steps]
    check(set(steps) <= set(watch.values) and announced == sorted(announced),
          'the count-off showed "3", "2", "1", then "Ready."')
    check(watch.changes >= len(steps), "each step was announced to screen readers")

    play_phrase(script)
    wait_until("the keyboard to play the whole phrase", lambda: keyboard_caught_up(script), timeout=30)
    time.sleep(0.5)
    screen.click(wait_until("the Stop button", lambda: screen.find("push button", "Stop")))
    wait_until("the take to mark the project", lambda: window_title(session, wid) == "Vellophone Studio [untitled*]",
               timeout=30)
    check(True, "Stop made the take an edit: the title reads [untitled*]")
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "after-take.png"))

    act(wait_until("the Render entry", lambda: screen.find("menu item", "Render", showing=False)))
    answer_file_dialog(screen, "Save file", song)
    wait_until('"Saved song.vgm."', lambda: screen.find("label", "Saved song.vgm."), timeout=60)
    check(True, 'the status reads "Saved song.vgm."')

    vgm = read_vgm(song)
    log("song.vgm: %s" % vgm)
    check(vgm["magic"] == b"Vgm ", 'song.vgm starts with "Vgm "')
    check(vgm["eof_ok"], "its end-of-file offset is its length")
    check(vgm["gd3"], 'its GD3 offset points at "Gd3 "')
    check(vgm["total"] > 0 and vgm["total"] == vgm["waits"], "its total samples are the sum of its waits")
    played = subprocess.run([args.play_vgm, song], stdout=subprocess.PIPE, check=True).stdout.decode().split()
    log("engine playback: %s" % " ".join(played))
    peak = int(played[played.index("peak") + 1])
    check(peak > 1000, "song.vgm played through the engine is not silent (peak %d)" % peak)

    # Quitting with the take unsaved: Yes, then a name.
    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("key", "--clearmodifiers", "ctrl+q")
    wait_until("the save question", lambda: screen.find("push button", "Yes"), timeout=30)
    check(screen.find("label", "Save your project?") is not None, 'closing asks "Save your project?"')
    screen.click(screen.find("push button", "Yes"))
    answer_file_dialog(screen, "Save file", saved)
    wait_exit(process, stderr_path, "saving on quit")
    check(os.path.exists(saved), "t.vlp was written")

    log("== reopen the take")
    stderr_path = os.path.join(args.out, "stderr-reopen.txt")
    process, wid = start_program(session, args, script, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)
    wait_until("the status", lambda: screen.find("label", "Template loaded."), timeout=30)
    open_project(screen, wid, saved)
    check(window_title(session, wid) == "Vellophone Studio [t.vlp]", "the window is titled [t.vlp]")
    listing = subprocess.run([args.project_notes, saved], stdout=subprocess.PIPE, check=True).stdout.decode()
    log(listing.strip())
    recording = [line for line in listing.splitlines() if " Recording:" in line]
    check(len(recording) == 1, 'the project has a channel "Recording"')
    keys = sorted(int(key) for key in recording[0].split(":", 1)[1].split())
    check(keys == PHRASE_KEYS, "it holds the phrase's notes %s (got %s)" % (PHRASE_KEYS, keys))
    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("key", "--clearmodifiers", "ctrl+q")
    wait_exit(process, stderr_path, "reopening")


if __name__ == "__main__":
    sys.exit(run(scenario, ["--play-vgm", "--project-notes"],
                 tools=("Xvfb", "dbus-daemon", "pulseaudio", "pactl", "xdotool", "import")))
