"""The Markdown report: the machine, the versions, and each benchmark's medians, ranges and
ratio to its target."""

import os
import platform
import re
import statistics
import subprocess

from procfs import read_text
from fixtures import CHROMIUM_FLAGS

MIB = 1024 * 1024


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
        "qtwebengine": package_version("libqt5webenginecore5"),
        "webkitgtk": package_version("libwebkit2gtk-4.1-0"),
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
    if "floor_load_s" in page:
        r = ratio(page["client_load_s"], page["floor_load_s"])
        rows.append(("B1", "launch → login page `load`, against the bare `QWebView`",
                     fmt_ms(page["client_load_s"]), fmt_ms(page["floor_load_s"]) + " (floor)",
                     f"{r:.2f}", "≤ 1.10", verdict(r <= 1.1)))
        r = ratio(page["client_pss_kib"], page["floor_pss_kib"])
        rows.append(("B2", "for context: PSS against the bare `QWebView`",
                     fmt_mib(page["client_pss_kib"]), fmt_mib(page["floor_pss_kib"]) + " (floor)",
                     f"{r:.2f}", "—", "—"))
    big = downloads[-1]
    # Results of runs made before the installer's start was timed have only the file's end.
    timed = "client_click_started_s" in big
    for dl in downloads:
        if not timed:
            break
        r = statistics.median(dl["client_click_started_s"]) / statistics.median(dl["curl_s"])
        target = "≤ 1.25" if dl is big else "—"
        rows.append(("B3", f"installer download {dl['size'] / MIB:g} MiB, click on \"更新\" →"
                     " installer started", fmt_ms(dl["client_click_started_s"]),
                     fmt_ms(dl["curl_s"]), f"{r:.2f}", target,
                     verdict(r <= 1.25) if dl is big else "—"))
    for dl in downloads:
        r = statistics.median(dl["client_s"]) / statistics.median(dl["curl_s"])
        target = "≤ 1.25" if dl is big and not timed else "—"
        rows.append(("B3", f"installer download {dl['size'] / MIB:g} MiB, spawn → file complete",
                     fmt_ms(dl["client_s"]), fmt_ms(dl["curl_s"]), f"{r:.2f}", target,
                     verdict(r <= 1.25) if target != "—" else "—"))
    for dl in downloads:
        r = statistics.median(dl["client_click_bytes_s"]) / statistics.median(dl["curl_s"])
        rows.append(("B3", f"for context: {dl['size'] / MIB:g} MiB transfer alone (client: click →"
                     " every byte in its temporary file)", fmt_ms(dl["client_click_bytes_s"]),
                     fmt_ms(dl["curl_s"]), f"{r:.2f}", "—", "—"))
    for dl in downloads:
        if "hasty_click_started_s" not in dl:
            break
        r = statistics.median(dl["hasty_click_started_s"]) / statistics.median(dl["curl_s"])
        rows.append(("B3", f"for context: {dl['size'] / MIB:g} MiB, hasty click the moment the"
                     " dialog shows, while the page behind it still loads → installer started",
                     fmt_ms(dl["hasty_click_started_s"]), fmt_ms(dl["curl_s"]), f"{r:.2f}",
                     "—", "—"))
    resumed = results.get("download_resumed", [])
    for dl in resumed:
        r = statistics.median(dl["client_click_started_s"]) / statistics.median(dl["curl_s"])
        rows.append(("B3", f"installer download {dl['size'] / MIB:g} MiB cut at 50 % and resumed,"
                     " click on \"更新\" → installer started (curl: `-o`, then"
                     " `--continue-at -`)", fmt_ms(dl["client_click_started_s"]),
                     fmt_ms(dl["curl_s"]), f"{r:.2f}", "≤ 1.25", verdict(r <= 1.25)))
    for dl in downloads:
        growths = dl["client_rss_growth_kib"] + dl.get("hasty_rss_growth_kib", [])
        growth = max(growths) / 1024
        rows.append(("B3", f"peak RSS growth during the {dl['size'] / MIB:g} MiB download"
                     " (both kinds of click)",
                     fmt_mib(growths), "—", f"max {growth:.1f} MiB",
                     "≤ 32 MiB", verdict(growth <= 32)))
    b4 = statistics.median(second["second_start_s"]) / statistics.median(second["floor_s"])
    rows.append(("B4", "second start while one runs, spawn → exit",
                 fmt_ms(second["second_start_s"]), fmt_ms(second["floor_s"]) + " (floor)",
                 f"{b4:.2f}", "≤ 1.20", verdict(b4 <= 1.2)))
    for key, what in (("cpu_shown_s", "window shown"), ("cpu_hidden_s", "window hidden")):
        worst = max(page[key])
        rows.append(("B5", f"CPU time over {opts.cpu_window:g} s, {what}", fmt_s(page[key]), "—",
                     f"max {worst:.2f} s", "≤ 0.30 s", verdict(worst <= 0.3)))

    engine_rows = webengine_rows(opts, results) if "webengine_page" in results else []
    gtk_rows = webkitgtk_rows(opts, results) if "webkitgtk_page" in results else []

    out = []
    w = out.append
    w("# Benchmarks\n")
    w("Produced by `bash bench/run.sh`" + (" (smoke run: one iteration, small file, short"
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
    if engine_rows:
        w(f"| Qt WebEngine | {info.get('qtwebengine', '?')} |")
    if gtk_rows:
        w(f"| WebKitGTK | {info.get('webkitgtk', '?')} |")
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
    if engine_rows:
        accessibility = "a11y_load_s" in results.get("webengine_page", {})
        write_webengine_section(w, engine_rows,
                                results.get("not_registered", 0) if accessibility else None,
                                results.get("a11y_missing", 0))
    if gtk_rows:
        write_webkitgtk_section(w, gtk_rows)
    if engine_rows or gtk_rows:
        write_side_by_side(w, opts, results)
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
      " in a fresh working directory; the script waits for the 390 × 250 update dialog and"
      " for the login page behind it to load (its beacon at the backend), waits another"
      " 0.5 s, about as soon as a person could have read the dialog, then clicks \"更新\" with"
      " xdotool and looks at the working directory every millisecond; the end"
      " marks are the installer's file existing under its own name with all its bytes (the"
      " client writes a temporary file and renames it only when complete) and then the demo"
      " installer's marker file, which the installer writes first thing when started. The"
      " client's exit status 0 is checked afterwards. curl: spawn of"
      " `curl -sS -o FILE URL` to its exit, same server, same directory tree. RSS growth:"
      " `VmRSS` of the client sampled every millisecond during the download, minus `VmRSS`"
      " just before the click. A hasty client run clicks the moment the dialog shows, while"
      " the client's own start-up (the login page's load) still runs on its GUI thread; its"
      " figures are shown for context and its RSS growth counts towards the target."
      f" {len(big['client_s'])} runs per contender and size.")
    if resumed:
        w("- **B3 resumed**: the backend runs with `--installer-fail cut`, started afresh before"
          " every run of either contender, and resets the connection of the first installer"
          " answer halfway through the body (after a pause of 0.2 s, so that the bytes before"
          " it arrive). Client: as above, clicked after the page's load; it asks for the rest"
          " on its own. curl: `curl -sS -o FILE URL`, which ends with the reset, then at once"
          " `curl -sS --continue-at - -o FILE URL`, timed together. The raw figures give the"
          f" body bytes the backend sent per run. {len(resumed[0]['curl_s'])} runs per"
          " contender.")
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
    if "floor_load_s" in page:
        w(f"- B1 bare QWebView, ms: {raw(page['floor_load_s'])}")
        w(f"- B2 bare QWebView, MiB: {raw(page['floor_pss_kib'], 1 / 1024, 1)}")
    w(f"- B2 client, MiB: {raw(page['client_pss_kib'], 1 / 1024, 1)}")
    w(f"- B2 Chromium, MiB: {raw(page['chromium_pss_kib'], 1 / 1024, 1)}")
    cpu_context(w, "B1", page, (("client", "client"), ("chromium", "Chromium"),
                                 ("floor", "bare QWebView")))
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
        w(f"- B3 {mib} client click → complete (renamed), ms: {raw(dl['client_click_s'])}")
        if "client_click_started_s" in dl:
            w(f"- B3 {mib} client click → installer started, ms:"
              f" {raw(dl['client_click_started_s'])}")
        if "hasty_click_started_s" in dl:
            w(f"- B3 {mib} hasty client click → every byte in its temporary file, ms:"
              f" {raw(dl['hasty_click_bytes_s'])}")
            w(f"- B3 {mib} hasty client click → installer started, ms:"
              f" {raw(dl['hasty_click_started_s'])}")
            w(f"- B3 {mib} hasty client RSS growth, MiB:"
              f" {raw(dl['hasty_rss_growth_kib'], 1 / 1024, 1)}")
        w(f"- B3 {mib} client spawn → exit, ms: {raw(dl['client_exit_s'])}")
        w(f"- B3 {mib} curl, ms: {raw(dl['curl_s'])}")
        w(f"- B3 {mib} client RSS before the click, MiB:"
          f" {raw(dl['client_rss_before_kib'], 1 / 1024, 1)}; growth, MiB:"
          f" {raw(dl['client_rss_growth_kib'], 1 / 1024, 1)}")
    for dl in resumed:
        mib = f"{dl['size'] / MIB:g} MiB"
        w(f"- B3 resumed {mib} client click → every byte in its temporary file, ms:"
          f" {raw(dl['client_click_bytes_s'])}")
        w(f"- B3 resumed {mib} client click → installer started, ms:"
          f" {raw(dl['client_click_started_s'])}")
        w(f"- B3 resumed {mib} curl, both runs, ms: {raw(dl['curl_s'])}")
        w(f"- B3 resumed {mib} body bytes the backend sent per run, MiB: client"
          f" {raw(dl['client_sent_bytes'], 1 / MIB, 1)}; curl"
          f" {raw(dl['curl_sent_bytes'], 1 / MIB, 1)}")
    w(f"- B4 second start, ms: {raw(second['second_start_s'], 1000, 1)}")
    w(f"- B4 floor, ms: {raw(second['floor_s'], 1000, 1)}")
    w(f"- B4 for context, CPU time (user + system, from wait4) medians: second start"
      f" {fmt_ms(second['second_start_cpu_s'])}, floor {fmt_ms(second['floor_cpu_s'])}")
    w(f"- B5 shown, s: {raw(page['cpu_shown_s'], 1, 2)}")
    w(f"- B5 hidden, s: {raw(page['cpu_hidden_s'], 1, 2)}")
    if engine_rows:
        we_page, we_second = results["webengine_page"], results["webengine_second_start"]
        w(f"- WebEngine B1 client, ms: {raw(we_page['client_load_s'])}")
        w(f"- WebEngine B1 bare view, ms: {raw(we_page['floor_load_s'])}")
        w(f"- WebEngine B2 client, MiB: {raw(we_page['client_pss_kib'], 1 / 1024, 1)}")
        w(f"- WebEngine B2 bare view, MiB: {raw(we_page['floor_pss_kib'], 1 / 1024, 1)}")
        cpu_context(w, "WebEngine B1", we_page, (("client", "client"), ("floor", "bare view")))
        w(f"- WebEngine B4 second start, ms: {raw(we_second['second_start_s'], 1000, 1)}")
        w(f"- WebEngine B4 floor, ms: {raw(we_second['floor_s'], 1000, 1)}")
        w(f"- WebEngine B5 shown, s: {raw(we_page['cpu_shown_s'], 1, 2)}")
        w(f"- WebEngine B5 hidden, s: {raw(we_page['cpu_hidden_s'], 1, 2)}")
        if "a11y_load_s" in we_page:
            w(f"- WebEngine accessibility on B1, ms: {raw(we_page['a11y_load_s'])}")
            w(f"- WebEngine accessibility on B2, MiB: {raw(we_page['a11y_pss_kib'], 1 / 1024, 1)}")
            cpu_context(w, "WebEngine accessibility on B1", we_page, (("a11y", "client"),))
            w(f"- WebEngine accessibility on B5 shown, s:"
              f" {raw(we_page['a11y_cpu_shown_s'], 1, 2)}")
            w(f"- WebEngine accessibility on B5 hidden, s:"
              f" {raw(we_page['a11y_cpu_hidden_s'], 1, 2)}")
    if gtk_rows:
        gp, gs = results["webkitgtk_page"], results["webkitgtk_second_start"]
        for who, name in (("client", "client"), ("embed", "bare Qt window embedding the view"),
                          ("gtk", "bare GTK window")):
            w(f"- WebKitGTK B1 {name}, ms: {raw(gp[who + '_load_s'])}")
            w(f"- WebKitGTK B2 {name}, MiB: {raw(gp[who + '_pss_kib'], 1 / 1024, 1)}")
        cpu_context(w, "WebKitGTK B1", gp, (("client", "client"), ("embed", "bare Qt window"),
                                            ("gtk", "bare GTK window")))
        w(f"- WebKitGTK B4 second start, ms: {raw(gs['second_start_s'], 1000, 1)}")
        w(f"- WebKitGTK B4 floor, ms: {raw(gs['floor_s'], 1000, 1)}")
        w(f"- WebKitGTK B5 shown, s: {raw(gp['cpu_shown_s'], 1, 2)}")
        w(f"- WebKitGTK B5 hidden, s: {raw(gp['cpu_hidden_s'], 1, 2)}")
    w("")
    text = "\n".join(out)
    if opts.notes and os.path.exists(opts.notes):
        text += "\n" + open(opts.notes, encoding="utf-8").read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return rows + engine_rows + gtk_rows


def cpu_context(w, label, res, names):
    """The CPU time of each program's process tree from its spawn to the beacon, where the run
    took it."""
    parts = [f"{name} {fmt_ms(res[who + '_cpu_load_s'])}" for who, name in names
             if res.get(who + "_cpu_load_s")]
    if parts:
        w(f"- {label} for context, CPU time (user + system) of the process tree from the spawn to"
          f" the beacon, medians: {', '.join(parts)}")


def ratio(values, floor):
    return statistics.median(values) / statistics.median(floor)


def webengine_rows(opts, results):
    """The WebEngine build's rows: B1 and B2 against its floor, the bare QWebEngineView, with
    Chromium for context; B4 against the bare QApplication; B5 as the QtWebKit build's."""
    page, we = results["page"], results["webengine_page"]
    second = results["webengine_second_start"]
    rows = []
    r = ratio(we["client_load_s"], we["floor_load_s"])
    rows.append(("B1 WebEngine", "launch → login page `load`, against the bare view",
                 fmt_ms(we["client_load_s"]), fmt_ms(we["floor_load_s"]) + " (floor)",
                 f"{r:.2f}", "≤ 1.15", verdict(r <= 1.15)))
    r = ratio(we["client_load_s"], page["chromium_load_s"])
    rows.append(("B1 WebEngine", "for context: against Chromium `--app`",
                 fmt_ms(we["client_load_s"]), fmt_ms(page["chromium_load_s"]), f"{r:.2f}", "—",
                 "—"))
    r = ratio(we["client_pss_kib"], we["floor_pss_kib"])
    rows.append(("B2 WebEngine", f"PSS of the process tree, {opts.settle:g} s after the beacon,"
                 " against the bare view", fmt_mib(we["client_pss_kib"]),
                 fmt_mib(we["floor_pss_kib"]) + " (floor)", f"{r:.2f}", "≤ 1.15",
                 verdict(r <= 1.15)))
    r = ratio(we["client_pss_kib"], page["chromium_pss_kib"])
    rows.append(("B2 WebEngine", "for context: against Chromium `--app`",
                 fmt_mib(we["client_pss_kib"]), fmt_mib(page["chromium_pss_kib"]), f"{r:.2f}",
                 "—", "—"))
    return (rows + second_and_idle_rows(opts, "WebEngine", second, we) +
            accessibility_rows(opts, we))


def accessibility_rows(opts, we):
    """What accessibility costs the WebEngine build: the client started while a screen reader
    runs against the same client without one, where the run measured it."""
    if "a11y_load_s" not in we:
        return []
    rows = []
    for figure, key, fmt, what in (
            ("B1", "load_s", fmt_ms, "launch → login page `load`"),
            ("B2", "pss_kib", fmt_mib, f"PSS of the process tree, {opts.settle:g} s after the"
                                       " beacon")):
        r = ratio(we["a11y_" + key], we["client_" + key])
        rows.append((f"{figure} WebEngine", f"accessibility on: {what}, against the client with"
                     " it off", fmt(we["a11y_" + key]), fmt(we["client_" + key]) + " (off)",
                     f"{r:.2f}", "—", "—"))
    for key, what in (("cpu_shown_s", "window shown"), ("cpu_hidden_s", "window hidden")):
        off = statistics.median(we[key])
        r = f"{statistics.median(we['a11y_' + key]) / off:.2f}" if off > 0 else "—"
        rows.append(("B5 WebEngine", f"accessibility on: CPU time over {opts.cpu_window:g} s,"
                     f" {what}, against the client with it off", fmt_s(we["a11y_" + key]),
                     fmt_s(we[key]) + " (off)", r, "—", "—"))
    return rows


def second_and_idle_rows(opts, engine, second, page):
    """B4 against the bare QApplication and B5 of one more engine's build."""
    r = ratio(second["second_start_s"], second["floor_s"])
    rows = [(f"B4 {engine}", "second start while one runs, spawn → exit",
             fmt_ms(second["second_start_s"]), fmt_ms(second["floor_s"]) + " (floor)",
             f"{r:.2f}", "≤ 1.20", verdict(r <= 1.2))]
    for key, what in (("cpu_shown_s", "window shown"), ("cpu_hidden_s", "window hidden")):
        worst = max(page[key])
        rows.append((f"B5 {engine}", f"CPU time over {opts.cpu_window:g} s, {what}",
                     fmt_s(page[key]), "—", f"max {worst:.2f} s", "≤ 0.30 s",
                     verdict(worst <= 0.3)))
    return rows


def webkitgtk_rows(opts, results):
    """The WebKitGTK build's rows: B1 and B2 against its own floor, a bare Qt window embedding
    the view as the client does, and against a bare GTK window; B4 against the bare
    QApplication; B5 as the other builds'."""
    gp, second = results["webkitgtk_page"], results["webkitgtk_second_start"]
    rows = []
    for figure, key, fmt in (("B1", "load_s", fmt_ms), ("B2", "pss_kib", fmt_mib)):
        what = ("launch → login page `load`" if figure == "B1" else
                f"PSS of the process tree, {opts.settle:g} s after the beacon")
        r = ratio(gp["client_" + key], gp["embed_" + key])
        rows.append((f"{figure} WebKitGTK", f"{what}, against the bare Qt window embedding the"
                     " view", fmt(gp["client_" + key]), fmt(gp["embed_" + key]) + " (floor)",
                     f"{r:.2f}", "≤ 1.15", verdict(r <= 1.15)))
        r = ratio(gp["client_" + key], gp["gtk_" + key])
        rows.append((f"{figure} WebKitGTK", "against the bare GTK window",
                     fmt(gp["client_" + key]), fmt(gp["gtk_" + key]), f"{r:.2f}", "—", "—"))
    return rows + second_and_idle_rows(opts, "WebKitGTK", second, gp)


def write_rows(w, rows):
    w("| # | Figure | Client | Contender | Ratio / worst | Target | |")
    w("|---|---|---|---|---|---|---|")
    for row in rows:
        w("| " + " | ".join(row) + " |")
    w("")


def write_webengine_section(w, engine_rows, not_registered, missing=0):
    w("## The WebEngine build\n")
    w("The client built with `-DTARNIX_WEB_ENGINE=webengine`, on the same display and backend."
      " Its floor for B1 and B2 is `tarnix-bench-webengine-floor` (built from `bench/`), a"
      " bare `QWebEngineView` that loads the same start page in a window of the client's size;"
      " the two took turns run by run. Chromium's figures are those of the runs above.\n")
    write_rows(w, engine_rows)
    if not_registered is not None:
        w("\"Accessibility on\" is the same client started while a screen reader runs,"
          " against it with none: this build's page runs share one private session bus with"
          " at-spi2-core's accessibility bus, its registry and a listener registered for every"
          " object, window and focus event, and for that contender alone the bus says"
          " `ScreenReaderEnabled`, so the client switches Chromium's accessibility on (the"
          " launcher publishes the bus on the display's root window, as on an X11 desktop, so"
          " Qt exposes the widgets of every contender either way; a check run beforehand finds"
          " the login form's fields through AT-SPI with it on and not with it off, and each"
          " measured run is found in the accessibility registry at its end or"
          f" is repeated: {not_registered} were); the bus daemons' and the listener's CPU time"
          " is not counted.\n")
        if missing:
            w(f"**{missing} run(s) with accessibility on have no sample**: the screen reader did"
              " not see the client in any of their tries, so those figures rest on fewer runs"
              " than the others.\n")


def write_webkitgtk_section(w, gtk_rows):
    w("## The WebKitGTK build\n")
    w("The client built with `-DTARNIX_WEB_ENGINE=webkitgtk`, on the same display and backend."
      " Its floors for B1 and B2, built from `bench/`, took turns with it run by run, each"
      " loading the same start page at the client's size: `tarnix-bench-webkitgtk-embed-floor`,"
      " a bare Qt window that embeds one `WebKitWebView`, held in a `GtkPlug`, through"
      " `QWidget::createWindowContainer` as the client does (the design's own floor), and"
      " `tarnix-bench-webkitgtk-floor`, a bare GTK window holding the view. PSS counts the"
      " whole process tree: the UI process and WebKit's web and network processes.\n")
    write_rows(w, gtk_rows)


def write_side_by_side(w, opts, results):
    """One row a program: every client build and every floor or contender measured."""
    page, second = results["page"], results["second_start"]
    programs = [("QtWebKit build", page, "client", second)]
    if "webengine_page" in results:
        programs.append(("WebEngine build", results["webengine_page"], "client",
                         results["webengine_second_start"]))
    if "webkitgtk_page" in results:
        programs.append(("WebKitGTK build", results["webkitgtk_page"], "client",
                         results["webkitgtk_second_start"]))
    programs.append(("Chromium `--app`", page, "chromium", None))
    if "floor_load_s" in page:
        programs.append(("bare `QWebView`", page, "floor", None))
    if "webengine_page" in results:
        programs.append(("bare `QWebEngineView`", results["webengine_page"], "floor", None))
    if "webkitgtk_page" in results:
        programs.append(("bare Qt window embedding a `WebKitWebView`", results["webkitgtk_page"],
                         "embed", None))
        programs.append(("bare GTK window with a `WebKitWebView`", results["webkitgtk_page"],
                         "gtk", None))
    w("## The engines side by side\n")
    w("Medians (range). QtWebKit gives the smallest and fastest client but runs no ES module;"
      " Qt WebEngine runs modules but none of the 2023 web baseline's CSS; WebKitGTK runs"
      " today's web applications as designed.\n")
    w(f"| Program | B1 launch → login page `load` | B2 PSS of the process tree | processes |"
      f" B4 second start | B5 CPU over {opts.cpu_window:g} s shown | hidden |")
    w("|---|---|---|---|---|---|---|")
    for name, res, who, sec in programs:
        cells = [fmt_ms(res[who + "_load_s"]), fmt_mib(res[who + "_pss_kib"]),
                 f"{stats(res[who + '_procs'])[0]:g}"]
        cells.append(fmt_ms(sec["second_start_s"]) if sec else "—")
        if who == "client":
            cells += [fmt_s(res["cpu_shown_s"]), fmt_s(res["cpu_hidden_s"])]
        else:
            cells += ["—", "—"]
        w(f"| {name} | " + " | ".join(cells) + " |")
    w(f"| bare `QApplication` (B4 floor) | — | — | — | {fmt_ms(second['floor_s'])} | — | — |")
    w("")
