#!/usr/bin/env bash
# The close button only hides the main window; a click on the tray icon and a click on the
# floating button bring it back, and the program runs on throughout.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

start_session --scenario latest
wait_until "tray icon" "$E2E_PATIENCE" eval '[ "$(tray_icon_count)" -eq 1 ]'
read -r mx my mw _ < <(window_geometry "$main")
read -r fx fy _ < <(window_geometry "$float")

close_main() {
  click $((mx + mw - 70 + 25)) $((my + 10 + 26))
  wait_until "main window to hide after the close button" "$E2E_PATIENCE" eval '! mapped "$main"'
  alive "$CLIENT_PID" || fail "the client ended on the close button"
  [ "$(tray_icon_count)" -eq 1 ] || fail "the tray icon went away with the main window"
  mapped "$float" || fail "the floating button went away with the main window"
}

close_main
click_tray_icon
wait_until "main window back after a click on the tray icon" "$E2E_PATIENCE" mapped "$main"
expect_geometry "$main" "$mx $my $mw 530" "main window shown from the tray"

close_main
click $((fx + 30)) $((fy + 30))
wait_until "main window back after a click on the floating button" "$E2E_PATIENCE" mapped "$main"
expect_geometry "$main" "$mx $my $mw 530" "main window shown from the floating button"
alive "$CLIENT_PID" || fail "the client ended"
