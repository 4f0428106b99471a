#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, checks the desktop entry and that
# the installed program shows its window, then removes it and checks nothing is left.
set -euo pipefail
source "$(dirname "$0")/../../tools/lib/xsession.sh"
build=$(cd "$1" && pwd)
version=${2:?usage: package_test.sh BUILD_DIR CLIENT_VERSION}
work=$(mktemp -d)
client_pid=""
cleanup() {
  [ -n "$client_pid" ] && kill -9 "$client_pid" 2>/dev/null || true
  xsession_stop
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(ls "$work"/out/tarnix-client_"$version"_*.deb)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
echo "depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Depends | grep -q libqt5webkit5

apt-get install -y "$deb" >/dev/null
desktop-file-validate /usr/share/applications/tarnix-client.desktop
grep -qx 'Name=Tarnix客户端' /usr/share/applications/tarnix-client.desktop
for size in 32 128 256; do
  file /usr/share/icons/hicolor/${size}x${size}/apps/tarnix-client.png | grep -q "$size x $size"
done

# The installed program, started from a scratch folder, shows its main window.
mkdir -p "$work/run" "$work/tmp"
xsession_display "$work"
(cd "$work/run" && TMPDIR=$work/tmp exec /usr/bin/tarnix-client >/dev/null 2>&1) &
client_pid=$!
timeout 30 xdotool search --sync --onlyvisible --name '^MainWin$' >/dev/null
kill "$client_pid"
wait "$client_pid" 2>/dev/null || true
client_pid=""

files=$(dpkg -L tarnix-client | while read -r f; do [ -f "$f" ] && echo "$f"; done)
apt-get purge -y tarnix-client >/dev/null
! dpkg -s tarnix-client >/dev/null 2>&1
for f in $files; do
  if [ -e "$f" ]; then echo "left behind: $f"; exit 1; fi
done
echo "package test passed"
