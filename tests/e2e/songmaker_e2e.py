#!/usr/bin/env python3
"""End to end: the AI Songmaker in the real program under Xvfb, heard through a private PulseAudio sink.

Scenario: Alt+S opens "AI Songmaker"; Open model on a file of 10,000 nested arrays is refused with "error
decoding file" in the status and the program stays up; at the lowest training level and 8 bars, OK trains the three
networks and writes the song: the status bar goes through the stages to "Done." and the main window
reads "Enjoy!". Play in song mode: the sink hears the song, not silent, its tones on the equal-tempered
grid of A = 440 Hz. Save As, reopen, play again (when this build has Save As). Screenshots: the
songmaker mid-training, the main window with the song.
"""

import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Failure, Recorder, Watch, act, answer_file_dialog, check, log, nested_arrays_bson,  # noqa: E402
                         open_project, quit_program, run, start_program, wait_until, window_title)

RATE = 44100
# Tones analysed: G3 to C7, where a quarter tone is wider than the analysis window's resolution.
LOWEST_KEY = 55
HIGHEST_KEY = 96
WINDOW = 16384


HANN = [0.5 - 0.5 * math.cos(2.0 * math.pi * n / (WINDOW - 1)) for n in range(WINDOW)]


def windowed(samples, first):
    """The left channel of WINDOW frames from `first`, Hann-windowed."""
    return [samples[2 * (first + n)] * HANN[n] for n in range(WINDOW)]


def goertzel_power(segment, hz):
    """Power of the segment at hz."""
    coefficient = 2.0 * math.cos(2.0 * math.pi * hz / RATE)
    s1 = s2 = 0.0
    for x in segment:
        s1, s2 = x + coefficient * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2


