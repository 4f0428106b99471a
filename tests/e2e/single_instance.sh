#!/usr/bin/env bash
# One instance at a time: a second start exits with status 0, shows nothing of its own and
# brings back the running instance's main window, also after its close button hid it; once the
# first has been killed with SIGKILL, a new start runs, and of two started at the same moment
# exactly one stays.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

main_windows() {
  xdotool search --name "^$MAIN_TITLE\$" 2>/dev/null | grep -c . || true
}

start_display
start_tray
start_backend --scenario latest
start_client first
first=$CLIENT_PID
wait_window main "$first" "$MAIN_TITLE"
wait_until "tray icon" "$E2E_PATIENCE" eval '[ "$(tray_icon_count)" -eq 1 ]'

# A second start ends before it loads the client's module, any web engine, GTK or an OpenGL
# driver, and without connecting to the display: it costs less than making the application
# object.
CLIENT_WRAPPER=(strace -f -qq -e trace=openat,connect -o "$WORK/second.strace")
start_client second
unset CLIENT_WRAPPER
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
[ "$EXIT_STATUS" -eq 0 ] || fail "the second start exited with status $EXIT_STATUS"
loaded=$(grep -v ENOENT "$WORK/second.strace" |
  grep -oE 'tarnix-client-ui[^"]*|libQt5WebKit[^"]*|libQt5WebEngine[^"]*|libwebkit2gtk[^"]*|libjavascriptcoregtk[^"]*|libgtk-3[^"]*|libgdk-3[^"]*|[a-z_]+_dri\.so|\.X11-unix/X[0-9]+' |
  sort -u || true)
[ -z "$loaded" ] || fail "the second start opened $(echo $loaded)"
[ "$(main_windows)" -eq 1 ] || fail "$(main_windows) main windows after the second start"
[ "$(tray_icon_count)" -eq 1 ] || fail "$(tray_icon_count) tray icons after the second start"
[ -z "$(ls -A "$WORK/second")" ] || fail "the second start wrote: $(ls -A "$WORK/second")"
alive "$first" || fail "the first instance ended"
mapped "$main" || fail "the first instance's main window went away"

# The main window, shown and active after that start, is left as it is by the next one: showing
# it again would unmap and map it, a new frame for the web view for nothing.
timeout 10 xdotool windowfocus --sync "$main" || fail "the main window did not take the focus"
xev -id "$main" -event structure >"$WORK/again.xev" 2>&1 &
xev_pid=$!
E2E_PIDS+=("$xev_pid")
sleep 0.5
start_client again
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
[ "$EXIT_STATUS" -eq 0 ] || fail "the start after it exited with status $EXIT_STATUS"
sleep 0.5
kill "$xev_pid"
! grep -qE 'UnmapNotify|MapNotify' "$WORK/again.xev" ||
  fail "a start unmapped the shown, active main window: $(grep -cE 'UnmapNotify|MapNotify' "$WORK/again.xev") map events"

read -r mx my mw _ < <(window_geometry "$main")
click $((mx + mw - 70 + 25)) $((my + 10 + 26))
wait_until "main window to hide after the close button" "$E2E_PATIENCE" eval '! mapped "$main"'
start_client third
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
[ "$EXIT_STATUS" -eq 0 ] || fail "the start asking for the window exited with status $EXIT_STATUS"
wait_until "main window back after a second start" "$E2E_PATIENCE" mapped "$main"
expect_geometry "$main" "$mx $my $mw 530" "main window shown by a second start"
[ "$(main_windows)" -eq 1 ] || fail "$(main_windows) main windows after the second start"
[ -z "$(ls -A "$WORK/third")" ] || fail "the third start wrote: $(ls -A "$WORK/third")"
[ ! -s "$WORK/third.client.log" ] || fail "the third start printed: $(cat "$WORK/third.client.log")"

# SIGKILL leaves whatever the guard keeps behind; the next start must still run.
kill -9 "$first"
wait_exit "$first" "$E2E_PATIENCE"
wait_until "tray icon of the killed client to leave" "$E2E_PATIENCE" \
  eval '[ "$(tray_icon_count)" -eq 0 ]'

start_client fourth
third=$CLIENT_PID
start_client fifth
fourth=$CLIENT_PID
wait_until "one of two simultaneous starts to exit" "$E2E_PATIENCE" \
  eval '! alive "$third" || ! alive "$fourth"'
if alive "$third"; then running=$third quitter=$fourth; else running=$fourth quitter=$third; fi
wait_exit "$quitter" "$E2E_PATIENCE"
[ "$EXIT_STATUS" -eq 0 ] || fail "the refused start exited with status $EXIT_STATUS"
wait_window main "$running" "$MAIN_TITLE"
wait_until "tray icon of the new instance" "$E2E_PATIENCE" eval '[ "$(tray_icon_count)" -eq 1 ]'
[ "$(main_windows)" -eq 1 ] || fail "$(main_windows) main windows, expected 1"
alive "$running" || fail "the new instance ended"
