#!/usr/bin/env bash
# What a person does in the web application every day, on the "Everyday" page: the context
# menu in the client's look (its link entry through the link policy, its image entry through
# the download saver, a page's own menu left alone), copying and reading the clipboard, the
# find bar (Escape gives the keyboard back to the page), zoom kept per host across a restart,
# and camera, microphone and location asked once, in the client's question, until the tray
# entry clears the answers. Argument: the build's web engine.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
engine=${E2E_ARGS[0]:?engine}
use_stand_in_browser
downloads=$WORK/home/Downloads
# Chromium's stand-in camera and microphone; the question stays the client's own.
export QTWEBENGINE_CHROMIUM_FLAGS=--use-fake-device-for-media-stream

beacon() {
  echo "^GET 127\.0\.0\.1:9998 /beacon\?event=$1[& ]"
}

# open_everyday X: follows the login page's "Everyday" link, X pixels from the left of the
# row of links, and waits until the page is drawn.
open_everyday() {
  local before
  before=$(requests "$(beacon habits-loaded)")
  follow_login_link "$1" "everyday page" "$(beacon habits-loaded)"
  wait_until "everyday page loaded again" "$E2E_PATIENCE" \
    eval '[ "$(requests "$(beacon habits-loaded)")" -gt "$before" ]'
  wait_until "everyday page drawn" "$E2E_PATIENCE" \
    eval 'colour_near "$(pixel $((PAGE_X + 2)) $((PAGE_Y + 3)))" d9480f'
}

# ruler_width: how wide the page's 40-pixel ruler is drawn, to within a pixel or two.
ruler_width() {
  local w=0
  for w in $(seq 30 2 130); do
    colour_near "$(pixel $((PAGE_X + w)) $((PAGE_Y + 3)))" d9480f || break
  done
  echo "$w"
}

# red_pixels X Y W H: how many pixels of the page's rectangle are the red of a spelling mark, or
# of its light dots as WebKitGTK draws them (with Debian's Python, which has PIL).
red_pixels() {
  import -window root -crop "$3x$4+$((PAGE_X + $1))+$((PAGE_Y + $2))" +repage png:- |
    /usr/bin/python3 -c 'import sys; from PIL import Image
pixels = Image.open(sys.stdin.buffer).convert("RGB").getdata()
print(sum(1 for r, g, b in pixels if r > 180 and r - g > 80 and r - b > 80))'
}

# at X Y: the page's point X, Y on the screen.
at() {
  echo $((PAGE_X + $1)) $((PAGE_Y + $2))
}

# page_menu X Y: right-clicks the page there and waits for the client's menu.
page_menu() {
  click $(at "$1" "$2") 3
  wait_until "context menu" "$E2E_PATIENCE" menu_open "$CLIENT_PID"
}

# choose N: picks the Nth entry of the open menu.
choose() {
  xdotool key $(printf 'Down %.0s' $(seq "$1")) Return
  wait_until "context menu to close" "$E2E_PATIENCE" eval '! menu_open "$CLIENT_PID"'
}

# answer_question BUTTON: waits for the permission question and answers 允许 or 拒绝.
answer_question() {
  wait_window question "$CLIENT_PID" 权限请求 420x230
  read -r qx qy _ < <(window_geometry "$question")
  case $1 in
  允许) click $((qx + 145)) $((qy + 195)) ;;
  拒绝) click $((qx + 275)) $((qy + 195)) ;;
  esac
  wait_until "question to close" "$E2E_PATIENCE" eval '! mapped "$question"'
}

# copy_elsewhere TEXT: another program (GTK's, with Debian's Python) puts TEXT on the
# clipboard and keeps it there while the test runs.
copy_elsewhere() {
  cat >"$WORK/clipboard.py" <<'PY'
import sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
if sys.argv[1] == "read":
    print(clipboard.wait_for_text())
    sys.exit(0)
clipboard.set_text(sys.argv[2], -1)
GLib.timeout_add_seconds(600, Gtk.main_quit)
Gtk.main()
PY
  clipboard_text=$1
  /usr/bin/python3 "$WORK/clipboard.py" own "$clipboard_text" >"$WORK/clipboard.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until "text on the clipboard" "$E2E_PATIENCE" \
    eval '[ "$(/usr/bin/python3 "$WORK/clipboard.py" read 2>/dev/null)" = "$clipboard_text" ]'
}