def tuning_ratio(samples, first, last, windows=8):
    """Energy on the semitones of A = 440 Hz against energy a quarter tone off them, summed over a few
    windows of the stretch: well above 1 for a song in tune, near or below 1 for one out of tune."""
    span = last - first - WINDOW
    if span <= 0:
        return 0.0
    on = off = 0.0
    for w in range(windows):
        segment = windowed(samples, first + span * w // max(1, windows - 1))
        for key in range(LOWEST_KEY, HIGHEST_KEY + 1):
            hz = 440.0 * 2.0 ** ((key - 69) / 12.0)
            on += goertzel_power(segment, hz)
            off += goertzel_power(segment, hz * 2.0 ** (0.5 / 12.0))
    return on / off if off > 0 else float("inf")


def loud_frames(samples, threshold=200):
    frames = len(samples) // 2
    loud = [f for f in range(0, frames, 64) if abs(samples[2 * f]) > threshold or abs(samples[2 * f + 1]) > threshold]
    return (loud[0], loud[-1]) if loud else (None, None)


def listen(args, session, screen, name, seconds=5.0, tuned=False):
    """Plays the song from the start until the sink has heard a few seconds of it (however slowly a loaded
    machine gets there, two minutes at most) and checks what the sink heard: sound, and with `tuned` tones
    on the grid (the drums' broad spectrum would drown the measure: they are muted then)."""
    recorder = Recorder(session, os.path.join(args.out, name + ".raw"))
    time.sleep(0.3)
    screen.click(wait_until("the Play button", lambda: screen.find("push button", "Play"), timeout=30))
    wait_until("Play to turn into Pause", lambda: screen.find("push button", "Pause"), timeout=60)

    def heard_enough():
        first, last = loud_frames(recorder.samples())
        return first is not None and (last - first) / RATE >= seconds

    try:
        wait_until("%.0f s of the song on the sink" % seconds, heard_enough, timeout=120, interval=0.5)
    except Failure:
        pass
    screen.click(wait_until("the Stop button", lambda: screen.find("push button", "Stop")))
    wait_until("Stop to give Play back", lambda: screen.find("push button", "Play"), timeout=30)
    time.sleep(0.3)
    samples = recorder.stop()
    first, last = loud_frames(samples)
    check(first is not None, "the sink heard the song (%s)" % name)
    heard = (last - first) / RATE
    log("sound for %.2f s" % heard)
    check(heard >= 2.0, "the song sounded for at least 2 s (%s)" % name)
    if not tuned:
        return
    ratio = tuning_ratio(samples, first, last)
    log("energy on the semitones against a quarter tone off: %.1f" % ratio)
    check(ratio >= 3.0, "the song is in tune with A = 440 Hz (%s)" % name)


def refuse_nested_model(args, session, screen, maker, process):
    """Open model on a file of 10,000 nested arrays: refused with the reason in the status, and the
    program stays up."""
    log("== open a model file of 10,000 nested arrays")
    path = os.path.join(session.home, "deep.mdl")
    with open(path, "wb") as out:
        out.write(nested_arrays_bson("a", 10000))
    act(wait_until("Open model", lambda: screen.find("menu item", "Open model", root=maker, showing=False)))
    answer_file_dialog(screen, "Open file", path)
    status = wait_until("the songmaker's status bar", lambda: screen.find("status bar", root=maker))
    wait_until("the refusal", lambda: status.name == "error decoding file: nested too deeply.", timeout=30)
    check(process.poll() is None, 'the program stays up and the status reads "%s"' % status.name)
    screen.screenshot(os.path.join(args.out, "songmaker-deep-model.png"))


def scenario_songmaker(args, session, screen):
    log("== make a song with the AI Songmaker")
    session.start_pulse()
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]")
    wait_until("the template", lambda: screen.find("label", "Template loaded."), timeout=30)

    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("key", "--clearmodifiers", "alt+s")
    maker = wait_until("the songmaker", lambda: screen.find("frame", "AI Songmaker"), timeout=30)
    check(True, 'Alt+S opened "AI Songmaker"')
    refuse_nested_model(args, session, screen, maker, process)
    level = wait_until("the training level", lambda: screen.find("slider", "Training level", root=maker))
    level.queryValue().currentValue = 0
    bars = wait_until("the bar count", lambda: screen.find("spin button", "Number of bars", root=maker))
    bars.queryValue().currentValue = 8
    wait_until("level 0 and 8 bars", lambda: level.queryValue().currentValue == 0
               and bars.queryValue().currentValue == 8)

    # The stages follow one another quickly at the lowest level: each change is announced and read.
    status = Watch(screen, wait_until("the status bar", lambda: screen.find("status bar", root=maker)), "name")
    before = len(status.values)
    screen.click(screen.find("push button", "OK", root=maker))
    wait_until("the training", lambda: (status.read() or "").startswith("Training"), timeout=60, interval=0.005)
    screen.screenshot(os.path.join(args.out, "songmaker-training.png"))
    wait_until('"Done."', lambda: status.read() == "Done.", timeout=600, interval=0.05)
    status.close()
    statuses = status.values[before:]
    log("statuses seen: %s (%d changes announced)" % (statuses, status.changes))
    # The announcements are read in their order; a poll between them may read a later stage first.
    first = (status.announced or statuses)[0]
    check(first == "Training chords..." and statuses[-1] == "Done.", "the run went from training to Done.")
    wait_until('"Enjoy!"', lambda: screen.find("label", "Enjoy!"), timeout=30)
    check(True, 'the main window reads "Enjoy!"')
    time.sleep(0.5)
    screen.screenshot(os.path.join(args.out, "main-window-song.png"))

    listen(args, session, screen, "song")
    # The drums off with their lamp in the rack (the third row): chords and melody alone, in tune.
    # An enable lamp is a check box named after its row and its state ("Drums on").
    lamps = screen.walk(lambda node: node.getRoleName() == "check box" and node.name.endswith(" on"))
    lamps.sort(key=lambda node: node.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS).y)
    check(len(lamps) == 3, "the rack shows the three channels' lamps")
    drums = lamps[2].name[:-len(" on")]
    screen.click(lamps[2])
    wait_until("the drums' lamp to go dark", lambda: lamps[2].name == drums + " off", timeout=30)
    listen(args, session, screen, "chords-melody", tuned=True)
    screen.click(lamps[2])
    wait_until("the drums' lamp to light", lambda: lamps[2].name == drums + " on", timeout=30)

    save_as = screen.find("menu item", "Save as", showing=False)
    if save_as is None or not save_as.getState().contains(screen.pyatspi.STATE_ENABLED):
        log("skipped: this build has no Save As yet, so the song is not saved and reopened")
    else:
        path = os.path.join(session.home, "song.vlp")
        act(save_as)
        dialog = wait_until("the save dialog", lambda: screen.find("dialog"), timeout=30)
        # Keys typed before the dialog has the keyboard would be lost.
        wait_until("the save dialog to take the keyboard",
                   lambda: dialog.getState().contains(screen.pyatspi.STATE_ACTIVE), timeout=30)
        screen.xdotool("type", "--delay", "5", path)
        screen.xdotool("key", "Return")
        wait_until("the saved song", lambda: os.path.exists(path), timeout=30)
        check(True, "Save As wrote song.vlp")
        open_project(screen, wid, path)
        check(True, "the saved song opened again")
        listen(args, session, screen, "reopened")

    quit_program(screen, process, wid, stderr_path)


if __name__ == "__main__":
    sys.exit(run(scenario_songmaker))
