#!/usr/bin/env bash
# What the tools page asks of its host beyond pages: an attachment is saved into a private
# download folder under a name that never overwrites, with a balloon that opens the folder
# when clicked; a download cut short leaves no file and the message dialog says so; alert,
# confirm and prompt appear in the client's own dialog; a notification shows as a balloon
# whose click reaches the page and brings the main window back from the tray, in front; a file
# input opens the client's file dialog, and the files chosen there, or dragged there from
# another program, reach the page.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
use_stand_in_browser
downloads=$WORK/home/Downloads

start_session --scenario latest
open_tools_page

# The user's download folder is $HOME/Downloads, made on demand.
click_tool 20 140
wait_until "report.pdf saved" "$E2E_PATIENCE" eval '[ "$(stat -c %s "$downloads/report.pdf" 2>/dev/null)" = 49152 ]'
wait_balloon balloon "$CLIENT_PID"
screenshot download-balloon
read -r bx by bw bh < <(window_geometry "$balloon")
click $((bx + bw / 2)) $((by + bh / 2))
wait_until "download folder opened" "$E2E_PATIENCE" opened_in_browser "file://$downloads"
click_tool 20 140
wait_until "second report saved beside the first" "$E2E_PATIENCE" \
  eval '[ "$(stat -c %s "$downloads/report (1).pdf" 2>/dev/null)" = 49152 ]'
has_request '^GET 127\.0\.0\.1:9998 /beacon\?event=tools-loaded 204$' || fail "no tools page"
[ "$(requests 'event=tools-loaded')" -eq 1 ] || fail "the page reloaded for a download"

click_tool 260 140 # cut short after half of it
wait_window message "$CLIENT_PID" 提示 350x200
screenshot download-failed
read -r dx dy _ < <(window_geometry "$message")
click $((dx + 175)) $((dy + 165)) # 确认
wait_until "message dialog to close" "$E2E_PATIENCE" eval '! mapped "$message"'
# Chromium has asked again by the time it tells of the break; nobody asks after that.
tries=$(requests '/files/broken\.pdf')
[ "$tries" -le 2 ] || fail "the download cut short was asked for $tries times"
[ "$(ls -A "$downloads" | tr '\n' '|')" = "report (1).pdf|report.pdf|" ] ||
  fail "download folder holds $(ls -A "$downloads")"

click_tool 20 200 # alert
wait_window dialog "$CLIENT_PID" "$PAGE_DIALOG" 420x230
wait_until "page dialog drawn" "$E2E_PATIENCE" \
  eval 'colour_near "$(button_colour "$dialog" "160 180")" $PRIMARY_BUTTON'
screenshot page-dialog
xdotool key Return
wait_until "alert answered" "$E2E_PATIENCE" has_request 'event=alert&closed=1 204$'

click_tool 260 200 # confirm
wait_window dialog "$CLIENT_PID" "$PAGE_DIALOG" 420x230
click_button "$dialog" "225 180" 100 30 # 取消
wait_until "confirm answered" "$E2E_PATIENCE" has_request 'event=confirm&result=false 204$'

click_tool 20 260 # prompt, proposing 4711
wait_window dialog "$CLIENT_PID" "$PAGE_DIALOG" 420x230
xdotool type --delay 20 815
xdotool key Return
wait_until "prompt answered" "$E2E_PATIENCE" has_request 'event=prompt&result=815 204$'

# The input that takes several files, below the one that takes one.
mkdir -p "$WORK/upload"
printf 'abc' >"$WORK/upload/a.txt"
printf '1,2,3\n' >"$WORK/upload/orders.csv"
click $((PAGE_X + 500 + 60)) $((PAGE_Y + 170 + 13))
wait_window chooser "$CLIENT_PID" Open
screenshot file-dialog
# Quoted names, as the dialog takes several; a name in quotes also draws no completion list.
xdotool type --delay 20 "\"$WORK/upload/a.txt\" \"$WORK/upload/orders.csv\""
xdotool key Return
wait_until "files chosen" "$E2E_PATIENCE" \
  has_request 'event=files-chosen&input=files&files=a\.txt%3A3%2Corders\.csv%3A6 204$'
mapped "$chooser" && fail "the file dialog stayed open"

# The same files dragged from another program, as from a file manager, onto the drop zone.
"$TARNIX_DRAG_SOURCE" "$WORK/upload/a.txt" "$WORK/upload/orders.csv" >"$WORK/dragsource.log" 2>&1 &
E2E_PIDS+=($!)
wait_window source $! 'drag source'
move_pointer 50 30
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  move_pointer $((50 + (PAGE_X + 610 - 50) * step / 8)) $((30 + (PAGE_Y + 252 - 30) * step / 8))
done
# The drag source tells the client a new position only after the client answered the last one,
# so the pointer moves a pixel to and fro over the drop zone until the page has seen the drag.
nudge=0
drag_seen_by_the_page() {
  nudge=$((1 - nudge))
  move_pointer $((PAGE_X + 610 + nudge)) $((PAGE_Y + 252))
  has_request 'event=files-dragged-over 204$'
}
wait_until "the drag over the drop zone" "$E2E_PATIENCE" drag_seen_by_the_page
xdotool mouseup 1
wait_until "files dropped" "$E2E_PATIENCE" \
  has_request 'event=files-dropped&files=a\.txt%3A3%2Corders\.csv%3A6 204$'
wait_until "the drag source's report" "$E2E_PATIENCE" grep -qx dropped "$WORK/dragsource.log"

# A same-site pop-up over the main window, moved aside far enough to leave the close button
# and the notification control free.
read -r mx my mw _ < <(window_geometry "$main")
click_tool 260 80
wait_window popup "$CLIENT_PID" 'Tarnix pop-up'
xdotool windowmove "$popup" $((mx + 500)) $((my + 400))
wait_until "pop-up moved" "$E2E_PATIENCE" \
  eval '[ "$(window_geometry "$popup" | cut -d" " -f1,2)" = "$((mx + 500)) $((my + 400))" ]'
stacked_above "$popup" "$main" || fail "the pop-up opened below the main window"

# A notification, and the main window hidden to the tray before its balloon is clicked.
click_tool 260 260
click $((mx + mw - 70 + 25)) $((my + 10 + 26)) # the main window's close button
wait_until "main window hidden" "$E2E_PATIENCE" eval '! mapped "$main"'
wait_until "permission without asking" "$E2E_PATIENCE" has_request 'event=permission&result=granted 204$'
wait_balloon balloon "$CLIENT_PID"
screenshot notification-balloon
read -r bx by bw bh < <(window_geometry "$balloon")
click $((bx + bw / 2)) $((by + bh / 2))
wait_until "main window back after the balloon's click" "$E2E_PATIENCE" mapped "$main"
wait_until "the page's onclick" "$E2E_PATIENCE" has_request 'event=notification-clicked 204$'
has_request 'event=notification-shown 204$' || fail "the page's onshow did not run"
stacked_above "$main" "$popup" || fail "the main window came back below the pop-up"
screenshot notification-clicked
alive "$CLIENT_PID" || fail "the client ended"
