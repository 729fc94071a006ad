#!/usr/bin/env python3
"""End to end: the notation composer in the real program under Xvfb, read as a screen reader reads it
(AT-SPI) and looked at in screenshots that go to the output folder.

Scenario: open a project made from a template with notes on three channels, open the composer from the
View menu: the "Composer" sub-window shows three strips of note glyphs (384 pixels high) on white, and
its ten tool buttons are named for screen readers. The Edit and Window menus open "Instruments" and
"Acknowledgements" in sub-windows of their own. Closing the composer closes them too; quitting leaves no
sanitizer report and exit code 0. Screenshots: composer, composer-dialogs, composer-closed.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import check, log, open_project, quit_program, run, start_program, wait_until  # noqa: E402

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


def trigger_menu_item(screen, name, root):
    item = wait_until("the menu item " + name, lambda: find_any(screen, "menu item", name, root), timeout=30)
    item.queryAction().doAction(0)


def find_any(screen, role, name, root):
    """Like Screen.find within `root`, but also items of closed menus (not showing). Scoped: the whole
    program's tree (rack rows, playlist) is large, and each step of a walk is a call into the program."""
    screen.pump()
    stack = [root] if root else []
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


def sub_windows(screen, area):
    """The editor area's sub-windows by title: its children, a shallow look that stays cheap."""
    screen.pump()
    found = {}
    try:
        for index in range(area.childCount):
            child = area.getChildAtIndex(index)
            if child is not None and child.getRoleName() == "frame" and child.getState().contains(
                    screen.pyatspi.STATE_SHOWING):
                found[child.name] = child
    except Exception:
        # A sub-window being torn down may fail to answer: unknown, not absent.
        return None
    return found


def main_menu_bar(screen):
    """The main window's own menu bar: a child of its frame (the playlist has one of its own, deeper in)."""
    screen.pump()
    application = screen.application()
    try:
        for window in (application.getChildAtIndex(i) for i in range(application.childCount)):
            if window.getRoleName() != "frame" or not window.name.startswith("Vellophone Studio"):
                continue
            for child in (window.getChildAtIndex(i) for i in range(window.childCount)):
                if child.getRoleName() == "menu bar":
                    return child
    except Exception:
        pass
    return None


def extents(screen, accessible):
    return accessible.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)


def inside(box, x, y):
    return box.x <= x < box.x + box.width and box.y <= y < box.y + box.height


def glide(screen, x, y):
    """Moves the pointer to (x, y) in two steps, as a hand does. A sub-window's title bar finds the button
    under the pointer on a move; a single jump just after a click on the title bar is not taken as one."""
    screen.xdotool("mousemove", "--sync", str(x - 30), str(y))
    screen.xdotool("mousemove", "--sync", str(x), str(y))


def uncovered_title_point(screen, frame, others):
    """A point on the frame's title bar that none of the others covers, or None."""
    box = extents(screen, frame)
    covering = [extents(screen, other) for other in others]
    for x in range(box.x + 30, box.x + box.width - 60, 10):
        if not any(inside(other, x, box.y + 11) for other in covering):
            return x, box.y + 11
    return None


