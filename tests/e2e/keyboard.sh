#!/usr/bin/env bash
# The client from the keyboard alone, under a window manager: what is typed at start reaches
# the page's login form, a space included, and never the title bar's close button; Alt+Tab
# reaches the floating button, which shows its focus, opens its menu at itself with Shift+F10
# and the Menu key, hides the main window from that menu and brings it back with Return; in a
# page's dialog Tab goes from left to right, showing the focus, and Return presses the focused
# button; Escape closes the version dialog and the main window is active again.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

E2E_WINDOW_MANAGER=1 start_session --scenario latest
wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
wait_overlay "$main" page
wait_until "main window active" "$E2E_PATIENCE" eval '[ "$(active_window)" = "$main" ]'

# No click: the page holds the keyboard from the start.
xdotool type --delay 40 "ann lee"
xdotool key Tab
xdotool type --delay 40 secret
xdotool key Return
wait_until "sign-in typed at start" "$E2E_PATIENCE" \
  has_request '^GET 127\.0\.0\.1:9998 /beacon\?event=signed-in&user=ann(%20|\+)lee 204$'
mapped "$main" || fail "typing at start hid the main window"
log "typed at start into the login form; the main window stayed"

# ---- the floating button
read -r fx fy _ < <(window_geometry "$float")
# float_ring: the dark outer line of the focus ring at the top of the round button.
float_ring() {
  colour_near "$(pixel $((fx + 30)) $((fy + 2)))" 06161c
}
float_ring && fail "the floating button shows a focus ring before it has the focus"
xdotool key alt+Tab
wait_until "floating button active after Alt+Tab" "$E2E_PATIENCE" \
  eval '[ "$(active_window)" = "$float" ]'
wait_until "focus ring on the floating button" "$E2E_PATIENCE" float_ring
screenshot keyboard-floating-button-focus

# menu_near_button: the open menu touches or overlaps the button's 60 x 60 square.
menu_near_button() {
  local menu mx my mw mh
  menu=$(find_menu "$CLIENT_PID")
  [ -n "$menu" ] || return 1
  read -r mx my mw mh < <(window_geometry "$menu")
  [ "$mx" -le $((fx + 62)) ] && [ $((mx + mw)) -ge $((fx - 2)) ] &&
    [ "$my" -le $((fy + 62)) ] && [ $((my + mh)) -ge $((fy - 2)) ]
}
# The pointer is far away: a menu at the pointer would show it.
move_pointer 5 $((SCREEN_H / 2))
for keys in shift+F10 Menu; do
  xdotool key "$keys"
  wait_until "menu at the button after $keys" "$E2E_PATIENCE" menu_near_button
  xdotool key Escape
  wait_until "menu closed" "$E2E_PATIENCE" eval '! menu_open "$CLIENT_PID"'
done
xdotool key Menu
wait_until "menu at the button" "$E2E_PATIENCE" menu_near_button
xdotool key Down Return # 显示/隐藏
wait_until "main window hidden from the menu" "$E2E_PATIENCE" eval '! mapped "$main"'
log "the floating button's menu opened at the button and hid the main window"

# The way back without a mouse: the floating button, reached with Alt+Tab, and Return.
[ "$(active_window)" = "$float" ] || xdotool key alt+Tab
wait_until "floating button active" "$E2E_PATIENCE" eval '[ "$(active_window)" = "$float" ]'
xdotool key Return
wait_until "main window back" "$E2E_PATIENCE" mapped "$main"
log "Return on the floating button brought the main window back"

# ---- a page's dialog: Tab order and Return on the focused button
open_tools_page
# ring_shows DIALOG "BX BY": the left edge of the 100 x 30 button shows the dark focus ring.
ring_shows() {
  local x y bx by
  read -r x y _ < <(window_geometry "$1")
  read -r bx by <<<"$2"
  colour_near "$(pixel $((x + bx)) $((y + by + 15)))" 06161c ||
    colour_near "$(pixel $((x + bx + 1)) $((y + by + 15)))" 06161c ||
    colour_near "$(pixel $((x + bx)) $((y + by + 15)))" 1f333e ||
    colour_near "$(pixel $((x + bx + 1)) $((y + by + 15)))" 1f333e
}
CONFIRM_OK="95 180"
CONFIRM_CANCEL="225 180"
click_tool 260 200 # confirm
wait_window dialog "$CLIENT_PID" "$PAGE_DIALOG" 420x230
wait_until "page dialog active" "$E2E_PATIENCE" eval '[ "$(active_window)" = "$dialog" ]'
for _ in 1 2 3; do
  ring_shows "$dialog" "$CONFIRM_OK" && break
  xdotool key Tab
  sleep 0.3
done
wait_until "focus ring on 确认" 5 ring_shows "$dialog" "$CONFIRM_OK"
ring_shows "$dialog" "$CONFIRM_CANCEL" && fail "both buttons show the focus ring"
screenshot keyboard-page-dialog-focus
xdotool key Tab
wait_until "focus ring on 取消, right of 确认" 5 ring_shows "$dialog" "$CONFIRM_CANCEL"
xdotool key Return
wait_until "confirm answered by the focused 取消" "$E2E_PATIENCE" \
  has_request 'event=confirm&result=false 204$'
wait_until "page dialog closed" "$E2E_PATIENCE" eval '! mapped "$dialog"'
wait_until "main window active after the dialog" "$E2E_PATIENCE" \
  eval '[ "$(active_window)" = "$main" ]'

# ---- the version dialog: Escape closes it and the main window is active again
tray_menu_choose "$TRAY_VERSION"
wait_window version "$CLIENT_PID" 版本信息 270x170
wait_until "version dialog active" "$E2E_PATIENCE" eval '[ "$(active_window)" = "$version" ]'
xdotool key Escape
wait_until "version dialog closed by Escape" "$E2E_PATIENCE" eval '! mapped "$version"'
wait_until "main window active after the version dialog" "$E2E_PATIENCE" \
  eval '[ "$(active_window)" = "$main" ]'
log "dialogs: Tab from left to right, Return on the focused button, Escape, focus back"
