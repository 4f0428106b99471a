"""The programs a benchmark runs beside the ones it measures: each program started in a session
of its own, the demo backend with its request log, the Xvfb display with a tray host, and a
desktop's session bus with its accessibility bus."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from procfs import is_live, process_tree

# Chromium as a fair contender on a closed machine: a real window on the same display, no
# sandbox (root), and none of the background traffic this machine's network would refuse.
CHROMIUM_FLAGS = [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    # The same window size as the client's, so both render the same area.
    "--window-size=770,530",
]


class BenchError(Exception):
    pass


class Disturbed(BenchError):
    """Another program used the demo ports during a run."""


class NotRegistered(BenchError):
    """A program started while a screen reader runs is not in the accessibility registry: now
    and then Qt's bridge gets its connection to the accessibility bus only after its first call
    on it ("Error in contacting registry: ... Not connected to D-Bus server") and never
    registers."""


def log(text):
    print(f"[bench {time.strftime('%H:%M:%S')}] {text}", flush=True)


class Started:
    """A program started as the leader of a new session; stop() ends it and whatever it left
    in its session or below it, each by its own id."""

    def __init__(self, argv, cwd, env, log_path):
        self.marker = cwd
        self.log_file = open(log_path, "wb")
        self.t_spawn = time.monotonic()
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                     stdout=self.log_file, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.pid = self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def tree(self):
        return process_tree(self.pid, self.marker)

    def stop(self):
        pids = self.tree()
        for sig, grace in ((signal.SIGTERM, 10), (signal.SIGKILL, 5)):
            live = [pid for pid in pids if is_live(pid)]
            for pid in live:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + grace
            while live and time.monotonic() < deadline:
                self.proc.poll()
                live = [pid for pid in live if is_live(pid)]
                time.sleep(0.02)
            if not live:
                break
        self.proc.wait(5)
        self.log_file.close()


class Backend:
    """The demo backend with its request log read line by line; each line is stamped with
    the monotonic time of its arrival here."""

    def __init__(self, binary, args, work, port_wait):
        self.lines = []
        self.cond = threading.Condition()
        # Every request and the benchmark's own events, stamped, for checking a run afterwards.
        self.log = open(os.path.join(work, "backend.log"), "a", encoding="utf-8")
        self.note("backend " + " ".join(args))
        err_path = os.path.join(work, "backend.err")
        # The ports are fixed and shared with every other user of this machine: while another
        # demo backend holds them, wait for it to go.
        deadline = time.monotonic() + port_wait
        while True:
            self.err = open(err_path, "wb")
            self.proc = subprocess.Popen([binary] + args, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=self.err,
                                         start_new_session=True)
            while b"; ready" not in open(err_path, "rb").read():
                if self.proc.poll() is not None:
                    break
                time.sleep(0.02)
            else:
                break
            self.err.close()
            message = open(err_path, errors="replace").read().strip()
            if "already in use" not in message or time.monotonic() > deadline:
                raise BenchError("the demo backend did not start: " + message)
            log("the demo ports are in use by another program; waiting")
            time.sleep(5)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            t = time.monotonic()
            line = raw.decode(errors="replace").rstrip("\n")
            with self.cond:
                self.lines.append((t, line))
                self.log.write(f"{t:.6f} {line}\n")
                self.cond.notify_all()

    def note(self, text, t=None):
        with self.cond:
            self.log.write(f"{t or time.monotonic():.6f} # {text}\n")
            self.log.flush()

    def mark(self):
        with self.cond:
            return len(self.lines)

    def wait_for(self, pattern, since, timeout):
        """(arrival time, match, index) of the first line from index `since` that matches."""
        deadline = time.monotonic() + timeout
        with self.cond:
            i = since
            while True:
                while i < len(self.lines):
                    m = pattern.search(self.lines[i][1])
                    if m:
                        return self.lines[i][0], m, i
                    i += 1
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    return None, None, None
                self.cond.wait(left)

    def requests(self, since, until):
        with self.cond:
            return [line for _, line in self.lines[since:until]]

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.err.close()
        self.log.close()


class Display:
    """An Xvfb display with a system tray, as on a desktop."""

    def __init__(self, work):
        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=[wfd], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work, "xvfb.log"), "wb"), start_new_session=True)
        os.close(wfd)
        number = b""
        with os.fdopen(rfd, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            raise BenchError("Xvfb did not start; see xvfb.log")
        self.name = ":" + number.decode().strip()
        self.tray = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
             "--height", "28", "--transparent", "false"],
            env=dict(os.environ, DISPLAY=self.name), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    def xdotool(self, *args):
        out = subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.name),
                             stdin=subprocess.DEVNULL, capture_output=True, text=True)
        return out.stdout

    def windows(self, pid, name=".*"):
        """Visible windows of a process whose title matches a pattern: (id, width, height)."""
        args = ["search", "--all", "--onlyvisible", "--pid", str(pid), "--name", name,
                "getwindowgeometry", "--shell", "%@"]
        found, current = [], {}
        for line in self.xdotool(*args).splitlines():
            key, _, value = line.partition("=")
            current[key] = value
            if key == "SCREEN":
                found.append((current["WINDOW"], int(current["WIDTH"]), int(current["HEIGHT"])))
                current = {}
        return found

    def click(self, window, x, y):
        self.click_async(window, x, y).wait()

    def click_async(self, window, x, y):
        """Clicks without waiting for xdotool, which sleeps 100 ms after a click before it
        exits; the caller reaps the returned process."""
        return subprocess.Popen(["xdotool", "mousemove", "--window", window, str(x), str(y),
                                 "click", "1"], env=dict(os.environ, DISPLAY=self.name),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def stop(self):
        for p in (self.tray, self.xvfb):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


class DesktopSession:
    """A session bus as a desktop has one, with at-spi2-core's accessibility bus behind it and
    a screen reader's listener (screen_reader.py) registered with its registry. Whether a
    screen reader runs is the accessibility bus's ScreenReaderEnabled, which a screen reader
    sets and which the programs read when they start (Qt reads IsEnabled too).

    As an X11 desktop session does, and as the end-to-end tests do, the session bus is given
    the display in its activation environment before anything starts the accessibility bus's
    launcher, which then publishes the accessibility bus's address on the display's root
    window. Qt programs find the bus there and join it at start whatever the switches say, so
    every contender on this session exposes its own widgets, the plain client and the floor
    included, as on such a desktop; what differs in the screen reader's run is the page, whose
    accessibility the client switches on from the switches. (Without the display, Qt asks the
    session bus for the address instead, and one start in two or three under load used its
    connection to the accessibility bus before it was up and never registered.)"""

    LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

    def __init__(self, work, display):
        self.dir = os.path.join(work, "session")
        runtime = tempfile.mkdtemp(prefix="tarnix-bench-session-", dir="/tmp")
        self.runtime = runtime
        os.makedirs(os.path.join(self.dir, "home"), exist_ok=True)
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": os.path.join(self.dir, "home"),
            "XDG_RUNTIME_DIR": runtime,
            "GSETTINGS_BACKEND": "memory",
            "LANG": "C.UTF-8",
        }
        self.listener = None
        self.screen_reader_on = None
        log_path = os.path.join(self.dir, "dbus.log")
        self.daemon = Started(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--print-address", "--address=unix:dir=" + runtime],
                              self.dir, self.env, log_path)
        try:
            self.address = self._wait_line(log_path, lambda line: line.startswith("unix:"),
                                           self.daemon, "the session bus")
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
            activation = dict(self.env, DISPLAY=display)
            out = subprocess.run(
                ["dbus-update-activation-environment"] +
                [f"{k}={activation[k]}" for k in ("DISPLAY", "HOME", "XDG_RUNTIME_DIR",
                                                  "GSETTINGS_BACKEND")],
                env=activation, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                timeout=30)
            if out.returncode != 0:
                raise BenchError("the session bus did not take the display: " +
                                 out.stderr.strip())
            self.set_screen_reader(False)
            listener_log = os.path.join(self.dir, "screen-reader.log")
            here = os.path.dirname(os.path.abspath(__file__))
            self.reader = os.path.join(here, "screen_reader.py")
            self.listener = Started(["/usr/bin/python3", self.reader, "listen"], self.dir,
                                    self.env, listener_log)
            self._wait_line(listener_log, lambda line: line == "listening", self.listener,
                            "the screen reader's listener")
        except BaseException:
            self.stop()
            raise

    @staticmethod
    def _wait_line(path, match, started, what):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open(path, errors="replace") as f:
                for line in f.read().splitlines():
                    if match(line.strip()):
                        return line.strip()
            if not started.alive():
                break
            time.sleep(0.05)
        with open(path, errors="replace") as f:
            raise BenchError(f"{what} did not start: {f.read().strip()}")

    def set_screen_reader(self, on):
        """What a screen reader says to the accessibility bus when it starts: ScreenReaderEnabled,
        which turns IsEnabled on too. Off is a desktop where no assistive technology has asked
        for accessibility: IsEnabled, which the bus keeps on once a screen reader has run, is
        turned off with it, or Qt would expose the plain contenders' widgets. (Setting IsEnabled
        on by hand as well makes Qt's bridge miss the accessibility bus now and then.)"""
        if on == self.screen_reader_on:
            return
        for name in ("ScreenReaderEnabled",) if on else ("ScreenReaderEnabled", "IsEnabled"):
            out = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                 "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                 "string:org.a11y.Status", "string:" + name,
                 f"variant:boolean:{'true' if on else 'false'}"],
                env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                timeout=30)
            if out.returncode != 0:
                raise BenchError(f"the accessibility bus did not answer: {out.stderr.strip()}")
        self.screen_reader_on = on

    def registered(self, pid):
        """Whether the program of pid is in the accessibility registry."""
        return subprocess.run(["/usr/bin/python3", self.reader, "registered", str(pid)],
                              env=self.env, stdin=subprocess.DEVNULL, timeout=60).returncode == 0

    def stop(self):
        for started in (self.listener, self.daemon):
            if started:
                started.stop()
        shutil.rmtree(self.runtime, ignore_errors=True)
