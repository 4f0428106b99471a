#!/usr/bin/python3
"""Benchmarks of the Tarnix client against its contenders, on one Xvfb and the demo backend.

Every figure is taken from outside the programs: start and page-load times from the spawn and
the arrival of the login page's beacon at the demo backend, memory and CPU time from /proc,
download completion from the file system. The two contenders of a benchmark alternate run by
run. The result is written as a Markdown report.

Standard library only; run with Debian's /usr/bin/python3.
"""

import argparse
import datetime
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SKIP = 77
# Set from --host, the web application and version API host the client was built for.
WEBAPP_URL = ""
VERSION_API = ""
BEACON = re.compile(r"^GET \S+ /beacon\?loc=(\S+) 204$")
PAGE_REQUEST = re.compile(r"^GET \S+:9998 / 200$")
VERSION_REQUEST = re.compile(r"^GET \S+ /services/enterprise/app_version\?app_id=5 200$")
MIB = 1024 * 1024
CLK_TCK = os.sysconf("SC_CLK_TCK")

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

# Geometry of the client's windows, from its forms: the forced update dialog with its one
# button, and the close button of the main window (70 px from the right edge, 51 x 52).
UPDATE_DIALOG_SIZE = (390, 250)
UPDATE_BUTTON_CENTRE = (157 + 75 // 2, 200 + 30 // 2)
CLOSE_BUTTON_FROM_RIGHT = (70 - 51 // 2, 10 + 52 // 2)


class BenchError(Exception):
    pass


class Disturbed(BenchError):
    """Another program used the demo ports during a run."""


def log(text):
    print(f"[bench {time.strftime('%H:%M:%S')}] {text}", flush=True)


# ---------------------------------------------------------------------------------------------
# /proc


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return None


def proc_stat(pid):
    """(ppid, sid, utime+stime in seconds, state) of a process, or None once it is gone."""
    text = read_text(f"/proc/{pid}/stat")
    if text is None:
        return None
    # The command name is in parentheses and may hold spaces; the fields follow the last ')'.
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[3]), (int(fields[11]) + int(fields[12])) / CLK_TCK, fields[0]


def is_live(pid):
    st = proc_stat(pid)
    return st is not None and st[3] != "Z"


def all_pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def process_tree(root, marker=None):
    """The root, its descendants and every process left in its session (the contenders are
    started as session leaders, so a helper that re-parents itself to init still counts), and
    any process whose command line names the run's own directory (Chromium's crash handlers
    start sessions of their own), with their descendants."""
    parents = {}
    members = set()
    for pid in all_pids():
        st = proc_stat(pid)
        if st is None or st[3] == "Z":
            continue
        parents[pid] = st[0]
        if st[1] == root:
            members.add(pid)
        elif marker and marker in (read_text(f"/proc/{pid}/cmdline") or ""):
            members.add(pid)
    if root in parents:
        members.add(root)
    grew = True
    while grew:
        grew = False
        for pid, ppid in parents.items():
            if ppid in members and pid not in members:
                members.add(pid)
                grew = True
    return members


def memory_kib(pids):
    """Pss, Rss and Uss (private pages) summed over processes, from smaps_rollup."""
    total = {"Pss": 0, "Rss": 0, "Uss": 0}
    for pid in pids:
        text = read_text(f"/proc/{pid}/smaps_rollup") or ""
        fields = {k: int(v) for k, v in re.findall(r"^(\w+):\s+(\d+) kB", text, re.M)}
        total["Pss"] += fields.get("Pss", 0)
        total["Rss"] += fields.get("Rss", 0)
        total["Uss"] += fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)
    return total


def cpu_seconds(pids):
    total = 0.0
    for pid in pids:
        st = proc_stat(pid)
        if st is not None:
            total += st[2]
    return total


def temp_file_full(pid, directory, size):
    """The time when a file the process holds open in the directory has `size` bytes."""
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return None
    for fd in fds:
        link = f"/proc/{pid}/fd/{fd}"
        try:
            if os.readlink(link).startswith(directory + "/") and os.stat(link).st_size == size:
                return time.monotonic()
        except OSError:
            pass
    return None


def vm_kib(pid, field):
    m = re.search(rf"^{field}:\s+(\d+) kB", read_text(f"/proc/{pid}/status") or "", re.M)
    return int(m.group(1)) if m else None


# ---------------------------------------------------------------------------------------------
# Processes started by the benchmark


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
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def stop(self):
        for p in (self.tray, self.xvfb):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


# ---------------------------------------------------------------------------------------------
# The contenders


