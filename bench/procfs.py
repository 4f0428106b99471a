"""Samples of running processes from /proc: their state, tree, memory and CPU time."""

import os
import re
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")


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


def installer_files(directory, name, size):
    """Whether the file `name` in the directory has `size` bytes, and whether another file there
    (the client's hidden temporary file) has."""
    done = full = False
    try:
        with os.scandir(directory) as entries:
            for entry in entries:
                try:
                    complete = entry.stat(follow_symlinks=False).st_size == size
                except OSError:
                    continue
                if entry.name == name:
                    done = done or complete
                else:
                    full = full or complete
    except OSError:
        pass
    return done, full


def vm_kib(pid, field):
    m = re.search(rf"^{field}:\s+(\d+) kB", read_text(f"/proc/{pid}/status") or "", re.M)
    return int(m.group(1)) if m else None
