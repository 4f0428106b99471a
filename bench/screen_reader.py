#!/usr/bin/python3
"""A screen reader's side of the accessibility bus, for the benchmarks.

  screen_reader.py listen
      registers for every object, window and focus event, as a screen reader does, so that
      the applications on the bus send them, and reads nothing more of them; prints
      "listening" once registered and runs until it is ended
  screen_reader.py registered PID
      exits 0 when the program of PID is in the accessibility registry, 1 when it is not

Run with Debian's Python, which has the pyatspi bindings, on the session bus of
DBUS_SESSION_BUS_ADDRESS.
"""
import sys

import pyatspi


def heard(_event):
    """A screen reader would speak here; the cost measured is the applications' side."""


def registered(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return True
        except Exception:
            continue
    return False


def main():
    if sys.argv[1:2] == ["listen"]:
        pyatspi.Registry.registerEventListener(heard, "object", "window", "focus")
        print("listening", flush=True)
        pyatspi.Registry.start()
        return 0
    if sys.argv[1:2] == ["registered"] and len(sys.argv) == 3:
        return 0 if registered(int(sys.argv[2])) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
