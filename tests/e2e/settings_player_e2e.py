#!/usr/bin/env python3
"""End to end of the settings dialog and the media player: the real program under Xvfb, sounding through
real PortAudio into a private PulseAudio null sink whose monitor is recorded, driven by real input events
(xdotool) and read as a screen reader reads it (AT-SPI). Screenshots go to the output folder.

Scenario: open Settings, choose "SEGA Genesis" as the device and "pulse" as the output device, OK: the
settings are stored and the devices are set up again on "pulse", where the next play of a one-note
project is heard. Then open the Media Player, bring a folder of two rendered songs into it, play the
first and then the second with Next: the sink hears both notes, each at its own pitch, and the player
shows the end of each. Screenshots: the settings dialog, the player.
"""

import math
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (RATE, Recorder, Transport, check, drag_files, log, measured_frequency,  # noqa: E402
                         open_project, quit_program, run, start_program, wait_until, window_title)

MAX_CENTS = 10.0
SONG_KEYS = (57, 64)


def key_hz(key):
    return 440.0 * 2.0 ** ((key - 57) / 12.0)


def stored_settings(session):
    """The program's settings file as key -> text (groups joined with "/")."""
    path = os.path.join(session.home, ".config", "Quillmark", "Vellophone Studio.conf")
    values = {}
    group = ""
    if not os.path.exists(path):
        return values
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                group = "" if line == "[General]" else line[1:-1] + "/"
            elif "=" in line:
                key, value = line.split("=", 1)
                values[group + key.replace("\\", "/")] = value
    return values


