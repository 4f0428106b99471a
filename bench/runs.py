"""The benchmark runs: the client and each contender started, alternating run by run, on one
display against the demo backend, and every figure taken from outside the programs."""

import datetime
import json
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import threading
import time
import urllib.request

from fixtures import (CHROMIUM_FLAGS, Backend, BenchError, DesktopSession, Disturbed, Display,
                      NotRegistered, Started, log)
from procfs import cpu_seconds, installer_files, memory_kib, read_text, vm_kib
from report import MIB, machine_info

BEACON = re.compile(r"^GET \S+ /beacon\?loc=(\S+) 204$")
PAGE_REQUEST = re.compile(r"^GET \S+:9998 / 200$")
VERSION_REQUEST = re.compile(r"^GET \S+ /services/enterprise/app_version\?app_id=5 200$")

# Geometry of the client's windows, from its forms: the forced update dialog with its one
# button, and the close button of the main window (70 px from the right edge, 51 x 52).
UPDATE_DIALOG_SIZE = (390, 250)
# B3's click follows the login page's load by this long, seconds.
SETTLE_BEFORE_CLICK = 0.5
UPDATE_BUTTON_CENTRE = (157 + 75 // 2, 200 + 30 // 2)
CLOSE_BUTTON_FROM_RIGHT = (70 - 51 // 2, 10 + 52 // 2)
# The login form's fields as a screen reader finds them inside the page.
LOGIN_FIELDS = ("text=User name", "password text=Password")
# Starts of the client with accessibility on that the screen reader may miss before a run is
# given up, said loudly, and the benchmark goes on without its sample.
NOT_REGISTERED_TRIES = 4
# Returned for a run given up.
MISSED = object()
ATSPI_CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests",
                           "e2e", "atspi_check.py")


class Bench:
    def __init__(self, opts):
        self.opts = opts
        self.webapp_url = f"http://{opts.host}:9998/#/login/{opts.client_version}"
        self.version_api = f"http://{opts.host}/services/enterprise/app_version?app_id=5"
        self.work = opts.work
        self.display = None
        self.backend = None
        self.results = {}
        self.run_counter = 0
        self.tmp_of = {}
        # The desktop session of the runs that need one, whose bus every program started joins.
        self.session = None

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
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "DISPLAY": self.display.name,
            "HOME": os.path.join(d, "home"),
            "TMPDIR": tmp,
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
        }
        if self.session:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.session.address
        return env

    def start_backend(self, args):
        if self.backend:
            self.backend.stop()
            self.backend = None
        self.backend = Backend(self.opts.backend, args, self.work, self.opts.port_wait)

    def spawn_client(self, d, tmpdir=None):
        return Started([self.opts.client], d, self.env(d, tmpdir), os.path.join(d, "client.log"))

    def screen_reader(self, on):
        if self.session:
            self.session.set_screen_reader(on)

    def spawn_webengine_client(self, d, tmpdir=None):
        self.screen_reader(False)
        return Started([self.opts.webengine_client], d, self.env(d, tmpdir),
                       os.path.join(d, "client.log"))

    def spawn_webengine_a11y_client(self, d):
        """The same client started while a screen reader runs: it switches Chromium's
        accessibility on, so that its page joins the tree of widgets that Qt exposes."""
        self.screen_reader(True)
        return Started([self.opts.webengine_client], d, self.env(d),
                       os.path.join(d, "client.log"))

    def spawn_webengine_floor(self, d):
        self.screen_reader(False)
        env = self.env(d)
        # Chromium's sandbox cannot run as root; the client turns it off itself there.
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        return Started([self.opts.webengine_floor, self.webapp_url], d, env,
                       os.path.join(d, "floor.log"))

    def spawn_webkit_floor(self, d):
        return Started([self.opts.webkit_floor, self.webapp_url], d, self.env(d),
                       os.path.join(d, "floor.log"))

    def spawn_webkitgtk_client(self, d, tmpdir=None):
        return Started([self.opts.webkitgtk_client], d, self.env(d, tmpdir),
                       os.path.join(d, "client.log"))

    def spawn_webkitgtk_floor(self, d):
        return Started([self.opts.webkitgtk_floor, self.webapp_url], d, self.env(d),
                       os.path.join(d, "floor.log"))

    def spawn_webkitgtk_embed_floor(self, d):
        return Started([self.opts.webkitgtk_embed_floor, self.webapp_url], d, self.env(d),
                       os.path.join(d, "floor.log"))

    def spawn_chromium(self, d):
        argv = [self.opts.chromium] + CHROMIUM_FLAGS + [
            "--user-data-dir=" + os.path.join(d, "profile"), "--app=" + self.webapp_url]
        return Started(argv, d, self.env(d), os.path.join(d, "chromium.log"))

    def wait_beacon(self, started, since, what):
        t, m, _ = self.backend.wait_for(BEACON, since, 60)
        if t is None:
            state = ("still running" if started.alive() else
                     f"ended with status {started.proc.returncode}")
            raise BenchError(f"{what}: no beacon from the login page within 60 s, {state}"
                             f" (log in {started.log_file.name})")
        if f"login%2F{self.opts.client_version}" not in m.group(1):
            raise BenchError(f"{what}: the beacon came from {m.group(1)}, not the start page")
        self.backend.note(f"beacon for {what}, {(t - started.t_spawn) * 1000:.0f} ms", t)
        return t

    # -- B1, B2, B5 ---------------------------------------------------------------------------

    def page_runs(self, key, contenders, windowed=("client",), check=None, confirm=None):
        """B1, B2 and B5 of one build: contenders maps a name to the function that starts it,
        the client first; they take turns, each run starting with the next one. The windowed
        contenders, clients, get B5's CPU windows; check, where given, runs once before; confirm
        maps a contender to what its run must confirm at its end, once measured."""
        o = self.opts
        log(f"B1/B2/B5 ({key}): {o.runs} runs per contender, CPU windows of {o.cpu_window:g} s"
            f" in {o.cpu_runs} runs of {', '.join(windowed)}")
        self.start_backend(["--scenario", "latest"])
        if check:
            check()
        res = {f"{who}_{figure}": [] for who in contenders
               for figure in ("load_s", "cpu_load_s", "pss_kib", "rss_kib", "uss_kib", "procs")}
        res.update({cpu_key(who, shown): [] for who in windowed for shown in (True, False)})
        names = list(contenders)
        for i in range(o.runs):
            turn = i % len(names)
            for who in names[turn:] + names[:turn]:
                done = self.repeat_if_disturbed(
                    lambda: self.page_run(who, contenders[who], i, res, who in windowed,
                                          (confirm or {}).get(who)))
                if done is MISSED:
                    self.results["a11y_missing"] = self.results.get("a11y_missing", 0) + 1
        self.results[key] = res

    def webengine_a11y_runs(self):
        """The WebEngine build with accessibility on against itself with it off, alone: the
        same desktop session as webengine_page_runs, without the floor."""
        self.webengine_page_runs(with_floor=False)

    def accessibility_summary(self):
        """Lines that compare the WebEngine build with accessibility on and off: medians with
        the lowest and highest run, and the runs the screen reader did not see."""
        we = self.results.get("webengine_page", {})
        if not we.get("a11y_load_s"):
            return ["WebEngine accessibility: no measured run with it on"]
        lines = ["WebEngine accessibility on against off, median (lowest-highest) of"
                 f" {len(we['a11y_load_s'])} and {len(we['client_load_s'])} runs:"]
        for what, key, scale, unit, digits in (
                ("B1 launch -> load", "load_s", 1000, "ms", 0),
                ("B1 CPU to the load", "cpu_load_s", 1000, "ms", 0),
                ("B2 PSS", "pss_kib", 1 / 1024, "MiB", 1),
                # What the process tree holds alone, which other programs sharing its
                # libraries do not move as they move PSS.
                ("B2 USS", "uss_kib", 1 / 1024, "MiB", 1),
                ("B5 CPU, window shown", "cpu_shown_s", 1, "s", 2),
                ("B5 CPU, window hidden", "cpu_hidden_s", 1, "s", 2)):
            on = we.get("a11y_" + key, [])
            off = we.get(key if key in ("cpu_shown_s", "cpu_hidden_s") else "client_" + key, [])
            if not on or not off:
                continue
            ratio = (f"{statistics.median(on) / statistics.median(off):.2f}"
                     if statistics.median(off) > 0 else "-")
            lines.append(f"  {what}: on {spread(on, scale, unit, digits)}, off"
                         f" {spread(off, scale, unit, digits)}, on/off {ratio}")
        missed = self.results.get("a11y_missing", 0)
        lines.append(f"  runs repeated because the screen reader did not see the client:"
                     f" {self.results.get('not_registered', 0)}; runs left without a sample"
                     f" after {NOT_REGISTERED_TRIES} tries: {missed}")
        if missed or self.results.get("a11y_check_missing"):
            lines.append("  WARNING: NOT EVERY RUN WITH ACCESSIBILITY ON WAS SEEN BY THE SCREEN"
                         " READER; its figures have fewer samples than asked for")
        return lines

    def webengine_page_runs(self, with_floor=True):
        """The WebEngine build against its floor, and against itself started while a screen
        reader runs. All three run on one desktop session bus with the accessibility bus
        behind it, as on a desktop, so that the plain client and the floor meet the same bus
        (and none autolaunches one of its own) and differ from the screen reader's run only in
        what the accessibility bus says."""
        contenders = {"client": self.spawn_webengine_client}
        if with_floor:
            contenders["floor"] = self.spawn_webengine_floor
        contenders["a11y"] = self.spawn_webengine_a11y_client
        self.session = DesktopSession(self.work, self.display.name)
        try:
            self.page_runs("webengine_page", contenders,
                           windowed=("client", "a11y"), check=self.check_accessibility,
                           confirm={"a11y": self.confirm_registered})
        finally:
            self.session.stop()
            self.session = None

    def check_accessibility(self):
        """Reads both clients as a screen reader does, once, in runs of their own that are not
        measured: the one started with a screen reader shows the login form's fields through
        AT-SPI, and the other, given as long after its load as the first took, does not (Qt
        exposes its own windows on this session's display either way)."""
        took = self.repeat_if_disturbed(lambda: self.check_run("a11y"))
        if took is MISSED:
            self.results["a11y_check_missing"] = 1
            took = 15.0
        self.repeat_if_disturbed(lambda: self.check_run("client", took))

    def check_run(self, who, wait=None):
        on = wait is None
        spawn = self.spawn_webengine_a11y_client if on else self.spawn_webengine_client
        d = self.run_dir(f"a11y-check-{who}")
        since = self.backend.mark()
        p = spawn(d)
        try:
            t_load = self.wait_beacon(p, since, who)
            if not on:
                time.sleep(max(0.0, t_load + max(wait, 2.0) - time.monotonic()))
            # Each look is a reader of its own: one that keeps running does not see the
            # applications that register after its first look.
            while True:
                out = self.read_accessible(p.pid)
                if not on or out.returncode == 0 or time.monotonic() > t_load + 15:
                    break
                time.sleep(0.5)
            took = time.monotonic() - t_load
        finally:
            p.stop()
        lines = out.stdout.strip().splitlines()
        self.remove_run(d)
        if on and "did not register" in out.stdout:
            raise NotRegistered("a11y: not in the accessibility registry 15 s after its load")
        if on and out.returncode != 0:
            raise BenchError("a11y: the client started with a screen reader running does not"
                             " show the login form through AT-SPI: " + "; ".join(lines))
        hidden = [f'not shown: {f.split("=", 1)[0]} "{f.split("=", 1)[1]}"' for f in LOGIN_FIELDS]
        registered = "did not register" not in out.stdout
        if not on and registered and not all(h in out.stdout for h in hidden):
            raise BenchError("client: the client started without a screen reader shows the"
                             " login form's fields through AT-SPI: " + "; ".join(lines))
        if on:
            log(f"  accessibility on in a11y: {took:.1f} s after its load, the login form's"
                f" fields ({', '.join(LOGIN_FIELDS)}) are in its AT-SPI tree; " +
                "; ".join(lines))
        else:
            log(f"  accessibility off in client: {took:.1f} s after its load, " +
                ("its own windows are in the accessibility registry but not the page's fields"
                 if registered else "it is not in the accessibility registry"))
        return took

    def read_accessible(self, pid):
        argv = ["/usr/bin/python3", ATSPI_CHECK, "check", str(pid), "--timeout", "0"]
        for field in LOGIN_FIELDS:
            argv += ["--field", field]
        return subprocess.run(argv, env=self.session.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)

    def confirm_registered(self, p):
        """Every measured run with a screen reader is one that the screen reader sees."""
        if not self.session.registered(p.pid):
            raise NotRegistered("a11y: not in the accessibility registry at the end of its run")

    def page_run(self, who, spawn, i, res, windowed, confirm=None):
        o = self.opts
        d = self.run_dir(f"page-{who}")
        since = self.backend.mark()
        p = spawn(d)
        self.backend.note(f"spawned {who}, run {i + 1}", p.t_spawn)
        try:
            t_load = self.wait_beacon(p, since, who)
            # CPU time to the load, which the machine's other work disturbs far less than the
            # wall-clock time.
            cpu_load = cpu_seconds(p.tree())
            load = t_load - p.t_spawn
            time.sleep(max(0.0, t_load + o.settle - time.monotonic()))
            if not p.alive():
                raise BenchError(f"{who} ended before its memory was measured")
            self.check_quiet(since, who)
            pids = p.tree()
            mem = memory_kib(pids)
            note = ""
            if windowed and len(res[cpu_key(who, True)]) < o.cpu_runs:
                shown, hidden = self.cpu_windows(p)
                res[cpu_key(who, True)].append(shown)
                res[cpu_key(who, False)].append(hidden)
                note = f", CPU shown {shown:.2f} s, hidden {hidden:.2f} s"
            unseen = None
            if confirm:
                try:
                    confirm(p)
                except NotRegistered as e:
                    unseen = e
        finally:
            p.stop()
        if unseen:
            log(f"  run {i + 1} {who}: NOT REGISTERED, NOT COUNTED: load {load * 1000:.0f} ms,"
                f" PSS {mem['Pss'] / 1024:.1f} MiB in {len(pids)} processes{note}")
            self.remove_run(d)
            raise unseen
        res[f"{who}_load_s"].append(load)
        res[f"{who}_cpu_load_s"].append(cpu_load)
        res[f"{who}_pss_kib"].append(mem["Pss"])
        res[f"{who}_rss_kib"].append(mem["Rss"])
        res[f"{who}_uss_kib"].append(mem["Uss"])
        res[f"{who}_procs"].append(len(pids))
        log(f"  run {i + 1} {who}: load {load * 1000:.0f} ms ({cpu_load * 1000:.0f} ms CPU), PSS"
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
        disturbed = unregistered = 0
        while True:
            try:
                return run()
            except Disturbed as e:
                self.results["disturbed"] = self.results.get("disturbed", 0) + 1
                self.backend.note(f"disturbed: {e}")
                log(f"  another program used the demo ports ({e}); the run is repeated")
                disturbed += 1
                if disturbed == 3:
                    raise
            except NotRegistered as e:
                # A start in a few misses the registry, so a run is given more tries than one
                # another program disturbs; one that the screen reader never sees is said
                # loudly and left out, and the benchmark goes on.
                self.results["not_registered"] = self.results.get("not_registered", 0) + 1
                self.backend.note(f"not registered: {e}")
                unregistered += 1
                if unregistered == NOT_REGISTERED_TRIES:
                    log(f"  WARNING: {e}, {unregistered} times in a row; THIS RUN IS LEFT"
                        " WITHOUT A SAMPLE")
                    return MISSED
                log(f"  NOT REGISTERED: {e}; the run is repeated")

    def cpu_windows(self, p):
        o = self.opts
        mains = self.display.windows(p.pid, "^(.* - )?Tarnix$")
        if len(mains) != 1:
            raise BenchError(f"client: expected one visible main window, found {mains}")
        c0 = cpu_seconds(p.tree())
        time.sleep(o.cpu_window)
        shown = cpu_seconds(p.tree()) - c0

        window, width, _ = mains[0]
        self.display.click(window, width - CLOSE_BUTTON_FROM_RIGHT[0], CLOSE_BUTTON_FROM_RIGHT[1])
        deadline = time.monotonic() + 10
        while self.display.windows(p.pid, "^(.* - )?Tarnix$"):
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

    def second_start_runs(self, key, client, spawn):
        o = self.opts
        log(f"B4 ({key}): {o.second_runs} second starts and floor runs, alternating")
        self.start_backend(["--scenario", "latest"])
        d = self.run_dir("second-start")
        tmp = self.tmp_of[d]
        since = self.backend.mark()
        first = spawn(d)
        res = {"second_start_s": [], "floor_s": [], "second_start_cpu_s": [], "floor_cpu_s": []}
        try:
            self.wait_beacon(first, since, "first client")
            time.sleep(1.0)
            env = self.env(d, tmp)
            for i in range(o.second_runs):
                order = ("second_start", "floor") if i % 2 == 0 else ("floor", "second_start")
                for who in order:
                    argv = [client] if who == "second_start" else [o.floor]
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
        self.results[key] = res

    # -- B3 -----------------------------------------------------------------------------------

    def download_runs(self, size):
        o = self.opts
        log(f"B3: installer of {size / MIB:g} MiB, {o.runs} runs per contender")
        self.start_backend(["--scenario", "forced", "--installer-size", str(size)])
        with urllib.request.urlopen(self.version_api, timeout=10) as r:
            url = json.load(r)["result"]["download_url"]
        name = url.rsplit("/", 1)[1]
        # The client's figures are added under their names as the runs come.
        res = {"size": size, "curl_s": []}
        for i in range(o.runs):
            order = (("client", "curl", "hasty") if i % 2 == 0 else
                     ("hasty", "curl", "client"))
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
                    self.client_download(d, path, size, res, i, hasty=who == "hasty")
                self.remove_run(d)
        self.results.setdefault("download", []).append(res)

    def download_resumed_runs(self, size):
        """B3 with a drop: the backend cuts the first answer at half of the installer. The
        client resumes on its own; curl is run again with --continue-at - at once, as a script
        would. The backend starts afresh for every run, so that every run meets its cut."""
        o = self.opts
        log(f"B3 resumed: installer of {size / MIB:g} MiB cut at half, {o.runs} runs per"
            " contender")
        args = ["--scenario", "forced", "--installer-size", str(size), "--installer-fail", "cut"]
        res = {"size": size, "curl_s": [], "client_sent_bytes": [], "curl_sent_bytes": []}
        url = None
        for i in range(o.runs):
            for who in (("client", "curl") if i % 2 == 0 else ("curl", "client")):
                self.start_backend(args)
                if url is None:
                    with urllib.request.urlopen(self.version_api, timeout=10) as r:
                        url = json.load(r)["result"]["download_url"]
                d = self.run_dir(f"resumed-{who}")
                path = os.path.join(d, url.rsplit("/", 1)[1])
                since = self.backend.mark()
                if who == "curl":
                    t0 = time.monotonic()
                    first = subprocess.run(["curl", "-sS", "-o", path, url], cwd=d,
                                           stdin=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL).returncode
                    rc = subprocess.run(["curl", "-sS", "--continue-at", "-", "-o", path, url],
                                        cwd=d, stdin=subprocess.DEVNULL).returncode
                    elapsed = time.monotonic() - t0
                    if first == 0 or rc != 0 or os.path.getsize(path) != size:
                        raise BenchError(f"curl resumed: status {first} then {rc}, file"
                                         f" {os.path.getsize(path)} bytes")
                    res["curl_s"].append(elapsed)
                    log(f"  run {i + 1} curl: {elapsed * 1000:.0f} ms")
                else:
                    self.client_download(d, path, size, res, i, key="client_")
                res[f"{who}_sent_bytes"].append(self.sent_bytes(since))
                self.remove_run(d)
        self.results.setdefault("download_resumed", []).append(res)

    def sent_bytes(self, since):
        """Body bytes of the installer answers the backend sent from log line `since` on."""
        deadline = time.monotonic() + 10
        while True:
            lines = self.backend.requests(since, None)
            gets = sum(1 for r in lines if re.match(r"^GET \S+ /download/", r))
            sent = [int(r.split()[-1]) for r in lines if r.startswith("SENT ")]
            if len(sent) >= gets or time.monotonic() > deadline:
                return sum(sent)
            time.sleep(0.05)

    def client_download(self, d, path, size, res, i, hasty=False, key=None):
        """One client run. The click on "更新" comes once the login page behind the dialog has
        loaded and SETTLE_BEFORE_CLICK has passed, about when a person could have read the
        dialog; a hasty run clicks the moment the dialog shows, while the client's start-up
        still runs on its GUI thread, and keeps its figures apart."""
        key = key or ("hasty_" if hasty else "client_")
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
            if not hasty:
                self.wait_beacon(p, start_mark, "client")
                time.sleep(SETTLE_BEFORE_CLICK)
            rss_before = vm_kib(p.pid, "VmRSS")
            peak = rss_before
            since = self.backend.mark()
            t_click = time.monotonic()
            # The directory is watched from the moment of the click, not once xdotool is done.
            clicker = self.display.click_async(dialog, *UPDATE_BUTTON_CENTRE)
            self.backend.note("clicked the update button", t_click)
            t_done = t_bytes = None
            last_click = t_click
            while t_done is None:
                rss = vm_kib(p.pid, "VmRSS")
                if rss is not None:
                    peak = max(peak, rss)
                # One look at the working directory per pass, cheap enough not to take the
                # processors from the client: its installer complete under its own name, or
                # the hidden temporary file it writes first holding every byte (the moment that
                # separates the transfer from the rename and the start).
                done, full = installer_files(d, os.path.basename(path), size)
                if done and t_done is None:
                    t_done = time.monotonic()
                if full and t_bytes is None:
                    t_bytes = time.monotonic()
                now = time.monotonic()
                if not p.alive() and t_done is None:
                    raise BenchError("client: ended before the installer was complete")
                if now - t_click > 300:
                    raise BenchError("client: the installer was not complete after 300 s")
                # A press that came before the dialog took input is clicked again.
                if (now - last_click > 2 and
                        self.backend.wait_for(re.compile(r" /download/"), since, 0)[0] is None):
                    clicker.wait()
                    clicker = self.display.click_async(dialog, *UPDATE_BUTTON_CENTRE)
                    last_click = now
                time.sleep(0.001)
            self.backend.note("installer complete under its name", t_done)
            # The demo installer writes its marker file first thing: the installer's start.
            marker = os.path.join(d, "tarnix-demo-installed.txt")
            deadline = time.monotonic() + 10
            while not os.path.exists(marker):
                if time.monotonic() > deadline:
                    raise BenchError("client: the installer did not run")
                time.sleep(0.001)
            t_started = time.monotonic()
            clicker.wait()
            self.backend.note("installer started", t_started)
            if t_bytes:
                self.backend.note("every byte in the temporary file", t_bytes)
            t_version = self.backend.wait_for(VERSION_REQUEST, start_mark, 0)[0]
            rc = p.wait(60)
            t_exit = time.monotonic()
            if rc != 0:
                raise BenchError(f"client: exit status {rc} after the download")
        finally:
            p.stop()
        for name, value in (("s", t_done - p.t_spawn),
                            ("version_request_s", t_version - p.t_spawn),
                            ("to_click_s", t_click - p.t_spawn),
                            ("click_s", t_done - t_click),
                            ("click_started_s", t_started - t_click),
                            ("click_bytes_s", (t_bytes or t_done) - t_click),
                            ("exit_s", t_exit - p.t_spawn),
                            ("rss_before_kib", rss_before),
                            ("rss_growth_kib", peak - rss_before)):
            res.setdefault(key + name, []).append(value)
        log(f"  run {i + 1} {'hasty client' if hasty else 'client'}:"
            f" {(t_done - p.t_spawn) * 1000:.0f} ms from spawn,"
            f" {(t_done - t_click) * 1000:.0f} ms from the click to the file,"
            f" {(t_started - t_click) * 1000:.0f} ms to the installer's start, RSS growth"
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
                                   "work": self.opts.work, "webapp_url": self.webapp_url}
        self.display = Display(self.work)
        try:
            if "page" in self.opts.only:
                # The bare QWebView, where given, takes its turns with the client and Chromium.
                contenders = {"client": self.spawn_client, "chromium": self.spawn_chromium}
                if self.opts.webkit_floor:
                    contenders["floor"] = self.spawn_webkit_floor
                self.page_runs("page", contenders)
            if "second" in self.opts.only:
                self.second_start_runs("second_start", self.opts.client, self.spawn_client)
            # The WebEngine build against its floor, a bare QWebEngineView, and against itself
            # with accessibility on; Chromium's figures from the runs above serve it as context.
            if self.opts.webengine_client and "page" in self.opts.only:
                self.webengine_page_runs()
            elif self.opts.webengine_client and "a11y" in self.opts.only:
                self.webengine_a11y_runs()
            if self.opts.webengine_client and "second" in self.opts.only:
                self.second_start_runs("webengine_second_start", self.opts.webengine_client,
                                       self.spawn_webengine_client)
            # The WebKitGTK build against its two floors: the bare Qt window that embeds the
            # view as the client does, and the bare GTK window.
            gtk_only = "webkitgtk" in self.opts.only
            if self.opts.webkitgtk_client and ("page" in self.opts.only or gtk_only):
                self.page_runs("webkitgtk_page", {
                    "client": self.spawn_webkitgtk_client,
                    "embed": self.spawn_webkitgtk_embed_floor,
                    "gtk": self.spawn_webkitgtk_floor})
            if self.opts.webkitgtk_client and ("second" in self.opts.only or gtk_only):
                self.second_start_runs("webkitgtk_second_start", self.opts.webkitgtk_client,
                                       self.spawn_webkitgtk_client)
            if "download" in self.opts.only:
                for size in self.opts.sizes:
                    self.download_runs(size)
            if "resumed" in self.opts.only:
                self.download_resumed_runs(self.opts.sizes[-1])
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


def spread(values, scale, unit, digits):
    """The median of values with the lowest and the highest, scaled."""
    v = [x * scale for x in values]
    return f"{statistics.median(v):.{digits}f} ({min(v):.{digits}f}-{max(v):.{digits}f}) {unit}"


def cpu_key(who, shown):
    """B5's result keys: the client's own are the plain ones."""
    name = "cpu_shown_s" if shown else "cpu_hidden_s"
    return name if who == "client" else f"{who}_{name}"
