#!/usr/bin/env python3
"""End to end: saves that the disk refuses, in the real program under Xvfb, driven by real input events
(xdotool) and read as a screen reader reads it (AT-SPI). The script runs itself again in a mount namespace
of its own, so the small disk and the read-only folder it mounts are seen by nothing else and go with it.

Scenario: a one-note project on a small disk of its own is opened and its tempo changed; the disk fills up.
  1. File > Save says "Could not save one-note.vlp: no space left on the disk"; the title keeps its "*", the
     old file is byte for byte as it was and nothing else is left on the disk.
  2. Save as into a read-only folder says "… the folder is read-only" and writes nothing there.
  3. Save as onto a link to a pipe, and Render onto a link to a device node (both made in the script's own
     temporary folder), say "… is not a regular file"; the pipe and the device are still there as they were.
  4. With room again, File > Save writes the project and the title loses its "*".
Screenshots: each refusal and the final save.
"""

import os
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (act, answer_file_dialog, check, log, open_project, quit_program, run,  # noqa: E402
                         start_program, wait_until, window_title)

# The exit code CTest takes for a skipped test (set as SKIP_RETURN_CODE in CMakeLists.txt).
SKIPPED = 77
# Set in the run inside the mount namespace.
PRIVATE_MOUNTS = "VELLO_E2E_PRIVATE_MOUNTS"

DISK_BYTES = 512 * 1024


def mount(*arguments):
    subprocess.run(["mount"] + list(arguments), check=True)


def unmount(folder):
    subprocess.run(["umount", "-l", folder], stderr=subprocess.DEVNULL)


def fill(folder):
    """Fills the rest of the disk that holds folder with one file."""
    block = b"f" * 1024
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as handle:
        try:
            while True:
                handle.write(block)
        except OSError as error:
            log("the disk is full: %s" % error)


def file_bytes(path):
    with open(path, "rb") as handle:
        return handle.read()


def node(path):
    """What stands at path itself (not at the end of a link): its type, inode and device numbers."""
    status = os.lstat(path)
    return stat.S_IFMT(status.st_mode), status.st_ino, status.st_rdev


def type_tempo(screen, tempo):
    spin = wait_until("the Tempo box", lambda: screen.walk(
        lambda found: found.getRoleName() == "spin button" and found.name.startswith("Tempo"), first=True),
        timeout=30)
    screen.click(spin)
    screen.xdotool("key", "--clearmodifiers", "ctrl+a")
    screen.xdotool("type", "--delay", "20", str(tempo))
    screen.xdotool("key", "Return")


def menu_entry(screen, name):
    act(wait_until("the %s entry" % name, lambda: screen.find("menu item", name, showing=False), timeout=30))


def wait_status(screen, text):
    wait_until('the status "%s"' % text, lambda: screen.find("label", text), timeout=60)
    check(True, 'the status reads "%s"' % text)


def replace_when_asked(screen):
    """The file dialog asks whether to replace what is there; Yes."""
    screen.click(wait_until("the question whether to replace it", lambda: screen.find("push button", "Yes"),
                            timeout=30))