def pitches(samples, threshold=300):
    """(frame, Hz) of every twentieth of a second of the left channel that sounds throughout (each of its
    hundredths louder than threshold), in order. A loaded machine's sound server drops bits of a song now
    and then: the parts it dropped are left out, the rest still tells the pitch."""
    window = RATE // 20
    found = []
    for begin in range(0, len(samples) // 2 - window, window):
        part = range(begin, begin + window, RATE // 100)
        if all(max(abs(samples[2 * frame]) for frame in range(start, start + RATE // 100)) > threshold
               for start in part):
            found.append((begin, measured_frequency(samples, begin, window)))
    return found


def heard_at(samples, hz):
    """The frames of the twentieths of a second heard at hz, within MAX_CENTS."""
    return [frame for frame, heard in pitches(samples)
            if heard > 0 and abs(1200.0 * math.log2(heard / hz)) <= MAX_CENTS]


def choose(screen, combo, typed):
    """Picks an entry of a combo box as a user does: open it, type the entry's start, Return."""
    screen.click(combo)
    time.sleep(0.3)
    screen.xdotool("type", "--delay", "20", typed)
    screen.xdotool("key", "Return")
    time.sleep(0.2)


def within(screen, frame_name):
    return wait_until("the %s window" % frame_name, lambda: screen.find("frame", frame_name), timeout=30)


def host_stack_lines(text):
    """The lines of the audio libraries' own device probing (ALSA's configuration, JACK clients looking for
    a server, ALSA's underrun recovery) in what the program wrote to stderr."""
    return [line for line in text.splitlines()
            if line.startswith("ALSA lib") or "jack" in line.lower() or line.startswith("Cannot connect to server")
            or "underrun occurred" in line]


def check_stderr_quiet(stderr_path, when):
    """Started from a terminal, the program prints only its own messages."""
    with open(stderr_path, "rb") as handle:
        noise = host_stack_lines(handle.read().decode(errors="replace"))
    check(not noise, "stderr holds no ALSA or JACK lines %s (%d found, first: %r)"
          % (when, len(noise), noise[:3]))


def play_project(args, session, screen, wid):
    project = os.path.join(session.home, "one-note.vlp")
    subprocess.run([args.make_project, project], check=True)
    open_project(screen, wid, project)
    recorder = Recorder(session, os.path.join(args.out, "project-monitor.raw"))
    transport = Transport(screen)
    transport.play()
    transport.wait_end()
    transport.close()
    time.sleep(0.5)
    samples = recorder.stop()
    check(pitches(samples), "the sink heard the project played after the settings' re-setup")
    at = heard_at(samples, 440.0)
    log("heard A at 440 Hz for %.2f s" % (len(at) / 20.0))
    check(len(at) >= 2, "the project's note is A at 440 Hz on the Genesis profile")


def scenario(args, session, screen):
    session.start_pulse()
    songs = os.path.join(session.home, "rendered")
    subprocess.run([args.make_songs, songs] + [str(key) for key in SONG_KEYS], check=True)

    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]")
    check_stderr_quiet(stderr_path, "after start and show")

    # Settings: the Genesis and the "pulse" output.
    log("== settings")
    entry = wait_until("the Settings entry", lambda: screen.find("menu item", "Settings", showing=False))
    entry.queryAction().doAction(0)
    # A combo box is named by the entry it shows: each is found in its group.
    profile = wait_until("the profile page", lambda: screen.find("panel", "VGM Device Profile"), timeout=30)
    outputs = wait_until("the output page", lambda: screen.find("panel", "Emulator Output Device"))
    device = screen.find("combo box", root=profile)
    choose(screen, device, "SEGA")
    wait_until("SEGA Genesis to be chosen", lambda: screen.find("combo box", "SEGA Genesis", root=profile))
    check(True, 'the device box shows "SEGA Genesis"')
    choose(screen, screen.find("combo box", root=outputs), "pulse")
    wait_until("pulse to be chosen", lambda: screen.find("combo box", "pulse", root=outputs))
    check(True, 'the output device box shows "pulse"')
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "settings.png"))
    screen.click(wait_until("the OK button", lambda: screen.find("push button", "OK")))
    wait_until("the settings to close", lambda: screen.find("panel", "VGM Device Profile") is None, timeout=30)
    stored = wait_until("the stored settings", lambda: stored_settings(session).get("device") and stored_settings(session))
    log("stored: %s" % stored)
    check(stored.get("device") == "genesis", 'OK stored the device "genesis"')
    check(stored.get("pcmStrategy") == "sequential", 'OK stored the strategy "sequential"')
    check(stored.get("outputDevice") == "pulse", 'OK stored the output device "pulse"')
    play_project(args, session, screen, wid)
    check_stderr_quiet(stderr_path, "after Settings OK and a play")

    # The media player: a folder of rendered songs, two played.
    log("== media player")
    screen.xdotool("windowfocus", "--sync", wid)
    entry = wait_until("the Media Player entry", lambda: screen.find("menu item", "Media Player", showing=False))
    entry.queryAction().doAction(0)
    player = within(screen, "Media Player")
    table = wait_until("the playlist", lambda: screen.find("table", "Playlist", root=player))
    def titles():
        return {table.getChildAtIndex(i).name for i in range(table.childCount)}

    drag_files(screen, session, args.drag_source, [songs], table, lambda: {"Key 57", "Key 64"} <= titles(),
               "the dropped songs in the playlist")
    check(True, "the dropped folder's songs joined the playlist")

    recorder = Recorder(session, os.path.join(args.out, "player-monitor.raw"))
    transport = Transport(screen, root=player)
    transport.play()
    screen.screenshot(os.path.join(args.out, "player.png"))
    transport.wait_end()
    transport.play(screen.find("push button", "Next", root=player))
    transport.wait_end()
    transport.close()
    time.sleep(0.5)
    samples = recorder.stop()
    at = {key: heard_at(samples, key_hz(key)) for key in SONG_KEYS}
    log("heard for %s s at the songs' pitches" % ", ".join("%.2f" % (len(at[key]) / 20.0) for key in SONG_KEYS))
    for key in SONG_KEYS:
        check(len(at[key]) >= 2, "the player's song of key %d sounds at its pitch" % key)
    first, second = (sorted(at[key])[len(at[key]) // 2] for key in SONG_KEYS)
    check(first < second, "the sink heard the two songs from the player, one after the other")

    quit_program(screen, process, wid, stderr_path)
    check_stderr_quiet(stderr_path, "after the player and quitting")


if __name__ == "__main__":
    sys.exit(run(scenario, ["--make-project", "--make-songs", "--drag-source"],
                 prefix="vello-e2e-settings-"))
