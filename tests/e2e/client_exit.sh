#!/usr/bin/env bash
# However the client ends, nothing of it stays behind, and what the page stored is kept when it
# ends as it should. Arguments: how it ends (tray: the tray menu's "退出系统"; TERM, INT, HUP:
# that signal, as at a logout, a Ctrl-C or a closed terminal; KILL) and the build's web engine.
# A name is signed in on the login page, which stores it in web storage, and the client is
# ended right after the page has written it. It exits with status 0 (KILL: killed), every
# process it started ends with it, and a new start's login page remembers the name (not
# checked after KILL, which gives nobody a chance to write anything). With a third argument
# "dialog", the client is ended while a page's alert waits for an answer in a dialog of its own.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
way=${E2E_ARGS[0]:?usage: client_exit.sh CLIENT BACKEND SCREENSHOT_DIR tray|TERM|INT|HUP|KILL ENGINE [dialog]}
engine=${E2E_ARGS[1]:-webkit}
during=${E2E_ARGS[2]:-}
name=user-$way$during

# describe PID...: one "pid kind" per process, the kind from a helper's --type switch; a
# renderer is forked by a zygote and keeps its command line.
describe() {
  local pid kind parent
  for pid in "$@"; do
    kind=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | sed -n 's/^--type=//p' | head -n1)
    parent=$(awk '{ print $4 }' "/proc/$pid/stat" 2>/dev/null || true)
    if [ "$pid" = "$CLIENT_PID" ]; then
      kind=client
    elif [ "$kind" = zygote ] && [ "$parent" != "$CLIENT_PID" ]; then
      kind=renderer
    fi
    echo "$pid ${kind:-gone}"
  done
}

start_session --scenario latest
wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
wait_overlay "$main" page
read -r mx my _ < <(window_geometry "$main")
# The user name field of demo/web's login page, centred in the web view.
click $((mx + 375)) $((my + 248))
xdotool type --delay 20 "$name"
xdotool key Tab
xdotool type --delay 20 secret
xdotool key Return
wait_until "the signed-in name stored by the page" "$E2E_PATIENCE" \
  has_request "^GET 127\.0\.0\.1:9998 /beacon\?event=signed-in&user=$name 204\$"
if [ "$during" = dialog ]; then
  open_tools_page
  click_tool 20 200 # alert
  wait_window dialog "$CLIENT_PID" "$PAGE_DIALOG" 420x230
fi

if [ "$engine" != webkit ]; then
  wait_until "the web engine's helper processes" "$E2E_PATIENCE" \
    eval '[ "$(client_processes | grep -vxc "$CLIENT_PID")" -gt 0 ]'
  log "the client's processes: $(describe $(client_processes) | paste -sd, -)"
else
  log "QtWebKit runs the page inside the client's own process: no helper processes to check"
fi

case $way in
tray) tray_menu_choose "$TRAY_EXIT" ;;
TERM | INT | HUP | KILL) kill -s "$way" "$CLIENT_PID" ;;
*) fail "unknown way to end the client: $way" ;;
esac
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
expected=0
[ "$way" != KILL ] || expected=$((128 + 9))
[ "$EXIT_STATUS" -eq "$expected" ] ||
  fail "the client ended by $way exited with status $EXIT_STATUS, expected $expected"

deadline=$((SECONDS + E2E_PATIENCE))
while left=$(client_processes) && [ -n "$left" ]; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    report=$(describe $left | paste -sd, -)
    kill -KILL $left 2>/dev/null || true
    fail "processes of the client ended by $way still ran after $E2E_PATIENCE s: $report"
  fi
  sleep 0.2
done
log "ended by $way${during:+ during a $during}: no process of the client is left"

[ "$way" != KILL ] || exit 0
start_client
wait_until "login page that remembers $name" "$E2E_PATIENCE" \
  has_request "^GET 127\.0\.0\.1:9998 /beacon\?loc=http%3A%2F%2F127\.0\.0\.1%3A9998%2F%23%2Flogin%2F${TARNIX_VERSION//./\\.}&user=$name 204\$"
