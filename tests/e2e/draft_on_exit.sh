#!/usr/bin/env bash
# Nothing typed is lost when the client ends. Argument: how it ends. "tray": the tray menu's
# "退出系统" puts the page's objection to the user as the client's own question; "取消" keeps
# the client running with the draft, "离开" ends it after the page's pagehide and unload.
# "TERM": a logout cannot wait for a person: no question, the page's pagehide and unload run
# with the draft, and the client ends within a few seconds.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
way=${E2E_ARGS[0]:?usage: draft_on_exit.sh CLIENT BACKEND SCREENSHOT_DIR tray|TERM}

# The debug dialog takes the keyboard from the window manager.
E2E_WINDOW_MANAGER=1 start_session --scenario latest
wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
wait_overlay "$main" page
open_draft_page
click $((PAGE_X + 200)) $((PAGE_Y + 90))
xdotool type --delay 20 'Dear team'
draft='Dear%20team'

if [ "$way" = TERM ]; then
  started=$SECONDS
  kill -TERM "$CLIENT_PID"
  wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
  [ "$EXIT_STATUS" -eq 0 ] || fail "the client exited with status $EXIT_STATUS after SIGTERM"
  log "ended $((SECONDS - started)) s after SIGTERM"
  [ $((SECONDS - started)) -le 10 ] || fail "SIGTERM took $((SECONDS - started)) s to end the client"
  [ -z "$(find_window "$CLIENT_PID" "$PAGE_DIALOG" 420x230)" ] || fail "a question came up at SIGTERM"
  wait_until "pagehide with the draft" "$E2E_PATIENCE" eval '[ "$(draft_beacons pagehide "$draft")" -ge 1 ]'
  wait_until "unload" "$E2E_PATIENCE" has_request '^GET 127\.0\.0\.1:9998 /beacon\?event=unload&'
  exit 0
fi

# The question over the page: "离开此页面？", "离开" on the left, "取消" on the right.
tray_menu_choose "$TRAY_EXIT"
wait_window question "$CLIENT_PID" "$PAGE_DIALOG" 420x230
wait_until "the question drawn" "$E2E_PATIENCE" \
  eval 'colour_near "$(button_colour "$question" "95 180")" $PRIMARY_BUTTON'
screenshot leave-question
click_button "$question" "225 180" 100 30 # 取消
wait_until "question to close" "$E2E_PATIENCE" eval '! mapped "$question"'
alive "$CLIENT_PID" || fail "the client ended although the user kept the page"
[ "$(tray_icon_count)" -eq 1 ] || fail "the tray icon went although the user kept the page"
[ "$(requests '/beacon\?event=unload&')" -eq 0 ] || fail "the page unloaded although it was kept"

# The draft is still there: typing goes on after it, and the page leaves with all of it.
click $((PAGE_X + 380)) $((PAGE_Y + 150))
xdotool key ctrl+End
xdotool type --delay 20 ', hello'
draft='Dear%20team%2C%20hello'
tray_menu_choose "$TRAY_EXIT"
wait_window question "$CLIENT_PID" "$PAGE_DIALOG" 420x230
wait_until "the question drawn" "$E2E_PATIENCE" \
  eval 'colour_near "$(button_colour "$question" "95 180")" $PRIMARY_BUTTON'
click_button "$question" "95 180" 100 30 # 离开
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
[ "$EXIT_STATUS" -eq 0 ] || fail "the client exited with status $EXIT_STATUS after 离开"
wait_until "pagehide with the whole draft" "$E2E_PATIENCE" \
  eval '[ "$(draft_beacons pagehide "$draft")" -ge 1 ]'
wait_until "tray icon to leave" "$E2E_PATIENCE" eval '[ "$(tray_icon_count)" -eq 0 ]'
