"""The end-to-end harness itself: however a run ends, no process it started and no folder it made is left.
A run killed outright, as a test runner's time limit kills it with its children; a run whose scenario fails
once the sound server is up; a sound server that is slow to answer and slow to end, stopped before it
answered; a start of the sound server tried again. The leftover check of scripts/test.sh names what a run
left, ends it and fails. Last, a search under way while the program quits.
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time
from types import SimpleNamespace

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import e2e_support as base  # noqa: E402
from e2e_support import Failure, check, log, wait_until  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "..", "scripts", "check-leftovers.py")
CHILD_TOOLS = ("Xvfb", "dbus-daemon", "pulseaudio", "pactl", "xdotool")


def new_root(out):
    """A run's folder where the scripts' runs make theirs."""
    runs = os.path.join(os.path.dirname(out), "tmp")
    os.makedirs(runs, exist_ok=True)
    return tempfile.mkdtemp(prefix="vello-e2e-harness-", dir=runs)


def marked(runtime):
    """The pids of the processes that carry the run's runtime folder in their environment."""
    needle = b"\0XDG_RUNTIME_DIR=" + runtime.encode() + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as handle:
                if needle in b"\0" + handle.read():
                    found.append(int(entry))
        except OSError:
            continue
    return found


def left(root, runtime):
    """What is left of a run: the pids of processes that carry its runtime folder in their environment or
    name its folders on their command line (its guard), and which of its folders still exist."""
    pids = set(marked(runtime))
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as handle:
                command = handle.read().split(b"\0")
        except OSError:
            continue
        if root.encode() in command or runtime.encode() in command:
            pids.add(int(entry))
    return sorted(pids), [folder for folder in (root, runtime) if os.path.lexists(folder)]


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as handle:
                fields = handle.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def kill_tree(pid):
    """As CTest ends a test past its time: the process stopped, then it and its descendants killed."""
    try:
        os.kill(pid, signal.SIGSTOP)
    except ProcessLookupError:
        return
    for child in children(pid):
        kill_tree(child)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run_child(out, case):
    """Starts this script as a run of the harness (display, buses, sound server) that then waits or fails;
    returns the process and the run's folders once it has said them."""
    child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--case", case, "--program", "/bin/true",
                              "--out", out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    said = []
    while True:
        line = child.stdout.readline().decode(errors="replace")
        if not line:
            break
        said.append(line.rstrip())
        if line.startswith("RUN "):
            _, root, runtime = line.split()
            return child, root, runtime, said
    child.wait()
    raise Failure("the child run ended before it was up:\n" + "\n".join(said))


def case_killed(out):
    child, root, runtime, _ = run_child(out, "wait")
    pids, folders = left(root, runtime)
    check(len(pids) >= 4 and folders == [root, runtime],
          "a run that is up has its processes (%d) and its folders" % len(pids))
    kill_tree(child.pid)
    child.wait()
    child.stdout.close()
    try:
        wait_until("nothing of the killed run to be left", lambda: left(root, runtime) == ([], []), timeout=30)
    except Failure:
        raise Failure("a run killed outright left %s" % (left(root, runtime),))
    check(True, "a run killed outright leaves no process and no folder")


def case_failed(out):
    child, root, runtime, said = run_child(out, "fail")
    said.extend(line.decode(errors="replace").rstrip() for line in child.stdout)
    code = child.wait()
    child.stdout.close()
    # The evidence of a failure that was meant.
    for line in said:
        if line.startswith("the failure's evidence: "):
            subprocess.run(["rm", "-rf", line.split(": ", 1)[1]])
    check(code == 1 and any(line.startswith("FAILED: the scenario failed") for line in said),
          "a run whose scenario fails says so and exits with 1")
    # Right when it has ended: nothing may still be on its way out.
    check(left(root, runtime)[1] == [], "a failed run leaves no folder")
    pids = left(root, runtime)[0]
    check(not pids or wait_until("its guard to go", lambda: not left(root, runtime)[0], timeout=10),
          "a failed run leaves no process")


def fake_server(folder):
    """A "pulseaudio" first on the path that is slow: it answers nothing for a minute, keeps a child of its
    own, and takes a second to end when asked to."""
    path = os.path.join(folder, "pulseaudio")
    with open(path, "w") as handle:
        handle.write("#!/bin/sh\ntrap 'sleep 1; exit 0' TERM\nsleep 60 &\nwait $!\n")
    os.chmod(path, 0o755)


def case_slow_start(out):
    fakes = tempfile.mkdtemp(prefix="fakes-", dir=out)
    fake_server(fakes)
    session = base.Session(new_root(out))
    root, runtime = session.root, session.runtime
    session.env["PATH"] = fakes + os.pathsep + session.env.get("PATH", "")
    session.pulse_start_timeout = 2
    try:
        try:
            session.start_pulse()
            raise Failure("a server that does not answer was taken as started")
        except Failure as failure:
            check("timed out" in str(failure), "a sound server that does not answer in time fails the start")
        pids = left(root, runtime)[0]
        check(len(pids) >= 2, "the slow server and its child are running (%d)" % len(pids))
    finally:
        session.stop()
    # stop() returns once they have ended, slow as they are: nothing left for the folders' removal to race.
    check(marked(runtime) == [], "stop() ends the slow server and its child")
    session.close()
    subprocess.run(["rm", "-rf", fakes])
    check(left(root, runtime)[1] == [], "the run's folders are gone")
    wait_until("the guard to go", lambda: left(root, runtime) == ([], []), timeout=10)
    check(True, "the run's guard has gone")


