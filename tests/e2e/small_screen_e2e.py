#!/usr/bin/env python3
"""End to end: the real program started for the first time on a laptop's screen of 1366 by 768, under Xvfb,
read as a screen reader reads it (AT-SPI) and driven with real input events (xdotool).

Scenario: the main window's frame lies wholly on the screen (its geometry as the X server has it), and so do
the transport's Song, Tempo, time signature and position display (their extents as a screen reader reads
them). Globals > Melody opens its window inside the editor area, as far as its size allows (a window wider
or taller than the area opens at its top left, and the area scrolls); File > From template > FM + PSG and a
click on the rack's "FM 1" (Melody Globals closed, as it lies over the rack) open the FM editor so too. Screenshots: the start, Melody Globals, the FM editor.
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Failure, act, check, log, quit_program, run, start_program, wait_until, window_title  # noqa: E402

WIDTH, HEIGHT = 1366, 768


def extents(screen, node):
    box = node.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def inside(box, outer):
    x, y, width, height = box
    left, top, outer_width, outer_height = outer
    return left <= x and top <= y and x + width <= left + outer_width and y + height <= top + outer_height


def window_geometry(screen, wid):
    """The window's place and size as the X server has them."""
    said = dict(line.split("=", 1) for line in screen.xdotool("getwindowgeometry", "--shell", wid).splitlines())
    return int(said["X"]), int(said["Y"]), int(said["WIDTH"]), int(said["HEIGHT"])


def placed_in(screen, what, node, area_box):
    """A window opened in the editor area: its top left corner and title bar lie in the area, and it lies
    wholly inside it unless it is larger (the area then scrolls)."""
    box = extents(screen, node)
    log("%s at %d,%d %dx%d" % ((what,) + box))
    x, y, width, height = box
    left, top, area_width, area_height = area_box
    check(inside((x, y, min(width, area_width), min(height, area_height)), area_box),
          "%s opens inside the editor area, as far as its size allows" % what)
    return box


def on_screen(screen, what, node):
    box = extents(screen, node)
    log("%s at %d,%d %dx%d" % ((what,) + box))
    check(inside(box, (0, 0, WIDTH, HEIGHT)), "%s is on the screen" % what)
    return box


def scenario(args, session, screen):
    session.start_pulse()
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)
    try:
        wait_until("the Play button", lambda: screen.find("push button", "Play"), timeout=30)
    except Failure:
        log(screen.dump())
        raise

    geometry = window_geometry(screen, wid)
    log("main window at %d,%d %dx%d" % geometry)
    check(inside(geometry, (0, 0, WIDTH, HEIGHT)), "the main window lies wholly on the %dx%d screen" % (WIDTH, HEIGHT))

    song = wait_until("the Song button", lambda: screen.find("radio button", "Song"), timeout=30)
    on_screen(screen, "Song", song)
    tempo = screen.walk(lambda node: node.getRoleName() == "spin button" and node.name.startswith("Tempo"), first=True)
    check(tempo is not None, "the Tempo box is read")
    on_screen(screen, "Tempo", tempo)
    signature = screen.walk(lambda node: node.getRoleName() == "spin button" and node.name.startswith("Time signature"),
                            first=True)
    check(signature is not None, "the time signature box is read")
    on_screen(screen, "the time signature", signature)
    position = screen.find("lcd number", "Position") or screen.find("label", "Position")
    check(position is not None, "the position display is read")
    on_screen(screen, "the position display", position)
    area = screen.find("layered pane", "Editors")
    check(area is not None, "the editor area is read")
    area_box = on_screen(screen, "the editor area", area)
    rack = wait_until("the rack", lambda: screen.find("frame", "Channels"), timeout=30)
    on_screen(screen, "the rack", rack)
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "start.png"))

    act(wait_until("the Melody entry", lambda: screen.find("menu item", "Melody", showing=False), timeout=30))
    # Wider than the editor area here: a part of it lies under the area's scroll bar.
    melody = wait_until("Melody Globals", lambda: screen.find("frame", "Melody Globals", showing=False), timeout=30)
    placed_in(screen, "Melody Globals", melody, area_box)
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "melody-globals.png"))
    # It lies over the rack: closed with its File > Close.
    act(wait_until("its Close entry", lambda: screen.find("menu item", "Close", root=melody, showing=False), timeout=30))
    wait_until("Melody Globals to close", lambda: screen.find("frame", "Melody Globals", showing=False) is None,
               timeout=30)

    act(wait_until("the FM + PSG entry", lambda: screen.find("menu item", "FM + PSG", showing=False), timeout=30))
    row = wait_until("the FM 1 row", lambda: screen.find("check box", "FM 1"), timeout=30)
    # A click on the selected row lets it go: it is let go first, then selected.
    if row.getState().contains(screen.pyatspi.STATE_CHECKED):
        screen.click(row)
        wait_until("the row to be let go", lambda: not row.getState().contains(screen.pyatspi.STATE_CHECKED),
                   timeout=30)
    screen.click(row)
    editor = wait_until("the FM editor", lambda: screen.find("frame", "FM 1: FM", showing=False), timeout=30)
    placed_in(screen, "the FM editor", editor, area_box)
    time.sleep(0.3)
    screen.screenshot(os.path.join(args.out, "fm-editor.png"))

    quit_program(screen, process, wid, stderr_path)


if __name__ == "__main__":
    sys.exit(run(scenario, screen_size="%dx%d" % (WIDTH, HEIGHT)))
