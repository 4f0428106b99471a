#!/usr/bin/env bash
# On a 192-dpi screen (Xft.dpi) the client is drawn at twice the size, with the @2x artwork:
# the main window covers 1540 x 1060 device pixels and the floating button 120 x 120. The
# window-state file stays in logical pixels: the same click on the title bar writes the same
# six values on a 2560 x 1600 screen at 192 dpi as on a 1280 x 800 screen at 96 dpi.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

# density_session DPI: a fresh client on an X server of 1280 x 800 logical pixels at that
# density, clicked once on its title bar, which writes its window-state file; the client is
# left running with its windows in main and float.
density_session() {
  local dpi=$1
  DISPLAY_SCALE=$((dpi / 96))
  XSESSION_SCREEN="$((1280 * DISPLAY_SCALE))x$((800 * DISPLAY_SCALE))x24" start_display
  # Where a desktop keeps its font density, read by Qt at start.
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
  start_tray
  start_client "dpi$dpi"
  wait_window main "$CLIENT_PID" "$MAIN_TITLE" "$((770 * DISPLAY_SCALE))x$((530 * DISPLAY_SCALE))"
  wait_window float "$CLIENT_PID" 悬浮按钮 "$((60 * DISPLAY_SCALE))x$((60 * DISPLAY_SCALE))"
  wait_overlay "$main" page
  local x y
  read -r x y _ < <(window_geometry "$main")
  click $((x + 300 * DISPLAY_SCALE)) $((y + 35 * DISPLAY_SCALE))
  wait_until "config.dat at $dpi dpi" "$E2E_PATIENCE" test -s "$WORK/dpi$dpi/config.dat"
}

# leave_session: exits the client through its tray menu and ends the X server.
leave_session() {
  tray_menu_choose "$TRAY_EXIT"
  wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
  [ "$EXIT_STATUS" -eq 0 ] || fail "the client exited with status $EXIT_STATUS"
  xsession_stop
}

start_backend --scenario latest

density_session 96
leave_session

density_session 192
read -r mx my mw mh < <(window_geometry "$main")
read -r fx fy fw fh < <(window_geometry "$float")
[ "$mw x $mh" = "1540 x 1060" ] || fail "main window of ${mw}x$mh device pixels at 192 dpi"
[ "$fw x $fh" = "120 x 120" ] || fail "floating button of ${fw}x$fh device pixels at 192 dpi"
screenshot hidpi
state=$(tr '\n' ' ' <"$WORK/dpi192/config.dat")
[ "$state" = "$((mx / 2)) $((my / 2)) 770 530 $((fx / 2)) $((fy / 2)) " ] ||
  fail "config.dat at 192 dpi holds \"$state\", not the logical geometry"
cmp -s "$WORK/dpi96/config.dat" "$WORK/dpi192/config.dat" ||
  fail "config.dat at 192 dpi \"$state\" differs from 96 dpi \"$(tr '\n' ' ' <"$WORK/dpi96/config.dat")\""
leave_session
