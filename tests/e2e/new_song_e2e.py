#!/usr/bin/env python3
"""End to end: a song begun in an empty project on the real program under Xvfb, sounding through real
PortAudio into a private PulseAudio null sink whose monitor is recorded; driven with real input events
(xdotool) and read as a screen reader reads it (AT-SPI). The session set-up is e2e_support's.

Scenario: File > New > Empty project; + a channel made FM, + a channel made Melody: the status bar says
that FM channels are silent while OPLL channels are there, and the FM channel's name button says so when
the pointer rests on it. A key on the FM editor's keyboard is silent; the Melody channel deleted, the same
key is heard at once, without Play or Stop. A note drawn in the FM channel's piano roll under a loop
dragged on its ruler: Play, and the sink hears it (the delay is logged; the bench measures it). Then
Settings, Edit Styles, the four Globals and the media player open one after another, each wholly inside
the editor area under its whole title, Edit Styles at its form's size. First of all, in a window of a
laptop's size, File > New > From template > FM + Rhythm + SSG: the rack of 18 rows keeps inside the editor
area and its scroll bar brings the last row, Noise, into sight. Screenshots: the rack scrolled to Noise,
the rack with the silenced FM channel, the looping roll, all the tool windows open.
"""

import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (RATE, Failure, Recorder, Transport, act, check, log, quit_program, run,  # noqa: E402
                         start_program, wait_until, window_title)
from fm_editor_e2e import key_point, loud_range  # noqa: E402
from piano_roll_e2e import PIXELS_PER_BEAT, editor_point, open_roll, scroll_to_known_height  # noqa: E402

SILENCE_TEXT = "FM channels are silent while the project has OPLL channels."
# The entries of a rack row's menu a keyboard reaches from the top: Piano roll, Move up, Move down, the two
# fills, then the types Tone, Noise, FM, SSG, Melody.
MENU_DOWNS = {"FM": 8, "Melody": 10}
# A on the editor's keyboard.
KEY = 57
NOT_ROWS = ("Step keys", "Step velocities")


def extents(screen, node):
    box = node.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def rack_rows(screen):
    """The name buttons of the rack's rows, top to bottom (checkable: read as check boxes)."""
    rack = screen.find("frame", "Channels")
    if rack is None:
        return []
    # The lamps and steps are check boxes too: a name button's description says that it opens the editor.
    found = screen.walk(lambda node: node.getRoleName() == "check box" and node.name not in NOT_ROWS
                        and "open its editor" in node.description, rack)
    return sorted(found, key=lambda node: extents(screen, node)[1])


def row_menu(screen, wid, row, keys, done, what):
    """Opens a row's menu with the right button and picks an entry with the keyboard (the menu runs
    modally, out of the screen reader's reach); keys sent before a loaded machine shows the menu are lost,
    so the menu is opened again until `done` holds."""
    x, y, width, height = extents(screen, row)
    for attempt in range(4):
        screen.xdotool("windowfocus", "--sync", wid)
        screen.xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2))
        time.sleep(0.2)
        screen.xdotool("click", "3")
        time.sleep(0.5 * (attempt + 1))
        for key in keys:
            screen.xdotool("key", key)
        try:
            return wait_until(what, done, timeout=20 if attempt < 3 else 60)
        except Failure:
            if attempt == 3:
                raise
            log("%s did not happen; the menu again" % what)
            screen.xdotool("key", "Escape")


def add_typed_channel(screen, wid, kind):
    """+ a channel, made of the type from its menu: the type's editor opens for it. Returns its name."""
    before = [row.name for row in rack_rows(screen)]
    screen.click(wait_until("the Add channel button", lambda: screen.find("push button", "Add channel"), timeout=30))
    row = wait_until("the new row", lambda: (lambda rows: rows[-1] if len(rows) == len(before) + 1 else None)(
        rack_rows(screen)), timeout=30)
    name = row.name
    title = "%s: %s" % (name, kind)
    row_menu(screen, wid, row, ["Down"] * MENU_DOWNS[kind] + ["Return"],
             lambda: screen.find("frame", title), 'the editor "%s"' % title)
    check(True, 'the new channel "%s" made %s opened "%s"' % (name, kind, title))
    return name