def scenario(args, session, screen):
    session.start_pulse()
    root = session.root
    disk = os.path.join(root, "disk")
    read_only = os.path.join(root, "read-only")
    mounted = []
    try:
        os.makedirs(disk)
        mount("-t", "tmpfs", "-o", "size=%d,mode=0755" % DISK_BYTES, "tmpfs", disk)
        mounted.append(disk)
        os.makedirs(read_only)
        with open(os.path.join(read_only, "kept.vlp"), "wb") as handle:
            handle.write(b"kept")
        mount("--bind", read_only, read_only)
        mounted.append(read_only)
        mount("-o", "remount,bind,ro", read_only)
        # The special files and the links to them, in the script's own folder.
        pipe = os.path.join(root, "pipe")
        os.mkfifo(pipe)
        os.symlink(pipe, os.path.join(root, "pipe.vlp"))
        device = os.path.join(root, "device")
        try:
            # The null device's numbers; the node is the script's own and nothing should open it.
            os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            os.symlink(device, os.path.join(root, "device.vgm"))
        except OSError as error:
            log("no device node of the script's own (%s): Render onto a device is not tried" % error)
            device = None
        pipe_before = node(pipe)
        device_before = node(device) if device else None

        project = os.path.join(disk, "one-note.vlp")
        subprocess.run([args.make_project, project], check=True)
        old = file_bytes(project)

        stderr_path = os.path.join(args.out, "stderr.txt")
        process, wid, _ = start_program(session, args.program, stderr_path)
        wait_until("the first show", lambda: window_title(session, wid) == "Vellophone Studio [untitled]", timeout=60)
        open_project(screen, wid, project)
        type_tempo(screen, 140)
        modified = "Vellophone Studio [one-note.vlp*]"
        wait_until("the edit to mark the project", lambda: window_title(session, wid) == modified, timeout=30)
        fill(disk)

        log("== 1. Save on a full disk")
        menu_entry(screen, "Save")
        wait_status(screen, "Could not save one-note.vlp: no space left on the disk")
        screen.screenshot(os.path.join(args.out, "full-disk.png"))
        check(window_title(session, wid) == modified, "the title still marks the project modified")
        check(file_bytes(project) == old, "the old project file is byte for byte as it was")
        check(sorted(os.listdir(disk)) == ["filler", "one-note.vlp"],
              "nothing else is left on the disk (it holds %s)" % sorted(os.listdir(disk)))

        log("== 2. Save as into a read-only folder")
        menu_entry(screen, "Save as")
        answer_file_dialog(screen, "Save file", os.path.join(read_only, "new.vlp"))
        wait_status(screen, "Could not save new.vlp: the folder is read-only")
        screen.screenshot(os.path.join(args.out, "read-only.png"))
        check(window_title(session, wid) == modified, "the title still names the old file, modified")
        check(os.listdir(read_only) == ["kept.vlp"], "nothing was written into the read-only folder")

        log("== 3. Saves onto links to a pipe and a device")
        menu_entry(screen, "Save as")
        answer_file_dialog(screen, "Save file", os.path.join(root, "pipe.vlp"))
        replace_when_asked(screen)
        wait_status(screen, "Could not save pipe.vlp: pipe is not a regular file")
        screen.screenshot(os.path.join(args.out, "pipe.png"))
        check(node(pipe) == pipe_before and stat.S_ISFIFO(node(pipe)[0]), "the pipe is still the same pipe")
        check(os.readlink(os.path.join(root, "pipe.vlp")) == pipe, "the link still leads to the pipe")
        check(window_title(session, wid) == modified, "the title still names the old file, modified")
        if device:
            menu_entry(screen, "Render")
            answer_file_dialog(screen, "Save file", os.path.join(root, "device.vgm"))
            replace_when_asked(screen)
            wait_status(screen, "Could not save device.vgm: device is not a regular file")
            screen.screenshot(os.path.join(args.out, "device.png"))
            check(node(device) == device_before and stat.S_ISCHR(node(device)[0]),
                  "the device node is still the same device")
            check(os.readlink(os.path.join(root, "device.vgm")) == device, "the link still leads to the device")

        log("== 4. Save with room again")
        os.remove(os.path.join(disk, "filler"))
        menu_entry(screen, "Save")
        wait_status(screen, "Saved one-note.vlp.")
        wait_until("the clean title", lambda: window_title(session, wid) == "Vellophone Studio [one-note.vlp]",
                   timeout=30)
        check(True, "the title is clean after the save")
        check(file_bytes(project) != old and os.listdir(disk) == ["one-note.vlp"],
              "the project file holds the new work and nothing else is on the disk")
        screen.screenshot(os.path.join(args.out, "saved.png"))
        quit_program(screen, process, wid, stderr_path)
    finally:
        for folder in reversed(mounted):
            unmount(folder)


def in_private_mounts():
    """Runs this script again in a mount namespace of its own, whose mounts stay private to it; returns that
    run's exit code, or None when this is that run."""
    if os.environ.get(PRIVATE_MOUNTS) == "1":
        return None
    env = dict(os.environ)
    env[PRIVATE_MOUNTS] = "1"
    # As root a namespace is enough; elsewhere a user namespace makes the user its root.
    for unshare in (["unshare", "--mount", "--propagation", "private"],
                    ["unshare", "--map-root-user", "--mount", "--propagation", "private"]):
        if subprocess.run(unshare + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return subprocess.run(unshare + [sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                                  env=env).returncode
    log("skipped: no mount namespace of the script's own (unshare failed)")
    return SKIPPED


if __name__ == "__main__":
    code = in_private_mounts()
    if code is None:
        code = run(scenario, ["--make-project"], prefix="vello-e2e-saves-")
    sys.exit(code)
