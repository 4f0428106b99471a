#!/usr/bin/env bash
# Builds the Debian package of the build it runs in and checks its name, dependencies and files;
# installs it on this machine over another engine's package, checks the desktop entry and that
# the installed program shows its window on its own engine, then removes it and checks nothing
# is left.
#
#   package_test.sh BUILD_DIR CLIENT_VERSION ENGINE LIBDIR   # ENGINE: webkit, webengine, webkitgtk
set -euo pipefail
source "$(dirname "$0")/../../tools/lib/xsession.sh"
usage="usage: package_test.sh BUILD_DIR CLIENT_VERSION ENGINE LIBDIR"
build=$(cd "${1:?$usage}" && pwd)
version=${2:?$usage}
engine=${3:?$usage}
libdir=${4:?$usage}
# Each engine's package: its name, the other engines' packages it replaces, the library of its
# engine it must depend on and load, and the patterns of the other engines' libraries it must not.
case $engine in
  webkit)
    name=tarnix-client others="tarnix-client-webengine, tarnix-client-webkitgtk"
    needs=libqt5webkit5 loads=libQt5WebKit.so.5
    shuns='^(libqt5webengine|libwebkit2gtk)' shuns_loaded='libQt5WebEngine|libwebkit2gtk'
    ;;
  webengine)
    name=tarnix-client-webengine others="tarnix-client, tarnix-client-webkitgtk"
    needs=libqt5webenginewidgets5 loads=libQt5WebEngineCore.so.5
    shuns='^(libqt5webkit|libwebkit2gtk)' shuns_loaded='libQt5WebKit|libwebkit2gtk'
    ;;
  webkitgtk)
    name=tarnix-client-webkitgtk others="tarnix-client, tarnix-client-webengine"
    needs=libwebkit2gtk-4.1-0 loads=libwebkit2gtk-4.1.so.0
    shuns='^(libqt5webkit|libqt5webengine)' shuns_loaded='libQt5WebKit|libQt5WebEngine'
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac
# The first of the others stands in for an older client this package must take the place of.
other=${others%%,*}
read -ra other_names <<<"${others//,/}"
apt_get() { apt-get -o DPkg::Lock::Timeout=600 "$@"; }

work=$(mktemp -d)
client_pid=""
installed=false
cleanup() {
  [ -n "$client_pid" ] && kill -9 "$client_pid" 2>/dev/null || true
  xsession_stop
  if $installed; then apt_get purge -y "$name" "${other_names[@]}" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "package test: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null
deb=$(ls "$work"/out/"$name"_"$version"_*.deb)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# The package names alone, one a line, alternatives included.
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/([^)]*)//; s/[[:space:]]//g')
grep -qx "$needs" <<<"$depends_names" || fail "does not depend on $needs"
if grep -E "$shuns" <<<"$depends_names"; then fail "depends on another engine"; fi
[ "$(dpkg-deb -f "$deb" Conflicts)" = "$others" ] || fail "does not conflict with $others"
[ "$(dpkg-deb -f "$deb" Replaces)" = "$others" ] || fail "does not replace $others"

