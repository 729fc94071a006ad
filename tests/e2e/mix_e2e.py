#!/usr/bin/env python3
"""End to end: a channel's volume turned with the mouse wheel while the song plays, in the real program under
Xvfb, sounding through real PortAudio into a private PulseAudio null sink whose monitor is recorded; the dial
found as a screen reader finds it (AT-SPI) and turned with real wheel events (xdotool).

Scenario: open a project of one FM sine channel "Sine" holding a tone for 32 seconds (a song without loop);
press Play; once the sink hears the tone, turn the rack's volume dial with the wheel, four turns of 12
notches 40 ms apart (down, up, down, up), each heard on the sink, the tone turned down and back up while
the song plays on. From the tone's first sound to the Stop the sink heard no stretch of digital silence:
the tone never has one. Screenshot: the rack with the dial turned down, while the song plays.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (RATE, Recorder, check, heard_whole, log, open_project, quit_program, run,  # noqa: E402
                         start_program, wait_until, window_title)

NOTCHES = 12
NOTCH_MS = 40
# Wheel buttons: 4 turns the dial up, 5 down.
UP, DOWN = "4", "5"
TURNS = (DOWN, UP, DOWN, UP)
# A sine crosses zero within a frame: a run of silent frames this long (5 ms) is a gap the song does not
# have. A mix change that restarted the sound left about 23 ms.
GAP_FRAMES = RATE * 5 // 1000
LOUD = 300
# Quieter than this, a tone turned down could not be told from silence.
QUIET = 40


def silent_runs(samples, first, last, shortest=GAP_FRAMES):
    """Runs of frames in [first, last) whose both channels are 0, as (start frame, length), `shortest` frames
    long or longer."""
    runs = []
    start = None
    for frame in range(first, last):
        if samples[2 * frame] == 0 and samples[2 * frame + 1] == 0:
            if start is None:
                start = frame
            continue
        if start is not None and frame - start >= shortest:
            runs.append((start, frame - start))
        start = None
    if start is not None and last - start >= shortest:
        runs.append((start, last - start))
    return runs


def first_loud(samples, since=0):
    """The first frame from `since` whose left channel is louder than LOUD, or None."""
    for frame in range(since, len(samples) // 2):
        if abs(samples[2 * frame]) > LOUD:
            return frame
    return None


def peak(samples, first, count):
    return max((abs(samples[2 * frame]) for frame in range(first, min(first + count, len(samples) // 2))),
               default=0)


def dial_value(dial):
    return int(round(dial.queryValue().currentValue))


def wheel(screen, dial, button, notches=NOTCHES):
    """Notches of the wheel over the dial, NOTCH_MS apart."""
    box = dial.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    # A synchronous move onto where the pointer already is waits for a motion that never comes.
    if screen.xdotool("getmouselocation", "--shell").split()[:2] != ["X=%d" % x, "Y=%d" % y]:
        screen.xdotool("mousemove", "--sync", str(x), str(y))
    screen.xdotool("click", "--repeat", str(notches), "--delay", str(NOTCH_MS), button)


def turn_to(screen, dial, button, notches, expected, what):
    """Turns the dial and waits until it reads the value the notches bring it to."""
    started = time.monotonic()
    wheel(screen, dial, button, notches)
    wait_until("the dial to read %d after %s" % (expected, what), lambda: dial_value(dial) == expected, timeout=60)
    return time.monotonic() - started


def scenario_mix(args, session, screen):
    log("== turn a channel's volume while the song plays")
    session.start_pulse()
    project = os.path.join(session.home, "held-tone.vlp")
    # 64 beats at 120: 32 seconds of a tone that never falls silent.
    subprocess.run([args.make_project, project, "64"], check=True)
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]")
    rack = wait_until("the rack", lambda: screen.find("frame", "Channels"), timeout=30)
    open_project(screen, wid, project)
    wait_until("the Sine row", lambda: screen.find("check box", "Sine", root=rack), timeout=30)
    dial = wait_until("the Sine row's volume dial", lambda: screen.find("dial", "Volume", root=rack), timeout=30)
    check("wheel" in dial.description, "the dial's description names the wheel")
    full = dial_value(dial)
    # What a notch turns, read off the dial: one notch down and back.
    wheel(screen, dial, DOWN, 1)
    step = full - wait_until("a notch to turn the dial down", lambda: (lambda value: value < full and value)(
        dial_value(dial)), timeout=30)
    turn_to(screen, dial, UP, 1, full, "a notch up")
    values = [full]
    for button in TURNS:
        values.append(values[-1] + (step if button == UP else -step) * NOTCHES)
    check(min(values) > step, "a notch turns the dial by %d: the turns go %s, never silencing the channel" % (
        step, values))

    def play_and_turn(attempt):
        """Plays and turns the dial while the tone sounds, each turn heard on the sink before the next; stops.
        Returns the recording, the frames of the first sound and of the Stop, and the tone's peak before the
        turns and the peaks heard after each turn. The dial is back at full first."""
        if dial_value(dial) != full:
            turn_to(screen, dial, UP, (full - dial_value(dial)) // step, full, "turning back to full")
        recorder = Recorder(session, os.path.join(args.out, "turned-%d.raw" % attempt))
        wait_until("the recording to run", lambda: len(recorder.samples()) // 2 >= RATE // 10, timeout=30)
        screen.click(wait_until("the Play button", lambda: screen.find("push button", "Play")))
        wait_until("Play to turn into Pause", lambda: screen.find("push button", "Pause"), timeout=30)
        first = wait_until("the tone on the sink", lambda: first_loud(recorder.samples()), timeout=60, interval=0.1)
        wait_until("a fifth of a second of the tone", lambda: len(recorder.samples()) // 2 >= first + RATE // 5,
                   timeout=30, interval=0.05)
        before = peak(recorder.samples(), first + RATE // 20, RATE // 10)
        heard = []
        for number, button in enumerate(TURNS, 1):
            at = len(recorder.samples()) // 2
            took = turn_to(screen, dial, button, NOTCHES, values[number], "turn %d" % number)
            turned_at = len(recorder.samples()) // 2
            down = button == DOWN

            def level():
                # The tone as the sink hears it now: turned down (not silent), or back at full.
                samples = recorder.samples()
                frames = len(samples) // 2
                now = peak(samples, frames - RATE // 10, RATE // 10)
                if frames - turned_at > RATE // 10 and (QUIET < now < before // 4 if down else now > before * 0.85):
                    return now
                return None

            heard.append(wait_until("the sink to hear turn %d" % number, level, timeout=60, interval=0.05))
            log("turn %d (%s) at %.2f s of the tone: the dial read %d after %.2f s; the sink heard the tone at "
                "peak %d %.2f s after" % (number, "down" if down else "up", (at - first) / float(RATE),
                                          values[number], took, heard[-1],
                                          (len(recorder.samples()) // 2 - turned_at) / float(RATE)))
            if number == 1:
                screen.screenshot(os.path.join(args.out, "rack-turned.png"))
        check(screen.find("push button", "Pause") is not None, "the song still plays")
        stopped_at = len(recorder.samples()) // 2
        screen.click(screen.find("push button", "Stop"))
        wait_until("Stop to give Play back", lambda: screen.find("push button", "Play"), timeout=30)
        return recorder.stop(), first, stopped_at, before, heard

    (samples, first, stopped_at, before, heard), whole = heard_whole(
        session, "the turned tone", play_and_turn, stderr_path)
    log("tone peak %d before the turns, %s after each; %.2f s heard from the first sound to the Stop" % (
        before, heard, (stopped_at - first) / float(RATE)))
    check(True, "the sink heard each turn while the song played: the dial %s, the tone's peak %d then %s" % (
        values, before, heard))
    longest = max((length for _, length in silent_runs(samples, first, stopped_at, 1)), default=0)
    log("the longest run of silent frames in the tone: %d (%.1f ms)" % (longest, longest * 1000.0 / RATE))
    if whole:
        gaps = silent_runs(samples, first, stopped_at)
        log("silent stretches: %s" % ["%.1f ms at %.3f s" % (length * 1000.0 / RATE, (start - first) / float(RATE))
                                      for start, length in gaps])
        check(not gaps, "no stretch of digital silence while the dial turned (%d found)" % len(gaps))
    quit_program(screen, process, wid, stderr_path, answer="No", if_asked=True)


if __name__ == "__main__":
    sys.exit(run(scenario_mix, ["--make-project"], prefix="vello-e2e-mix-"))
