#!/usr/bin/env bash
# A page that floods the desktop gets nowhere. Argument: the demo's flood, one of
#   popups        500 windows on the page's own site once loaded, 500 more at a click on it;
#   popups-other  the same on another site, which the default browser would open;
#   downloads     1,000 downloads of the report from hidden frames once loaded.
# Without a click no window opens and no browser starts, and a balloon tells of it; after a
# click at most 20 windows open, or the browser opens once. Of the downloads one is saved and
# the user is asked once whether the page may download more; "取消" leaves it at that one.
# Logs the memory of the client's processes at each step.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
mode=${E2E_ARGS[0]:?usage: flood_page.sh CLIENT BACKEND SCREENSHOT_DIR popups|popups-other|downloads}
use_stand_in_browser
downloads=$WORK/home/Downloads

# popup_windows: how many pop-up windows of the client are shown.
popup_windows() {
  xdotool search --all --onlyvisible --pid "$CLIENT_PID" --name '^Tarnix pop-up$' 2>/dev/null |
    grep -c . || true
}

launches() {
  grep -c . "$BROWSER_LOG" || true
}

memory() {
  log "$1: the client's processes hold $(tree_rss_mib "$CLIENT_PID") MiB"
}

burst_done() {
  has_request "^GET 127\.0\.0\.1:9998 /beacon\?runaway=$mode&gesture=$1&opened=[0-9]+ 204\$"
}

start_session --scenario latest --runaway "$mode"

if [ "$mode" = downloads ]; then
  wait_window question "$CLIENT_PID" "$PAGE_DIALOG" 420x230
  screenshot flood-downloads-question
  memory "asked"
  read -r qx qy _ < <(window_geometry "$question")
  click $((qx + 225 + 50)) $((qy + 180 + 15)) # 取消
  # Every frame's request reaches the backend, whatever the client makes of it.
  wait_until "the frames' requests" 120 \
    eval '[ "$(requests "^GET 127\.0\.0\.1:9998 /files/report\.pdf\?copy=")" -ge 1000 ]'
  wait_until "the saved report alone in the download folder" "$E2E_PATIENCE" \
    eval '[ "$(find "$downloads" -mindepth 1 -printf x 2>/dev/null)" = x ]'
  memory "1,000 downloads decided"
  files=$(find "$downloads" -mindepth 1 -printf '%P ')
  [ "$files" = "report.pdf " ] || fail "the download folder holds: $files"
  [ -z "$(find_window "$CLIENT_PID" "$PAGE_DIALOG" 420x230)" ] || fail "the page asked a second time"
  exit 0
fi

wait_until "the page's first burst" "$E2E_PATIENCE" burst_done 0
wait_balloon balloon "$CLIENT_PID"
screenshot "flood-$mode-blocked"
memory "500 windows without a click"
[ "$(popup_windows)" -eq 0 ] || fail "$(popup_windows) windows opened without a click"
[ "$(launches)" -eq 0 ] || fail "the browser was started $(launches) times without a click"

# honoured: the page's burst after a click has opened its windows or started the browser.
honoured() {
  if [ "$mode" = popups ]; then
    [ "$(popup_windows)" -ge 20 ]
  else
    [ "$(launches)" -ge 1 ]
  fi
}

# A click while the engine still hands on the first burst does not count, as the blocker
# cannot tell it from that burst: the user clicks again.
read -r mx my _ < <(window_geometry "$main")
deadline=$((SECONDS + E2E_PATIENCE))
until honoured; do
  [ "$SECONDS" -lt "$deadline" ] || fail "no burst honoured after clicks within $E2E_PATIENCE s"
  click $((mx + 375)) $((my + 400))
  wait_until "the page's burst after a click" "$E2E_PATIENCE" burst_done 1
  for _ in $(seq 30); do
    honoured && break
    sleep 0.1
  done
done
screenshot "flood-$mode-after-click"
memory "500 windows after a click"
log "$(popup_windows) windows shown, $(launches) browser starts"
[ "$(popup_windows)" -le 20 ] || fail "$(popup_windows) windows opened after one click"
[ "$(launches)" -le 1 ] || fail "the browser was started $(launches) times after one click"
alive "$CLIENT_PID" || fail "the client ended"
