#!/usr/bin/env bash
# Forced update: the detail dialog opens at start-up without "取消"; "更新" downloads the
# installer into the working directory, starts it and ends the client with status 0. A new
# client starts afterwards although the installer's message box is still up.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

start_display
start_tray
start_backend --scenario forced --installer-size 300000
start_client
wait_window detail "$CLIENT_PID" 软件升级 390x250
wait_until "the update button drawn" "$E2E_PATIENCE" \
  eval 'colour_near "$(button_colour "$detail" "$UPDATE_OK_FORCED")" $PRIMARY_BUTTON'
if colour_near "$(button_colour "$detail" "$UPDATE_CANCEL")" $SECONDARY_BUTTON; then
  fail "the forced update offers 取消"
fi
screenshot update-forced

click_button "$detail" "$UPDATE_OK_FORCED" 75 30
wait_exit "$CLIENT_PID" 60
[ "$EXIT_STATUS" -eq 0 ] || fail "the client exited with status $EXIT_STATUS after the update"
wait_until "installer's marker file" "$E2E_PATIENCE" test -s "$WORK/run/tarnix-demo-installed.txt"
grep -qx 'Tarnix 1.07 has been installed (demo installer).' "$WORK/run/tarnix-demo-installed.txt" ||
  fail "marker: $(cat "$WORK/run/tarnix-demo-installed.txt")"
[ "$(installer_files)" = "tarnix-setup-1.07.sh 300000" ] ||
  fail "installer files after the download: $(installer_files)"
curl -sf -o "$WORK/served.sh" http://127.0.0.1/download/tarnix-setup-1.07.sh
cmp -s "$WORK/served.sh" "$WORK/run/tarnix-setup-1.07.sh" || fail "saved installer differs"
[ "$(requests '^GET 127\.0\.0\.1 /download/tarnix-setup-1\.07\.sh 200$')" -eq 2 ] ||
  fail "the client requested the installer more than once"
wait_until "tray icon to leave" "$E2E_PATIENCE" eval '[ "$(tray_icon_count)" -eq 0 ]'

start_client
wait_window main "$CLIENT_PID" "$MAIN_TITLE"
wait_window detail "$CLIENT_PID" 软件升级 390x250
