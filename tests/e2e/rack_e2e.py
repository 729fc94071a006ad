#!/usr/bin/env python3
"""End to end: the channel rack of the real program under Xvfb, sounding through real PortAudio into a
private PulseAudio null sink whose monitor is recorded; clicked with real input events (xdotool) and
read as a screen reader reads it (AT-SPI). The session set-up is the main window scenario's.

Scenario: open a project with a noise channel "Drums" and a tone channel "Lead" (pattern mode, tempo 120, four
beats a bar); click steps 1, 5, 9 and 13 of the Drums row; press Play: the sounding step's light, the step
cursor and the row's activity lamp follow the song (read as a screen reader reads them), and the sink hears
four hits a bar, half a second apart. Mute the drums with their lamp: the next play is silent. Solo them with
Shift on their lamp (after the Lead had been muted too): the next play has the hits again. While they play,
their lamp mutes them and lights them again, heard without a new Play. Then as a screen reader does, through
the controls' accessible actions: the Drums' name button selects their row and opens their editor; the Drums'
steps 5 and 13 are toggled off, and the next play has two hits a bar, a second apart.
Screenshot: the rack mid-bar, with the type colours.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (RATE, Failure, Recorder, Watch, check, heard_whole, log, open_project,  # noqa: E402
                         quit_program, run, sound_gaps, start_program, wait_until, window_title)

TEMPO = 120
SECONDS_PER_BEAT = 60.0 / TEMPO
STEP_PITCH = 22


def find_all(screen, role, name):
    """Every showing accessible of the role and name, top to bottom."""
    found = screen.walk(lambda node: node.getRoleName() == role and node.name == name)
    return sorted(found, key=lambda node: extents(screen, node)[1])


def lamp_named(screen, row):
    """The row's enable lamp: a check box named after the row and its state ("Drums on")."""
    found = find_all(screen, "check box", row + " on") or find_all(screen, "check box", row + " off")
    return found[0] if len(found) == 1 else None


def run_action(node, names):
    """Runs the first of the accessible's actions whose name is one of `names` (any case)."""
    action = node.queryAction()
    offered = [action.getName(index) for index in range(action.nActions)]
    for index, name in enumerate(offered):
        if name.lower() in names:
            action.doAction(index)
            return name
    raise Failure("no action %s among %s of %r" % (names, offered, node.name))


def checked(screen, node):
    return node.getState().contains(screen.pyatspi.STATE_CHECKED)


def active(screen, node):
    """A lamp or a step whose light is on reads active."""
    return node.getState().contains(screen.pyatspi.STATE_ACTIVE)


def extents(screen, node):
    box = node.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def lit_steps(screen, steps):
    """The steps (from 0) whose light is on: the row's step check boxes that read active."""
    return [index for index in range(steps.childCount) if active(screen, steps.getChildAtIndex(index))]


def cursor_step(cursor):
    """The step (from 0) the step cursor's description names ("Step 5"), or None ("Off")."""
    words = cursor.description.split()
    return int(words[1]) - 1 if len(words) == 2 and words[0] == "Step" and words[1].isdigit() else None


def onsets(samples, window=441, threshold=1500, gap=0.2):
    """Times (s) at which the left channel's level rises past the threshold after a quiet gap."""
    frames = len(samples) // 2
    times = []
    last = -1e9
    loud = False
    for start in range(0, frames - window, window):
        peak = max(abs(samples[2 * frame]) for frame in range(start, start + window, 3))
        now = start / float(RATE)
        if peak > threshold and not loud and now - last >= gap:
            times.append(now)
            last = now
        loud = peak > threshold
    return times


