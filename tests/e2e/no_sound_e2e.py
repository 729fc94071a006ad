#!/usr/bin/env python3
"""End to end: the real program on a machine with no sound card and no sound server (PortAudio finds no
device), read as a screen reader reads it (AT-SPI) and driven by real input events (xdotool).

Scenario: at start the status says that no audio output was found and nothing can be heard. After a
template is loaded, Play says it again; the button goes on offering Play, no song is compiled and the
position stays at 01:01. After Stop ("Ready."), a key pressed with the mouse on the FM editor's keyboard
says it again. The Settings' output page says why its list is empty. On quitting, stderr holds the
program's own message, once, and nothing of PortAudio's. Screenshots: start, play, key, settings.
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Transport, act, check, log, quit_program, run, start_program, wait_until,  # noqa: E402
                         window_title)
from fm_editor_e2e import extents, key_point  # noqa: E402

NOTHING = "No audio output was found: nothing can be heard."
WHY = "No audio output was found: no sound card or sound server answered, so the emulator cannot be heard."
SAID_ON_STDERR = "Audio output: no audio output device was found; nothing can be heard"


def scenario(args, session, screen):
    session.start_without_sound()
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)
    screen.xdotool("windowsize", "--sync", wid, "1900", "1150")
    screen.xdotool("windowmove", "--sync", wid, "0", "0")

    wait_until("the status at start", lambda: screen.find("label", NOTHING), timeout=60)
    check(True, 'at start the status reads "%s"' % NOTHING)
    position = screen.find("lcd number", "Position") or screen.find("label", "Position")
    check(position is not None and position.description == "01:01", "the position display reads 01:01")
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "start.png"))

    # File > From template > FM + PSG: the status says so, and then Play has something to say again.
    act(wait_until("the FM + PSG entry", lambda: screen.find("menu item", "FM + PSG", showing=False), timeout=30))
    wait_until("the template", lambda: screen.find("label", "Template loaded."), timeout=30)

    log("== Play")
    transport = Transport(screen)
    seen = screen.listen_for_label_names()
    screen.click(transport.button)
    wait_until("the status at Play", lambda: screen.find("label", NOTHING), timeout=30)
    check(True, 'at Play the status reads "%s"' % NOTHING)
    # The status and the button are set in the same turn of the program's event loop.
    check(transport.watch.read() == "Play" and transport.watch.changes == 0,
          "the button still offers Play (its name read %s)" % transport.watch.values)
    check(screen.find("push button", "Pause") is None, "no button offers Pause")
    check("Compiling song..." not in seen, "no song was compiled (status changes: %s)" % seen)
    check(position.description == "01:01", "the position display still reads 01:01")
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "play.png"))
    transport.close()

    screen.click(wait_until("the Stop button", lambda: screen.find("push button", "Stop"), timeout=30))
    wait_until("Ready.", lambda: screen.find("label", "Ready."), timeout=30)

    log("== a live key")
    row = wait_until("the FM 1 row", lambda: screen.find("check box", "FM 1"), timeout=30)
    # A click on the selected row lets it go: it is let go first, then selected.
    if row.getState().contains(screen.pyatspi.STATE_CHECKED):
        screen.click(row)
        wait_until("the row to be let go", lambda: not row.getState().contains(screen.pyatspi.STATE_CHECKED),
                   timeout=30)
    screen.click(row)
    frame = wait_until("the FM editor", lambda: screen.find("frame", "FM 1: FM"), timeout=30)
    keyboard = wait_until("the keyboard", lambda: screen.named("Keyboard", frame, last_child_first=True), timeout=30)
    check(screen.find("label", "Ready.") is not None, 'opening the editor left the status at "Ready."')
    x, y = key_point(extents(screen, keyboard), 57)
    screen.xdotool("mousemove", "--sync", str(x), str(y))
    screen.xdotool("mousedown", "1")
    wait_until("the status at a key", lambda: screen.find("label", NOTHING), timeout=30)
    check(True, 'a key pressed on the keyboard sets the status to "%s"' % NOTHING)
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "key.png"))
    screen.xdotool("mouseup", "1")

    log("== the output page")
    act(wait_until("the Settings entry", lambda: screen.find("menu item", "Settings", showing=False), timeout=30))
    outputs = wait_until("the output page", lambda: screen.find("panel", "Emulator Output Device"), timeout=30)
    wait_until("the page's explanation", lambda: screen.find("label", WHY, root=outputs), timeout=30)
    check(True, 'the output page says "%s"' % WHY)
    combo = screen.find("combo box", "Output device", root=outputs)
    entries = combo.getChildAtIndex(0) if combo is not None and combo.childCount else None
    check(entries is not None and entries.getRoleName() == "list" and entries.childCount == 0,
          "the output list is empty")
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "settings.png"))
    screen.click(wait_until("the Cancel button", lambda: screen.find("push button", "Cancel"), timeout=30))
    wait_until("the settings to close", lambda: screen.find("panel", "Emulator Output Device") is None, timeout=30)

    errors = quit_program(screen, process, wid, stderr_path, answer="No", if_asked=True)
    lines = errors.splitlines()
    check(lines.count(SAID_ON_STDERR) == 1, 'stderr says "%s" once' % SAID_ON_STDERR)
    check("PortAudio error" not in errors, "nothing of PortAudio's own is on stderr")


if __name__ == "__main__":
    sys.exit(run(scenario, prefix="vello-e2e-no-sound-"))
