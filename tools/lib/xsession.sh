# A private X session for the scripts that need a display: an Xvfb server on a free display,
# a compositing manager and a tray host. Sourced, not run:
#
#   source tools/lib/xsession.sh
#   xsession_start "$logdir" || exit 1   # or xsession_display, xsession_compositor, xsession_tray
#   ...                                  # DISPLAY is exported; SCREEN_W and SCREEN_H are set
#   xsession_stop                        # from the script's exit trap
#
# Each function prints what went wrong on standard error and returns 1 when its program does not
# come up. Logs go to xvfb.log, xcompmgr.log and trayer.log in the directory given.
# XSESSION_SCREEN sets the screen (default 1280x800x24); XSESSION_PATIENCE the seconds a
# program is given to come up (default 30).

XSESSION_PIDS=()

# xsession_alive PID: the process exists and has not exited (a zombie counts as exited).
xsession_alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}

# xsession_display LOGDIR: starts Xvfb and exports DISPLAY.
xsession_display() {
  local logdir=$1 fdfile=$1/display i
  rm -f "$fdfile"
  # -displayfd: the server picks a free display itself and writes its number to the descriptor.
  # -noreset: an X server resets when its last client leaves, and a client connecting during
  # the reset (the tray host right after a geometry query) is turned away.
  Xvfb -displayfd 3 -screen 0 "${XSESSION_SCREEN:-1280x800x24}" -nolisten tcp -noreset \
    3>"$fdfile" >"$logdir/xvfb.log" 2>&1 &
  XSESSION_PIDS+=($!)
  for ((i = 0; i < ${XSESSION_PATIENCE:-30} * 10; i++)); do
    [ -s "$fdfile" ] && break
    if ! xsession_alive "${XSESSION_PIDS[-1]}"; then
      echo "xsession: Xvfb ended: $(cat "$logdir/xvfb.log")" >&2
      return 1
    fi
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    echo "xsession: Xvfb did not start within ${XSESSION_PATIENCE:-30} s, see $logdir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  read -r SCREEN_W SCREEN_H < <(xdotool getdisplaygeometry)
}

# xsession_compositor LOGDIR: a compositing manager, when one is installed. It also paints the
# desktop grey, so that the windows' translucent drop shadows show as a person would see them.
xsession_compositor() {
  command -v xcompmgr >/dev/null || return 0
  xcompmgr >"$1/xcompmgr.log" 2>&1 &
  XSESSION_PIDS+=($!)
}

# xsession_tray_panel: the window id of the tray host's panel; nothing while there is none.
xsession_tray_panel() {
  xdotool search --classname '^panel$' 2>/dev/null | head -n1
}

# xsession_tray LOGDIR: a tray host at the top right, waited for until its panel is mapped.
xsession_tray() {
  local logdir=$1 pid i
  trayer --edge top --align right --widthtype request --height 28 --transparent false \
    --tint 0x333333 >"$logdir/trayer.log" 2>&1 &
  pid=$!
  XSESSION_PIDS+=("$pid")
  for ((i = 0; i < ${XSESSION_PATIENCE:-30} * 10; i++)); do
    [ -n "$(xsession_tray_panel)" ] && return 0
    if ! xsession_alive "$pid"; then
      echo "xsession: trayer ended: $(cat "$logdir/trayer.log")" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "xsession: no tray host window within ${XSESSION_PATIENCE:-30} s" >&2
  return 1
}

# xsession_start LOGDIR: the X server, the compositing manager and the tray host.
xsession_start() {
  xsession_display "$1" && xsession_compositor "$1" && xsession_tray "$1"
}

# xsession_end PID...: ends these children of the shell, the last one given first: SIGTERM, so
# that each can clean up (Xvfb removes its lock and socket), and SIGKILL for whatever is still
# there after 5 s.
xsession_end() {
  local pids=("$@") i pid deadline=$((SECONDS + 5))
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    while xsession_alive "$pid" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# xsession_stop: ends what the functions above started.
xsession_stop() {
  xsession_end "${XSESSION_PIDS[@]}"
  XSESSION_PIDS=()
}
