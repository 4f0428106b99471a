#!/usr/bin/env bash
# Installs what the build needs, builds the client and the demo backend, and runs the client
# against the backend. Arguments go to the backend; the default scenario is "offer", so the
# whole update path shows. For example:
#   bash tools/run-demo.sh --scenario forced --throttle 256
# TARNIX_WEB_ENGINE=webengine or webkitgtk runs a Qt WebEngine or WebKitGTK build of the client
# instead, in build-demo-webengine/ or build-demo-webkitgtk/ (everything said of build-demo/
# below holds for them).
# Updates are signed: the demo has its own build in build-demo/, whose client trusts a demo
# key pair made once in build-demo/keys/, and the backend signs the installer with it
# (add --bad-signature to see a forged installer refused).
# Everything travels over https: each run makes a throwaway certificate authority and server
# certificate in build-demo/demo-run/certs/, and the client, an https build, trusts that
# authority in a private trust store of its own, mounted over /etc/ssl/certs for the client
# alone (and in the NSS database of its private home in build-demo/demo-run/home/); the
# machine's own store is never touched.
# Without a display the pair runs under Xvfb with a tray, and a screenshot is saved once the
# login page has loaded. Stops on Ctrl-C or when the client exits; the backend stops with it.
set -euo pipefail
source "$(dirname "$0")/lib/root.sh"
as_root "$0" "$@"
cd "$(dirname "$0")/.."
top=$(pwd)
source tools/lib/xsession.sh
engine=${TARNIX_WEB_ENGINE:-webkit}
case $engine in
  webkit) demo=$top/build-demo ;;
  webengine | webkitgtk) demo=$top/build-demo-$engine ;;
  *)
    echo "run-demo: TARNIX_WEB_ENGINE is webkit (the default), webengine or webkitgtk," \
      "not $engine" >&2
    exit 2
    ;;
esac
keys=$demo/keys

bash tools/install-deps.sh
cmake -S . -B "$demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DTARNIX_WEB_ENGINE="$engine"
cmake --build "$demo" -j"$(nproc)" --target tarnix-sign
if [ ! -s "$keys/update.key" ] || [ ! -s "$keys/update.pub" ]; then
  mkdir -p "$keys"
  chmod 700 "$keys"
  "$demo/tools/signing/tarnix-sign" keygen "$keys" >/dev/null
  echo "run-demo: made the demo update key pair in $keys"
fi
cmake -S . -B "$demo" -DTARNIX_URL_SCHEME=https -DTARNIX_UPDATE_PUBLIC_KEY="$(cat "$keys/update.pub")"
cmake --build "$demo" -j"$(nproc)" --target tarnix-client tarnix-demo-backend

# The client writes ./config.dat and downloads the installer into its working directory.
run=$demo/demo-run
mkdir -p "$run"
log=$run/backend.log
screenshot=$run/screenshot.png

# The throwaway authority, and a private trust store that holds it alone, built the Debian way.
certs=$run/certs
trust=$run/trust
rm -rf "$certs" "$trust"
bash tools/make-certs.sh "$certs" 127.0.0.1 127.0.0.2 127.0.0.3
mkdir -p "$trust/local" "$trust/etc" "$trust/hooks" "$run/home/.pki/nssdb"
: >"$trust/certs.conf"
cp "$certs/ca.pem" "$trust/local/tarnix-demo-ca.crt"
update-ca-certificates --certsconf "$trust/certs.conf" --localcertsdir "$trust/local" \
  --etccertsdir "$trust/etc" --hooksdir "$trust/hooks" >/dev/null
rm -f "$run/home/.pki/nssdb/"*
certutil -N -d "sql:$run/home/.pki/nssdb" --empty-password
certutil -A -d "sql:$run/home/.pki/nssdb" -t C,, -n tarnix-demo-ca -i "$certs/ca.pem"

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
"$demo/demo/tarnix-demo-backend" --scenario offer --sign-key "$keys/update.key" \
  --tls-cert "$certs/server.pem" --tls-key "$certs/server.key" "$@" >"$log" 2> >(tee "$run/backend.err" >&2) &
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

# The client sees the private trust store in place of the machine's, in a mount namespace of its
# own; its home is private too, so the NSS database there is the one its web engine reads.
XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority} HOME=$run/home unshare --mount -- \
  bash -c 'mount --bind "$1" /etc/ssl/certs && cd "$2" && exec "$3"' demo \
  "$trust/etc" "$run" "$demo/src/tarnix-client" &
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
