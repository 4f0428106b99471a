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
source tools/lib/xsession.sh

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
client_pid=''
cleanup() {
  if [ -n "$client_pid" ]; then
    kill "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
  xsession_stop
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

xsession_display "$scratch" || exit 1
if [ "$compositor" != 0 ]; then
  xsession_compositor "$scratch"
fi
if [ "$tray" != 0 ] && command -v trayer >/dev/null; then
  xsession_tray "$scratch" || exit 1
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
