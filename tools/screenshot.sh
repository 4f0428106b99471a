#!/usr/bin/env bash
# Takes a screenshot of the running client on a private X server and prints the PNG's path.
#
# Usage: tools/screenshot.sh [output.png]        (default build/screenshots/main.png)
# Environment:
#   CLIENT=path    the client binary (default build/src/tarnix-client)
#   TRAY=0         run without a tray host (default: trayer, when installed)
#   COMPOSITOR=0   run without a compositing manager (default: xcompmgr, when installed); with
#                  one the shadow margin shows the grey desktop through it, without one it is black
#   SETTLE=secs    time given to painting after the window is mapped (default 3)
#   TIMEOUT=secs   how long to wait for the window (default 60)
#
# The client runs in a scratch working directory (it writes ./config.dat there) with its own
# temporary and home directories, so it neither meets a client that is already running nor
# touches the real home. Everything started here is stopped again on the way out.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/screenshots/main.png}
client=${CLIENT:-build/src/tarnix-client}
tray=${TRAY:-1}
compositor=${COMPOSITOR:-1}
settle=${SETTLE:-3}
timeout_s=${TIMEOUT:-60}

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done
[ -x "$client" ] || { echo "screenshot: no client at $client (build it first)" >&2; exit 1; }
client=$(realpath "$client")
mkdir -p "$(dirname "$out")"
out=$(realpath "$out")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnix-screenshot.XXXXXX")
xvfb_pid='' compositor_pid='' tray_pid='' client_pid=''
cleanup() {
  for pid in $client_pid $tray_pid $compositor_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number to the descriptor given.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$scratch/display" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n1 "$scratch/display")"
export DISPLAY

if [ "$compositor" != 0 ] && command -v xcompmgr >/dev/null; then
  xcompmgr >"$scratch/xcompmgr.log" 2>&1 &
  compositor_pid=$!
fi

if [ "$tray" != 0 ] && command -v trayer >/dev/null; then
  trayer --edge top --align right --widthtype request --height 24 --transparent false \
    >"$scratch/trayer.log" 2>&1 &
  tray_pid=$!
fi

mkdir -p "$scratch/work" "$scratch/tmp" "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
(
  cd "$scratch/work"
  export TMPDIR="$scratch/tmp" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
  export XDG_CACHE_HOME="$scratch/home/.cache" XDG_CONFIG_HOME="$scratch/home/.config"
  export XDG_DATA_HOME="$scratch/home/.local/share"
  exec "$client"
) >"$scratch/client.log" 2>&1 &
client_pid=$!

if ! timeout "$timeout_s" xdotool search --sync --onlyvisible --class "$(basename "$client")" \
  >/dev/null; then
  echo "screenshot: no window of the client appeared within ${timeout_s}s" >&2
  tail -n 20 "$scratch/client.log" >&2
  exit 1
fi
sleep "$settle"
kill -0 "$client_pid" 2>/dev/null || { echo "screenshot: the client ended" >&2; tail -n 20 "$scratch/client.log" >&2; exit 1; }

import -window root "$out"
echo "$out"
