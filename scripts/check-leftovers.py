#!/usr/bin/env python3
"""What the tests of build trees left behind: a process whose environment or command line points into a
tree's test folders (the unit tests' home, the end-to-end runs' folders), or an end-to-end run's folder (with
the runtime folder it links to). Waits a little for what is still ending (a run's guard cleans up after a run
that was killed); then names each one left and the test it belongs to, ends those processes, removes those
folders (so that the next run starts clean) and exits with 1.

Usage: check-leftovers.py [--patience SECONDS] BUILD_DIR...
"""

import argparse
import os
import signal
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import e2e_support  # noqa: E402


def runs_folder(build):
    return os.path.join(build, "tests", "e2e", "tmp")


def test_folders(build):
    return [os.path.join(build, "test-home"), runs_folder(build)]


def owner(text, build):
    """The test a path in text belongs to: the end-to-end run's folder name, or the unit tests."""
    runs = runs_folder(build) + "/"
    at = text.find(runs)
    if at >= 0:
        return "end-to-end run " + text[at + len(runs):].split("/")[0].split("\0")[0]
    return "a unit test of " + build


def processes(builds):
    """(pid, command line, owner) of each process that points into a test folder of the builds."""
    found = []
    me = os.getpid()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == me:
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as handle:
                command = handle.read()
            with open("/proc/%s/environ" % entry, "rb") as handle:
                environment = handle.read()
        except OSError:
            continue
        text = (command + b"\0" + environment).decode(errors="replace")
        for build in builds:
            hits = [folder for folder in test_folders(build)
                    if any(text.find(folder + end) >= 0 for end in ("/", "\0"))]
            if hits:
                found.append((int(entry), command.replace(b"\0", b" ").decode(errors="replace").strip(),
                              owner(text, build)))
                break
    return found


def folders(builds):
    left, seen = [], set()
    for build in builds:
        runs = runs_folder(build)
        try:
            names = sorted(os.listdir(runs))
        except OSError:
            continue
        for name in names:
            path = os.path.join(runs, name)
            if os.path.realpath(path) not in seen:
                seen.add(os.path.realpath(path))
                left.append(path)
    return left


def end(pids, grace=10.0):
    for number, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
        for pid in pids:
            try:
                os.kill(pid, number)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline and any(os.path.exists("/proc/%d" % pid) for pid in pids):
            time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--patience", type=float, default=30.0)
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    # A tree named through a link is named both ways.
    builds = []
    for build in args.builds:
        for name in (os.path.abspath(build), os.path.realpath(build)):
            if name not in builds:
                builds.append(name)
    deadline = time.monotonic() + args.patience
    while True:
        running, kept = processes(builds), folders(builds)
        if not running and not kept:
            print("No test left a process or a folder behind.")
            return 0
        if time.monotonic() > deadline:
            break
        time.sleep(0.5)
    for pid, command, who in running:
        print("left running by %s: pid %d, %s" % (who, pid, command))
    for folder in kept:
        runtime = e2e_support.run_runtime(folder)
        also = " and its runtime folder %s" % runtime if runtime and os.path.exists(runtime) else ""
        print("left by end-to-end run %s: the folder %s%s" % (os.path.basename(folder), folder, also))
    end([pid for pid, _, _ in running])
    for folder in kept:
        e2e_support.remove_run(folder)
    print("FAILED: tests left processes (%d) and folders (%d) behind; they are now ended and removed"
          % (len(running), len(kept)))
    return 1


if __name__ == "__main__":
    sys.exit(main())