def hold_key(session, screen, keyboard, path, until_heard, seconds):
    """Holds a key of the editor's keyboard with the mouse while the sink is recorded: until the sink has
    heard it (at most `seconds`), or for `seconds` to show it stays silent. Returns the samples and the
    seconds from the press to the first sound heard (None when silent)."""
    x, y = key_point(extents(screen, keyboard), KEY)
    recorder = Recorder(session, path)
    time.sleep(0.5)
    screen.xdotool("mousemove", "--sync", str(x), str(y))
    pressed_frame = len(recorder.samples()) // 2
    screen.xdotool("mousedown", "1")

    def heard():
        first, last = loud_range(recorder.samples())
        return first is not None and last - first >= RATE // 4

    if until_heard:
        try:
            wait_until("the key on the sink", heard, timeout=seconds, interval=0.1)
        except Failure:
            pass
    else:
        time.sleep(seconds)
    screen.xdotool("mouseup", "1")
    time.sleep(0.5)
    samples = recorder.stop()
    first, _ = loud_range(samples)
    delay = None if first is None else max(0, first - pressed_frame) / RATE
    return samples, delay


def scenario_silence_said(args, session, screen, wid):
    """An FM and an OPLL channel in one project: the status bar and the FM row say the FM channel is
    silent. Returns the two channels' names."""
    log("== FM beside OPLL: said")
    act(wait_until("the Empty project entry", lambda: screen.find("menu item", "Empty project", showing=False),
                   timeout=30))
    wait_until("the empty rack", lambda: screen.find("frame", "Channels") and not rack_rows(screen), timeout=30)
    check(True, "File > New > Empty project leaves the rack empty")
    fm = add_typed_channel(screen, wid, "FM")
    check(screen.find("label", SILENCE_TEXT) is None, "an FM channel alone is not said to be silent")
    melody = add_typed_channel(screen, wid, "Melody")
    wait_until("the status", lambda: screen.find("label", SILENCE_TEXT), timeout=30)
    check(True, 'the status reads "%s"' % SILENCE_TEXT)

    # The pointer resting on the FM name button shows why it looks disabled.
    button = next(row for row in rack_rows(screen) if row.name == fm)
    log("the FM name button's accessible description: %r" % button.description)
    x, y, width, height = extents(screen, button)
    moves = [0]

    def tip():
        found = screen.find("tool tip", SILENCE_TEXT) or screen.find("tool tip")
        if found is None:
            # A tip shows once the pointer has come to rest over the button: it comes in again now and then,
            # in case a loaded machine missed the first arrival.
            if moves[0] % 3 == 0:
                screen.xdotool("mousemove", "--sync", str(x + width // 2), str(y + height + 40))
                screen.xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2 + moves[0] % 2))
            moves[0] += 1
        return found

    shown = wait_until("the FM button's tool tip", tip, timeout=60, interval=0.5)
    check(shown.name == SILENCE_TEXT, 'the FM name button\'s tool tip reads "%s" (read %r)' % (SILENCE_TEXT,
                                                                                               shown.name))
    screen.screenshot(os.path.join(args.out, "fm-silenced.png"))
    screen.xdotool("mousemove", "0", "0")
    return fm, melody


