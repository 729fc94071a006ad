"""What every end-to-end script shares: a private X display (Xvfb), session bus and accessibility bus, a
PulseAudio server whose null sink "capture" is recorded, the program started and quit, the screen read as a
screen reader reads it (AT-SPI) and acted on with real input events (xdotool), screenshots, and the sound
measures the scripts check the sink's recording with. `run` is each script's main: it starts the display and
the buses, runs the scenario and stops every process it started, reporting a failure with a screenshot and
the accessible tree beside the script's other output.
"""

import argparse
import array
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

# The scripts import this module from beside them; no byte code is left in the source tree.
sys.dont_write_bytecode = True

TOOLS = ("Xvfb", "dbus-daemon", "pulseaudio", "parec", "pactl", "xdotool", "import")


RATE = 44100


class Failure(Exception):
    pass


def log(message):
    print(message, flush=True)


def check(condition, message):
    if not condition:
        raise Failure(message)
    log("ok: " + message)


def wait_until(what, condition, timeout=60.0, interval=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


class Watch:
    """One property of an accessible ("name" or "description"), followed while it changes. Each change the
    program announces is counted, and read as the announcement is handled: that read gives the text the
    announcement carried, in the announcements' order (`announced`), though it may be handled late. `read`
    polls the text as it is now. `values` holds every text read both ways, a repeat dropped (and no empty
    one); it may hold a late-handled announcement's text after a later one that a poll read."""

    def __init__(self, screen, accessible, field="description"):
        self.screen = screen
        self.accessible = accessible
        self.field = field
        self.changes = 0
        self.values = []
        # What the announcements alone were read as, in their order: a poll in between may read a later
        # value than an announcement handled after it.
        self.announced = []
        self.kind = "object:property-change:accessible-" + field
        screen.pyatspi.Registry.registerEventListener(self._on_event, self.kind)
        # The program learns of the new listener through the registry before it sends such events.
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            screen.pump()
            time.sleep(0.01)
        self.read()

    def _on_event(self, event):
        try:
            if event.source is self.accessible:
                self.changes += 1
                value = getattr(event.source, self.field)
                self._note(value)
                if value and (not self.announced or self.announced[-1] != value):
                    self.announced.append(value)
        except Exception:
            pass

    def _note(self, value):
        # An empty text is what the library gives for a call the program did not answer in time.
        if value and (not self.values or self.values[-1] != value):
            self.values.append(value)

    def read(self):
        """Handles the announcements that arrived, then reads the value now (None when unanswered)."""
        self.screen.pump()
        try:
            value = getattr(self.accessible, self.field)
        except Exception:
            return None
        self._note(value)
        return value or None

    def close(self):
        self.screen.pyatspi.Registry.deregisterEventListener(self._on_event, self.kind)


class Transport:
    """A Play button, which reads "Pause" while a song plays. Each change of its name is announced: a short
    song that starts and ends between two looks at a loaded machine's screen is still seen to have played."""

    def __init__(self, screen, root=None):
        self.screen = screen
        self.button = wait_until("the Play button", lambda: screen.find("push button", "Play", root=root),
                                 timeout=30)
        self.watch = Watch(screen, self.button, "name")
        self.pressed = 0

    def play(self, button=None):
        """Presses Play (or the button given, which starts a song too); returns once Play has turned into
        Pause."""
        self.pressed = self.watch.changes
        self.screen.click(button or self.button)
        wait_until("Play to turn into Pause", lambda: self.watch.read() == "Pause"
                   or self.watch.changes > self.pressed, timeout=30)

    def wait_end(self, timeout=60):
        """Returns once the song's end has turned Pause back into Play."""
        wait_until("the song's end to turn Pause back into Play", lambda: self.watch.read() == "Play"
                   and self.watch.changes >= self.pressed + 2, timeout=timeout)

    def close(self):
        self.watch.close()


# A run's sockets (the sound server's, the accessibility bus's) live in its runtime folder, and a socket's
# path holds at most 107 bytes: that folder stays short, outside the run's folder in the build tree.
RUNTIME_PARENT = "/tmp"


def run_root(out, prefix):
    """A new folder for one run, named with the script's prefix, in the folder "tmp" beside the script's
    output folder: in the build tree, where scripts/test.sh looks for what a run left."""
    runs = os.path.join(os.path.dirname(os.path.abspath(out)), "tmp")
    os.makedirs(runs, exist_ok=True)
    return tempfile.mkdtemp(prefix=prefix, dir=runs)


def run_runtime(root):
    """The runtime folder that a run's link "runtime" names; None without one of the run's own making."""
    try:
        target = os.readlink(os.path.join(root, "runtime"))
    except OSError:
        return None
    mine = os.path.dirname(target) == RUNTIME_PARENT and os.path.basename(target).startswith(
        os.path.basename(root) + "-")
    return target if mine else None


def remove_run(root):
    """Removes a run's folder and its runtime folder."""
    runtime = run_runtime(root)
    if runtime:
        shutil.rmtree(runtime, ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)


def marked_processes(marker):
    """The pids of the processes whose environment holds the entry `marker` ("NAME=value"), this one aside."""
    needle = b"\0" + marker.encode() + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as handle:
                environment = handle.read()
        except OSError:
            continue
        if needle in b"\0" + environment:
            found.append(int(entry))
    return found


def end_marked(marker, grace=10.0, patience=20.0):
    """Ends every process whose environment holds `marker`: TERM, then KILL for those still there after
    `grace` seconds. Returns once none is left, or with the pids that outlived `patience` seconds more."""
    kill_at = time.monotonic() + grace
    asked = set()
    while True:
        left = marked_processes(marker)
        now = time.monotonic()
        if not left or now > kill_at + patience:
            return left
        for pid in left:
            if now < kill_at and pid in asked:
                continue
            try:
                os.kill(pid, signal.SIGTERM if now < kill_at else signal.SIGKILL)
            except ProcessLookupError:
                pass
            asked.add(pid)
        time.sleep(0.05)


def _signal_group(pid, number):
    try:
        os.killpg(pid, number)
    except (ProcessLookupError, PermissionError):
        try:
            os.kill(pid, number)
        except ProcessLookupError:
            pass


def guard(root, runtime):
    """The guard of one run, in a process of its own: waits until its standard input, a pipe that only the
    run holds open, closes, which happens however the run ends, even killed outright; then ends what the run
    left running and removes its folders."""
    # Out of the run's process tree: a test runner that kills a run with all its children spares this one.
    if os.fork():
        os._exit(0)
    while sys.stdin.buffer.read(4096):
        pass
    end_marked("XDG_RUNTIME_DIR=" + runtime)
    remove_run(root)


class Session:
    """Every process this run starts and every folder it makes: all ended and removed at its end, and by its
    guard when the run itself is killed."""

    # How long the sound server may take to answer.
    pulse_start_timeout = 60

    def __init__(self, root, screen_size="1920x1200"):
        self.root = root
        # The virtual screen's width and height, as "WxH".
        self.screen_size = screen_size
        self.processes = []
        self.env = dict(os.environ)
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER", "QT_QPA_PLATFORM"):
            self.env.pop(key, None)
        self.home = os.path.join(root, "home")
        # The link root/runtime is made before the folder it names: whatever finds the run's folder finds
        # that one too, and the guard removes both.
        while True:
            name = "%s-%08x" % (os.path.basename(root), random.getrandbits(32))
            self.runtime = os.path.join(RUNTIME_PARENT, name)
            os.symlink(self.runtime, os.path.join(root, "runtime"))
            try:
                os.mkdir(self.runtime, 0o700)
                break
            except FileExistsError:
                os.unlink(os.path.join(root, "runtime"))
        read_end, self._guard = os.pipe()
        try:
            starter = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--guard", root, self.runtime],
                                       stdin=read_end, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True, env={"PATH": os.environ.get("PATH", "")})
        finally:
            os.close(read_end)
        starter.wait()
        for folder in (self.home, os.path.join(self.home, ".config"), os.path.join(root, "tmp")):
            os.makedirs(folder, exist_ok=True)
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_RUNTIME_DIR=self.runtime, TMPDIR=os.path.join(root, "tmp"))
        # A sanitizer build still reports every memory error; only the leak check is off for the real
        # program, since the sound and accessibility plugins that the libraries load and unload at run
        # time leave allocations it cannot attribute. The widget tests check leaks of our own code.
        # An abort (a failed assertion, a fatal Qt message, an exception nobody caught) prints its backtrace.
        asan = self.env.get("ASAN_OPTIONS", "")
        self.env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0:handle_abort=1"
        # Every file a started program writes its stderr to, kept with a failure's evidence.
        self.stderr_paths = []

    def start(self, args, **kwargs):
        # In a process group of its own: what it starts in turn ends with it.
        kwargs.setdefault("start_new_session", True)
        process = subprocess.Popen(args, env=kwargs.pop("env", self.env), **kwargs)
        self.processes.append(process)
        return process

    def end(self, process, grace=10):
        """Ends a started process with its process group (TERM, then KILL after `grace` seconds) and waits
        for it."""
        if process.poll() is None:
            _signal_group(process.pid, signal.SIGTERM)
            try:
                process.wait(grace)
            except subprocess.TimeoutExpired:
                _signal_group(process.pid, signal.SIGKILL)
                process.wait()

    def start_display(self):
        """A virtual X server on a display number of its own. Not the lowest free one: other test runs on the
        machine start their servers there, and a server shutting down removes the socket of the number it
        had even when a new server has just taken that number."""
        chooser = random.Random()
        for _ in range(20):
            number = chooser.randrange(100, 1000)
            read_fd, write_fd = os.pipe()
            # -noreset: by default the server resets whenever its last client leaves, and the scripts' own
            # clients (xdotool, a call each) come and go while the program starts; a connection that
            # arrives during a reset is dropped, and Qt then aborts ("could not connect to display").
            xvfb = self.start(["Xvfb", ":%d" % number, "-displayfd", str(write_fd), "-screen", "0", self.screen_size + "x24",
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
            os.close(write_fd)
            said = b""
            with os.fdopen(read_fd, "rb") as pipe:
                while not said.endswith(b"\n"):
                    chunk = pipe.read(1)
                    if not chunk:
                        break
                    said += chunk
            if said.strip() == str(number).encode():
                # A client must reach it too: a server of another run that shuts down on this number
                # takes the socket with it.
                env = dict(self.env, DISPLAY=":%d" % number)
                if subprocess.run(["xdotool", "getdisplaygeometry"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0:
                    self.xvfb = xvfb
                    self.env["DISPLAY"] = env["DISPLAY"]
                    log("display " + self.env["DISPLAY"])
                    return
                log("display :%d answered but cannot be reached; trying another" % number)
            # Taken by another server (its lock stays, this one ends), or unreachable: gone before the next try.
            self.end(xvfb)
        raise Failure("Xvfb did not start")

    def start_bus(self):
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise Failure("no session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if os.path.exists(launcher):
            self.start([launcher, "--launch-immediately"], stderr=subprocess.DEVNULL)
        self.env["QT_ACCESSIBILITY"] = "1"
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # pyatspi in this process talks to this run's bus.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = self.env["DISPLAY"]

    def start_pulse(self):
        # ALSA makes "default" the PulseAudio server only if a probe at start-up reaches it, and on a loaded
        # machine that probe can miss a running server: the program then finds no device. Name it outright.
        with open(os.path.join(self.home, ".asoundrc"), "w") as handle:
            handle.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n")
        # A null sink with no stream renders up to 2 s at once, and the program's stream, connecting then (at
        # start, and again after every underrun through the ALSA plugin), is not read for up to 2 s. A silent
        # stream kept playing into the sink holds it to short blocks.
        # Its log tells when the server ran out of a program's sound: what the sink heard then has a gap,
        # and through the ALSA plugin the stream reconnects and loses what it held.
        self.pulse_log = os.path.join(self.runtime, "pulse.log")
        # A start tried again ends the server of the try before: never two of one run.
        if getattr(self, "pulse", None) is not None:
            self.end(self.pulse)
        # Not a daemon: a daemon leaves the run's process tree before its pid file exists, so a run that
        # fails or is killed meanwhile cannot end it. A child of the run ends with the run.
        self.pulse = self.start(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--log-level=debug",
                                 "--log-target=file:" + self.pulse_log,
                                 "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=capture",
                                 "--load=module-null-source source_name=silence",
                                 "--load=module-loopback source=silence sink=capture latency_msec=60 "
                                 "source_dont_move=1 sink_dont_move=1",
                                 "--load=module-always-sink"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until("the PulseAudio server", lambda: self.pulse.poll() is not None or subprocess.run(
            ["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
            timeout=self.pulse_start_timeout)
        if self.pulse.poll() is not None:
            raise Failure("the PulseAudio server ended at start with %d; its log ends:\n%s" % (
                self.pulse.returncode, tail(self.pulse_log)))
        # The sink ran ahead before the silent stream joined; a suspend and resume restarts its clock.
        for suspend in ("1", "0"):
            subprocess.run(["pactl", "suspend-sink", "capture", suspend], env=self.env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start_without_sound(self):
        """The programs started from now on find no audio output, as on a machine with no sound card and no
        sound server: ALSA's whole configuration is one default device on a card that is not there (so no
        plugin, pulse or jack, is loaded), and PulseAudio clients are sent to a server that does not exist."""
        config = os.path.join(self.root, "no-sound-asound.conf")
        with open(config, "w") as handle:
            handle.write("pcm.!default { type hw card 0 }\nctl.!default { type hw card 0 }\n")
        self.env["ALSA_CONFIG_PATH"] = config
        self.env["PULSE_SERVER"] = "unix:" + os.path.join(self.runtime, "no-sound-server")

    def sound_underruns(self):
        """How often the sound server has run out of a program's sound so far."""
        try:
            with open(self.pulse_log, "rb") as handle:
                return handle.read().count(b"Implicit underrun of 'ALSA Playback'")
        except (AttributeError, OSError):
            return 0

    def stop(self):
        """Ends every process of the run and waits for them: each started one with its process group, the
        newest first, then whatever they started in turn that left their groups (the accessibility bus's
        helpers), found by the run's runtime folder in their environment."""
        for process in reversed(self.processes):
            try:
                self.end(process)
            except Exception as error:
                log("could not end %s: %s" % (process.args[0], error))
        left = end_marked("XDG_RUNTIME_DIR=" + self.runtime)
        if left:
            log("still running after the run: %s" % ", ".join(str(pid) for pid in left))

    def close(self):
        """Removes the run's folders, once stop() has ended its processes, and lets the guard go."""
        remove_run(self.root)
        if self._guard is not None:
            os.close(self._guard)
            self._guard = None


class Screen:
    """Reads the program as a screen reader does and acts on it as a user does."""

    def __init__(self, session, program_name):
        import pyatspi
        self.pyatspi = pyatspi
        self.session = session
        self.program_name = program_name

    def pump(self):
        """Delivers the accessibility events that arrived."""
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def listen_for_label_names(self):
        """The names of the labels whose name changes from now on, one entry per change. The bridge
        announces a change without the new text, so each entry is the name read when the event is
        handled: quick successive changes show the latest name more than once."""
        heard = []

        def on_event(event):
            try:
                if event.source is not None and event.source.getRoleName() == "label":
                    heard.append(event.source.name)
            except Exception:
                pass

        self.pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name")
        # The program learns of the new listener through the registry before it sends such events.
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            self.pump()
            time.sleep(0.01)
        return heard

    def application(self):
        """The program's accessible, or None while it has none: also once it has ended, or while it ends
        under a search (a program that quits may be gone between two calls)."""
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            try:
                child = desktop.getChildAtIndex(index)
                if child is not None and child.name == self.program_name:
                    return child
            except Exception:
                continue
        return None

    def walk(self, predicate, root=None, showing=True, tables=False, first=False, last_child_first=False):
        """The accessibles under root (by default the whole program) for which predicate holds, in the order
        a screen reader reads them: only showing ones unless `showing` is False (entries of closed menus are
        in the tree but not showing), and not the rows of tables and trees (many, and never what is looked
        for) unless `tables`. With `first`, the first of them or None. With `last_child_first`, each node's
        children are searched from its last one back: where several accessibles match (a tab and its page,
        a label and the control it names), the later one in the window is found first."""
        # A call the program does not answer in time (a loaded machine) loses the part of the tree below it:
        # a search that met one and found nothing looks again (three times in all).
        for _ in range(3):
            self.pump()
            start = root or self.application()
            found = []
            stack = [start] if start else []
            unanswered = start is None
            while stack:
                node = stack.pop()
                try:
                    if predicate(node) and (not showing or node.getState().contains(self.pyatspi.STATE_SHOWING)):
                        if first:
                            return node
                        found.append(node)
                    if not tables and node.getRoleName() in ("tree table", "table", "tree"):
                        continue
                    indices = range(node.childCount)
                    for index in (indices if last_child_first else reversed(indices)):
                        child = node.getChildAtIndex(index)
                        if child is not None:
                            stack.append(child)
                except Exception:
                    unanswered = True
                    continue
            if found or not unanswered:
                break
        return None if first else found

    def find(self, role, name=None, description=None, root=None, showing=True):
        """The first accessible of the role (and name, and description) in the program, or None."""
        return self.walk(lambda node: node.getRoleName() == role and (name is None or node.name == name) and (
            description is None or node.description == description), root, showing, first=True)

    def named(self, name, root=None, last_child_first=False):
        """The first showing accessible of that name, whatever its role (painted widgets have none of
        their own)."""
        return self.walk(lambda node: node.name == name, root, first=True, last_child_first=last_child_first)

    def dump(self):
        """Every role and name the program shows, for a failure's log."""
        lines = []
        start = self.application()
        stack = [(start, 0)] if start else []
        while stack:
            node, depth = stack.pop()
            try:
                lines.append("  " * depth + "%s %r %r" % (node.getRoleName(), node.name, node.description))
                if node.getRoleName() in ("tree table", "table", "tree"):
                    continue
                for index in range(node.childCount - 1, -1, -1):
                    stack.append((node.getChildAtIndex(index), depth + 1))
            except Exception:
                continue
        return "\n".join(lines)

    def labels(self):
        found = []
        start = self.application()
        stack = [start] if start else []
        while stack:
            node = stack.pop()
            try:
                if node.getRoleName() == "label":
                    found.append(node.name)
                if node.getRoleName() in ("tree table", "table", "tree"):
                    continue
                stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
            except Exception:
                continue
        return found

    def click(self, accessible):
        if accessible is None:
            raise Failure("nothing to click: the accessible was not found")
        extents = accessible.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        x = extents.x + extents.width // 2
        y = extents.y + extents.height // 2
        self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("click", "1")

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.session.env, check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode().strip()

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.session.env, check=True,
                       stderr=subprocess.DEVNULL)
        log("screenshot " + path)


def window_id(session):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vellophone Studio"],
                            env=session.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    ids = result.stdout.decode().split()
    return ids[0] if ids else None


def window_title(session, wid):
    return subprocess.run(["xdotool", "getwindowname", wid], env=session.env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode().strip()


def start_program(session, program, stderr_path, arguments=()):
    """Starts the program in the session's home with its stderr to the file; waits for its main window.
    Returns the process, the window's id and the seconds to a shown window."""
    stderr = open(stderr_path, "wb")
    if stderr_path not in session.stderr_paths:
        session.stderr_paths.append(stderr_path)
    started = time.monotonic()
    process = session.start([program] + list(arguments), stdout=subprocess.DEVNULL, stderr=stderr, cwd=session.home)
    # Generous: the program loads some hundred libraries, slowly on a loaded machine under a sanitizer.
    wid = wait_until("the main window", lambda: window_id(session) or (process.poll() is not None and "gone"),
                     timeout=180, interval=0.05)
    if wid == "gone":
        xvfb = getattr(session, "xvfb", None)
        server = "gone (%s)" % xvfb.returncode if xvfb and xvfb.poll() is not None else "running"
        raise Failure("the program ended at start-up with %s; the X server is %s; its stderr ends:\n%s" % (
            process.returncode, server, tail(stderr_path)))
    return process, wid, time.monotonic() - started


def tail(path, lines=60):
    """The last lines of a text file, or what went wrong reading it."""
    try:
        with open(path, "rb") as handle:
            return "\n".join(handle.read().decode(errors="replace").splitlines()[-lines:])
    except OSError as error:
        return str(error)


def wait_exit(process, stderr_path):
    """The exit code once the program has ended (two minutes at most), and what it wrote to stderr."""
    try:
        code = process.wait(120)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not quit")
    with open(stderr_path, "rb") as handle:
        return code, handle.read().decode(errors="replace")


def quit_program(screen, process, wid, stderr_path, answer=None, if_asked=False):
    """Ctrl+Q; the program ends with exit code 0 and no sanitizer report. Returns its stderr. With `answer`
    ("No", "Yes") the question whether to save the edited project comes and is answered so; with
    `if_asked` too, the program may also end without asking."""
    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("key", "--clearmodifiers", "ctrl+q")
    if answer:
        button = wait_until("the question on quitting", lambda: (if_asked and process.poll() is not None)
                            or screen.find("push button", answer), timeout=60)
        if button is not True:
            check(True, "quitting asks whether to save the project")
            screen.click(button)
    code, errors = wait_exit(process, stderr_path)
    check(code == 0, "the program quit with exit code 0 (got %s)" % code)
    check("ERROR: AddressSanitizer" not in errors and "runtime error" not in errors,
          "no sanitizer report on quitting")
    return errors


def measured_frequency(samples, first, count):
    """The left channel's fundamental over frames [first, first + count): rising zero crossings,
    interpolated between frames."""
    crossings = []
    previous = samples[2 * first]
    for frame in range(first + 1, first + count):
        current = samples[2 * frame]
        if previous < 0 <= current:
            crossings.append(frame - 1 + (-previous) / float(current - previous))
        previous = current
    if len(crossings) < 20:
        return 0.0
    return (len(crossings) - 1) / ((crossings[-1] - crossings[0]) / RATE)


def median_frequency(samples, first, count, window=RATE // 20):
    """The left channel's fundamental over frames [first, first + count): the median of its twentieths of a
    second. A loaded machine's sound server drops bits of a note now and then; a stretch with such a gap
    reads low, and the median leaves it out."""
    found = sorted(measured_frequency(samples, begin, window)
                   for begin in range(first, first + count - window + 1, window))
    if not found:
        return measured_frequency(samples, first, count)
    return found[len(found) // 2]


def loudest_stretch(samples, threshold=300, gap=2205):
    """The first stretch of the left channel louder than threshold, ending at a gap of `gap` quiet frames."""
    frames = len(samples) // 2
    first = last = None
    quiet = 0
    for frame in range(frames):
        loud = abs(samples[2 * frame]) > threshold
        if first is None:
            if loud:
                first = last = frame
            continue
        if loud:
            last = frame
            quiet = 0
        else:
            quiet += 1
            if quiet >= gap:
                break
    return first, last


def longest_steady_stretch(samples, first, last, threshold=300, gap=220):
    """The longest stretch of the left channel within [first, last] whose quiet dips are no longer than
    `gap` frames: where the host kept up. A host that falls behind leaves silence inside the note."""
    best = (first, first)
    start = None
    end = None
    quiet = 0
    for frame in range(first, last + 1):
        if abs(samples[2 * frame]) > threshold:
            if start is None:
                start = frame
            end = frame
            quiet = 0
            continue
        quiet += 1
        if start is not None and quiet > gap:
            if end - start > best[1] - best[0]:
                best = (start, end)
            start = None
    if start is not None and end - start > best[1] - best[0]:
        best = (start, end)
    return best


class Recorder:
    def __init__(self, session, path):
        self.path = path
        self.output = open(path, "wb")
        self.process = session.start(["parec", "-d", "capture.monitor", "--format=s16le", "--rate=44100",
                                      "--channels=2", "--latency-msec=10"], stdout=self.output,
                                     stderr=subprocess.DEVNULL)

    def samples(self):
        """What the sink has played so far, as interleaved stereo samples."""
        self.output.flush()
        data = array.array("h")
        with open(self.path, "rb") as handle:
            raw = handle.read()
        data.frombytes(raw[: (len(raw) // 4) * 4])
        return data

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.output.close()
        data = array.array("h")
        with open(self.path, "rb") as handle:
            data.frombytes(handle.read()[: (os.path.getsize(self.path) // 4) * 4])
        return data


# What the program says on stderr when its output ran out of sound while playing.
GAPS_SAID = b"Audio output: the sound ran out"


def sound_gaps(session, stderr_path=None):
    """How often the sound ran out so far: on the sound server's side, or (as the program said on stderr) in
    the program's own output."""
    said = 0
    if stderr_path:
        with open(stderr_path, "rb") as handle:
            said = handle.read().count(GAPS_SAID)
    return session.sound_underruns() + said


def heard_whole(session, what, play, stderr_path=None, tries=3):
    """Runs play(attempt), which plays and records, again while the sound server ran out of the program's
    sound meanwhile (or the program said its output did): such a gap loses or splits what the sink hears,
    and shows nothing about the program's sound. Returns play's last result and whether it was heard whole."""
    for attempt in range(1, tries + 1):
        before = sound_gaps(session, stderr_path)
        result = play(attempt)
        found = sound_gaps(session, stderr_path) - before
        if not found:
            return result, True
        log("%s, try %d: the sound ran out %d times on its way to the sink" % (what, attempt, found))
    log("%s: the sound ran out in every try; what was heard is not judged" % what)
    return result, False


def act(accessible):
    """Runs an entry's action. One that opens a modal dialog answers only when the dialog closes."""
    from gi.repository import GLib
    try:
        accessible.queryAction().doAction(0)
    except GLib.GError:
        pass


def answer_file_dialog(screen, title, path):
    """Types the path into the file dialog of that title and accepts it. Keys typed before the dialog has
    the keyboard would reach the window it blocks, and be lost."""
    dialog = wait_until("the %s dialog" % title, lambda: screen.find("dialog", title), timeout=30)
    wait_until("the %s dialog to take the keyboard" % title,
               lambda: dialog.getState().contains(screen.pyatspi.STATE_ACTIVE), timeout=30)
    screen.xdotool("type", "--delay", "5", path)
    screen.xdotool("key", "Return")


def open_project(screen, wid, path):
    """Opens the project with Ctrl+O and the file dialog, and waits for the status that says so."""
    screen.xdotool("windowfocus", "--sync", wid)
    screen.xdotool("key", "--clearmodifiers", "ctrl+o")
    answer_file_dialog(screen, "Open file", path)
    name = os.path.basename(path)
    wait_until("the project to open", lambda: screen.find("label", "Opened %s." % name), timeout=30)
    check(True, 'the status reads "Opened %s."' % name)


def drag_files(screen, session, drag_source, paths, target, dropped, what):
    """Drags the paths from another program's window (the drag source, in the screen's bottom right corner)
    onto the middle of the target accessible with the mouse, as a hand does, and lets go once the target
    has taken the drag; then waits until dropped() holds. The drag source says on stdout when the drag has
    begun and when a target takes it."""
    source = session.start([drag_source] + list(paths), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    said = []
    reader = threading.Thread(target=lambda: said.extend(line.decode().strip() for line in source.stdout),
                              daemon=True)
    reader.start()

    def shown():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Drag source$"], env=session.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return found.stdout.decode().split()

    wait_until("the drag source", shown, timeout=30)
    area = target.queryComponent().getExtents(screen.pyatspi.DESKTOP_COORDS)
    x, y = area.x + area.width // 2, area.y + area.height // 2
    screen.xdotool("mousemove", "--sync", "1750", "1090")
    screen.xdotool("mousedown", "1")
    wait_until("the drag to begin", lambda: "dragging" in said, timeout=30)
    # Through a few points on the way: each one is a drag-move event.
    for step in range(1, 11):
        screen.xdotool("mousemove", "--sync", str(1750 + (x - 1750) * step // 10), str(1090 + (y - 1090) * step // 10))
        time.sleep(0.05)
    # The target answers each move; a hand keeps moving a little until the pointer shows it will take it.
    wiggle = [0]

    def accepted():
        if "accepted" in said:
            return True
        wiggle[0] ^= 1
        screen.xdotool("mousemove", "--sync", str(x + wiggle[0]), str(y))
        return False

    wait_until("the target to take the drag", accepted, timeout=30, interval=0.2)
    screen.xdotool("mouseup", "1")
    wait_until("the drag to end", lambda: any(line.startswith("done") for line in said), timeout=30)
    wait_until(what, dropped, timeout=30)
    source.terminate()
    source.wait(10)
    log("dragged %s onto %d,%d (the drag source said %s)" % (", ".join(paths), x, y, said))


def run(scenario, options=(), prefix="vello-e2e-", tools=TOOLS, screen_size="1920x1200"):
    """A script's main: parses its arguments (--program, --out and the script's own `options`, paths all,
    made absolute), checks the tools it needs, runs scenario(args, session, screen) on a display and buses
    of its own (a screen of `screen_size`, "WxH"), and stops everything it started. The exit code: 0 when every
    check passed."""
    parser = argparse.ArgumentParser()
    for option in ("--program",) + tuple(options) + ("--out",):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for name, value in vars(args).items():
        if isinstance(value, str):
            setattr(args, name, os.path.abspath(value))
    for tool in tools:
        if shutil.which(tool) is None:
            log("missing tool: %s (scripts/install-deps.sh installs it)" % tool)
            return 1
    os.makedirs(args.out, exist_ok=True)
    root = run_root(args.out, prefix)
    # One display and one accessibility bus for the whole run: the AT-SPI bindings bind to the first.
    session = None
    screen = None
    folder = None
    try:
        session = Session(root, screen_size)
        session.start_display()
        session.start_bus()
        screen = Screen(session, os.path.basename(args.program))
        scenario(args, session, screen)
    except Exception as failure:
        if not isinstance(failure, Failure):
            log(traceback.format_exc())
        log("FAILED: %s" % failure)
        folder = keep_evidence(session, screen, args.out, failure)
    finally:
        try:
            if session is not None:
                session.stop()
                # The programs' stderr once they have ended: a report written as they go is whole.
                if folder is not None:
                    keep_stderr(session, folder)
        finally:
            if session is not None:
                session.close()
            remove_run(root)
    if folder is not None:
        return 1
    log("all end-to-end checks passed")
    return 0


def evidence_folder(out):
    """A folder of its own for one failure under `out`, named by the time and the process: a later run, or
    another failure in the same run, never writes over it."""
    stamp = time.strftime("%Y%m%d-%H%M%S", time.gmtime())
    base = os.path.join(out, "failure-%s-%d" % (stamp, os.getpid()))
    path = base
    number = 1
    while True:
        try:
            os.makedirs(path)
            return path
        except FileExistsError:
            number += 1
            path = "%s-%d" % (base, number)


def keep_evidence(session, screen, out, failure):
    """What a failure leaves for a person to read: its message and traceback, the stderr of every program the
    run started (with the sanitizer's backtrace of a crash or an abort), the screen and the accessible tree."""
    folder = evidence_folder(out)
    with open(os.path.join(folder, "failure.txt"), "w") as handle:
        handle.write("%s\n\n%s" % (failure, "".join(traceback.format_exception(type(failure), failure,
                                                                                 failure.__traceback__))))
    if screen is not None:
        report_failure(screen, folder)
    log("the failure's evidence: " + folder)
    return folder


def keep_stderr(session, folder):
    """Copies each started program's stderr (and the sound server's log) into the failure's folder and shows
    the end of each stderr in the log."""
    try:
        shutil.copy(session.pulse_log, os.path.join(folder, "pulse.log"))
    except (AttributeError, OSError):
        pass
    for path in getattr(session, "stderr_paths", []):
        try:
            shutil.copy(path, os.path.join(folder, os.path.basename(path)))
        except OSError:
            pass
        log("the end of %s:\n%s" % (os.path.basename(path), tail(path, 40)))


def report_failure(screen, out):
    """The screen and the accessible tree as they were at the failure, beside the screenshots."""
    try:
        screen.screenshot(os.path.join(out, "failure.png"))
        path = os.path.join(out, "failure-tree.txt")
        with open(path, "w") as handle:
            handle.write(screen.dump())
        log("accessible tree at the failure: " + path)
    except Exception:
        pass


def nested_arrays_bson(key, levels):
    """A BSON document {key: [[[...]]]} with the arrays nested `levels` deep, built from the inside out
    without recursion: what a hostile file or clipboard offers a reader."""
    # Each level is an array holding the next under the key "0": a length, the type 4, "0\0", the inner
    # document and the closing 0. The innermost array is empty.
    sizes = [5]
    for _ in range(levels - 1):
        sizes.append(sizes[-1] + 8)
    outer_key = key.encode() + b"\0"
    total = 4 + 1 + len(outer_key) + sizes[-1] + 1
    parts = [struct.pack("<i", total), b"\x04", outer_key]
    for size in reversed(sizes[1:]):
        parts.append(struct.pack("<i", size) + b"\x040\0")
    parts.append(struct.pack("<i", 5) + b"\0")
    parts.append(b"\0" * (levels - 1))
    parts.append(b"\0")
    return b"".join(parts)


if __name__ == "__main__" and sys.argv[1:2] == ["--guard"]:
    guard(sys.argv[2], sys.argv[3])