def servers(runtime):
    """The sound servers of the run."""
    found = []
    for pid in marked(runtime):
        try:
            if os.path.basename(os.readlink("/proc/%d/exe" % pid)) == "pulseaudio":
                found.append(pid)
        except OSError:
            pass
    return found


def case_retried_start(out):
    session = base.Session(new_root(out))
    root, runtime = session.root, session.runtime
    try:
        session.start_pulse()
        first = session.pulse
        session.start_pulse()
        check(first.poll() is not None, "a start tried again ends the first server")
        check(servers(runtime) == [session.pulse.pid], "one sound server runs: the second")
    finally:
        session.stop()
        session.close()
    check(left(root, runtime)[1] == [], "the run's folders are gone")
    wait_until("the guard to go", lambda: left(root, runtime) == ([], []), timeout=10)
    check(True, "no process of the run is left")


def case_check(out):
    """scripts/test.sh's last step on a build tree where a run left a process and its folders."""
    build = tempfile.mkdtemp(prefix="build-", dir=out)
    os.makedirs(os.path.join(build, "tests", "e2e", "tmp"))
    root = tempfile.mkdtemp(prefix="vello-e2e-fm-", dir=os.path.join(build, "tests", "e2e", "tmp"))
    runtime = os.path.join(base.RUNTIME_PARENT, os.path.basename(root) + "-0000beef")
    os.symlink(runtime, os.path.join(root, "runtime"))
    os.mkdir(runtime)
    env = dict(os.environ, HOME=os.path.join(root, "home"), XDG_RUNTIME_DIR=runtime)
    sleeper = subprocess.Popen(["sleep", "600"], env=env)
    try:
        result = subprocess.run([sys.executable, CHECKER, "--patience", "1", build], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        said = result.stdout.decode(errors="replace")
        log(said.rstrip())
        name = os.path.basename(root)
        check(result.returncode == 1, "the check fails the run")
        check("left running by end-to-end run %s: pid %d, sleep 600" % (name, sleeper.pid) in said,
              "the check names the process left and the run it belongs to")
        check("the folder %s and its runtime folder %s" % (root, runtime) in said,
              "the check names the folders left")
        check(sleeper.wait(15) is not None and not os.path.lexists(root) and not os.path.lexists(runtime),
              "the check ends the process and removes the folders")
        clean = subprocess.run([sys.executable, CHECKER, "--patience", "0", build], stdout=subprocess.PIPE)
        check(clean.returncode == 0, "on a clean tree the check passes")
    finally:
        if sleeper.poll() is None:
            sleeper.kill()
            sleeper.wait()
        subprocess.run(["rm", "-rf", build, runtime])


class GoneApplication:
    """A desktop's child whose program has just ended: reading it fails as AT-SPI's calls then do."""

    @property
    def name(self):
        from gi.repository import GLib
        raise GLib.GError("atspi_error: The application no longer exists (0)")


def case_program_gone(_out):
    """A search that runs while the program quits: the program's accessible is gone under it. The search
    finds nothing, and the wait on "quit or ask" goes on to see the program has ended."""
    desktop = SimpleNamespace(childCount=1, getChildAtIndex=lambda index: GoneApplication())
    screen = base.Screen.__new__(base.Screen)
    screen.pyatspi = SimpleNamespace(Registry=SimpleNamespace(getDesktop=lambda index: desktop))
    screen.program_name = "vellophone"
    check(screen.application() is None, "a program that has ended has no accessible")
    check(screen.find("push button", "No") is None, "a search while the program ends finds nothing")


def child_main():
    """One run of the harness, as the end-to-end scripts make it: it says its folders once its sound
    server is up, then waits to be killed, or fails."""
    def scenario(args, session, screen):
        session.start_pulse()
        print("RUN %s %s" % (session.root, session.runtime), flush=True)
        # run() makes every argument an absolute path.
        if os.path.basename(args.case) == "wait":
            time.sleep(600)
        raise Failure("the scenario failed")

    return base.run(scenario, ["--case"], prefix="vello-e2e-harness-", tools=CHILD_TOOLS)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    failed = []
    cases = (case_killed, case_failed, case_slow_start, case_retried_start, case_check, case_program_gone)
    for case in cases:
        log("--- " + case.__name__)
        try:
            case(out)
        except Exception as failure:
            log("FAILED: %s: %s" % (case.__name__, failure))
            failed.append(case.__name__)
    log("%d passed, %d failed" % (len(cases) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(child_main() if "--case" in sys.argv else main())
