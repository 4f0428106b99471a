#!/usr/bin/python3
"""Reads a running client through AT-SPI, as a screen reader does, and checks it.

  atspi_check.py registry
      starts the accessibility registry, so that a client started afterwards registers with it
  atspi_check.py check PID [--window NAME[=DESCRIPTION]]... [--field ROLE=NAME]... [--timeout S]
      waits until the client of PID shows each window (a top-level object of that name, and that
      description where one is given) and each field (an object of that role and name anywhere
      below its windows, the page included), then fails on any window named "Dialog" or
      without a name and on any interactive element of the client's own without a name.
  atspi_check.py follow PID --window PATTERN [--field ROLE=NAME]... [--timeout S]
      listens for focus events as a screen reader does, prints "listening", and waits for the
      focus to land on an object inside a page; passes when that object's ancestors lead to the
      client's window whose name matches the pattern, and each field is found in the focused object's document.
      A screen reader reaches a page that hangs below the client's window only upwards (the
      window lists no such child) this way: it follows the focus into the page, then reads the
      page's document.

Run with Debian's Python, which has the pyatspi bindings.
"""
import argparse
import re
import sys
import time

import pyatspi

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_LINK, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PROGRESS_BAR,
}
# The page's own elements are the web application's to name; the client's are below.
DOCUMENTS = {pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME}


class Client:
    """The client's applications in the registry seen as one: a program that uses two toolkits
    (Qt's windows around a GTK page) registers once for each, under the same process."""

    def __init__(self, apps):
        self.apps = apps

    def tops(self):
        return [app.getChildAtIndex(i) for app in self.apps for i in range(app.childCount)]

    @property
    def childCount(self):
        return len(self.tops())

    def getChildAtIndex(self, i):
        return self.tops()[i]

    name = ""

    def getRole(self):
        return pyatspi.ROLE_APPLICATION

    def getRoleName(self):
        return "application"


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                apps.append(app)
        except Exception:
            continue
    return Client(apps) if apps else None


def walk(node, in_document=False, depth=0):
    """Yields (object, inside a page document) for the node and everything below it."""
    if node is None or depth > 60:
        return
    yield node, in_document
    try:
        inside = in_document or node.getRole() in DOCUMENTS
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, inside, depth + 1)


def describe(node):
    try:
        return '%s "%s"' % (node.getRoleName(), node.name)
    except Exception:
        return "(gone)"


def missing(app, windows, fields):
    """What of the expected windows and fields the client does not show yet."""
    if app is None:
        return ["the client in the accessibility registry"]
    tops = {}
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        if top is not None:
            tops.setdefault(top.name, []).append(top.description)
    absent = []
    for name, description in windows:
        if name not in tops or (description is not None and description not in tops[name]):
            absent.append('window "%s"%s' % (name, "" if description is None else
                                             ' described "%s"' % description))
    found = {(node.getRoleName(), node.name) for node, _ in walk(app)} if fields else set()
    absent += ['%s "%s"' % field for field in fields if field not in found]
    return absent


def audit(app):
    problems = []
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        if top is not None and top.name in ("", "Dialog"):
            problems.append("a window named \"%s\": %s" % (top.name, describe(top)))
    for node, in_document in walk(app):
        try:
            role = node.getRole()
            editable = role == pyatspi.ROLE_TEXT and node.getState().contains(pyatspi.STATE_EDITABLE)
            if not in_document and (role in INTERACTIVE or editable) and not node.name.strip():
                parent = node.parent
                problems.append("an unnamed %s in %s" % (node.getRoleName(), describe(parent)))
        except Exception:
            continue
    return problems


def ancestors(node):
    """The node's parents up to its application, nearest first."""
    chain = []
    while node is not None and len(chain) < 60:
        try:
            node = node.parent
        except Exception:
            break
        if node is not None:
            chain.append(node)
    return chain


def follow(pid, window, fields, timeout):
    """Waits for a focus event from inside a page and checks where it leads."""
    from gi.repository import GLib

    found = {}

    def on_focus(event):
        if not event.detail1 or found:
            return
        try:
            chain = ancestors(event.source)
            document = next((n for n in chain if n.getRole() in DOCUMENTS), None)
        except Exception:
            return
        if document is not None:
            found.update(source=event.source, chain=chain, document=document)
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(int(timeout * 1000), pyatspi.Registry.stop)
    GLib.idle_add(lambda: print("listening", flush=True) and False)
    pyatspi.Registry.start()
    if not found:
        print("FAIL: no focus event from inside a page within %g s" % timeout)
        return 1
    chain = found["chain"]
    print("focus on %s, below %s" % (describe(found["source"]),
                                      " < ".join(describe(n) for n in chain)))
    problems = []
    app, top = (chain[-1], chain[-2]) if len(chain) >= 2 else (None, None)
    try:
        ours = app is not None and app.getRole() == pyatspi.ROLE_APPLICATION and \
            app.get_process_id() == pid
    except Exception:
        ours = False
    if not ours or not re.fullmatch(window, top.name):
        problems.append('the focused object is not inside the client\'s window "%s"' % window)
    present = {(node.getRoleName(), node.name) for node, _ in walk(found["document"])}
    problems += ['not in the page: %s "%s"' % field for field in fields if field not in present]
    for problem in problems:
        print("FAIL: " + problem)
    if not problems:
        print("in the page: " + ", ".join('%s "%s"' % field for field in fields))
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["registry", "check", "follow"])
    parser.add_argument("pid", type=int, nargs="?")
    parser.add_argument("--window", action="append", default=[])
    parser.add_argument("--field", action="append", default=[])
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()
    if args.command == "registry":
        print("applications in the registry: %d" % pyatspi.Registry.getDesktop(0).childCount)
        return 0

    windows = [(w.split("=", 1)[0], w.split("=", 1)[1] if "=" in w else None) for w in args.window]
    fields = [tuple(f.split("=", 1)) for f in args.field]
    if args.command == "follow":
        return follow(args.pid, args.window[0] if args.window else "", fields, args.timeout)
    deadline = time.monotonic() + args.timeout
    while True:
        app = application(args.pid)
        absent = missing(app, windows, fields)
        if not absent or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    if app is None:
        print("FAIL: the client did not register with the accessibility registry")
        return 1
    print("windows: " + ", ".join(describe(app.getChildAtIndex(i)) for i in range(app.childCount)))
    problems = ["not shown: " + what for what in absent] + audit(app)
    for problem in problems:
        print("FAIL: " + problem)
    checked = sum(1 for node, inside in walk(app) if not inside)
    print("%d objects of the client's own checked" % checked)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