no_question() {
  [ -z "$(find_window "$CLIENT_PID" 权限请求 420x230)" ]
}

if [ "$engine" = webkitgtk ]; then
  # The page is an X window of its own there: with no window manager to give the main window
  # the keyboard, the X server hands keys straight to the window under the pointer, past the
  # client's shortcuts, which a desktop never does.
  E2E_WINDOW_MANAGER=1 start_session --scenario latest
else
  start_session --scenario latest
fi
open_everyday 340

# ---- context menu
page_menu 300 100 # the link
screenshot context-menu-link
choose 2 # 在浏览器中打开
wait_until "link opened in the browser" "$E2E_PATIENCE" opened_in_browser "http://127.0.0.2/"
page_menu 520 100 # the image
screenshot context-menu-image
choose 2 # 图片另存为, after 复制图片
wait_until "image saved" "$E2E_PATIENCE" test -s "$downloads/logo.svg"
page_menu 120 94 # the input
screenshot context-menu-input
xdotool key Escape
wait_until "context menu to close" "$E2E_PATIENCE" eval '! menu_open "$CLIENT_PID"'
click $(at 600 160) 3 # the page's own menu
wait_until "the page's own menu" "$E2E_PATIENCE" has_request "$(beacon own-menu)"
menu_open "$CLIENT_PID" && fail "the client's menu opened over the page's own"

# ---- clipboard
click $(at 120 160) # navigator.clipboard.writeText
wait_until "text copied" "$E2E_PATIENCE" has_request "$(beacon 'clipboard-write&result=ok')"
copied=tarnix-copied
if [ "$engine" = webkitgtk ]; then
  # WebKitGTK reads what the page itself copied without a question, as it came from the page:
  # the question is for text that another program put on the clipboard.
  wait_until "text copied reads back" "$E2E_PATIENCE" has_request "$(beacon 'clipboard-write')"
  copied=tarnix-elsewhere
  copy_elsewhere "$copied"
fi
click $(at 360 160) # navigator.clipboard.readText asks first
answer_question 允许
wait_until "clipboard read" "$E2E_PATIENCE" \
  has_request "$(beacon "clipboard-read&result=ok&text=$copied")"
click $(at 600 40) # execCommand('copy'), then read again without a question
wait_until "execCommand copied" "$E2E_PATIENCE" has_request "$(beacon 'exec-copy&result=true')"
click $(at 360 160)
wait_until "clipboard read again" "$E2E_PATIENCE" \
  has_request "$(beacon 'clipboard-read&result=ok&text=tarnix-exec')"
no_question || fail "reading the clipboard was asked twice"

# ---- find bar
click $(at 700 330) # the page has the keyboard
xdotool key ctrl+f
read -r mx my mw _ < <(window_geometry "$main")
bar_x=$((mx + mw - 10 - 16 - 170)) # within the bar, in the page's top-right corner
wait_until "find bar" "$E2E_PATIENCE" eval 'colour_near "$(pixel $bar_x $((PAGE_Y + 12)))" ffffff'
xdotool type --delay 30 plum
xdotool key Return
screenshot find-bar
xdotool key Escape
wait_until "find bar closed" "$E2E_PATIENCE" \
  eval '! colour_near "$(pixel $bar_x $((PAGE_Y + 12)))" ffffff'
has_request "$(beacon 'key&key=Escape')" && fail "the page saw the Escape that closed the find bar"
xdotool key Escape
wait_until "the next Escape reaches the page" "$E2E_PATIENCE" has_request "$(beacon 'key&key=Escape')"

