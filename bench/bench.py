#!/usr/bin/python3
"""Benchmarks of the Tarnix client against its contenders, on one Xvfb and the demo backend.

Every figure is taken from outside the programs: start and page-load times from the spawn and
the arrival of the login page's beacon at the demo backend, memory and CPU time from /proc,
download completion from the file system. The two contenders of a benchmark alternate run by
run. The result is written as a Markdown report.

Standard library only; run with Debian's /usr/bin/python3. This file reads the command line;
procfs.py samples /proc, fixtures.py starts the programs around the ones measured, runs.py runs
the benchmarks and report.py writes the report.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys

from fixtures import BenchError, DesktopSession, log
from report import MIB, write_report
from runs import Bench

SKIP = 77


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--client", help="the client program")
    ap.add_argument("--backend", help="the demo backend program")
    ap.add_argument("--floor", help="the floor program of the second-start benchmark")
    ap.add_argument("--chromium", default="/usr/bin/chromium")
    ap.add_argument("--webengine-client",
                    help="the client built with Qt WebEngine, measured too when given")
    ap.add_argument("--webengine-floor",
                    help="the bare QWebEngineView program, the WebEngine build's floor")
    ap.add_argument("--webkit-floor",
                    help="the bare QWebView program, the QtWebKit build's floor, measured too when"
                         " given")
    ap.add_argument("--webkitgtk-client",
                    help="the client built with WebKitGTK, measured too when given")
    ap.add_argument("--webkitgtk-floor",
                    help="the bare GTK window holding a WebKitWebView, a floor of that build")
    ap.add_argument("--webkitgtk-embed-floor",
                    help="the bare Qt window embedding a WebKitWebView, that build's own floor")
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
    ap.add_argument("--client-version",
                    help="the client's version, as its build has it (project(VERSION))")
    ap.add_argument("--host", default="127.0.0.1",
                    help="web application and version API host the client was built for")
    ap.add_argument("--port-wait", type=float, default=600,
                    help="seconds to wait for another program to free the demo ports")
    ap.add_argument("--report-from", metavar="RESULTS_JSON",
                    help="only rewrite the report from a finished run's results.json")
    ap.add_argument("--only", default="page,second,download,resumed",
                    help="benchmarks to run, for trying the script out; the report needs all"
                         " (webkitgtk: that build's page and second-start runs alone; a11y: the"
                         " WebEngine build's page runs with accessibility on and off alone)")
    opts = ap.parse_args()
    opts.only = opts.only.split(",")
    if opts.smoke:
        opts.runs, opts.cpu_runs, opts.cpu_window, opts.second_runs = 1, 1, 2.0, 1
        opts.settle = 1.0
        opts.sizes = "4"
        opts.port_wait = min(opts.port_wait, 120)
    opts.sizes = [int(float(s) * MIB) for s in opts.sizes.split(",")]
    if not opts.report_from:
        missing = [a for a in ("client", "backend", "floor", "work", "client_version")
                   if not getattr(opts, a)]
        if missing:
            ap.error("missing " + ", ".join("--" + a.replace("_", "-") for a in missing))
        if bool(opts.webengine_client) != bool(opts.webengine_floor):
            ap.error("--webengine-client and --webengine-floor go together")
        gtk = ("webkitgtk_client", "webkitgtk_floor", "webkitgtk_embed_floor")
        if any(getattr(opts, a) for a in gtk) and not all(getattr(opts, a) for a in gtk):
            ap.error("--webkitgtk-client, --webkitgtk-floor and --webkitgtk-embed-floor go"
                     " together")
        for attr in ("client", "backend", "floor", "work", "webengine_client", "webengine_floor",
                     "webkit_floor") + gtk:
            if getattr(opts, attr):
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
    # The WebEngine build is also measured on a desktop session bus with a screen reader.
    if opts.webengine_client:
        for tool in ("dbus-daemon", "dbus-send", "dbus-update-activation-environment",
                     DesktopSession.LAUNCHER):
            if not shutil.which(tool):
                print(f"bench: {tool} is not installed (run tools/install-deps.sh)",
                      file=sys.stderr)
                return 1
        if subprocess.run(["/usr/bin/python3", "-c", "import pyatspi"]).returncode != 0:
            print("bench: python3-pyatspi is not installed (run tools/install-deps.sh)",
                  file=sys.stderr)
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
    if opts.webengine_client and {"page", "a11y"} & set(opts.only):
        for line in bench.accessibility_summary():
            log(line)
    if not {"page", "second", "download"} <= set(opts.only):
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
