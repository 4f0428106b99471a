#!/usr/bin/env bash
# The tray icon's menu and the trip to the tray: "软件升级" asks the version API again and
# reports an up-to-date client in the message dialog; "版本信息" opens the version dialog
# centred; "隐藏到托盘" on the floating button hides it until a double click on the tray icon;
# "退出系统" ends the client with status 0 and takes the icon out of the tray. On the way, the
# message dialog, moved over the dark page, lets 6 of 255 parts of it through: the composited
# screen shows its fill alpha of 249.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

# fill_alpha OVER UNDER: the alpha, in 255ths, of the white fill that turns the colour UNDER
# into OVER (both RRGGBB), taken on UNDER's darkest channel, where it is measured best.
fill_alpha() {
  local i over under darkest=256 alpha=0
  for i in 0 2 4; do
    over=$((16#${1:i:2})) under=$((16#${2:i:2}))
    if [ "$under" -lt "$darkest" ]; then
      darkest=$under
      alpha=$(((over - under) * 255 / (255 - under)))
    fi
  done
  echo "$alpha"
}

start_session --scenario latest
wait_until "tray icon" "$E2E_PATIENCE" eval '[ "$(tray_icon_count)" -eq 1 ]'
wait_until "start-up version check" "$E2E_PATIENCE" has_request "$VERSION_REQUEST"

log 软件升级
tray_menu_choose "$TRAY_UPDATE"
wait_window message "$CLIENT_PID" 提示 350x200
[ "$(requests "$VERSION_REQUEST"200)" -eq 2 ] || fail "the menu entry sent no version request"
screenshot message-dialog-up-to-date
# Over the dark left of the page, clear of the login card; the spots lie in the dialog's
# content, away from its icon, text and button.
read -r mx my _ < <(window_geometry "$main")
xdotool windowmove "$message" $((mx + 20)) $((my + 100))
wait_until "message dialog over the page" "$E2E_PATIENCE" \
  eval '[ "$(window_geometry "$message")" = "$((mx + 20)) $((my + 100)) 350 200" ]'
spots=("$((mx + 40)) $((my + 120))" "$((mx + 60)) $((my + 150))" "$((mx + 45)) $((my + 260))")
over=()
for spot in "${spots[@]}"; do over+=("$(pixel $spot)"); done
click_button "$message" "125 150" 100 30
wait_until "message dialog to close" "$E2E_PATIENCE" eval '! mapped "$message"'
for i in "${!spots[@]}"; do
  under=$(pixel ${spots[i]})
  alpha=$(fill_alpha "${over[i]}" "$under")
  log "message dialog at ${spots[i]}: $under under, ${over[i]} over, fill alpha $alpha"
  [ "$alpha" -ge 247 ] && [ "$alpha" -le 251 ] ||
    fail "the message dialog shows the page at ${spots[i]} through with alpha $alpha, not 249"
done

log 版本信息
tray_menu_choose "$TRAY_VERSION"
wait_window version "$CLIENT_PID" 版本信息 270x170
expect_geometry "$version" "$(((SCREEN_W - 270) / 2)) $(((SCREEN_H - 170) / 2)) 270 170" \
  "version dialog"
click_button "$version" "100 120" 75 30
wait_until "version dialog to close" "$E2E_PATIENCE" eval '! mapped "$version"'

log 隐藏到托盘
read -r fx fy _ < <(window_geometry "$float")
click $((fx + 30)) $((fy + 30)) 3
wait_until "context menu of the floating button" "$E2E_PATIENCE" menu_open "$CLIENT_PID"
xdotool key Down Down Down Down Return
wait_until "floating button to hide" "$E2E_PATIENCE" eval '! mapped "$float"'
log double click on the tray icon
read -r x y w h < <(tray_icons | head -n1)
move_pointer $((x + w / 2)) $((y + h / 2))
xdotool click --repeat 2 --delay 80 1
wait_until "floating button back after a double click on the tray icon" "$E2E_PATIENCE" \
  mapped "$float"
expect_geometry "$float" "$fx $fy 60 60" "floating button back from the tray"

log 退出系统
tray_menu_choose "$TRAY_EXIT"
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
[ "$EXIT_STATUS" -eq 0 ] || fail "the client exited with status $EXIT_STATUS after 退出系统"
wait_until "tray icon to leave" "$E2E_PATIENCE" eval '[ "$(tray_icon_count)" -eq 0 ]'
