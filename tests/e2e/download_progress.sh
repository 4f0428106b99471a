#!/usr/bin/env bash
# An optional update offered at start-up with "取消" beside "更新"; the download dialog shows
# the progress of a slow download, and its "取消" stops it, leaves no file behind and keeps
# the client running.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
size=4194304

start_session --scenario offer --installer-size $size --throttle 256
wait_window detail "$CLIENT_PID" 软件升级 390x250
wait_until "the update buttons drawn" "$E2E_PATIENCE" \
  eval 'colour_near "$(button_colour "$detail" "$UPDATE_OK_OFFER")" $PRIMARY_BUTTON &&
        colour_near "$(button_colour "$detail" "$UPDATE_CANCEL")" $SECONDARY_BUTTON'
screenshot update-offer

click_button "$detail" "$UPDATE_OK_OFFER" 75 30
wait_window progress "$CLIENT_PID" 下载更新 410x90
wait_until "a quarter of the installer" "$E2E_PATIENCE" \
  eval '[ "$(download_bytes "$CLIENT_PID")" -ge $((size / 4)) ]'
screenshot download-progress

click_button "$progress" "310 40" 75 25
wait_until "download dialog to close" "$E2E_PATIENCE" eval '! mapped "$progress"'
wait_until "partial file to go" "$E2E_PATIENCE" \
  eval '[ -z "$(installer_files)" ] && [ -z "$(open_in_run "$CLIENT_PID")" ]'
alive "$CLIENT_PID" || fail "the client ended"
[ ! -e "$WORK/run/tarnix-demo-installed.txt" ] || fail "an installer was started"
