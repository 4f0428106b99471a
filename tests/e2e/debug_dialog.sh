#!/usr/bin/env bash
# A right press held 5.1 s on the floating button opens the debug dialog centred on the
# screen, with the keyboard in its address field; an address typed into it loads in the main
# window's web view. Escape closes it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

start_session --scenario latest
wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
hold_floating_button dialog
expect_geometry "$dialog" "$(((SCREEN_W - 300) / 2)) $(((SCREEN_H - 180) / 2)) 300 180" \
  "debug dialog"
read -r dx dy _ < <(window_geometry "$dialog")

# The release also opens the button's context menu, as a right click does; it goes first.
wait_until "context menu after the right release" "$E2E_PATIENCE" \
  menu_open "$CLIENT_PID"
xdotool key Escape
wait_until "context menu to close" "$E2E_PATIENCE" eval '! menu_open "$CLIENT_PID"'
mapped "$dialog" || fail "Escape on the menu closed the debug dialog"

# No click: the dialog took the keyboard as it opened.
xdotool key ctrl+a
xdotool type --delay 20 'http://127.0.0.1:9998/?debug'
screenshot debug-dialog
xdotool key Return

wait_until "request of the typed address" "$E2E_PATIENCE" \
  has_request '^GET 127\.0\.0\.1:9998 /\?debug 200$'
wait_until "beacon of the typed address" "$E2E_PATIENCE" \
  has_request '^GET 127\.0\.0\.1:9998 /beacon\?loc=http%3A%2F%2F127\.0\.0\.1%3A9998%2F%3Fdebug 204$'
wait_until "debug dialog to close" "$E2E_PATIENCE" eval '! mapped "$dialog"'
alive "$CLIENT_PID" || fail "the client ended"

# Opened again, it has the keyboard at once: Escape closes it.
wait_overlay "$main" page
hold_floating_button dialog
wait_until "context menu after the right release" "$E2E_PATIENCE" menu_open "$CLIENT_PID"
xdotool key Escape
wait_until "context menu to close" "$E2E_PATIENCE" eval '! menu_open "$CLIENT_PID"'
xdotool key Escape
wait_until "debug dialog to close on Escape" "$E2E_PATIENCE" eval '! mapped "$dialog"'
alive "$CLIENT_PID" || fail "the client ended"
