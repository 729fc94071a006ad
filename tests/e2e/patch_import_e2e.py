#!/usr/bin/env python3
"""End to end: FM patch import and the YM2413 globals in the real program under Xvfb, sounding through real
PortAudio into a private PulseAudio null sink (the set-up of e2e_support.py).

Scenario: a template with a tune on its FM channel is rendered to VGM by the program's own compiler and
saved as a project. The project is opened; Tools > Import FM Patches > OPN opens the VGM; the table lists
the tune's patch as "Patch 001" with both octaves; the patch goes to a new channel, then onto the tune's
channel, and Play is heard on the sink. Edit > Globals > Melody switches the patch set to OPLL-B (its names
listed) and Ctrl+Z switches it back. Screenshots: the import table and the melody globals with the OPL
editor.
"""

import os
import subprocess
import sys
import time

import e2e_support as base  # noqa: E402
from e2e_support import Failure, answer_file_dialog, check, log, open_project, run, wait_until  # noqa: E402


def find_where(screen, predicate, root=None):
    """The first accessible for which predicate(node) holds, table cells and hidden ones included."""
    return screen.walk(predicate, root, showing=False, tables=True, first=True)


def trigger(accessible):
    """Runs an entry's action; one that opens a modal dialog answers only when the dialog closes."""
    try:
        accessible.queryAction().doAction(0)
    except Exception:
        pass


def scenario(args, session, screen):
    session.start_pulse()
    song = os.path.join(session.home, "tune.vgm")
    project = os.path.join(session.home, "tune.vlp")
    made = subprocess.run([args.make_song, args.template, song, project], check=True, stdout=subprocess.PIPE)
    fm_channel = int(made.stdout.decode().split()[-1])
    recorder = base.Recorder(session, os.path.join(args.out, "monitor.raw"))

    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = base.start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: base.window_title(session, wid) == "Vellophone Studio [untitled]")
    wait_until("the Play button", lambda: screen.find("push button", "Play"), timeout=30)

    open_project(screen, wid, project)

    # Tools > Import FM Patches > OPN, then its own File > Open.
    opn = wait_until("the OPN import entry",
                     lambda: screen.find("menu item", "OPN (Vellophone Apex, Kestrel)", showing=False))
    opn.queryAction().doAction(0)
    window = wait_until("the import window", lambda: screen.find("frame", "Import FM Patches"), timeout=30)
    entry = wait_until("the import window's Open", lambda: screen.find("menu item", "Open", root=window,
                                                                          showing=False))
    trigger(entry)
    answer_file_dialog(screen, "Open file", song)
    wait_until("the patch list", lambda: find_where(
        screen, lambda n: n.getRoleName() == "status bar" and n.name.endswith("found in tune.vgm."), window),
        timeout=30)
    cells = []

    def table_cells():
        del cells[:]
        table = screen.find("table", "Patches", root=window)
        if table is None:
            return False
        for index in range(table.childCount):
            child = table.getChildAtIndex(index)
            if child is not None and child.getRoleName() == "table cell":
                cells.append(child.name)
        return "Patch 001" in cells

    wait_until("the table rows", table_cells, timeout=30)
    log("table cells: %s" % cells)
    octaves = cells[cells.index("Patch 001") + 1]
    check(len(octaves.split(", ")) == 2, 'the tune\'s patch reads "Patch 001" at its two octaves (%s)' % octaves)
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "import-table.png"))

    # Select the row and send it to a new channel: the rack lists it under its name.
    table = screen.find("table", "Patches", root=window)
    first = find_where(screen, lambda n: n.getRoleName() == "table cell" and n.name == "Patch 001", table)
    screen.click(first)
    screen.click(screen.find("radio button", "New channel", root=window))
    screen.click(screen.find("push button", "Send", root=window))
    wait_until("the new channel in the rack", lambda: find_where(
        screen, lambda n: n.name == "Patch 001" and n.getRoleName() != "table cell"), timeout=30)
    check(True, "Send to a new channel added a channel named after the patch")

    # Then onto the tune's own channel, and play it.
    screen.click(screen.find("radio button", "Channel:", root=window))
    number = screen.find("spin button", root=window)
    number.queryValue().currentValue = float(fm_channel)
    wait_until("the channel number", lambda: int(number.queryValue().currentValue) == fm_channel)
    screen.click(screen.find("push button", "Send", root=window))
    time.sleep(0.3)
    transport = base.Transport(screen)
    transport.play()
    transport.wait_end()
    transport.close()
    time.sleep(0.5)
    samples = recorder.stop()
    # A loaded machine's sound server drops bits of a tune: a gap of up to a quarter of a second is bridged.
    first_frame, last_frame = base.loudest_stretch(samples, gap=base.RATE // 4)
    check(first_frame is not None, "the sink heard the tune with the imported patch")
    log("heard for %.3f s" % ((last_frame - first_frame) / base.RATE))
    check(last_frame - first_frame >= base.RATE // 2, "the tune sounded for at least half a second")

    # Edit > Globals > Melody: OPLL-B and back with undo.
    melody = wait_until("the Melody globals entry", lambda: screen.find("menu item", "Melody", showing=False))
    melody.queryAction().doAction(0)
    globals_window = wait_until("the melody globals", lambda: screen.find("frame", "Melody Globals"), timeout=30)
    wait_until("the standard names", lambda: screen.find("list item", "Flute", root=globals_window,
                                                          showing=False), timeout=30)
    combo = find_where(screen, lambda n: n.getRoleName() == "combo box" and n.name != "Envelope type",
                       globals_window)
    if combo is None:
        raise Failure("no patch-set chooser")
    screen.click(combo)
    time.sleep(0.5)
    screen.xdotool("key", "End")
    screen.xdotool("key", "Return")
    wait_until("the OPLL-B names", lambda: screen.find("list item", "Noise", root=globals_window, showing=False),
               timeout=30)
    check(screen.find("list item", "Flute", root=globals_window, showing=False) is None,
          "OPLL-B lists its own names (Noise, no Flute)")
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "melody-globals.png"))
    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("key", "--clearmodifiers", "ctrl+z")
    wait_until("the standard names again", lambda: screen.find("list item", "Flute", root=globals_window,
                                                                showing=False), timeout=30)
    check(True, "undo switched the patch set back to OPLL")

    base.quit_program(screen, process, wid, stderr_path, answer="No", if_asked=True)


if __name__ == "__main__":
    sys.exit(run(scenario, ["--make-song", "--template"]))
