#!/usr/bin/env python3
"""End to end: the real program under Xvfb, sounding through real PortAudio into a private PulseAudio
null sink whose monitor is recorded, driven by real input events (xdotool) and read as a screen reader
reads it (AT-SPI). Screenshots go to the output folder for a person to look at.

Scenarios:
  1. Start with no sound server: the window appears titled "Vellophone Studio [untitled]", the status
     says that no audio output was found, the program says so on stderr (not PortAudio), and quitting ends
     the program cleanly.
  2. Start with the sound server (start-up time printed), open a one-note FM project with Ctrl+O, press
     Play: "Compiling song..." then "Ready.", the position display advances, the sink hears the note at
     440 Hz, the song's end turns Pause back into Play; play again and Stop resets the display; a "tabs"
     style sheet turns the editor area to tabs. Screenshots: start, mid-play, tabs.
  3. Work is never replaced unasked: 140 typed into Tempo with Enter is one edit (one Undo brings back 120);
     File > New > Empty project asks "Save your project?" and Cancel keeps the edit, the title and the
     tempo; Save as "generated" writes generated.vlp and says so; an edit then New with No loads the empty
     project. Screenshots: the question, after Cancel.
"""

import math
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (RATE, Failure, Recorder, Transport, Watch, act, answer_file_dialog, check, log,  # noqa: E402
                         longest_steady_stretch, loudest_stretch, measured_frequency, median_frequency, open_project,
                         quit_program, run, start_program, wait_until, window_title)

NO_OUTPUT = "No audio output was found: nothing can be heard."
EXPECTED_HZ = 440.0
MAX_CENTS = 10.0


def scenario_without_sound_server(args, session, screen):
    log("== start without a sound server")
    if True:
        stderr_path = os.path.join(args.out, "silent-stderr.txt")
        process, wid, seconds = start_program(session, args.program, stderr_path)
        wait_until("the untitled title", lambda: window_title(session, wid) == "Vellophone Studio [untitled]")
        check(True, "the window is titled Vellophone Studio [untitled]")
        wait_until("the status", lambda: screen.find("label", NO_OUTPUT), timeout=30)
        check(True, 'the status reads "%s"' % NO_OUTPUT)
        errors = quit_program(screen, process, wid, stderr_path)
        check("Audio output: no audio output device was found" in errors and "PortAudio error" not in errors,
              "the program's own word of it went to stderr, in place of PortAudio's")