def play_and_record(screen, session, args, name, seconds=None, hits=None):
    """Plays the pattern (over and over) while the sink is recorded: until the position display has passed
    the bar's last beat and at least a number of seconds have passed, or until the sink has heard a number
    of hits (a minute at most). A loaded machine plays slower than the clock: the display says how far the
    song got."""
    recorder = Recorder(session, os.path.join(args.out, name + ".raw"))
    time.sleep(0.3)
    position = wait_until("the position display", lambda: screen.find("lcd number", "Position")
                          or screen.find("label", "Position"), timeout=30)
    display = Watch(screen, position)
    screen.click(wait_until("the Play button", lambda: screen.find("push button", "Play")))
    wait_until("Play to turn into Pause", lambda: screen.find("push button", "Pause"), timeout=30)
    started = time.monotonic()
    if hits is not None:
        wait_until("%d hits on the sink" % hits, lambda: len(onsets(recorder.samples())) >= hits, timeout=60,
                   interval=0.5)
    else:
        # The display reads bar:step; past step 14 the song has played every step of the bar.
        wait_until("the display to pass the last beat of the bar", lambda: display.read() is not None and any(
            text.startswith("01:") and text[3:] >= "14" for text in display.values)
                   and time.monotonic() - started >= seconds, timeout=60, interval=0.05)
        log("the display read %s while the song played" % display.values)
    display.close()
    screen.click(screen.find("push button", "Stop"))
    wait_until("Stop to give Play back", lambda: screen.find("push button", "Play"), timeout=30)
    time.sleep(0.3)
    return recorder.stop()


