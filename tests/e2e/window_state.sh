#!/usr/bin/env bash
# Dragging the floating button and the main window's title bar writes ./config.dat with the
# six values, syncing it to disk on a thread other than the GUI thread; exiting through the floating button's menu ends the client with status 0 and
# takes the tray icon away; the next start puts both windows back where they were left.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

config=$WORK/run/config.dat

# config_is "MX MY MW MH FX FY": the file holds exactly these six lines.
config_is() {
  [ -f "$config" ] && [ "$(tr '\n' ' ' <"$config")" = "$(echo "$1" | tr -s ' ') " ]
}

start_session --scenario latest
# Every sync to disk of the client's threads from here on; the GUI thread's id is the process id.
strace -f -qq -y -e trace=fsync,fdatasync -o "$WORK/sync.trace" -p "$CLIENT_PID" \
  2>"$WORK/strace.err" &
tracer=$!
E2E_PIDS+=("$tracer")
traced() {
  [ "$(awk '/^TracerPid:/ { print $2 }' "/proc/$CLIENT_PID/status")" = "$tracer" ]
}
wait_until "strace to attach to the client" "$E2E_PATIENCE" traced
read -r mx my _ < <(window_geometry "$main")
read -r fx fy _ < <(window_geometry "$float")

drag $((fx + 30)) $((fy + 30)) -300 -200
fx=$((fx - 300)) fy=$((fy - 200))
wait_until "floating button moved" "$E2E_PATIENCE" \
  eval '[ "$(window_geometry "$float")" = "$fx $fy 60 60" ]'
wait_until "config.dat after the floating button's drag" "$E2E_PATIENCE" \
  config_is "$mx $my 770 530 $fx $fy"

# The title bar, clear of the 10-pixel border bands and of the close button.
drag $((mx + 300)) $((my + 35)) -170 -90
mx=$((mx - 170)) my=$((my - 90))
wait_until "main window moved" "$E2E_PATIENCE" \
  eval '[ "$(window_geometry "$main")" = "$mx $my 770 530" ]'
wait_until "config.dat after the title bar drag" "$E2E_PATIENCE" \
  config_is "$mx $my 770 530 $fx $fy"

kill -INT "$tracer"
wait_exit "$tracer" "$E2E_PATIENCE"
# Only the client's own files count: now and then a library syncs a pipe, which fails at once,
# and on a WebEngine build Qt writes its shader cache once, at the first composited paint.
gui_syncs=$(grep -E "^$CLIENT_PID +f(data)?sync\([0-9]+<$WORK/run/" "$WORK/sync.trace" || true)
[ -z "$gui_syncs" ] || fail "syncs on the GUI thread during the drags: $gui_syncs"
# The save file is an unnamed temporary file in the working directory until it is complete.
grep -qF "sync(" "$WORK/sync.trace" && grep -qF "<$WORK/run/" "$WORK/sync.trace" ||
  fail "config.dat was not synced to disk: $(cat "$WORK/sync.trace")"

# "退出系统", the third entry of the floating button's menu.
click $((fx + 30)) $((fy + 30)) 3
wait_until "context menu of the floating button" "$E2E_PATIENCE" \
  menu_open "$CLIENT_PID"
xdotool key Down Down Down Return
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
[ "$EXIT_STATUS" -eq 0 ] || fail "the client exited with status $EXIT_STATUS after 退出系统"
wait_until "tray icon to leave" "$E2E_PATIENCE" eval '[ "$(tray_icon_count)" -eq 0 ]'
config_is "$mx $my 770 530 $fx $fy" || fail "config.dat changed on exit: $(cat "$config")"

start_client
wait_window main "$CLIENT_PID" "$MAIN_TITLE"
expect_geometry "$main" "$mx $my 770 530" "main window after the restart"
wait_window float "$CLIENT_PID" 悬浮按钮 60x60
expect_geometry "$float" "$fx $fy 60 60" "floating button after the restart"
