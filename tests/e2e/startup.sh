#!/usr/bin/env bash
# Start-up with no window-state file: the main window 770 x 530 centred on the screen, the
# floating button at the bottom right, one icon in the tray, the login page loaded with the
# client's version in its address, and exactly one version check.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

start_session --scenario latest
expect_geometry "$main" "$(((SCREEN_W - 770) / 2)) $(((SCREEN_H - 530) / 2)) 770 530" "main window"
expect_geometry "$float" "$((SCREEN_W - 60 - 50)) $((SCREEN_H - 60 - 60)) 60 60" "floating button"
wait_until "tray icon" "$E2E_PATIENCE" eval '[ "$(tray_icon_count)" -eq 1 ]'

wait_until "beacon of the login page at #/login/$TARNIX_VERSION" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
wait_overlay "$main" page
screenshot loaded-page

[ "$(requests "$VERSION_REQUEST"200)" -eq 1 ] || fail "expected one version request with app_id=5"
[ "$(requests /services/enterprise/app_version)" -eq 1 ] || fail "more than one version request"
alive "$CLIENT_PID" || fail "the client ended"
