#!/usr/bin/env bash
# A page that the screen does not show: another X client keeps painting the page's window over
# in one colour. The client draws the window again once, then says in one line how to start it
# so that the page shows. (A page that is drawn earns no such line: habits.sh looks.)
# Argument: the helper that paints a window over.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
paintover=${E2E_ARGS[0]:?usage: blank_window.sh CLIENT BACKEND SCREENSHOT_DIR PAINTOVER}

# page_window MAIN_WINDOW: the id of the largest window inside the main window, the page's.
page_window() {
  xwininfo -children -id "$1" 2>/dev/null |
    awk '$1 ~ /^0x/ { split($(NF - 1), size, /[x+-]/); print size[1] * size[2], $1 }' |
    sort -rn | awk 'NR == 1 { print $2 }'
}

# The page arrives late, so that its window is painted over before the engine draws it.
start_session --scenario latest --page-delay 8000
wait_until "the page's window inside the main window" "$E2E_PATIENCE" \
  eval 'plug=$(page_window "$main"); [ -n "$plug" ]'
"$paintover" "$plug" >"$WORK/paintover.log" 2>&1 &
E2E_PIDS+=($!)
wait_until "login page" 60 has_request "$BEACON_LOGIN"
wait_until "the line that names the way out" "$E2E_PATIENCE" \
  grep -q 'WEBKIT_DISABLE_COMPOSITING_MODE=1' "$WORK/run.client.log"
screenshot blank-window
[ "$(grep -c WEBKIT_DISABLE_COMPOSITING_MODE "$WORK/run.client.log")" -eq 1 ] ||
  fail "the way out named more than once"
alive "$CLIENT_PID" || fail "the client ended"
