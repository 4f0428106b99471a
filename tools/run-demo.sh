#!/usr/bin/env bash
# Installs what the build needs, builds the client and the demo backend, and runs the client
# against the backend. Arguments go to the backend; the default scenario is "offer", so the
# whole update path shows. For example:
#   bash tools/run-demo.sh --scenario forced --throttle 256
# Updates are signed: the demo has its own build in build-demo/, whose client trusts a demo
# key pair made once in build-demo/keys/, and the backend signs the installer with it
# (add --bad-signature to see a forged installer refused).
# Without a display the pair runs under Xvfb with a tray, and a screenshot is saved once the
# login page has loaded. Stops on Ctrl-C or when the client exits; the backend stops with it.
set -euo pipefail
source "$(dirname "$0")/lib/root.sh"
as_root "$0" "$@"
cd "$(dirname "$0")/.."
top=$(pwd)
source tools/lib/xsession.sh
demo=$top/build-demo
keys=$demo/keys

bash tools/install-deps.sh
cmake -S . -B "$demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build "$demo" -j"$(nproc)" --target tarnix-sign
if [ ! -s "$keys/update.key" ] || [ ! -s "$keys/update.pub" ]; then
  mkdir -p "$keys"
  chmod 700 "$keys"
  "$demo/tools/signing/tarnix-sign" keygen "$keys" >/dev/null
  echo "run-demo: made the demo update key pair in $keys"
fi
cmake -S . -B "$demo" -DTARNIX_UPDATE_PUBLIC_KEY="$(cat "$keys/update.pub")"
cmake --build "$demo" -j"$(nproc)" --target tarnix-client tarnix-demo-backend

# The client writes ./config.dat and downloads the installer into its working directory.
run=$demo/demo-run
mkdir -p "$run"
log=$run/backend.log
screenshot=$run/screenshot.png

pids=()
cleanup() {
  xsession_end "${pids[@]}"
  xsession_stop
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

headless=false
if [ -z "${DISPLAY:-}" ]; then
  headless=true
  xsession_start "$run" || exit 1
  echo "run-demo: no display, running under Xvfb on $DISPLAY with a tray"
fi

: >"$log"
: >"$run/backend.err"
"$demo/demo/tarnix-demo-backend" --scenario offer --sign-key "$keys/update.key" "$@" >"$log" 2> >(tee "$run/backend.err" >&2) &
backend=$!
pids+=("$backend")
until grep -q '; ready' "$run/backend.err"; do
  if ! kill -0 "$backend" 2>/dev/null; then
    echo "run-demo: the demo backend did not start (see its message above)" >&2
    exit 1
  fi
  sleep 0.1
done
tail -n +1 -f "$log" &
pids+=($!)

(cd "$run" && exec "$demo/src/tarnix-client") &
client=$!
pids+=("$client")
echo "run-demo: client started in $run"

if $headless; then
  loaded=false
  for _ in $(seq 300); do
    if grep -q ' /beacon?loc=' "$log"; then
      loaded=true
      break
    fi
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  sleep 2 # let the page and any dialog paint
  if kill -0 "$client" 2>/dev/null; then
    import -display "$DISPLAY" -window root "$screenshot"
    if $loaded; then
      echo "run-demo: login page loaded; screenshot saved to $screenshot"
    else
      echo "run-demo: the login page did not report loading within 30 s;" \
        "screenshot saved to $screenshot"
    fi
  fi
fi

echo "run-demo: running; Ctrl-C stops the client and the backend"
status=0
wait "$client" || status=$?
echo "run-demo: the client exited with status $status"