# ---- spelling: the text area's misspelt words are marked once it is edited
[ "$(red_pixels 22 262 456 40)" -eq 0 ] || fail "spelling marks before any editing"
click $(at 400 340)
xdotool key End
xdotool type --delay 30 ' Anothr'
wait_until "misspelt words marked" "$E2E_PATIENCE" eval '[ "$(red_pixels 22 262 456 40)" -gt 10 ]'
screenshot spelling

# ---- permissions
if [ "$engine" = webengine ]; then
  click $(at 120 220) # camera
  wait_window question "$CLIENT_PID" 权限请求 420x230
  screenshot permission-question
  answer_question 允许
  wait_until "camera allowed" "$E2E_PATIENCE" has_request "$(beacon 'camera&result=ok&tracks=1')"
  click $(at 120 220)
  wait_until "camera allowed again" "$E2E_PATIENCE" \
    eval '[ "$(requests "$(beacon "camera&result=ok")")" -eq 2 ]'
  no_question || fail "the camera was asked twice"
  click $(at 360 220) # microphone, refused
  answer_question 拒绝
  wait_until "microphone refused" "$E2E_PATIENCE" \
    has_request "$(beacon 'microphone&result=NotAllowedError')"
elif [ "$engine" = webkitgtk ]; then
  # WebKitGTK has no stand-in camera: on a machine without one the page learns so, unasked.
  click $(at 120 220)
  wait_until "no camera found" "$E2E_PATIENCE" has_request "$(beacon 'camera&result=OverconstrainedError')"
  no_question || fail "a camera that is not there was asked for"
else
  # QtWebKit has no camera or microphone for pages.
  click $(at 120 220)
  wait_until "no camera" "$E2E_PATIENCE" has_request "$(beacon 'camera&result=missing')"
fi
click $(at 600 220) # location
answer_question 允许
wait_until "location allowed" "$E2E_PATIENCE" has_request "$(beacon 'location&result=allowed')"
# Cleared answers are asked again once the engines have dropped theirs, after the restart below.
tray_menu_choose "$TRAY_FORGET"

# ---- zoom, kept for the host across a restart
[ "$(ruler_width)" -le 42 ] || fail "the page starts zoomed: ruler $(ruler_width) px"
click $(at 700 330)
xdotool key ctrl+plus ctrl+plus
wait_until "zoom to 125 %" "$E2E_PATIENCE" eval '[ "$(ruler_width)" -ge 48 ]'
screenshot zoom-125
logins=$(requests "$BEACON_LOGIN")
tray_menu_choose "$TRAY_EXIT"
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
start_client
wait_window main "$CLIENT_PID" "$MAIN_TITLE"
# The first run's login beacon is in the log already: the link is clicked only once the new
# client's login page has loaded.
wait_until "login page after the restart" "$E2E_PATIENCE" \
  eval '[ "$(requests "$BEACON_LOGIN")" -gt "$logins" ]'
# The login page's host is the same: the link row is zoomed too.
open_everyday 430
width=$(ruler_width)
[ "$width" -ge 48 ] && [ "$width" -le 52 ] || fail "zoom not kept across the restart: ruler $width px"
click $(at 700 330)
xdotool key ctrl+0
wait_until "zoom back to 100 %" "$E2E_PATIENCE" eval '[ "$(ruler_width)" -le 42 ]'

click $(at 600 220)
answer_question 拒绝
wait_until "location asked again and refused" "$E2E_PATIENCE" \
  has_request "$(beacon 'location&result=denied')"
# The zoom lives in the client's own settings, never in the window-state file.
grep -rqs 127.0.0.1 "$WORK/data" || fail "no zoom kept in the client's data directory"
alive "$CLIENT_PID" || fail "the client ended"
# Each load of the page was found drawn on the screen: no word of a blank window.
if grep -q WEBKIT_DISABLE_COMPOSITING_MODE "$WORK/run.client.log"; then
  fail "the client took its page on the screen for a blank window"
fi