def scenario_composer(args, session, screen):
    log("== the composer on a template with notes")
    project = os.path.join(session.home, "composer.vlp")
    subprocess.run([args.make_project, args.template, project], check=True)
    stderr_path = os.path.join(args.out, "composer-stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the Play button", lambda: screen.find("push button", "Play"), timeout=60)

    open_project(screen, wid, project)

    # Searches stay inside the editor area, the composer or one menu bar: the rack and the playlist are open too.
    area = wait_until("the editor area", lambda: screen.find("layered pane", "Editors"), timeout=30)
    menu_bar = wait_until("the main menu bar", lambda: main_menu_bar(screen), timeout=30)
    trigger_menu_item(screen, "Composer", menu_bar)
    composer = wait_until("the composer sub-window", lambda: (sub_windows(screen, area) or {}).get("Composer"),
                          timeout=30)
    check(True, 'a sub-window titled "Composer" opened')
    for name in ("Clef", "Key signature", "Mezzo", "Dynamics", "Wedge", "Accidental", "Note", "Beam", "Rest", "Dot"):
        button = next((found for found in (find_any(screen, role, name, composer) for role in BUTTON_ROLES)
                       if found), None)
        if button is None:
            log(screen.dump())
        check(button is not None, 'the tool button "%s" is named for screen readers' % name)
    score = wait_until("the score display", lambda: find_any(screen, "panel", "Score", composer)
                       or find_any(screen, "filler", "Score", composer), timeout=30)
    box = extents(screen, score)
    log("score display at %d,%d size %dx%d" % (box.x, box.y, box.width, box.height))
    check(box.height > TRACKS * STRIP_HEIGHT, "the display is taller than the three strips")

    def strips_drawn():
        rows = grab(session, box.x, box.y, box.width, box.height)
        inked = [sum(1 for pixel in row if coloured(pixel)) for row in rows]
        in_strips = sum(inked[:TRACKS * STRIP_HEIGHT])
        below = sum(inked[TRACKS * STRIP_HEIGHT + 2:])
        return (in_strips, below) if in_strips > box.width * 20 else None

    in_strips, below = wait_until("the rendered strips", strips_drawn, timeout=60, interval=0.2)
    check(in_strips > 0, "the three strips hold coloured glyphs (%d coloured pixels)" % in_strips)
    check(below == 0, "the display is white below the strips")
    screen.screenshot(os.path.join(args.out, "composer.png"))

    trigger_menu_item(screen, "Instruments...", composer)
    instruments = wait_until("the instruments sub-window",
                             lambda: (sub_windows(screen, area) or {}).get("Instruments"), timeout=30)
    check(screen.find("page tab", "Tone", root=instruments) is not None,
          'the Instruments dialog shows its "Tone" tab')
    trigger_menu_item(screen, "Acknowledgements", composer)
    wait_until("the acknowledgements sub-window", lambda: "Acknowledgements" in (sub_windows(screen, area) or {}),
               timeout=30)
    check(True, "the Acknowledgements dialog opened in a sub-window")
    screen.screenshot(os.path.join(args.out, "composer-dialogs.png"))

    # Closing the composer's sub-window (its title bar's close button) takes its dialogs with it. The dialogs
    # opened over it and may cover the button: a click on a part of its title bar they leave free raises it
    # first (the rack and the playlist opened before it, so they lie below).
    windows = sub_windows(screen, area)
    dialogs = [windows[title] for title in ("Instruments", "Acknowledgements")]
    spot = uncovered_title_point(screen, composer, dialogs)
    if spot is None:
        # They cover all of its title bar: they go aside by theirs, staying open (they are to close with it).
        for dialog in dialogs:
            box = extents(screen, dialog)
            glide(screen, box.x + box.width // 2, box.y + 11)
            screen.xdotool("mousedown", "1")
            glide(screen, box.x + box.width // 2 + 400, box.y + 500)
            screen.xdotool("mouseup", "1")
        spot = uncovered_title_point(screen, composer, dialogs)
    check(spot is not None, "part of the composer's title bar can be clicked")
    glide(screen, *spot)
    screen.xdotool("click", "1")
    wait_until("the composer to come to the front",
               lambda: composer.getState().contains(screen.pyatspi.STATE_FOCUSED), timeout=30)
    frame = extents(screen, composer)
    log("composer sub-window at %d,%d size %dx%d" % (frame.x, frame.y, frame.width, frame.height))
    glide(screen, frame.x + frame.width - 12, frame.y + 11)
    screen.xdotool("click", "1")

    def closed(*titles):
        # None while the tree cannot be read: a frame being torn down may fail to answer.
        windows = sub_windows(screen, area)
        return windows is not None and not any(title in windows for title in titles)

    wait_until("the composer to close", lambda: closed("Composer"), timeout=30)
    check(True, "the composer's sub-window closed")
    wait_until("its dialogs to close", lambda: closed("Acknowledgements", "Instruments"), timeout=30)
    check(True, "its dialogs' sub-windows closed with it")
    screen.screenshot(os.path.join(args.out, "composer-closed.png"))

    errors = quit_program(screen, process, wid, stderr_path)
    check("QThread: Destroyed while thread is still running" not in errors, "no thread was left running")


if __name__ == "__main__":
    sys.exit(run(scenario_composer, ["--make-project", "--template"], prefix="vello-composer-e2e-"))