def scenario_playing(args, session, screen):
    log("== play a one-note FM project")
    session.start_pulse()
    if True:
        project = os.path.join(session.home, "one-note.vlp")
        subprocess.run([args.make_project, project], check=True)
        recorder = Recorder(session, os.path.join(args.out, "monitor.raw"))

        stderr_path = os.path.join(args.out, "stderr.txt")
        process, wid, seconds = start_program(session, args.program, stderr_path)
        log("start-up to a shown window: %.3f s" % seconds)
        wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]")
        try:
            wait_until("the Play button", lambda: screen.find("push button", "Play"), timeout=30)
        except Failure:
            log(screen.dump())
            raise
        position = screen.find("lcd number", "Position") or screen.find("label", "Position")
        check(position is not None, "the position display is named for screen readers")
        check(position.description == "01:01", "the display starts at 01:01")
        screen.screenshot(os.path.join(args.out, "start.png"))

        open_project(screen, wid, project)

        # Status changes as a screen reader is told of them, and so are the display's.
        seen = screen.listen_for_label_names()
        display = Watch(screen, position)

        def advanced():
            display.read()
            return any(text not in ("", "01:01") for text in display.values)

        transport = Transport(screen)
        # Read the display until the song ends: it moves forward through the bar. The song lasts a bar; a
        # loaded machine may read the display only once in it, so the song is played again (five times at
        # most) until the display was read at two places. Within each play it only moves forward.
        plays = []
        for attempt in range(5):
            display.announced = []
            transport.play()
            wait_until("the display to advance", advanced)
            if attempt == 0:
                screen.screenshot(os.path.join(args.out, "mid-play.png"))
            transport.wait_end()
            display.read()
            check(True, "the song's end turned Pause back into Play")
            plays.append([text for text in display.announced if text != "01:01"])
            readings = [text for text in display.values if text != "01:01"]
            log("display readings: %s; as announced in each play: %s (%d changes)" % (readings, plays,
                                                                                   display.changes))
            if len(readings) >= 2:
                break
        check(len(readings) >= 2 and all(announced == sorted(announced) for announced in plays),
              "the display advances while the song plays")
        log("status changes announced: %s" % seen)
        # "Compiling song..." and then "Ready.": two changes, the last one read as "Ready.".
        check(len(seen) >= 2 and seen[-1] == "Ready.",
              'the status changed twice while compiling ("Compiling song...", then "Ready.")')

        # Play again and stop halfway: the display goes back to the start.
        display.values = []
        display.announced = []
        transport.play()
        transport.close()
        wait_until("the display to advance again", advanced)
        screen.click(screen.find("push button", "Stop"))
        wait_until("the display to reset", lambda: display.read() == "01:01")
        display.close()
        check(True, "Stop reset the display to 01:01")
        check(screen.find("label", "Ready.") is not None, 'after Stop the status reads "Ready."')

        # The sound: the note at the right pitch.
        time.sleep(0.5)
        samples = recorder.stop()
        first_frame, last_frame = loudest_stretch(samples)
        check(first_frame is not None, "the sink heard the note")
        length = (last_frame - first_frame) / RATE
        log("note heard for %.3f s" % length)
        # Measured where the host kept up, away from the attack and the release.
        steady_first, steady_last = longest_steady_stretch(samples, first_frame, last_frame)
        steady = steady_last - steady_first
        log("steady for %.3f s" % (steady / RATE))
        check(steady >= RATE // 10, "at least 0.1 s of the note sounded without a gap")
        # The median of its twentieths of a second over the whole note: a gap the host left reads low.
        inner_first = first_frame + (last_frame - first_frame) // 10
        hz = median_frequency(samples, inner_first, (last_frame - first_frame) * 8 // 10)
        cents = 1200.0 * math.log2(hz / EXPECTED_HZ) if hz > 0 else float("inf")
        log("heard %.2f Hz (%.1f cents from %.0f Hz)" % (hz, cents, EXPECTED_HZ))
        check(abs(cents) <= MAX_CENTS, "the note is A at 440 Hz within %.0f cents" % MAX_CENTS)

        # A style sheet turns the editor area to tabs; the style editor then shows as a tab.
        screen.xdotool("windowfocus", "--sync", wid)
        styles = wait_until("the Styles entry", lambda: screen.find("menu item", "Styles", showing=False))
        styles.queryAction().doAction(0)
        editor = wait_until("the style editor", lambda: screen.find("text", "Style sheet"), timeout=30)
        screen.click(editor)
        screen.xdotool("type", "--delay", "2", 'MdiArea { qproperty-viewMode: "tabs"; }')
        screen.click(wait_until("the Apply button", lambda: screen.find("push button", "Apply")))
        wait_until("the style editor to close with the change", lambda: screen.find("text", "Style sheet") is None)
        styles = wait_until("the Styles entry", lambda: screen.find("menu item", "Styles", showing=False))
        styles.queryAction().doAction(0)
        # In tabs the editor fills the whole editor area (in windows it keeps its own size).
        area = screen.find("layered pane", "Editors")

        def fills_area():
            frame = screen.find("frame", "Edit Styles")
            if frame is None or area is None:
                return False
            inner = frame.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
            outer = area.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
            return abs(inner.width - outer.width) <= 8 and inner.height >= outer.height - 60

        wait_until("the style editor as a tab", fills_area, timeout=30)
        check(True, "a tabs style sheet shows the editors as tabs")
        time.sleep(0.3)
        screen.screenshot(os.path.join(args.out, "tabs.png"))

        quit_program(screen, process, wid, stderr_path)


def type_tempo(screen, wid, tempo):
    """Types the tempo into the transport's Tempo box and presses Enter, as a user does."""
    spin = wait_until("the Tempo box", lambda: screen.walk(
        lambda node: node.getRoleName() == "spin button" and node.name.startswith("Tempo"), first=True), timeout=30)
    screen.click(spin)
    screen.xdotool("key", "--clearmodifiers", "ctrl+a")
    screen.xdotool("type", "--delay", "20", str(tempo))
    screen.xdotool("key", "Return")
    return spin


def scenario_replacing_and_saving(args, session, screen):
    log("== a modified project is never replaced unasked; Save as adds the suffix")
    stderr_path = os.path.join(args.out, "stderr-replace.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)
    wait_until("the status", lambda: screen.find("label", "Template loaded."), timeout=30)

    spin = type_tempo(screen, wid, 140)
    wait_until("the edit to mark the project", lambda: window_title(session, wid) == "Vellophone Studio [untitled*]",
               timeout=30)
    wait_until("the tempo 140", lambda: int(round(spin.queryValue().currentValue)) == 140, timeout=30)
    undo = wait_until("the Undo entry", lambda: screen.find("menu item", "Undo set tempo", showing=False)
                      or screen.find("menu item", "Undo", showing=False), timeout=30)
    act(undo)
    wait_until("one Undo to bring back 120", lambda: int(round(spin.queryValue().currentValue)) == 120, timeout=30)
    wait_until("the clean title", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=30)
    check(True, "140 typed with Enter was one edit: one Undo brought back 120 and the clean title")

    type_tempo(screen, wid, 140)
    wait_until("the edit", lambda: window_title(session, wid) == "Vellophone Studio [untitled*]", timeout=30)
    act(wait_until("the Empty project entry", lambda: screen.find("menu item", "Empty project", showing=False)))
    cancel = wait_until("the question", lambda: screen.find("push button", "Cancel"), timeout=30)
    check(screen.find("label", "Save your project?") is not None, 'New asks "Save your project?"')
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "replace-question.png"))
    screen.click(cancel)
    wait_until("the question to close", lambda: screen.find("push button", "Cancel") is None, timeout=30)
    check(window_title(session, wid) == "Vellophone Studio [untitled*]", "after Cancel the title still reads [untitled*]")
    check(int(round(spin.queryValue().currentValue)) == 140, "after Cancel the tempo is still 140")
    screen.screenshot(os.path.join(args.out, "replace-cancelled.png"))

    generated = os.path.join(session.home, "generated")
    act(wait_until("the Save as entry", lambda: screen.find("menu item", "Save as", showing=False)))
    answer_file_dialog(screen, "Save file", generated)
    wait_until('"Saved generated.vlp."', lambda: screen.find("label", "Saved generated.vlp."), timeout=30)
    check(True, 'the status reads "Saved generated.vlp."')
    check(os.path.exists(generated + ".vlp") and not os.path.exists(generated), "Save as wrote generated.vlp")
    wait_until("the title", lambda: window_title(session, wid) == "Vellophone Studio [generated.vlp]", timeout=30)
    check(True, "the window is titled [generated.vlp]")

    # An edit let go: New with No loads the empty project.
    type_tempo(screen, wid, 150)
    wait_until("the edit", lambda: window_title(session, wid) == "Vellophone Studio [generated.vlp*]", timeout=30)
    act(wait_until("the Empty project entry", lambda: screen.find("menu item", "Empty project", showing=False)))
    screen.click(wait_until("the question", lambda: screen.find("push button", "No"), timeout=30))
    wait_until("the empty project", lambda: screen.find("label", "Template loaded."), timeout=30)
    wait_until("the untitled title", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=30)
    check(int(round(spin.queryValue().currentValue)) == 120, "No let the edit go: the empty project has tempo 120")
    quit_program(screen, process, wid, stderr_path)


def scenarios(args, session, screen):
    scenario_without_sound_server(args, session, screen)
    scenario_playing(args, session, screen)
    scenario_replacing_and_saving(args, session, screen)


if __name__ == "__main__":
    sys.exit(run(scenarios, ["--make-project"]))