def median_gap(hits):
    """The median time between successive hits; 0 with fewer than two."""
    gaps = sorted(b - a for a, b in zip(hits, hits[1:]))
    return gaps[len(gaps) // 2] if gaps else 0.0


def timed_hits(screen, session, args, stderr_path, name, hits):
    """The onsets of a play that the sink heard whole, played again while the sound ran out on its way
    (a loaded machine): such a gap delays every later hit. None when it ran out in every try."""
    def play(attempt):
        found = onsets(play_and_record(screen, session, args, "%s-%d" % (name, attempt), hits=hits))
        log("hits at %s" % ["%.3f" % t for t in found])
        return found

    found, whole = heard_whole(session, "the hits' spacing", play, stderr_path)
    return found if whole else None


def scenario_rack(args, session, screen):
    log("== click steps in the rack and hear them")
    session.start_pulse()
    project = os.path.join(session.home, "drums.vlp")
    subprocess.run([args.make_project, project], check=True)
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]")
    wait_until("the rack", lambda: screen.find("frame", "Channels"), timeout=30)
    open_project(screen, wid, project)

    try:
        # The name buttons are checkable: a screen reader reads them as check boxes.
        wait_until("the rows of the project", lambda: find_all(screen, "check box", "Drums") and find_all(
            screen, "check box", "Lead"), timeout=30)
    except Failure:
        log(screen.dump())
        raise
    rows = wait_until("the step rows", lambda: (lambda found: found if len(found) == 2 else None)(
        find_all(screen, "unknown", "Steps") or find_all(screen, "panel", "Steps") or find_all(
            screen, "filler", "Steps")), timeout=30)
    drums_steps = rows[0]
    # An enable lamp's state is read in its name, after the row's; its description says its gestures.
    lamps = [lamp_named(screen, "Drums"), lamp_named(screen, "Lead")]
    activity = find_all(screen, "check box", "Activity")
    check(None not in lamps and len(activity) == 2, "each row has its enable and activity lamps")
    check([lamp.name for lamp in lamps] == ["Drums on", "Lead on"], "both enable lamps read on")
    check(all("Shift+click" in lamp.description for lamp in lamps), "the lamps' descriptions name the solo")

    x, y, _, height = extents(screen, drums_steps)
    for step in (0, 4, 8, 12):
        screen.xdotool("mousemove", "--sync", str(x + step * STEP_PITCH + 8), str(y + height // 2))
        screen.xdotool("click", "1")
    wait_until("the title to show the change", lambda: window_title(session, wid).endswith("*]"))
    check(True, "four clicks on the steps changed the project")

    # Play: the lights follow the song while the sink records.
    gaps_before = sound_gaps(session, stderr_path)
    recorder = Recorder(session, os.path.join(args.out, "hits.raw"))
    time.sleep(0.3)
    screen.click(wait_until("the Play button", lambda: screen.find("push button", "Play")))
    wait_until("Play to turn into Pause", lambda: screen.find("push button", "Pause"), timeout=30)
    # The pattern plays over and over, a bar every two seconds: the lights are read until they were seen
    # doing all they do (a light lasts a step, an eighth of a second; a loaded machine reads seldom, and the
    # next bar brings the next chance), and the sink heard two bars.
    cursor = find_all(screen, "unknown", "Step cursor") or find_all(screen, "filler", "Step cursor")
    check(len(cursor) == 1, "the rack shows its step cursor")
    seen_lit = set()
    cursor_steps = set()
    lamp_states = set()
    shot = False

    def seen_enough():
        nonlocal shot
        lit = lit_steps(screen, drums_steps)
        seen_lit.update(lit)
        cursor_steps.add(cursor_step(cursor[0]))
        lamp_states.add(active(screen, activity[0]))
        if not shot and lit and lit != [0]:
            screen.screenshot(os.path.join(args.out, "rack-mid-bar.png"))
            shot = True
        return seen_lit and len(cursor_steps - {None}) >= 4 and lamp_states == {True, False}

    try:
        wait_until("the step lights, the step cursor and the activity lamp to follow the song", seen_enough,
                   timeout=60, interval=0.02)
    except Failure:
        pass
    wait_until("two bars of hits on the sink", lambda: len(onsets(recorder.samples())) >= 8, timeout=60,
               interval=0.5)
    screen.click(screen.find("push button", "Stop"))
    wait_until("Stop to give Play back", lambda: screen.find("push button", "Play"), timeout=30)
    time.sleep(0.3)
    samples = recorder.stop()
    cursor_steps.discard(None)
    log("steps seen lit: %s; step cursor seen at %s; activity lamp states: %s" % (
        sorted(seen_lit), sorted(cursor_steps), lamp_states))
    check(seen_lit and seen_lit <= {0, 4, 8, 12}, "only clicked steps light up, while they sound")
    check(len(cursor_steps) >= 4, "the step cursor moves along the bar")
    check(lamp_states == {True, False}, "the drums' activity lamp blinks with the hits")
    hits = onsets(samples)
    log("hits at %s" % ["%.3f" % t for t in hits])
    check(len(hits) >= 8, "the sink heard two bars of hits")
    if sound_gaps(session, stderr_path) != gaps_before:
        # Where the sound ran out, the sink heard the hits late: their spacing is heard on a play of its own.
        log("the sound ran out on its way to the sink: the hits' spacing is heard again")
        hits = timed_hits(screen, session, args, stderr_path, "spaced-hits", 8)
    if hits is not None:
        median = median_gap(hits)
        check(abs(median - SECONDS_PER_BEAT) <= 0.06,
              "hits half a second apart: four a bar (median %.3f s)" % median)

    # Mute: the next play is silent.
    screen.click(lamps[0])
    wait_until("the lamp to go dark", lambda: lamps[0].name == "Drums off")
    check("Shift+click" in lamps[0].description, "the dark lamp's description still names its gestures")
    samples = play_and_record(screen, session, args, "muted", seconds=2.5)
    check(len(onsets(samples)) == 0, "a muted channel is not heard on the next play")

    # Mute the lead too, then solo the drums: they alone play again.
    screen.click(lamps[1])
    wait_until("the lead's lamp to go dark", lambda: lamps[1].name == "Lead off")
    x, y, width, height = extents(screen, lamps[0])
    screen.xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2))
    screen.xdotool("keydown", "shift")
    screen.xdotool("click", "1")
    screen.xdotool("keyup", "shift")
    wait_until("the solo", lambda: lamps[0].name == "Drums on" and lamps[1].name == "Lead off")
    check(True, "Shift on the drums' lamp lights it alone")
    samples = play_and_record(screen, session, args, "solo", hits=3)
    check(len(onsets(samples)) >= 3, "the soloed drums are heard on the next play")

    live_mute(args, session, screen, lamps)
    screen_reader_actions(args, session, screen, drums_steps, stderr_path)

    # The project was changed: quitting asks whether to save it, and No lets the program go.
    quit_program(screen, process, wid, stderr_path, answer="No")


