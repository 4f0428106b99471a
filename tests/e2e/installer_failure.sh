#!/usr/bin/env bash
# A failed installer download (argument: 404; reset halfway through the body; stall, no byte
# for 10 s, past the client's 5 s wait for the first data): nothing is started, the client
# keeps running, no file of the download is left behind, and the message dialog says so until
# "确认" closes it. Once the server is well again, the update asked for from the tray goes
# through.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
mode=${E2E_ARGS[0]:?failure mode: 404, reset or stall}

start_session --scenario forced --installer-fail "$mode" --installer-size 2097152 --throttle 1024
wait_window detail "$CLIENT_PID" 软件升级 390x250
wait_until "the update button drawn" "$E2E_PATIENCE" \
  eval 'colour_near "$(button_colour "$detail" "$UPDATE_OK_FORCED")" $PRIMARY_BUTTON'
click_button "$detail" "$UPDATE_OK_FORCED" 75 30

if [ "$mode" = reset ]; then
  # The reset comes after half the body: first the partial file must be there.
  wait_until "partial installer file" "$E2E_PATIENCE" \
    eval '[ "$(download_bytes "$CLIENT_PID")" -gt 0 ]'
fi
wait_window message "$CLIENT_PID" 提示 350x200
screenshot "message-dialog-$mode"
[ -z "$(installer_files)" ] || fail "left behind: $(installer_files)"
[ -z "$(open_in_run "$CLIENT_PID")" ] || fail "still open: $(open_in_run "$CLIENT_PID")"
alive "$CLIENT_PID" || fail "the client ended"

click_button "$message" "125 150" 100 30
wait_until "message dialog to close" "$E2E_PATIENCE" eval '! mapped "$message"'
alive "$CLIENT_PID" || fail "the client ended after 确认"
mapped "$main" || fail "the main window went away"
[ -z "$(installer_files)" ] || fail "left behind: $(installer_files)"

if [ "$mode" = stall ]; then
  # The backend answers at last; the client, which gave up, must not be there to take it.
  wait_until "the stalled answer" "$E2E_PATIENCE" \
    has_request '^GET 127\.0\.0\.1 /download/tarnix-setup-1\.07\.sh 200$'
  if ss -Htnp state established '( dport = :80 )' | grep -q "pid=$CLIENT_PID,"; then
    fail "the client still holds the timed-out download open"
  fi
fi
[ ! -e "$WORK/run/tarnix-demo-installed.txt" ] || fail "an installer was started"

stop_backend
start_backend --scenario forced --installer-size 2097152
tray_menu_choose "$TRAY_UPDATE"
accept_forced_update
[ "$(installer_files)" = "tarnix-setup-1.07.sh 2097152" ] ||
  fail "installer files after the second download: $(installer_files)"
