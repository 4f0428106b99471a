#!/usr/bin/env bash
# A page that runs away: one that loops for ever once loaded (argument "loop") or one that
# allocates until the engine stops it ("alloc"). The page's renderer ends, the failure notice
# shows, the floating button and the tray icon answer all along, and "重试" brings the login
# page back. Logs how long the notice took and the most memory the client's processes held.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
mode=${E2E_ARGS[0]:?usage: runaway_page.sh CLIENT BACKEND SCREENSHOT_DIR loop|alloc}

# The menus of the floating button and of the tray icon open and close: the client's own
# windows still answer.
expect_menus_answer() {
  local fx fy
  read -r fx fy _ < <(window_geometry "$float")
  click $((fx + 30)) $((fy + 30)) 3
  wait_until "context menu of the floating button ($1)" "$E2E_PATIENCE" menu_open "$CLIENT_PID"
  xdotool key Escape
  wait_until "the floating button's menu to close ($1)" "$E2E_PATIENCE" \
    eval '! menu_open "$CLIENT_PID"'
  local x y w h
  read -r x y w h < <(tray_icons | head -n1)
  [ -n "${h:-}" ] || fail "no tray icon ($1)"
  click $((x + w / 2)) $((y + h / 2)) 3
  wait_until "tray menu ($1)" "$E2E_PATIENCE" menu_open "$CLIENT_PID"
  xdotool key Escape
  wait_until "the tray menu to close ($1)" "$E2E_PATIENCE" eval '! menu_open "$CLIENT_PID"'
}

# renderer_busy: some helper process of the client has used more than a second of CPU time.
renderer_busy() {
  local pid ticks
  for pid in $(descendants "$CLIENT_PID"); do
    ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null) || continue
    [ "${ticks:-0}" -gt "$(getconf CLK_TCK)" ] && return 0
  done
  return 1
}

peak=0
# notice_shown: the failure notice is up; meanwhile keeps the peak memory of the client's tree.
notice_shown() {
  local rss
  rss=$(tree_rss_mib "$CLIENT_PID")
  [ "$rss" -le "$peak" ] || peak=$rss
  [ "$(overlay_state "$main")" = failed ]
}

start_session --scenario latest --runaway "$mode"
wait_until "the runaway page" "$E2E_PATIENCE" \
  has_request "^GET 127\.0\.0\.1:9998 /beacon\?runaway=$mode 204\$"
loaded=$(date +%s%N)
wait_window float "$CLIENT_PID" 悬浮按钮 60x60
if [ "$mode" = loop ]; then
  wait_until "the page's renderer to spin" "$E2E_PATIENCE" renderer_busy
  expect_menus_answer "while the page loops"
fi
wait_until "failure notice" $((E2E_PATIENCE + 10)) notice_shown
log "$mode: failure notice $((($(date +%s%N) - loaded) / 1000000)) ms after the page loaded;" \
  "the client's processes peaked at $peak MiB"
screenshot "runaway-$mode"
# The engine bounds a page's script heap at 512 MiB; unbounded, the page took gigabytes.
[ "$mode" != alloc ] || [ "$peak" -lt 2048 ] ||
  fail "the client's processes grew to $peak MiB before the page was stopped"
expect_menus_answer "after the notice"

click_retry "$main"
wait_until "login page after the retry" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
wait_overlay "$main" page