class Bench:
    def __init__(self, opts):
        self.opts = opts
        self.work = opts.work
        self.display = None
        self.backend = None
        self.results = {}
        self.run_counter = 0
        self.tmp_of = {}

    def run_dir(self, label):
        self.results.setdefault("load_samples", []).append(
            float(read_text("/proc/loadavg").split()[0]))
        self.run_counter += 1
        d = os.path.join(self.work, f"{self.run_counter:03d}-{label}")
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(os.path.join(d, "home"), mode=0o700)
        # Chromium puts a Unix socket in TMPDIR, whose path must stay under 108 bytes whatever
        # the checkout's path; the link in the run directory is for whoever looks.
        self.tmp_of[d] = tempfile.mkdtemp(prefix="tarnix-bench-", dir="/tmp")
        os.symlink(self.tmp_of[d], os.path.join(d, "tmp"))
        return d

    def remove_run(self, d):
        shutil.rmtree(d, ignore_errors=True)
        shutil.rmtree(self.tmp_of.pop(d), ignore_errors=True)

    def env(self, d, tmpdir=None):
        """A fresh user for every run: own home (profile, caches), own temporary directory."""
        tmp = tmpdir or self.tmp_of[d]
        runtime = os.path.join(tmp, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        return {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "DISPLAY": self.display.name,
            "HOME": os.path.join(d, "home"),
            "TMPDIR": tmp,
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
        }

    def start_backend(self, args):
        if self.backend:
            self.backend.stop()
            self.backend = None
        self.backend = Backend(self.opts.backend, args, self.work, self.opts.port_wait)

    def spawn_client(self, d, tmpdir=None):
        return Started([self.opts.client], d, self.env(d, tmpdir), os.path.join(d, "client.log"))

    def spawn_chromium(self, d):
        argv = [self.opts.chromium] + CHROMIUM_FLAGS + [
            "--user-data-dir=" + os.path.join(d, "profile"), "--app=" + WEBAPP_URL]
        return Started(argv, d, self.env(d), os.path.join(d, "chromium.log"))

    def wait_beacon(self, started, since, what):
        t, m, _ = self.backend.wait_for(BEACON, since, 60)
        if t is None:
            state = ("still running" if started.alive() else
                     f"ended with status {started.proc.returncode}")
            raise BenchError(f"{what}: no beacon from the login page within 60 s, {state}"
                             f" (log in {started.log_file.name})")
        if "login%2F1.06" not in m.group(1):
            raise BenchError(f"{what}: the beacon came from {m.group(1)}, not the start page")
        self.backend.note(f"beacon for {what}, {(t - started.t_spawn) * 1000:.0f} ms", t)
        return t

    # -- B1, B2, B5 ---------------------------------------------------------------------------

    def page_runs(self):
        o = self.opts
        log(f"B1/B2/B5: {o.runs} runs per contender, CPU windows of {o.cpu_window:g} s"
            f" in {o.cpu_runs} client runs")
        self.start_backend(["--scenario", "latest"])
        res = {"client_load_s": [], "chromium_load_s": [], "client_pss_kib": [],
               "chromium_pss_kib": [], "client_rss_kib": [], "chromium_rss_kib": [],
               "client_uss_kib": [], "chromium_uss_kib": [], "client_procs": [],
               "chromium_procs": [],
               "cpu_shown_s": [], "cpu_hidden_s": []}
        for i in range(o.runs):
            order = ("client", "chromium") if i % 2 == 0 else ("chromium", "client")
            for who in order:
                self.repeat_if_disturbed(lambda: self.page_run(who, i, res))
        self.results["page"] = res

    def page_run(self, who, i, res):
        o = self.opts
        d = self.run_dir(f"page-{who}")
        since = self.backend.mark()
        p = self.spawn_client(d) if who == "client" else self.spawn_chromium(d)
        self.backend.note(f"spawned {who}, run {i + 1}", p.t_spawn)
        try:
            t_load = self.wait_beacon(p, since, who)
            load = t_load - p.t_spawn
            time.sleep(max(0.0, t_load + o.settle - time.monotonic()))
            if not p.alive():
                raise BenchError(f"{who} ended before its memory was measured")
            self.check_quiet(since, who)
            pids = p.tree()
            mem = memory_kib(pids)
            note = ""
            if who == "client" and len(res["cpu_shown_s"]) < o.cpu_runs:
                shown, hidden = self.cpu_windows(p)
                res["cpu_shown_s"].append(shown)
                res["cpu_hidden_s"].append(hidden)
                note = f", CPU shown {shown:.2f} s, hidden {hidden:.2f} s"
        finally:
            p.stop()
        res[f"{who}_load_s"].append(load)
        res[f"{who}_pss_kib"].append(mem["Pss"])
        res[f"{who}_rss_kib"].append(mem["Rss"])
        res[f"{who}_uss_kib"].append(mem["Uss"])
        res[f"{who}_procs"].append(len(pids))
        log(f"  run {i + 1} {who}: load {load * 1000:.0f} ms, PSS"
            f" {mem['Pss'] / 1024:.1f} MiB in {len(pids)} processes{note}")
        self.remove_run(d)

    def check_quiet(self, since, who):
        """The demo ports are shared with the whole machine. The contender loads the page once
        and sends one beacon; any other count since its spawn means that another program used
        the backend too, and the beacon taken may not have been the contender's."""
        lines = self.backend.requests(since, None)
        pages = sum(1 for r in lines if PAGE_REQUEST.match(r))
        beacons = sum(1 for r in lines if BEACON.match(r))
        if (pages, beacons) != (1, 1):
            raise Disturbed(f"{who}: {pages} page loads and {beacons} beacons since its spawn")

    def repeat_if_disturbed(self, run):
        for attempt in range(1, 4):
            try:
                return run()
            except Disturbed as e:
                self.results["disturbed"] = self.results.get("disturbed", 0) + 1
                self.backend.note(f"disturbed: {e}")
                log(f"  another program used the demo ports ({e}); the run is repeated")
                if attempt == 3:
                    raise

    def cpu_windows(self, p):
        o = self.opts
        mains = self.display.windows(p.pid, "^MainWin$")
        if len(mains) != 1:
            raise BenchError(f"client: expected one visible main window, found {mains}")
        c0 = cpu_seconds(p.tree())
        time.sleep(o.cpu_window)
        shown = cpu_seconds(p.tree()) - c0

        window, width, _ = mains[0]
        self.display.click(window, width - CLOSE_BUTTON_FROM_RIGHT[0], CLOSE_BUTTON_FROM_RIGHT[1])
        deadline = time.monotonic() + 10
        while self.display.windows(p.pid, "^MainWin$"):
            if time.monotonic() > deadline:
                raise BenchError("client: the close button did not hide the main window")
            time.sleep(0.1)
        time.sleep(1.0)
        if not p.alive():
            raise BenchError("client: ended when its main window was closed")
        c0 = cpu_seconds(p.tree())
        time.sleep(o.cpu_window)
        hidden = cpu_seconds(p.tree()) - c0
        return shown, hidden

    # -- B4 -----------------------------------------------------------------------------------

    def second_start_runs(self):
        o = self.opts
        log(f"B4: {o.second_runs} second starts and floor runs, alternating")
        self.start_backend(["--scenario", "latest"])
        d = self.run_dir("second-start")
        tmp = self.tmp_of[d]
        since = self.backend.mark()
        first = self.spawn_client(d)
        res = {"second_start_s": [], "floor_s": [], "second_start_cpu_s": [], "floor_cpu_s": []}
        try:
            self.wait_beacon(first, since, "first client")
            time.sleep(1.0)
            env = self.env(d, tmp)
            for i in range(o.second_runs):
                order = ("second_start", "floor") if i % 2 == 0 else ("floor", "second_start")
                for who in order:
                    argv = [o.client] if who == "second_start" else [o.floor]
                    t0 = time.monotonic()
                    proc = subprocess.Popen(argv, cwd=d, env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
                    watchdog = threading.Timer(30, proc.kill)
                    watchdog.start()
                    # Reaped here rather than by Popen, for the kernel's account of its CPU time.
                    _, status, usage = os.wait4(proc.pid, 0)
                    elapsed = time.monotonic() - t0
                    watchdog.cancel()
                    proc.returncode = os.waitstatus_to_exitcode(status)
                    if proc.returncode != 0:
                        raise BenchError(f"B4 {who}: exit status {proc.returncode}")
                    res[f"{who}_s"].append(elapsed)
                    res[f"{who}_cpu_s"].append(usage.ru_utime + usage.ru_stime)
                if not first.alive():
                    raise BenchError("B4: the first client ended")
            log(f"  second start median {statistics.median(res['second_start_s']) * 1000:.1f} ms,"
                f" floor {statistics.median(res['floor_s']) * 1000:.1f} ms")
        finally:
            first.stop()
        self.remove_run(d)
        self.results["second_start"] = res

    # -- B3 -----------------------------------------------------------------------------------

    def download_runs(self, size):
        o = self.opts
        log(f"B3: installer of {size / MIB:g} MiB, {o.runs} runs per contender")
        self.start_backend(["--scenario", "forced", "--installer-size", str(size)])
        with urllib.request.urlopen(VERSION_API, timeout=10) as r:
            url = json.load(r)["result"]["download_url"]
        name = url.rsplit("/", 1)[1]
        res = {"size": size, "client_s": [], "client_version_request_s": [],
               "client_to_click_s": [], "client_click_s": [], "client_click_bytes_s": [],
               "client_exit_s": [],
               "client_rss_growth_kib": [], "client_rss_before_kib": [], "curl_s": []}
        for i in range(o.runs):
            order = ("client", "curl") if i % 2 == 0 else ("curl", "client")
            for who in order:
                d = self.run_dir(f"download-{who}")
                path = os.path.join(d, name)
                if who == "curl":
                    t0 = time.monotonic()
                    rc = subprocess.run(["curl", "-sS", "-o", path, url], cwd=d,
                                        stdin=subprocess.DEVNULL).returncode
                    elapsed = time.monotonic() - t0
                    if rc != 0 or os.path.getsize(path) != size:
                        raise BenchError(f"curl: status {rc}, file incomplete")
                    res["curl_s"].append(elapsed)
                    log(f"  run {i + 1} curl: {elapsed * 1000:.0f} ms")
                else:
                    self.client_download(d, path, size, res, i)
                self.remove_run(d)
        self.results.setdefault("download", []).append(res)

    def client_download(self, d, path, size, res, i):
        start_mark = self.backend.mark()
        p = self.spawn_client(d)
        self.backend.note(f"spawned client, run {i + 1}", p.t_spawn)
        try:
            deadline = time.monotonic() + 60
            dialog = None
            while dialog is None:
                for w, width, height in self.display.windows(p.pid):
                    if (width, height) == UPDATE_DIALOG_SIZE:
                        dialog = w
                if time.monotonic() > deadline or not p.alive():
                    raise BenchError("client: the forced update dialog did not show")
                if dialog is None:
                    time.sleep(0.01)
            rss_before = vm_kib(p.pid, "VmRSS")
            peak = rss_before
            since = self.backend.mark()
            t_click = time.monotonic()
            self.display.click(dialog, *UPDATE_BUTTON_CENTRE)
            self.backend.note("clicked the update button", t_click)
            t_done = t_bytes = None
            last_click = t_click
            while t_done is None:
                rss = vm_kib(p.pid, "VmRSS")
                if rss is not None:
                    peak = max(peak, rss)
                try:
                    if os.stat(path).st_size == size:
                        t_done = time.monotonic()
                except FileNotFoundError:
                    pass
                # The client writes an unnamed temporary file in the working directory, then
                # syncs it to disk and gives it the installer's name: the moment that file,
                # seen through the client's descriptor table, holds every byte separates the
                # transfer from that final step.
                if t_bytes is None:
                    t_bytes = temp_file_full(p.pid, d, size)
                now = time.monotonic()
                if not p.alive() and t_done is None:
                    raise BenchError("client: ended before the installer was complete")
                if now - t_click > 300:
                    raise BenchError("client: the installer was not complete after 300 s")
                # A press that came before the dialog took input is clicked again.
                if (now - last_click > 2 and
                        self.backend.wait_for(re.compile(r" /download/"), since, 0)[0] is None):
                    self.display.click(dialog, *UPDATE_BUTTON_CENTRE)
                    last_click = now
                time.sleep(0.001)
            self.backend.note("installer complete under its name", t_done)
            if t_bytes:
                self.backend.note("every byte in the temporary file", t_bytes)
            t_version = self.backend.wait_for(VERSION_REQUEST, start_mark, 0)[0]
            rc = p.wait(60)
            t_exit = time.monotonic()
            if rc != 0:
                raise BenchError(f"client: exit status {rc} after the download")
            marker = os.path.join(d, "tarnix-demo-installed.txt")
            deadline = time.monotonic() + 10
            while not os.path.exists(marker):
                if time.monotonic() > deadline:
                    raise BenchError("client: the installer did not run")
                time.sleep(0.02)
        finally:
            p.stop()
        res["client_s"].append(t_done - p.t_spawn)
        res["client_version_request_s"].append(t_version - p.t_spawn)
        res["client_to_click_s"].append(t_click - p.t_spawn)
        res["client_click_s"].append(t_done - t_click)
        res["client_click_bytes_s"].append((t_bytes or t_done) - t_click)
        res["client_exit_s"].append(t_exit - p.t_spawn)
        res["client_rss_before_kib"].append(rss_before)
        res["client_rss_growth_kib"].append(peak - rss_before)
        log(f"  run {i + 1} client: {(t_done - p.t_spawn) * 1000:.0f} ms from spawn,"
            f" {(t_done - t_click) * 1000:.0f} ms from the click, RSS growth"
            f" {(peak - rss_before) / 1024:.1f} MiB")

    # -- all ----------------------------------------------------------------------------------

    def run(self):
        os.makedirs(self.work, exist_ok=True)
        self.results["load_before"] = read_text("/proc/loadavg").split()[:3]
        self.results["started"] = datetime.datetime.now().astimezone().isoformat(
            timespec="seconds")
        self.results["info"] = machine_info(self.opts)
        self.results["options"] = {"cpu_window": self.opts.cpu_window,
                                   "settle": self.opts.settle, "smoke": self.opts.smoke,
                                   "work": self.opts.work, "webapp_url": WEBAPP_URL}
        self.display = Display(self.work)
        try:
            if "page" in self.opts.only:
                self.page_runs()
            if "second" in self.opts.only:
                self.second_start_runs()
            if "download" in self.opts.only:
                for size in self.opts.sizes:
                    self.download_runs(size)
        finally:
            if self.backend:
                self.backend.stop()
            self.display.stop()
            # A failed run keeps its run directory for a look; its temporary directory goes.
            for tmp in self.tmp_of.values():
                shutil.rmtree(tmp, ignore_errors=True)
        self.results["load_after"] = read_text("/proc/loadavg").split()[:3]
        with open(os.path.join(self.work, "results.json"), "w") as f:
            json.dump(self.results, f, indent=1)


# ---------------------------------------------------------------------------------------------
# Report


def command_output(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True).stdout.strip()
    except OSError:
        return ""


def package_version(name):
    return command_output(["dpkg-query", "-W", "-f", "${Version}", name]) or "not installed"


def machine_info(opts):
    cpu = re.search(r"^Model name:\s*(.+)$", command_output(["lscpu"]), re.M)
    mem = re.search(r"^MemTotal:\s+(\d+) kB", read_text("/proc/meminfo"), re.M)
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    commit = command_output(["git", "-C", top, "rev-parse", "--short=12", "HEAD"]) or "unknown"
    if command_output(["git", "-C", top, "status", "--porcelain", "--", "src", "cmake",
                       "CMakeLists.txt"]):
        commit += " (with uncommitted changes to the client)"
    fs = command_output(["df", "--output=fstype", opts.work]).splitlines()
    return {
        "cpu": cpu.group(1).strip() if cpu else platform.processor(),
        "cores": os.cpu_count(),
        "memory": f"{int(mem.group(1)) / MIB:.1f} GiB" if mem else "?",
        "kernel": platform.release(),
        "commit": commit,
        "qt": package_version("libqt5core5a"),
        "qtwebkit": package_version("libqt5webkit5"),
        "chromium": command_output([opts.chromium, "--version"]).splitlines()[-1:] or ["?"],
        "curl": command_output(["curl", "--version"]).splitlines()[:1] or ["?"],
        "work_fs": fs[-1] if fs else "?",
    }


def stats(values):
    return statistics.median(values), min(values), max(values)


def fmt_ms(values):
    m, lo, hi = stats(values)
    return f"{m * 1000:.0f} ms ({lo * 1000:.0f}–{hi * 1000:.0f})"


def fmt_mib(values_kib):
    m, lo, hi = stats(values_kib)
    return f"{m / 1024:.1f} MiB ({lo / 1024:.1f}–{hi / 1024:.1f})"


def fmt_s(values, digits=2):
    m, lo, hi = stats(values)
    return f"{m:.{digits}f} s ({lo:.{digits}f}–{hi:.{digits}f})"


def verdict(ok):
    return "met" if ok else "**missed**"


def raw(values, scale=1000.0, digits=0):
    return ", ".join(f"{v * scale:.{digits}f}" for v in values)


def write_report(opts, results, path):
    info = results["info"]
    page = results["page"]
    second = results["second_start"]
    downloads = results["download"]
    rows = []

    b1 = statistics.median(page["client_load_s"]) / statistics.median(page["chromium_load_s"])
    rows.append(("B1", "launch → login page `load` (beacon at the backend)",
                 fmt_ms(page["client_load_s"]), fmt_ms(page["chromium_load_s"]),
                 f"{b1:.2f}", "≤ 0.50", verdict(b1 <= 0.5)))
    b2 = statistics.median(page["client_pss_kib"]) / statistics.median(page["chromium_pss_kib"])
    rows.append(("B2", f"PSS of the process tree, {opts.settle:g} s after the beacon",
                 fmt_mib(page["client_pss_kib"]), fmt_mib(page["chromium_pss_kib"]),
                 f"{b2:.2f}", "≤ 0.40", verdict(b2 <= 0.4)))
    big = downloads[-1]
    b3 = statistics.median(big["client_s"]) / statistics.median(big["curl_s"])
    for dl in downloads:
        r = statistics.median(dl["client_s"]) / statistics.median(dl["curl_s"])
        target = "≤ 1.25" if dl is big else "—"
        rows.append(("B3", f"installer download {dl['size'] / MIB:g} MiB, spawn → file complete",
                     fmt_ms(dl["client_s"]), fmt_ms(dl["curl_s"]), f"{r:.2f}", target,
                     verdict(r <= 1.25) if dl is big else "—"))
    for dl in downloads:
        r = statistics.median(dl["client_click_bytes_s"]) / statistics.median(dl["curl_s"])
        rows.append(("B3", f"for context: {dl['size'] / MIB:g} MiB transfer alone (client: click →"
                     " every byte in its temporary file)", fmt_ms(dl["client_click_bytes_s"]),
                     fmt_ms(dl["curl_s"]), f"{r:.2f}", "—", "—"))
    for dl in downloads:
        growth = max(dl["client_rss_growth_kib"]) / 1024
        rows.append(("B3", f"peak RSS growth during the {dl['size'] / MIB:g} MiB download",
                     fmt_mib(dl["client_rss_growth_kib"]), "—", f"max {growth:.1f} MiB",
                     "≤ 32 MiB", verdict(growth <= 32)))
    b4 = statistics.median(second["second_start_s"]) / statistics.median(second["floor_s"])
    rows.append(("B4", "second start while one runs, spawn → exit",
                 fmt_ms(second["second_start_s"]), fmt_ms(second["floor_s"]) + " (floor)",
                 f"{b4:.2f}", "≤ 1.20", verdict(b4 <= 1.2)))
    for key, what in (("cpu_shown_s", "window shown"), ("cpu_hidden_s", "window hidden")):
        worst = max(page[key])
        rows.append(("B5", f"CPU time over {opts.cpu_window:g} s, {what}", fmt_s(page[key]), "—",
                     f"max {worst:.2f} s", "≤ 0.30 s", verdict(worst <= 0.3)))

    out = []
    w = out.append
    w("# Benchmarks\n")
    w("Produced by `sudo bash bench/run.sh`" + (" (smoke run: one iteration, small file, short"
                                               " CPU window)" if opts.smoke else "") +
      f", started {results['started']}. Figures are medians with the range (min–max) of all"
      " runs in parentheses. The two contenders of a benchmark ran alternately, run by run, on"
      " the same Xvfb display (1280 × 800, with a tray) against the same demo backend.\n")
    w("## Machine and versions\n")
    w("| | |\n|---|---|")
    w(f"| CPU | {info['cpu']}, {info['cores']} cores |")
    w(f"| Memory | {info['memory']} |")
    w(f"| Kernel | {info['kernel']} |")
    samples = results.get("load_samples") or [0.0]
    w(f"| Load average (1, 5, 15 min) | before {' '.join(results['load_before'])},"
      f" after {' '.join(results['load_after'])}; 1-minute average at the start of each run"
      f" {min(samples):.1f}–{max(samples):.1f}, median {statistics.median(samples):.1f} |")
    w(f"| Client commit | {info['commit']} |")
    w(f"| Qt | {info['qt']} |")
    w(f"| QtWebKit | {info['qtwebkit']} |")
    w(f"| Chromium | {info['chromium'][0]} |")
    w(f"| curl | {info['curl'][0]} |")
    w(f"| Download directory | {opts.work} ({info['work_fs']}) |")
    w("")
    w("## Results\n")
    w("| # | Figure | Client | Contender | Ratio / worst | Target | |")
    w("|---|---|---|---|---|---|---|")
    for row in rows:
        w("| " + " | ".join(row) + " |")
    w("")
    w("## How each figure is taken\n")
    w(f"- **B1**: time from the spawn of the contender to the arrival at the demo backend of"
      " the login page's beacon (`GET /beacon`, sent from the page's `load` event), both"
      " stamped by the benchmark script on one monotonic clock. Every run gets a fresh home,"
      " temporary directory and working directory (the client's web storage and"
      " window-state file, Chromium's `--user-data-dir`). Chromium is started as"
      f" `chromium {' '.join(CHROMIUM_FLAGS)} --user-data-dir=<fresh>"
      f" --app={results['options']['webapp_url']}`."
      f" {len(page['client_load_s'])} runs per contender.")
    w(f"- **B2**: {opts.settle:g} s after the beacon, `Pss` from `/proc/PID/smaps_rollup`"
      " summed over the contender's process tree: the spawned process, its descendants, any"
      " process left in its session and any process whose command line names the run's"
      " directory (Chromium's crash handlers, which leave the session). Processes counted: client"
      f" {stats(page['client_procs'])[0]:g}, Chromium {stats(page['chromium_procs'])[0]:g}"
      " (median).")
    w(f"- **B3**: demo backend in the `forced` scenario with `--installer-size`. Client: spawn"
      " in a fresh working directory; the script waits for the 390 × 250 update dialog,"
      " clicks \"更新\" with xdotool and polls the working directory every millisecond; the end"
      " mark is the installer's file existing under its own name with all its bytes (the"
      " client writes a temporary file and renames it only when complete). The client's exit"
      " status 0 and the demo installer's marker file are checked afterwards. curl: spawn of"
      " `curl -sS -o FILE URL` to its exit, same server, same directory tree. RSS growth:"
      " `VmRSS` of the client sampled every millisecond during the download, minus `VmRSS`"
      f" just before the click. {len(big['client_s'])} runs per contender and size.")
    w(f"- **B4**: one client runs (page loaded); a second client is started with the same"
      " temporary directory (where the single-instance lock lives) and waited for; the floor is"
      " `tarnix-bench-qapp-floor` (built from `bench/`), which constructs a `QApplication`"
      " and returns 0, started with the same environment. Spawn → exit on the script's clock,"
      f" {len(second['floor_s'])} runs each.")
    w(f"- **B5**: `utime + stime` from `/proc/PID/stat` of the client's process tree over"
      f" {opts.cpu_window:g} s, starting {opts.settle:g} s after the beacon with the main"
      " window shown; then the client's own close button is clicked, and after 1 s another"
      f" {opts.cpu_window:g} s are measured with the window hidden (tray icon and floating"
      f" button still shown). {len(page['cpu_shown_s'])} client runs.")
    w(f"- Every page run checks the backend's log from its spawn to its memory sample: one page"
      " load and one beacon, or another program used the demo ports meanwhile and the run is"
      f" repeated. Runs repeated in this run: {results.get('disturbed', 0)}.")
    w("")
    w("## Raw figures\n")
    w(f"- B1 client, ms: {raw(page['client_load_s'])}")
    w(f"- B1 Chromium, ms: {raw(page['chromium_load_s'])}")
    w(f"- B2 client, MiB: {raw(page['client_pss_kib'], 1 / 1024, 1)}")
    w(f"- B2 Chromium, MiB: {raw(page['chromium_pss_kib'], 1 / 1024, 1)}")
    w(f"- B2 for context, medians: RSS summed over the tree: client"
      f" {fmt_mib(page['client_rss_kib'])}, Chromium {fmt_mib(page['chromium_rss_kib'])};"
      f" private (unshared) pages: client {fmt_mib(page['client_uss_kib'])}, Chromium"
      f" {fmt_mib(page['chromium_uss_kib'])}")
    for dl in downloads:
        mib = f"{dl['size'] / MIB:g} MiB"
        w(f"- B3 {mib} client spawn → complete, ms: {raw(dl['client_s'])}")
        w(f"- B3 {mib} client spawn → version request at the backend, ms:"
          f" {raw(dl['client_version_request_s'])}")
        w(f"- B3 {mib} client spawn → click on the shown dialog, ms:"
          f" {raw(dl['client_to_click_s'])}")
        w(f"- B3 {mib} client click → every byte in its temporary file, ms:"
          f" {raw(dl['client_click_bytes_s'])}")
        w(f"- B3 {mib} client click → complete (synced and renamed), ms:"
          f" {raw(dl['client_click_s'])}")
        w(f"- B3 {mib} client spawn → exit, ms: {raw(dl['client_exit_s'])}")
        w(f"- B3 {mib} curl, ms: {raw(dl['curl_s'])}")
        w(f"- B3 {mib} client RSS before the click, MiB:"
          f" {raw(dl['client_rss_before_kib'], 1 / 1024, 1)}; growth, MiB:"
          f" {raw(dl['client_rss_growth_kib'], 1 / 1024, 1)}")
    w(f"- B4 second start, ms: {raw(second['second_start_s'], 1000, 1)}")
    w(f"- B4 floor, ms: {raw(second['floor_s'], 1000, 1)}")
    w(f"- B4 for context, CPU time (user + system, from wait4) medians: second start"
      f" {fmt_ms(second['second_start_cpu_s'])}, floor {fmt_ms(second['floor_cpu_s'])}")
    w(f"- B5 shown, s: {raw(page['cpu_shown_s'], 1, 2)}")
    w(f"- B5 hidden, s: {raw(page['cpu_hidden_s'], 1, 2)}")
    w("")
    text = "\n".join(out)
    if opts.notes and os.path.exists(opts.notes):
        text += "\n" + open(opts.notes, encoding="utf-8").read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--client", help="the client program")
    ap.add_argument("--backend", help="the demo backend program")
    ap.add_argument("--floor", help="the floor program of the second-start benchmark")
    ap.add_argument("--chromium", default="/usr/bin/chromium")
    ap.add_argument("--work", help="working directory, on a real disk")
    ap.add_argument("--report", required=True, help="Markdown report to write")
    ap.add_argument("--notes", help="Markdown appended to the report (analysis)")
    ap.add_argument("--smoke", action="store_true",
                    help="one iteration of everything, a small file and a short CPU window")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--cpu-runs", type=int, default=5)
    ap.add_argument("--cpu-window", type=float, default=60.0)
    ap.add_argument("--second-runs", type=int, default=25)
    ap.add_argument("--settle", type=float, default=5.0)
    ap.add_argument("--sizes", default="64,512", help="installer sizes in MiB")
    ap.add_argument("--host", default="127.0.0.1",
                    help="web application and version API host the client was built for")
    ap.add_argument("--port-wait", type=float, default=600,
                    help="seconds to wait for another program to free the demo ports")
    ap.add_argument("--report-from", metavar="RESULTS_JSON",
                    help="only rewrite the report from a finished run's results.json")
    ap.add_argument("--only", default="page,second,download",
                    help="benchmarks to run, for trying the script out; the report needs all")
    opts = ap.parse_args()
    opts.only = opts.only.split(",")
    global WEBAPP_URL, VERSION_API
    WEBAPP_URL = f"http://{opts.host}:9998/#/login/1.06"
    VERSION_API = f"http://{opts.host}/services/enterprise/app_version?app_id=5"
    if opts.smoke:
        opts.runs, opts.cpu_runs, opts.cpu_window, opts.second_runs = 1, 1, 2.0, 1
        opts.settle = 1.0
        opts.sizes = "4"
        opts.port_wait = min(opts.port_wait, 120)
    opts.sizes = [int(float(s) * MIB) for s in opts.sizes.split(",")]
    if not opts.report_from:
        missing = [a for a in ("client", "backend", "floor", "work") if not getattr(opts, a)]
        if missing:
            ap.error("missing " + ", ".join("--" + a for a in missing))
        for attr in ("client", "backend", "floor", "work"):
            setattr(opts, attr, os.path.abspath(getattr(opts, attr)))
    opts.report = os.path.abspath(opts.report)

    if opts.report_from:
        with open(opts.report_from, encoding="utf-8") as f:
            results = json.load(f)
        opts.cpu_window = results["options"]["cpu_window"]
        opts.settle = results["options"]["settle"]
        opts.smoke = results["options"]["smoke"]
        opts.work = results["options"]["work"]
        write_report(opts, results, opts.report)
        log(f"report written to {opts.report}")
        return 0
    if os.geteuid() != 0:
        print("bench: needs root (the demo backend listens on port 80); skipped",
              file=sys.stderr)
        return SKIP
    for tool in (opts.chromium, "Xvfb", "xdotool", "trayer", "curl"):
        if not shutil.which(tool):
            print(f"bench: {tool} is not installed (run tools/install-deps.sh)", file=sys.stderr)
            return 1

    # A stop request unwinds like an error, so every program started so far is ended.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(BenchError("stopped")))
    signal.signal(signal.SIGINT, lambda *_: (_ for _ in ()).throw(BenchError("interrupted")))
    bench = Bench(opts)
    try:
        bench.run()
    except BenchError as e:
        print(f"bench: {e}", file=sys.stderr)
        return 1
    if len(opts.only) < 3:
        log(f"results in {os.path.join(opts.work, 'results.json')}; no report from a partial run")
        return 0
    rows = write_report(opts, bench.results, opts.report)
    for row in rows:
        log(f"{row[0]} {row[1]}: client {row[2]}, contender {row[3]}, {row[4]}"
            f" (target {row[5]}) {row[6]}")
    log(f"report written to {opts.report}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