# The package holds the launcher, the client module, the desktop entry and the icons, and for
# Qt WebEngine the spelling dictionaries converted from the installed hunspell ones, nothing else.
files=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $NF }' | sort)
dictionaries=()
if [ "$engine" = webengine ]; then
  for dic in /usr/share/hunspell/*.dic; do
    [ -e "$dic" ] || continue
    dic_name=$(basename "$dic" .dic)
    dictionaries+=("./usr/$libdir/tarnix-client/qtwebengine_dictionaries/${dic_name//_/-}.bdic")
  done
fi
expected=$({
  cat <<EOF
./usr/bin/tarnix-client
./usr/$libdir/tarnix-client/libtarnix-client-ui.so
./usr/share/applications/tarnix-client.desktop
./usr/share/icons/hicolor/32x32/apps/tarnix-client.png
./usr/share/icons/hicolor/128x128/apps/tarnix-client.png
./usr/share/icons/hicolor/256x256/apps/tarnix-client.png
EOF
  [ ${#dictionaries[@]} -eq 0 ] || printf '%s\n' "${dictionaries[@]}"
} | sort)
[ "$files" = "$expected" ] || fail "files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$files") || true)"

# Another package test on this machine would install the same files: one at a time. The
# programs started below do not inherit the lock, so none can hold it after the test.
exec 9>/run/lock/tarnix-client-package-test.lock
flock -w 600 9 || fail "another package test held the machine for 10 minutes"

# A stand-in for another engine's package as an older client would have left it, without a
# word about this one: installing this package must take its place.
mkdir -p "$work/other/DEBIAN" "$work/other/usr/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/other/usr/bin/tarnix-client"
chmod 755 "$work/other/usr/bin/tarnix-client"
printf 'Package: %s\nVersion: 1.05\nArchitecture: all\nMaintainer: test <test@tarnix.example>\nDescription: stand-in\n' \
  "$other" >"$work/other/DEBIAN/control"
dpkg-deb --build --root-owner-group "$work/other" "$work/other.deb" >/dev/null
installed=true
apt_get install -y "$work/other.deb" >/dev/null
apt_get install -y "$deb" >/dev/null
dpkg -s "$name" | grep -qx 'Status: install ok installed' || fail "$name is not installed"
if dpkg -s "$other" 2>/dev/null | grep -q '^Status: install ok'; then fail "$other is still installed"; fi
[ "$(dpkg -S /usr/bin/tarnix-client)" = "$name: /usr/bin/tarnix-client" ] ||
  fail "/usr/bin/tarnix-client does not belong to $name"

desktop-file-validate /usr/share/applications/tarnix-client.desktop
grep -qx 'Name=Tarnix客户端' /usr/share/applications/tarnix-client.desktop
for size in 32 128 256; do
  file /usr/share/icons/hicolor/${size}x${size}/apps/tarnix-client.png | grep -q "$size x $size"
done

# The installed program, started from a scratch folder with a scratch home, shows its main
# window with the installed module and its own engine loaded.
mkdir -p "$work/run" "$work/tmp" "$work/home"
mkdir -m 700 "$work/runtime"
xsession_display "$work" 9>&-
(
  cd "$work/run"
  exec env -u QT_QPA_PLATFORM TMPDIR="$work/tmp" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_HOME="$work/home/config" \
    XDG_DATA_HOME="$work/home/data" /usr/bin/tarnix-client
) >"$work/client.log" 2>&1 9>&- &
client_pid=$!
timeout 60 xdotool search --sync --onlyvisible --name '^(.* - )?Tarnix$' >/dev/null ||
  fail "no main window within 60 s: $(cat "$work/client.log")"
maps=$(cat "/proc/$client_pid/maps")
grep -q " /usr/$libdir/tarnix-client/libtarnix-client-ui.so$" <<<"$maps" ||
  fail "the installed client module is not loaded"
grep -q "/$loads" <<<"$maps" || fail "$loads is not loaded"
if grep -qE "/($shuns_loaded)" <<<"$maps"; then fail "another engine is loaded"; fi
kill "$client_pid"
for ((i = 0; i < 300; i++)); do
  xsession_alive "$client_pid" || break
  sleep 0.1
done
xsession_alive "$client_pid" && fail "the client did not end within 30 s of SIGTERM"
wait "$client_pid" 2>/dev/null || true
client_pid=""

files=$(dpkg -L "$name" | while read -r f; do [ -f "$f" ] && echo "$f"; done)
apt_get purge -y "$name" >/dev/null
installed=false
if dpkg -s "$name" >/dev/null 2>&1; then fail "$name is still known to dpkg after its purge"; fi
for f in $files; do
  if [ -e "$f" ]; then fail "left behind: $f"; fi
done
echo "package test passed"
