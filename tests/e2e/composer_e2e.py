#!/usr/bin/env python3
"""End to end: the notation composer in the real program under Xvfb, read as a screen reader reads it
(AT-SPI) and looked at in screenshots that go to the output folder.

Scenario: open a project made from a template with notes on three channels, open the composer from the
View menu: the "Composer" sub-window shows three strips of note glyphs (384 pixels high) on white, and
its ten tool buttons are named for screen readers. The Edit and Window menus open "Instruments" and
"Acknowledgements" in sub-windows of their own. Closing the composer closes them too; quitting leaves no
sanitizer report and exit code 0. Screenshots: composer, composer-dialogs, composer-closed.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window_e2e import (Failure, Screen, Session, check, log, quit_program, start_program,  # noqa: E402
                             wait_until)

STRIP_HEIGHT = 128
# Qt reports a tool button with a menu as a push button, a checkable one without as a check box.
BUTTON_ROLES = ("push button", "check box", "toggle button")
TRACKS = 3


def grab(session, x, y, width, height):
    """The screen's pixels in the rectangle, as rows of (r, g, b)."""
    raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                          "-depth", "8", "rgb:-"], env=session.env, check=True, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout
    rows = []
    for row in range(height):
        line = raw[row * width * 3:(row + 1) * width * 3]
        rows.append([tuple(line[i:i + 3]) for i in range(0, len(line), 3)])
    return rows


def coloured(pixel):
    r, g, b = pixel
    return max(r, g, b) - min(r, g, b) > 60


def trigger_menu_item(screen, name):
    item = wait_until("the menu item " + name, lambda: find_any(screen, "menu item", name), timeout=30)
    item.queryAction().doAction(0)


def find_any(screen, role, name):
    """Like Screen.find, but also items of closed menus (not showing)."""
    screen.pump()
    start = screen.application()
    stack = [start] if start else []
    while stack:
        node = stack.pop()
        try:
            if node.getRoleName() == role and node.name == name:
                return node
            if node.getRoleName() in ("tree table", "table", "tree"):
                continue
            stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        except Exception:
            continue
    return None


def scenario_composer(args, session, screen):
    log("== the composer on a template with notes")
    project = os.path.join(session.home, "composer.vlp")
    subprocess.run([args.make_project, args.template, project], check=True)
    stderr_path = os.path.join(args.out, "composer-stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the Play button", lambda: screen.find("push button", "Play"), timeout=60)

    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("key", "--clearmodifiers", "ctrl+o")
    wait_until("the open dialog", lambda: screen.find("dialog", "Open file"), timeout=30)
    time.sleep(0.3)
    screen.xdotool("type", "--delay", "5", project)
    screen.xdotool("key", "Return")
    wait_until("the project to open", lambda: screen.find("label", "Opened composer.vlp."), timeout=30)
    check(True, 'the status reads "Opened composer.vlp."')

    trigger_menu_item(screen, "Composer")
    wait_until("the composer sub-window", lambda: screen.find("frame", "Composer"), timeout=30)
    check(True, 'a sub-window titled "Composer" opened')
    for name in ("Clef", "Key signature", "Mezzo", "Dynamics", "Wedge", "Accidental", "Note", "Beam", "Rest", "Dot"):
        button = next((found for found in (find_any(screen, role, name) for role in BUTTON_ROLES) if found), None)
        if button is None:
            log(screen.dump())
        check(button is not None, 'the tool button "%s" is named for screen readers' % name)
    score = wait_until("the score display", lambda: screen.find("panel", "Score") or screen.find("filler", "Score")
                       or find_any(screen, "panel", "Score"), timeout=30)
    extents = score.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    log("score display at %d,%d size %dx%d" % (extents.x, extents.y, extents.width, extents.height))
    check(extents.height > TRACKS * STRIP_HEIGHT, "the display is taller than the three strips")

    def strips_drawn():
        rows = grab(session, extents.x, extents.y, extents.width, extents.height)
        inked = [sum(1 for pixel in row if coloured(pixel)) for row in rows]
        in_strips = sum(inked[:TRACKS * STRIP_HEIGHT])
        below = sum(inked[TRACKS * STRIP_HEIGHT + 2:])
        return (in_strips, below) if in_strips > extents.width * 20 else None

    in_strips, below = wait_until("the rendered strips", strips_drawn, timeout=60, interval=0.2)
    check(in_strips > 0, "the three strips hold coloured glyphs (%d coloured pixels)" % in_strips)
    check(below == 0, "the display is white below the strips")
    screen.screenshot(os.path.join(args.out, "composer.png"))

    trigger_menu_item(screen, "Instruments...")
    wait_until("the instruments sub-window", lambda: screen.find("frame", "Instruments"), timeout=30)
    check(screen.find("page tab", "Tone") is not None, 'the Instruments dialog shows its "Tone" tab')
    trigger_menu_item(screen, "Acknowledgements")
    wait_until("the acknowledgements sub-window", lambda: screen.find("frame", "Acknowledgements"), timeout=30)
    check(True, "the Acknowledgements dialog opened in a sub-window")
    screen.screenshot(os.path.join(args.out, "composer-dialogs.png"))

    # Closing the composer's sub-window (its title bar's close button) takes its dialogs with it.
    composer = screen.find("frame", "Composer")
    frame = composer.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    log("composer sub-window at %d,%d size %dx%d" % (frame.x, frame.y, frame.width, frame.height))
    screen.xdotool("mousemove", "--sync", str(frame.x + frame.width - 12), str(frame.y + 11))
    screen.xdotool("click", "1")
    wait_until("the composer to close", lambda: screen.find("frame", "Composer") is None, timeout=30)
    check(True, "the composer's sub-window closed")
    wait_until("its dialogs to close", lambda: screen.find("frame", "Acknowledgements") is None
               and screen.find("frame", "Instruments") is None, timeout=30)
    check(True, "its dialogs' sub-windows closed with it")
    screen.screenshot(os.path.join(args.out, "composer-closed.png"))

    errors = quit_program(screen, process, wid, stderr_path)
    check("QThread: Destroyed while thread is still running" not in errors, "no thread was left running")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--make-project", required=True)
    parser.add_argument("--template", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    root = tempfile.mkdtemp(prefix="vello-composer-e2e-")
    session = Session(root)
    try:
        session.start_display()
        session.start_bus()
        screen = Screen(session, "vellophone-studio")
        scenario_composer(args, session, screen)
    except Failure as failure:
        log("FAILED: %s" % failure)
        return 1
    finally:
        session.stop()
    log("composer end to end: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
