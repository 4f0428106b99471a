#!/usr/bin/env bash
# A page that calls alert() in a loop without end does not keep the client alive: "退出系统" in
# the tray menu ends the process, with status 0 and no process of the client left, and a new
# start comes up as usual. Logs how long the client took to end after the menu entry.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

start_session --scenario latest --runaway alert
wait_until "the alert loop" "$E2E_PATIENCE" \
  has_request '^GET 127\.0\.0\.1:9998 /beacon\?runaway=alert 204$'
wait_window dialog "$CLIENT_PID" "$PAGE_DIALOG" 420x230
screenshot alert-loop

tray_menu_choose "$TRAY_EXIT"
chosen=$(date +%s%N)
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
log "the client ended $((($(date +%s%N) - chosen) / 1000000)) ms after 退出系统, status $EXIT_STATUS"
[ "$EXIT_STATUS" -eq 0 ] || fail "the client exited with status $EXIT_STATUS"
wait_until "no process of the client left" "$E2E_PATIENCE" eval '[ -z "$(client_processes)" ] || { ps -o pid,stat,args -p "$(client_processes | paste -sd,)" | tail -n +2 >&2; false; }'

# The backend runs away only once: the new start shows the login page.
start_client second
wait_window main "$CLIENT_PID" "$MAIN_TITLE"
wait_until "login page of the new start" "$E2E_PATIENCE" \
  eval '[ "$(requests "$BEACON_LOGIN")" -ge 1 ]'
wait_overlay "$main" page