def scenario_device_follows(args, session, screen, wid, fm, melody):
    """The FM editor's key is silent beside the OPLL channel and heard at once when that channel is
    deleted, with no Play or Stop between."""
    log("== FM beside OPLL: silent, then heard once the OPLL channel is gone")
    editor = wait_until("the FM editor", lambda: screen.find("frame", "%s: FM" % fm), timeout=30)
    # Opened after it, the melody editor may lie over it: the FM row brings its editor to the front.
    row = next(row for row in rack_rows(screen) if row.name == fm)
    if row.getState().contains(screen.pyatspi.STATE_CHECKED):
        screen.click(row)
        wait_until("the row to be let go", lambda: not row.getState().contains(screen.pyatspi.STATE_CHECKED),
                   timeout=30)
    screen.click(row)
    editor = wait_until("the FM editor", lambda: screen.find("frame", "%s: FM" % fm), timeout=30)
    time.sleep(0.5)
    keyboard = wait_until("the editor's keyboard", lambda: screen.named("Keyboard", editor, last_child_first=True),
                          timeout=30)
    # Three seconds: a sound a loaded machine delays would still arrive within them.
    samples, delay = hold_key(session, screen, keyboard, os.path.join(args.out, "key-beside-opll.raw"), False, 3.0)
    check(delay is None, "the FM key is silent while the project has an OPLL channel")

    melody_row = next(row for row in rack_rows(screen) if row.name == melody)
    # The menu's last entry: Delete.
    row_menu(screen, wid, melody_row, ["Up", "Return"],
             lambda: melody not in [row.name for row in rack_rows(screen)], "the Melody row to go")
    check(screen.find("push button", "Play") is not None, "nothing plays: no Play or Stop came between")
    editor = wait_until("the FM editor", lambda: screen.find("frame", "%s: FM" % fm), timeout=30)
    keyboard = screen.named("Keyboard", editor, last_child_first=True)
    samples, delay = hold_key(session, screen, keyboard, os.path.join(args.out, "key-alone.raw"), True, 30.0)
    check(delay is not None, "the same key is heard once the OPLL channel is deleted")
    log("the key was heard %.3f s after the press" % delay)
    button = next(row for row in rack_rows(screen) if row.name == fm)
    bx, by, bw, bh = extents(screen, button)

    def tip():
        screen.xdotool("mousemove", "--sync", str(bx + bw // 2), str(by + bh + 40))
        screen.xdotool("mousemove", "--sync", str(bx + bw // 2), str(by + bh // 2))
        return wait_until("a tool tip", lambda: screen.find("tool tip"), timeout=3.0, interval=0.2)

    shown = None
    for _ in range(20):
        try:
            shown = tip()
            break
        except Failure:
            pass
    check(shown is not None and shown.name != SILENCE_TEXT,
          "the FM name button no longer says it is silent (its tip reads %r)" % (shown and shown.name))
    screen.xdotool("mousemove", "0", "0")


def scenario_loop_start(args, session, screen, wid, fm):
    """A loop dragged on the piano roll's ruler over a note: Play is heard."""
    log("== a loop played")
    frame = open_roll(screen, wid, fm)
    editor = wait_until("the editing area", lambda: screen.named("Timeline", frame, last_child_first=True), timeout=30)
    scroll_to_known_height(screen, editor)
    x, y = editor_point(screen, editor, KEY, 0.0)
    screen.xdotool("mousemove", "--sync", str(x), str(y))
    screen.xdotool("click", "1")
    time.sleep(0.3)
    ruler = wait_until("the ruler", lambda: screen.named("Ruler", frame, last_child_first=True), timeout=30)
    rx, ry, _, _ = extents(screen, ruler)
    start_x, end_x = rx + 2, rx + 2 * PIXELS_PER_BEAT + 2
    screen.xdotool("mousemove", "--sync", str(start_x), str(ry + 6))
    screen.xdotool("mousedown", "1")
    for x in range(start_x, end_x + 1, 16):
        screen.xdotool("mousemove", "--sync", str(x), str(ry + 6))
    screen.xdotool("mousemove", "--sync", str(end_x), str(ry + 6))
    screen.xdotool("mouseup", "1")
    time.sleep(0.3)

    recorder = Recorder(session, os.path.join(args.out, "loop-start.raw"))
    time.sleep(0.5)
    transport = Transport(screen)
    pressed_frame = len(recorder.samples()) // 2
    transport.play()
    transport.close()
    wait_until("the loop's first sound on the sink", lambda: loud_range(recorder.samples())[0] is not None,
               timeout=30, interval=0.05)
    time.sleep(1.0)
    screen.screenshot(os.path.join(args.out, "loop-playing.png"))
    screen.click(wait_until("the Stop button", lambda: screen.find("push button", "Stop"), timeout=30))
    wait_until("Play again", lambda: screen.find("push button", "Play"), timeout=30)
    samples = recorder.stop()
    first, _ = loud_range(samples)
    check(first is not None, "Play on a loop is heard")
    log("first sound of the loop %.3f s after the Play click (approximate; bench/device measures it)"
        % (max(0, first - pressed_frame) / RATE))


def inside(box, area, slack=1):
    x, y, width, height = box
    ax, ay, aw, ah = area
    return x >= ax - slack and y >= ay - slack and x + width <= ax + aw + slack and y + height <= ay + ah + slack


def scenario_tool_windows(args, session, screen, wid):
    """Settings, Edit Styles, the four Globals and the media player, opened one after another."""
    log("== tool windows placed")
    rack = wait_until("the rack", lambda: screen.find("frame", "Channels"), timeout=30)
    area_node = rack.parent
    area = extents(screen, area_node)
    log("editor area (%s) at %d,%d %dx%d" % ((area_node.getRoleName(),) + area))
    # Menu entry, window title.
    tools = [("Settings", "Settings"), ("Styles", "Edit Styles"), ("FM", "FM Globals"), ("SSG", "SSG Globals"),
             ("Melody", "Melody Globals"), ("PCM", "PCM Sample ROM"), ("Media Player", "Media Player")]
    # A type menu of the rack has entries of the same names: the globals are Edit > Globals's.
    menus = {"FM": "Globals", "SSG": "Globals", "Melody": "Globals", "PCM": "Globals"}
    for entry, title in tools:
        menu = menus.get(entry)
        root = menu and wait_until("the %s menu" % menu, lambda: screen.find("menu item", menu, showing=False),
                                   timeout=30)
        act(wait_until("the %s entry" % entry, lambda: screen.find("menu item", entry, root=root, showing=False),
                       timeout=30))
        wait_until('the window "%s"' % title, lambda: screen.find("frame", title), timeout=30)
        time.sleep(0.5)
        # The sub-window, not a form inside it that carries the same title.
        frame = max(screen.walk(lambda node: node.getRoleName() == "frame" and node.name == title),
                    key=lambda node: extents(screen, node)[2] * extents(screen, node)[3])
        box = extents(screen, frame)
        log('"%s" at %d,%d %dx%d' % ((title,) + box))
        check(frame.name == title, 'the window is titled "%s" whole' % title)
        check(inside(box, area), '"%s" lies wholly inside the editor area' % title)
        if title == "Edit Styles":
            wanted_width, wanted_height = min(800, area[2]), min(600, area[3])
            # The frame adds its border and title bar to the form's 800 x 600.
            check(wanted_width <= box[2] <= wanted_width + 40 and wanted_height <= box[3] <= wanted_height + 60,
                  "Edit Styles opens at its form's size (%dx%d)" % box[2:])
    screen.screenshot(os.path.join(args.out, "tool-windows.png"))


def scenario_long_rack(args, session, screen, wid):
    """The 18-channel template in a 1280 x 720 window: the rack scrolls rather than hang below the area."""
    log("== the rack of the FM + Rhythm + SSG template scrolls")
    screen.xdotool("windowsize", "--sync", wid, "1280", "720")
    act(wait_until("the FM + Rhythm + SSG entry",
                   lambda: screen.find("menu item", "FM + Rhythm + SSG", showing=False), timeout=30))
    noise = wait_until("the Noise row", lambda: screen.find("check box", "Noise", showing=False), timeout=30)
    rack = wait_until("the rack", lambda: screen.find("frame", "Channels"), timeout=30)
    area = extents(screen, rack.parent)
    wait_until("the rack inside the editor area", lambda: inside(extents(screen, rack), area), timeout=30)
    log("rack at %d,%d %dx%d in the area at %d,%d %dx%d" % (extents(screen, rack) + area))
    check(len(rack_rows(screen)) == 18, "the rack shows 18 rows")
    view = wait_until("the rows' view", lambda: screen.walk(
        lambda node: node.name == "Channel rows" and node.getRoleName() != "scroll bar", rack, first=True),
        timeout=30)
    bar = wait_until("the rows' scroll bar", lambda: screen.find("scroll bar", "Channel rows", root=rack), timeout=30)
    value = bar.queryValue()
    check(value.maximumValue > 0, "the rows scroll (up to %d)" % value.maximumValue)
    check(not inside(extents(screen, noise), extents(screen, view)), "the Noise row starts out of sight")
    value.currentValue = value.maximumValue
    wait_until("the Noise row in sight", lambda: inside(extents(screen, noise), extents(screen, view)), timeout=30)
    check(True, "the scroll bar brings the Noise row into sight inside the area")
    check(inside(extents(screen, rack), area), "the rack still lies inside the editor area")
    screen.screenshot(os.path.join(args.out, "rack-scrolled.png"))
    screen.xdotool("windowsize", "--sync", wid, "1900", "1150")


def scenario(args, session, screen):
    session.start_pulse()
    stderr_path = os.path.join(args.out, "stderr.txt")
    process, wid, _ = start_program(session, args.program, stderr_path)
    wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)
    screen.xdotool("windowsize", "--sync", wid, "1900", "1150")
    screen.xdotool("windowmove", "--sync", wid, "0", "0")
    try:
        scenario_long_rack(args, session, screen, wid)
        fm, melody = scenario_silence_said(args, session, screen, wid)
    except Failure:
        log(screen.dump())
        raise
    scenario_device_follows(args, session, screen, wid, fm, melody)
    scenario_loop_start(args, session, screen, wid, fm)
    scenario_tool_windows(args, session, screen, wid)
    quit_program(screen, process, wid, stderr_path, answer="No", if_asked=True)


if __name__ == "__main__":
    sys.exit(run(scenario, prefix="vello-e2e-new-song-"))
