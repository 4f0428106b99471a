#!/usr/bin/env bash
# Downloads of the tools page that cannot end well leave nothing in the download folder. On a
# full disk (a small file system mounted over the download folder, in the test's own mount
# namespace) the message dialog reports the failure and neither a partial file nor the name
# is left. Quitting from the tray menu, and by SIGTERM, while a slow download runs asks
# nothing, ends the client with status 0 and leaves no partial file. In a download folder that
# another user may write, links that user put at the download's names, leading nowhere or to a
# file of ours, are neither followed nor replaced: the download takes the next free name.
set -euo pipefail
E2E_PRIVATE_MOUNTS=1
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
[ -n "${E2E_NETNS:-}" ] || { echo "SKIP: needs a private network and mount namespace"; exit 77; }
downloads=$WORK/home/Downloads

# folder_files: every file in the download folder, hidden ones included, "|" after each.
folder_files() {
  find "$downloads" -mindepth 1 -printf '%P|' 2>/dev/null
}

# quit_during_download HOW: starts the slow report's download, waits for its partial file,
# ends the client by HOW (menu or term) and checks that nothing is left.
quit_during_download() {
  click_tool 20 140
  wait_until "download under way" "$E2E_PATIENCE" eval '[ -n "$(folder_files)" ]'
  log "partial file: $(folder_files)"
  if [ "$1" = menu ]; then
    tray_menu_choose "$TRAY_EXIT"
  else
    kill -TERM "$CLIENT_PID"
  fi
  wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
  [ "$EXIT_STATUS" -eq 0 ] || fail "the client quit by $1 with status $EXIT_STATUS"
  [ -z "$(folder_files)" ] || fail "quitting by $1 left $(folder_files)"
  [ "$(requests '^GET 127\.0\.0\.1:9998 /files/report\.pdf 200$')" -eq 1 ] ||
    fail "the report was not asked for once"
}

mkdir -p "$downloads"
mount -t tmpfs -o size=16k,mode=0755 tarnix-full-disk "$downloads"
start_session --scenario latest
open_tools_page
click_tool 20 140 # report.pdf, three times what the file system holds
wait_window message "$CLIENT_PID" 提示 350x200
screenshot download-disk-full
[ -z "$(folder_files)" ] || fail "the full disk kept $(folder_files)"
read -r dx dy _ < <(window_geometry "$message")
click $((dx + 175)) $((dy + 165)) # 确认
wait_until "message dialog to close" "$E2E_PATIENCE" eval '! mapped "$message"'
alive "$CLIENT_PID" || fail "the client ended"
umount -l "$downloads"

# The report at 1 KiB/s takes 48 s, far longer than the test waits for anything. The tools
# page stays as it is while the backend behind it starts again.
stop_backend
start_backend --scenario latest --throttle 1
quit_during_download menu

stop_backend
start_backend --scenario latest --throttle 1
start_client second
wait_window main "$CLIENT_PID" "$MAIN_TITLE"
open_tools_page
quit_during_download term

# Another user (nobody) has links at the names the next download would take.
stop_backend
start_backend --scenario latest
start_client third
wait_window main "$CLIENT_PID" "$MAIN_TITLE"
open_tools_page
chmod 0777 "$downloads"
printf precious >"$WORK/precious"
ln -s "$WORK/created-through-a-link" "$downloads/report.pdf"
ln -s "$WORK/precious" "$downloads/report (1).pdf"
chown -h nobody "$downloads/report.pdf" "$downloads/report (1).pdf"
click_tool 20 140
wait_until "report saved beside the links" "$E2E_PATIENCE" \
  eval '[ "$(stat -c %s "$downloads/report (2).pdf" 2>/dev/null)" = 49152 ]'
[ "$(readlink "$downloads/report.pdf")" = "$WORK/created-through-a-link" ] &&
  [ "$(readlink "$downloads/report (1).pdf")" = "$WORK/precious" ] || fail "a planted link was replaced"
[ ! -e "$WORK/created-through-a-link" ] || fail "the download was written through a dangling link"
[ "$(cat "$WORK/precious")" = precious ] || fail "the download was written through a link to a file"
[ "$(find "$downloads" -mindepth 1 -printf '%P\n' | sort | tr '\n' '|')" = \
  "report (1).pdf|report (2).pdf|report.pdf|" ] || fail "download folder holds $(folder_files)"
