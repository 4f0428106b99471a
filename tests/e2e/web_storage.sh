#!/usr/bin/env bash
# What the page keeps in web storage outlives the client: a name typed into the login page
# (keys reach the web view) is remembered after an exit and a new start.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

start_session --scenario latest
wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
wait_overlay "$main" page
read -r mx my _ < <(window_geometry "$main")

# The user name field of demo/web's login page, centred in the web view.
click $((mx + 375)) $((my + 248))
xdotool type --delay 20 alice
xdotool key Tab
xdotool type --delay 20 secret
xdotool key Return
screenshot signed-in

read -r fx fy _ < <(window_geometry "$float")
click $((fx + 30)) $((fy + 30)) 3
wait_until "context menu of the floating button" "$E2E_PATIENCE" menu_open "$CLIENT_PID"
xdotool key Down Down Down Return # 退出系统
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
[ "$EXIT_STATUS" -eq 0 ] || fail "the client exited with status $EXIT_STATUS"

start_client
wait_until "login page that remembers alice" "$E2E_PATIENCE" \
  has_request '^GET 127\.0\.0\.1:9998 /beacon\?loc=http%3A%2F%2F127\.0\.0\.1%3A9998%2F%23%2Flogin%2F1\.06&user=alice 204$'
