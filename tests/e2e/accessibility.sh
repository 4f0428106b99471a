#!/usr/bin/env bash
# The client as a screen reader reads it through AT-SPI: every window is named after its title
# (never "Dialog") and every control of the client's own has a name, in the main window, the
# floating button (a button), the message dialog (which says its kind), the version dialog and
# the debug dialog; with Qt WebEngine the login form's fields are found inside the page. With
# WebKitGTK the page hangs below the client's window only upwards: a screen reader follows the
# focus into it, as here, and the login form's controls are found in the focused field's page.
# Argument: the web engine of the build.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
engine=${E2E_ARGS[0]:-webkit}
ATSPI=(/usr/bin/python3 "$(dirname "$0")/atspi_check.py")
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"

start_display
# The accessibility bus as a desktop with a screen reader has it, its files in the test's own
# directories. The registry runs before the client, which registers with it at start.
dbus-update-activation-environment GSETTINGS_BACKEND=memory DISPLAY XDG_RUNTIME_DIR="$WORK/runtime" \
  HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache"
dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled \
  variant:boolean:true >/dev/null || fail "no accessibility bus"
"${ATSPI[@]}" registry >"$WORK/registry.log" 2>&1 || fail "no accessibility registry: $(cat "$WORK/registry.log")"
start_tray
start_backend --scenario latest
start_client
wait_window main "$CLIENT_PID" "$MAIN_TITLE"
wait_window float "$CLIENT_PID" 悬浮按钮 60x60
wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
wait_overlay "$main" page

fields=()
if [ "$engine" = webengine ]; then
  fields=(--field "text=User name" --field "password text=Password")
fi
"${ATSPI[@]}" check "$CLIENT_PID" --window 悬浮按钮 "${fields[@]}" >"$WORK/tree.log" 2>&1 ||
  fail "accessible tree at start: $(cat "$WORK/tree.log")"
cat "$WORK/tree.log"
if [ "$engine" = webkitgtk ]; then
  "${ATSPI[@]}" follow "$CLIENT_PID" --window "$MAIN_TITLE" --field "entry=User name" \
    --field "password text=Password" --field "push button=Sign in" --field "link=Tools" \
    --field "link=Team board" >"$WORK/follow.log" 2>&1 &
  follower=$!
  E2E_PIDS+=("$follower")
  wait_until "a listener for focus events" "$E2E_PATIENCE" grep -qs listening "$WORK/follow.log"
  read -r mx my _ < <(window_geometry "$main")
  # The user name field of demo/web's login page, centred in the web view; Tab goes on to the
  # password field, should the page have focused the user name field already.
  click $((mx + 375)) $((my + 248))
  xdotool key Tab
  wait "$follower" || fail "the focus did not lead into the page: $(cat "$WORK/follow.log")"
  cat "$WORK/follow.log"
  log "the focus leads a screen reader into the page, and the login form's controls are there"
elif [ "$engine" = webengine ]; then
  log "the login form's fields are in the accessibility tree"
else
  log "$engine exposes no page to the accessibility tree; the client's own windows are checked"
fi

# The message dialog of an up-to-date check: its description says that it reports success.
tray_menu_choose "$TRAY_UPDATE"
wait_window message "$CLIENT_PID" 提示 350x200
"${ATSPI[@]}" check "$CLIENT_PID" --window "提示=成功" >"$WORK/tree.log" 2>&1 ||
  fail "accessible tree with the message dialog: $(cat "$WORK/tree.log")"
click_button "$message" "125 150" 100 30
wait_until "message dialog closed" "$E2E_PATIENCE" eval '! mapped "$message"'

tray_menu_choose "$TRAY_VERSION"
wait_window version "$CLIENT_PID" 版本信息 270x170
"${ATSPI[@]}" check "$CLIENT_PID" --window 版本信息 >"$WORK/tree.log" 2>&1 ||
  fail "accessible tree with the version dialog: $(cat "$WORK/tree.log")"
click_button "$version" "100 120" 75 30
wait_until "version dialog closed" "$E2E_PATIENCE" eval '! mapped "$version"'

# The debug dialog, behind a right press held for more than five seconds.
hold_floating_button dialog
wait_until "context menu after the right release" "$E2E_PATIENCE" menu_open "$CLIENT_PID"
xdotool key Escape
"${ATSPI[@]}" check "$CLIENT_PID" --window 调试地址 >"$WORK/tree.log" 2>&1 ||
  fail "accessible tree with the debug dialog: $(cat "$WORK/tree.log")"
cat "$WORK/tree.log"
log "every window named after its title, every control of the client's own named"