def quiet_stretch(samples, since, seconds, threshold=300):
    """Whether the left channel, from frame `since` on, holds a stretch of `seconds` below the threshold."""
    frames = len(samples) // 2
    run = 0
    for frame in range(since, frames, 7):
        run = run + 7 if abs(samples[2 * frame]) < threshold else 0
        if run >= seconds * RATE:
            return True
    return False


def live_mute(args, session, screen, lamps):
    """While the soloed drums play, their lamp mutes them and lights them again: the sink falls silent and
    the hits come back without a new Play."""
    log("== mute while playing")
    recorder = Recorder(session, os.path.join(args.out, "live-mute.raw"))
    time.sleep(0.3)
    screen.click(wait_until("the Play button", lambda: screen.find("push button", "Play")))
    wait_until("Play to turn into Pause", lambda: screen.find("push button", "Pause"), timeout=30)
    wait_until("hits before the mute", lambda: len(onsets(recorder.samples())) >= 3, timeout=60, interval=0.5)
    muted_at = len(recorder.samples()) // 2
    screen.click(lamps[0])
    wait_until("the lamp to go dark", lambda: not checked(screen, lamps[0]))
    # The pattern loops with a hit every half second: two quiet seconds mean the mute was heard.
    wait_until("the sink to fall silent while playing", lambda: quiet_stretch(recorder.samples(), muted_at, 2.0),
               timeout=30, interval=0.5)
    check(screen.find("push button", "Pause") is not None, "the mute was heard while the song played on")
    unmuted_at = len(recorder.samples()) // 2
    screen.click(lamps[0])
    wait_until("the lamp to light", lambda: checked(screen, lamps[0]))
    wait_until("the hits to come back", lambda: len(onsets(recorder.samples()[2 * unmuted_at:])) >= 2, timeout=30,
               interval=0.5)
    check(True, "lit again while playing, the drums are heard without a new Play")
    screen.click(screen.find("push button", "Stop"))
    wait_until("Stop to give Play back", lambda: screen.find("push button", "Play"), timeout=30)
    recorder.stop()


def screen_reader_actions(args, session, screen, drums_steps, stderr_path):
    """The name button and the steps driven through their accessible actions, as a screen reader does: the
    same selection, editor and notes as clicks, heard on the next play."""
    log("== the rack through its accessible actions")
    drums = find_all(screen, "check box", "Drums")
    check(len(drums) == 1 and not checked(screen, drums[0]), "the Drums' name button, not selected")
    log("ran %r on the Drums' name button" % run_action(drums[0], ("toggle", "press", "click")))
    wait_until("the Drums' editor", lambda: screen.find("frame", "Drums: Noise"), timeout=30)
    wait_until("the Drums' name button to read checked", lambda: checked(screen, drums[0]))
    check(True, "the name button's action selected the row and opened its editor")

    steps = wait_until("the Drums' steps", lambda: (lambda found: found if len(found) == 16 else None)(
        screen.walk(lambda node: node.getRoleName() == "check box" and node.name.startswith("Step "),
                    root=drums_steps)), timeout=30)
    check([node.name for node in steps] == ["Step %d" % n for n in range(1, 17)], "the sixteen steps by name")
    check([n for n, node in enumerate(steps) if checked(screen, node)] == [0, 4, 8, 12],
          "steps 1, 5, 9 and 13 read checked")
    for step in (4, 12):
        run_action(steps[step], ("toggle",))
        wait_until("step %d to read unchecked" % (step + 1), lambda: not checked(screen, steps[step]))
    check([n for n, node in enumerate(steps) if checked(screen, node)] == [0, 8],
          "the toggles took steps 5 and 13 away")
    hits = timed_hits(screen, session, args, stderr_path, "toggled-steps", 4)
    if hits is not None:
        median = median_gap(hits)
        check(len(hits) >= 4 and abs(median - 2 * SECONDS_PER_BEAT) <= 0.06,
              "two hits a bar, a second apart (median gap %.3f s)" % median)
    screen.screenshot(os.path.join(args.out, "rack-after-actions.png"))


if __name__ == "__main__":
    sys.exit(run(scenario_rack, ["--make-project"], prefix="vello-e2e-rack-"))
