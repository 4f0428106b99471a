# Shared harness of the end-to-end tests, sourced by each test script. A test runs the real
# client against the demo backend on a private X server with a tray host, drives it with
# xdotool and checks it from outside: windows, pixels, files, the request log, exit codes.
#
# A test script starts with
#   source "$(dirname "$0")/lib.sh"
#   e2e_setup "$@"          # arguments: CLIENT BACKEND SCREENSHOT_DIR [test arguments...]
# after which E2E_ARGS holds the test's own arguments; most then call start_session.
#
# Every wait polls a condition with a generous bound; nothing sleeps for a fixed time except
# where the duration itself is the input (a held mouse button).

source "$(dirname "${BASH_SOURCE[0]}")/../../tools/lib/xsession.sh"

E2E_NAME=$(basename "$0" .sh)
E2E_PIDS=()
# How long to wait for something the client or a server does, on a busy machine.
E2E_PATIENCE=${E2E_PATIENCE:-30}

e2e_setup() {
  # A private network namespace gives the test a loopback of its own, so the demo ports are
  # free whatever else runs on this machine. Without the privilege the host's loopback serves,
  # and a backend already on the ports is waited out.
  # A test that sets E2E_PRIVATE_MOUNTS=1 also gets mounts of its own (host names, trust store).
  if [ -z "${E2E_NETNS:-}" ] && unshare --net true 2>/dev/null; then
    exec unshare --net ${E2E_PRIVATE_MOUNTS:+--mount} -- bash -c 'ip link set lo up && exec "$@"' \
      e2e env E2E_NETNS=1 bash "$0" "$@"
  fi
  # A session bus of its own, as a desktop session has: a client started without one would
  # autolaunch a bus daemon that outlives it, and the accessibility bus hangs off it. The bus
  # ends with the test.
  if [ -z "${E2E_SESSION_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "e2e: dbus-run-session is missing" >&2; exit 1; }
    exec dbus-run-session -- env E2E_SESSION_BUS=1 bash "$0" "$@"
  fi
  [ $# -ge 3 ] || { echo "usage: $0 CLIENT BACKEND SCREENSHOT_DIR [ARGS...]" >&2; exit 2; }
  CLIENT=$(realpath "$1")
  BACKEND=$(realpath "$2")
  mkdir -p "$3"
  SHOTS=$(realpath "$3")
  shift 3
  E2E_ARGS=("$@")
  if [ "$(id -u)" -ne 0 ] && [ "$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start)" -gt 80 ]; then
    echo "SKIP: the demo backend needs port 80, which needs root"
    exit 77
  fi
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarnix-e2e-$E2E_NAME.XXXXXX")
  trap e2e_cleanup EXIT
  trap 'exit 130' INT
  trap 'echo "$E2E_NAME: terminated" >&2; exit 143' TERM
  # ctest's time-out would kill the script without letting it stop what it started, so the
  # test ends itself, cleanly, well before (every wait is bounded; this catches their sum).
  (
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "${E2E_DEADLINE:-180}" &
    sleeper=$!
    wait "$sleeper" && kill -TERM $$
  ) </dev/null >/dev/null 2>&1 &
  E2E_WATCHDOG=$!
  # The client's temp dir holds the single-instance guard; each test has its own.
  mkdir -p "$WORK/tmp" "$WORK/cache" "$WORK/config" "$WORK/data" "$WORK/home"
  mkdir -m 700 "$WORK/runtime"
  STARTED=$SECONDS
}

# Stops what the test started, newest first, then the X session.
e2e_cleanup() {
  local status=$?
  kill -TERM "$E2E_WATCHDOG" 2>/dev/null || true
  xsession_end "${E2E_PIDS[@]}"
  xsession_stop
  if [ "$status" -eq 0 ]; then
    echo "$E2E_NAME passed in $((SECONDS - STARTED)) s"
    rm -rf "$WORK"
  else
    echo "$E2E_NAME: work directory kept in $WORK" >&2
  fi
}

log() {
  echo "[$((SECONDS - STARTED))s] $*"
}

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ] && import -window root "$SHOTS/failed-$E2E_NAME.png" 2>/dev/null; then
    echo "screen at the failure: $SHOTS/failed-$E2E_NAME.png" >&2
  fi
  local f
  for f in "$WORK"/*.log "$WORK"/*.err; do
    [ -s "$f" ] || continue
    echo "--- $(basename "$f") (last 40 lines):" >&2
    tail -n 40 "$f" >&2
  done
  echo "--- windows:" >&2
  [ -n "${DISPLAY:-}" ] && xwininfo -root -tree 2>/dev/null | grep -v 'has no name' >&2 || true
  exit 1
}

# wait_until DESCRIPTION SECONDS COMMAND...: polls the command until it succeeds.
wait_until() {
  local what=$1 limit=$2
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no $what within $limit s"
    sleep 0.1
  done
}

# ---- processes

# alive PID: the process exists and has not exited (a zombie counts as exited).
alive() {
  xsession_alive "$1"
}

# wait_exit PID SECONDS: waits for the process, a child of this shell, to end and leaves its
# exit status in EXIT_STATUS. (Not to be run in a subshell, which cannot wait for it.)
wait_exit() {
  wait_until "exit of process $1" "$2" eval "! alive $1"
  EXIT_STATUS=0
  wait "$1" 2>/dev/null || EXIT_STATUS=$?
}

# The X server, with a compositing manager; SCREEN_W and SCREEN_H hold the screen's size.
start_display() {
  XSESSION_PATIENCE=$E2E_PATIENCE xsession_display "$WORK" || fail "no X server"
  xsession_compositor "$WORK"
}

tray_panel() {
  xsession_tray_panel
}

start_tray() {
  XSESSION_PATIENCE=$E2E_PATIENCE xsession_tray "$WORK" || fail "no tray host"
}

# start_backend [OPTION]...: the demo backend, its request log in $WORK/backend.log. Another
# backend on the same ports (another test run on this machine) is waited out.
start_backend() {
  local deadline=$((SECONDS + 300)) pid announced=false
  while :; do
    : >"$WORK/backend.log"
    : >"$WORK/backend.err"
    "$BACKEND" "$@" >"$WORK/backend.log" 2>"$WORK/backend.err" &
    pid=$!
    while alive "$pid" && ! grep -q '; ready' "$WORK/backend.err"; do sleep 0.05; done
    if grep -q '; ready' "$WORK/backend.err"; then
      BACKEND_PID=$pid
      E2E_PIDS+=("$pid")
      return 0
    fi
    wait "$pid" 2>/dev/null || true
    if grep -q 'already in use' "$WORK/backend.err" && [ "$SECONDS" -lt "$deadline" ]; then
      $announced || log "the demo ports are taken; waiting for them"
      announced=true
      sleep 1
      continue
    fi
    fail "the demo backend did not start: $(cat "$WORK/backend.err")"
  done
}

stop_backend() {
  kill -TERM "$BACKEND_PID"
  wait_exit "$BACKEND_PID" "$E2E_PATIENCE"
  [ "$EXIT_STATUS" -eq 0 ] || fail "the demo backend stopped with status $EXIT_STATUS"
}

# start_client [NAME]: the client in the working directory $WORK/NAME (default "run"), with
# its output in $WORK/NAME.client.log; its process id is left in CLIENT_PID. A command in the
# array CLIENT_WRAPPER, if set, runs the client (strace, for example); the array CLIENT_ENV
# may add NAME=VALUE settings to its environment (an input method, for example).
start_client() {
  local name=${1:-run}
  mkdir -p "$WORK/$name"
  (
    cd "$WORK/$name"
    exec env -u QT_QPA_PLATFORM -u QT_LOGGING_RULES TMPDIR="$WORK/tmp" HOME="$WORK/home" \
      XDG_RUNTIME_DIR="$WORK/runtime" XDG_CACHE_HOME="$WORK/cache" \
      XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" ${CLIENT_ENV[@]+"${CLIENT_ENV[@]}"} \
      ${CLIENT_WRAPPER[@]+"${CLIENT_WRAPPER[@]}"} "$CLIENT"
  ) >>"$WORK/$name.client.log" 2>&1 &
  CLIENT_PID=$!
  E2E_PIDS+=("$CLIENT_PID")
}

# start_window_manager: openbox, for a test where focus, activation and Alt+Tab matter. It reads
# its own default settings, not the user's.
start_window_manager() {
  XDG_CONFIG_HOME="$WORK/config" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until "window manager" "$E2E_PATIENCE" \
    eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
}

# active_window: the id of the window the window manager has made active; nothing without one.
active_window() {
  xdotool getactivewindow 2>/dev/null || true
}

# start_session [OPTION]...: the usual opening of a test: the X server (and a window manager
# when E2E_WINDOW_MANAGER is set), the tray host, the demo backend with these options and the
# client, up to its main window and its floating button, whose ids are left in main and float.
start_session() {
  start_display
  [ -z "${E2E_WINDOW_MANAGER:-}" ] || start_window_manager
  start_tray
  start_backend "$@"
  start_client
  wait_window main "$CLIENT_PID" "$MAIN_TITLE"
  wait_window float "$CLIENT_PID" 悬浮按钮 60x60
}

# ---- requests

# requests PATTERN: how many request log lines match the extended regular expression.
requests() {
  grep -cE "$1" "$WORK/backend.log" || true
}

has_request() {
  grep -qE "$1" "$WORK/backend.log"
}

# TARNIX_VERSION, the client's version, comes from the build (tests/CMakeLists.txt).
BEACON_LOGIN="^GET 127\.0\.0\.1:9998 /beacon\?loc=http%3A%2F%2F127\.0\.0\.1%3A9998%2F%23%2Flogin%2F${TARNIX_VERSION//./\\.} 204\$"
VERSION_REQUEST='^GET 127\.0\.0\.1 /services/enterprise/app_version\?app_id=5 '

# ---- windows

# The windows' titles, which are also their accessible names. A page's dialog names the site
# that asked (a regular expression, as find_window takes it).
PAGE_DIALOG='来自 127\.0\.0\.1:9998 的网页消息'
# The main window's title: the page's title and " - Tarnix", or "Tarnix" alone (a regex).
MAIN_TITLE='(.* - )?Tarnix'

# find_window PID TITLE [WxH]: the id of a mapped window of the process with that title
# (and size); nothing when there is none.
find_window() {
  local pid=$1 title=$2 size=${3:-} id
  for id in $(xdotool search --all --onlyvisible --pid "$pid" --name "^$title\$" 2>/dev/null); do
    if [ -z "$size" ] || [ "$(window_size "$id")" = "$size" ]; then
      echo "$id"
      return 0
    fi
  done
  return 0
}

# wait_window VAR PID TITLE [WxH]: waits for such a window and stores its id in VAR.
wait_window() {
  local var=$1 pid=$2 title=$3 size=${4:-} found=
  # The id is the one found: a window manager unmaps a window for a moment while it frames it,
  # and a second search could then find nothing.
  wait_until "window \"$title\" ${size:+($size) }of process $pid" "$E2E_PATIENCE" \
    eval 'found=$(find_window "$pid" "$title" "$size"); [ -n "$found" ]'
  printf -v "$var" '%s' "$found"
}

# find_typed_window PID TYPE: the id of a mapped window of the process whose window type names
# TYPE (POPUP_MENU, TOOLTIP); nothing when there is none.
find_typed_window() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$1" --name '.*' 2>/dev/null); do
    if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "$2"; then
      echo "$id"
      return 0
    fi
  done
  return 0
}

# find_menu PID: the id of a mapped popup menu of the process; nothing when there is none.
find_menu() {
  find_typed_window "$1" POPUP_MENU
}

menu_open() {
  [ -n "$(find_menu "$1")" ]
}

window_size() {
  local x y w h
  read -r x y w h < <(window_geometry "$1")
  echo "${w:-}x${h:-}"
}

# window_geometry ID: prints "X Y W H" of the window on the screen, or "gone".
window_geometry() {
  local shell WIDTH HEIGHT X Y SCREEN WINDOW
  if shell=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null); then
    eval "$shell"
    echo "$X $Y $WIDTH $HEIGHT"
  else
    echo gone
  fi
}

mapped() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# stacked_above ID OTHER: the window is higher in the stacking order than the other one.
stacked_above() {
  local top
  # The root's children, topmost first.
  top=$(xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }' |
    grep -m1 -xE "$(printf '0x%x|0x%x' "$1" "$2")") || return 1
  [ "$top" = "$(printf '0x%x' "$1")" ]
}

# expect_geometry ID "X Y W H" WHAT
expect_geometry() {
  local actual
  actual=$(window_geometry "$1")
  [ "$actual" = "$2" ] || fail "$3 at \"$actual\" (x y w h), expected \"$2\""
}

# ---- tray

# tray_icons: one line "X Y W H" (on the screen) per icon of the client docked in the tray.
tray_icons() {
  local panel
  panel=$(tray_panel)
  [ -n "$panel" ] || return 0
  xwininfo -tree -id "$panel" | awk '/"tarnix-client": \("tarnix-client"/ {
      split($(NF - 1), size, /[x+-]/); pos = $NF; sub(/^\+/, "", pos); split(pos, p, /\+/)
      print p[1], p[2], size[1], size[2] }'
}

tray_icon_count() {
  tray_icons | grep -c . || true
}

# Entries of the tray icon's menu, counted as the Down key walks them (it skips separators).
TRAY_PRINT=4   # 打印
TRAY_UPDATE=5  # 软件升级
TRAY_VERSION=6 # 版本信息
TRAY_FORGET=7  # 清除网站权限
TRAY_EXIT=8    # 退出系统

# tray_menu_choose N: opens the tray icon's menu of CLIENT_PID and picks its Nth entry.
tray_menu_choose() {
  local x y w h
  read -r x y w h < <(tray_icons | head -n1)
  [ -n "${h:-}" ] || fail "no tray icon for the menu"
  click $((x + w / 2)) $((y + h / 2)) 3
  wait_until "tray menu" "$E2E_PATIENCE" menu_open "$CLIENT_PID"
  xdotool key $(printf 'Down %.0s' $(seq "$1")) Return
  wait_until "tray menu to close" "$E2E_PATIENCE" eval '! menu_open "$CLIENT_PID"'
}

click_tray_icon() {
  local x y w h
  read -r x y w h < <(tray_icons | head -n1)
  [ -n "${h:-}" ] || fail "no tray icon to click"
  click $((x + w / 2)) $((y + h / 2))
}

# ---- input

# pointer_at X Y: the X server has the pointer there.
pointer_at() {
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  [ "$X $Y" = "$1 $2" ]
}

# move_pointer X Y: moves the pointer and waits until the X server has it there. (xdotool's
# --sync waits for a motion event without a time limit, and one that never comes, as when the
# pointer is already in place, hangs the test.)
move_pointer() {
  pointer_at "$1" "$2" && return 0
  xdotool mousemove "$1" "$2"
  wait_until "the pointer at $1,$2" "$E2E_PATIENCE" pointer_at "$1" "$2"
}

click() {
  move_pointer "$1" "$2"
  xdotool click "${3:-1}"
}

# drag X Y DX DY [BUTTON]: presses at (X, Y), moves in steps by (DX, DY) and releases.
drag() {
  local x=$1 y=$2 dx=$3 dy=$4 button=${5:-1} i steps=8
  move_pointer "$x" "$y"
  xdotool mousedown "$button"
  for ((i = 1; i <= steps; i++)); do
    move_pointer $((x + dx * i / steps)) $((y + dy * i / steps))
  done
  xdotool mouseup "$button"
}

# ---- pixels and screenshots

# pixel X Y: the colour on the screen as RRGGBB.
pixel() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- |
    awk 'NR == 2 { for (i = 1; i <= NF; i++) if ($i ~ /^#/) { print substr($i, 2, 6); exit } }'
}

# colour_near RRGGBB RRGGBB: each channel within 8 of the other's.
colour_near() {
  local a=$1 b=$2 i
  for i in 0 2 4; do
    local d=$((16#${a:i:2} - 16#${b:i:2}))
    [ "${d#-}" -le 8 ] || return 1
  done
}

screenshot() {
  import -window root "$SHOTS/$1.png"
  log "screenshot $SHOTS/$1.png"
}

# Device pixels per logical pixel of the client on the current display: 2 on a 192-dpi screen.
DISPLAY_SCALE=1

# overlay_state MAIN_WINDOW: what the main window's web area shows, by the colour of a spot
# that the loading cover, the failure notice's background and the demo page each paint:
# loading (white cover), failed (light blue notice background) or page.
overlay_state() {
  local x y colour
  read -r x y _ < <(window_geometry "$1")
  colour=$(pixel $((x + 40 * DISPLAY_SCALE)) $((y + 100 * DISPLAY_SCALE)))
  if colour_near "$colour" ffffff; then
    echo loading
  elif colour_near "$colour" dbf2fb; then
    echo failed
  else
    echo page
  fi
}

# wait_overlay MAIN_WINDOW loading|failed|page
wait_overlay() {
  local deadline=$((SECONDS + E2E_PATIENCE))
  until [ "$(overlay_state "$1")" = "$2" ]; do
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "the main window is not in the $2 state within $E2E_PATIENCE s: $(overlay_state "$1")"
    sleep 0.2
  done
}

# click_retry MAIN_WINDOW: presses "重试" on the failure notice of a main window of the
# default size.
click_retry() {
  local mx my
  read -r mx my _ < <(window_geometry "$1")
  click $((mx + 10 + 333 + 42)) $((my + 70 + 181 + 15))
}

# descendants PID: the process ids of every process below PID (a web engine's helpers).
descendants() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}

# client_processes: the ids of the living processes that carry the environment start_client
# gives the client: the client itself and every helper it started, also one that left its
# parent or whose parent died. A zombie, whose environment reads empty, is not listed.
# Chromium's zygotes may write their process title over their environment; in the test's own
# network namespace every Qt WebEngine helper is the client's, so those count by name there.
client_processes() {
  {
    grep -lzxF "TMPDIR=$WORK/tmp" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
    if [ -n "${E2E_NETNS:-}" ]; then
      local pid ns
      ns=$(readlink /proc/self/ns/net)
      for pid in $(pgrep -x QtWebEngineProc 2>/dev/null); do
        [ "$(readlink "/proc/$pid/ns/net" 2>/dev/null)" != "$ns" ] ||
          [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" = Z ] || echo "$pid"
      done
    fi
  } | sort -un
}

# tree_rss_mib PID: the resident memory of the process and all its descendants, in MiB.
tree_rss_mib() {
  local pid kib=0 rss
  for pid in "$1" $(descendants "$1"); do
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || continue
    kib=$((kib + ${rss:-0}))
  done
  echo $((kib / 1024))
}

# ---- the update dialogs; positions of their buttons inside the dialog

UPDATE_OK_OFFER="245 200"  # "更新" beside "取消"
UPDATE_OK_FORCED="157 200" # "更新" alone
UPDATE_CANCEL="70 200"     # "取消"
PRIMARY_BUTTON=21738a      # "更新", "确认"
SECONDARY_BUTTON=c2e1f3    # "取消"

# button_colour DIALOG "BX BY": the colour just inside the top-left corner of a button.
button_colour() {
  local x y bx by
  read -r x y _ < <(window_geometry "$1")
  read -r bx by <<<"$2"
  pixel $((x + bx + 6)) $((y + by + 5))
}

# click_button DIALOG "BX BY" W H
click_button() {
  local x y bx by
  read -r x y _ < <(window_geometry "$1")
  read -r bx by <<<"$2"
  click $((x + bx + $3 / 2)) $((y + by + $4 / 2))
}

# accept_forced_update: presses "更新" in the forced update's detail dialog of CLIENT_PID; the
# client ends with status 0 and the demo installer leaves its marker in the working directory.
accept_forced_update() {
  local detail
  wait_window detail "$CLIENT_PID" 软件升级 390x250
  wait_until "the update button drawn" "$E2E_PATIENCE" \
    eval 'colour_near "$(button_colour "$detail" "$UPDATE_OK_FORCED")" $PRIMARY_BUTTON'
  click_button "$detail" "$UPDATE_OK_FORCED" 75 30
  wait_exit "$CLIENT_PID" 60
  [ "$EXIT_STATUS" -eq 0 ] || fail "the client exited with status $EXIT_STATUS after the update"
  wait_until "installer's marker file" "$E2E_PATIENCE" test -s "$WORK/run/tarnix-demo-installed.txt"
}

# installer_files: the files in the client's working directory that the download made,
# finished or partial.
installer_files() {
  find "$WORK/run" -maxdepth 1 -name 'tarnix-setup-*' -printf '%f %s\n'
}

# download_bytes PID: the bytes of the download on disk in the working directory, in named
# files and in the files the client has open there (a partial download may be an unnamed
# temporary file, which only the client's descriptor reaches).
download_bytes() {
  {
    find "$WORK/run" -maxdepth 1 -name 'tarnix-setup-*' -exec stat -L -c '%i %s' {} +
    local fd
    for fd in /proc/"$1"/fd/*; do
      if [[ $(readlink "$fd" 2>/dev/null) == "$WORK/run/"* ]]; then
        stat -L -c '%i %s' "$fd" 2>/dev/null || true
      fi
    done
  } | sort -u | awk '{ s += $2 } END { print s + 0 }'
}

# open_in_run PID: the files the client holds open in its working directory.
open_in_run() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    if [[ $(readlink "$fd" 2>/dev/null) == "$WORK/run/"* ]]; then
      readlink "$fd" || true
    fi
  done
}

# ---- the web application's tools page (demo/web/tools.html)

# use_stand_in_browser: the default browser is a script that appends its arguments, one call
# a line, to $BROWSER_LOG; the client finds it on PATH as xdg-open.
use_stand_in_browser() {
  BROWSER_LOG=$WORK/browser.log
  mkdir -p "$WORK/bin"
  : >"$BROWSER_LOG"
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$BROWSER_LOG" >"$WORK/bin/xdg-open"
  chmod +x "$WORK/bin/xdg-open"
  export PATH="$WORK/bin:$PATH"
}

# opened_in_browser ADDRESS: the stand-in browser was asked to open exactly this.
opened_in_browser() {
  grep -qxF "$1" "$BROWSER_LOG"
}

# follow_login_link X WHAT PATTERN: clicks the link X pixels from the left edge of the login
# page's row of links in its top-left corner, and waits for a request log line that matches
# PATTERN, the sign of WHAT; leaves the page's top-left corner on the screen in PAGE_X, PAGE_Y.
follow_login_link() {
  local mx my
  wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
  wait_overlay "$main" page
  read -r mx my _ < <(window_geometry "$main")
  PAGE_X=$((mx + 10))
  PAGE_Y=$((my + 70))
  click $((PAGE_X + $1)) $((PAGE_Y + 27))
  wait_until "$2" "$E2E_PATIENCE" has_request "$3"
}

# open_tools_page: follows the login page's "Tools" link and waits until the tools page is drawn.
open_tools_page() {
  follow_login_link 35 "tools page" '^GET 127\.0\.0\.1:9998 /beacon\?event=tools-loaded 204$'
  wait_until "tools page drawn" "$E2E_PATIENCE" \
    eval 'colour_near "$(pixel $((PAGE_X + 5)) $((PAGE_Y + 5)))" eef3f8'
}

# click_tool X Y: clicks the tools page's 220 x 44 control whose top-left corner is at X, Y.
click_tool() {
  click $((PAGE_X + $1 + 110)) $((PAGE_Y + $2 + 22))
}

# find_balloon PID: the id of a mapped tray balloon (a tooltip window) of the process.
find_balloon() {
  find_typed_window "$1" TOOLTIP
}

# wait_balloon VAR PID: waits for a balloon of the process and stores its id in VAR.
wait_balloon() {
  local var=$1 pid=$2
  wait_until "tray balloon of process $pid" "$E2E_PATIENCE" eval '[ -n "$(find_balloon "$pid")" ]'
  printf -v "$var" '%s' "$(find_balloon "$pid")"
}

# hold_floating_button VAR: holds the right button on the floating button for more than five
# seconds, a fixed time since the hold is the input, which opens the debug address dialog; its
# id goes into VAR.
hold_floating_button() {
  local fx fy
  # Looked up again: a window manager may have made the button's window anew since the start.
  wait_window float "$CLIENT_PID" 悬浮按钮 60x60
  read -r fx fy _ < <(window_geometry "$float")
  [ "$fx" != gone ] || fail "the floating button's window went away"
  move_pointer $((fx + 30)) $((fy + 30))
  xdotool mousedown 3
  sleep 5.1
  xdotool mouseup 3
  wait_window "$1" "$CLIENT_PID" 调试地址 300x180
}

# ---- the demo's draft page (demo/web/draft.html), loaded through the debug address dialog

# open_draft_page: holds the right button on the floating button until the debug dialog
# opens, types the draft page's address into it and waits until the page has loaded; leaves
# the page's top-left corner on the screen in PAGE_X, PAGE_Y.
open_draft_page() {
  local mx my
  hold_floating_button DEBUG_DIALOG
  # The right release also opens the button's menu, which goes first.
  wait_until "floating button's menu" "$E2E_PATIENCE" menu_open "$CLIENT_PID"
  xdotool key Escape
  wait_until "floating button's menu to close" "$E2E_PATIENCE" eval '! menu_open "$CLIENT_PID"'
  # The dialog has the keyboard.
  xdotool key ctrl+a
  xdotool type --delay 20 'http://127.0.0.1:9998/draft.html'
  xdotool key Return
  wait_until "draft page" "$E2E_PATIENCE" has_request '^GET 127\.0\.0\.1:9998 /beacon\?event=draft-loaded&'
  wait_overlay "$main" page
  read -r mx my _ < <(window_geometry "$main")
  PAGE_X=$((mx + 10))
  PAGE_Y=$((my + 70))
}

# draft_beacons EVENT: how many of the draft page's reports of EVENT carry the draft TEXT
# (URL-encoded, as the page sends it).
draft_beacons() {
  requests "^GET 127\.0\.0\.1:9998 /beacon\?event=$1&draft=$2 204\$"
}

# red_pixels X Y W H: how many pixels of the screen area are the unread badge's red.
red_pixels() {
  import -window root -crop "$3x$4+$1+$2" +repage -depth 8 txt:- |
    awk 'NR > 1 { v = $2; gsub(/[()]/, "", v); split(v, c, ",")
      if (c[1] + 0 > 160 && c[2] + 0 < 90 && c[3] + 0 < 90) n++ } END { print n + 0 }'
}
