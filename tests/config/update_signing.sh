#!/usr/bin/env bash
# Configures the project in throw-away build trees and checks which builds may start unsigned
# installers: a Release build over plain http only with an update key or when told so.
# Usage: update_signing.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
n=0

# expect pass|fail DESCRIPTION CMAKE-ARGUMENTS...
expect() {
  local want=$1 what=$2
  shift 2
  n=$((n + 1))
  local log=$work/$n.log rc=0
  cmake -S "$src" -B "$work/build-$n" -G Ninja -DBUILD_TESTING=OFF "$@" >"$log" 2>&1 || rc=$?
  if [ "$want" = pass ] && [ $rc -ne 0 ]; then
    echo "FAIL: $what: configure failed"; sed 's/^/    /' "$log"; failures=$((failures + 1))
  elif [ "$want" = fail ] && [ $rc -eq 0 ]; then
    echo "FAIL: $what: configure passed"; failures=$((failures + 1))
  elif [ "$want" = fail ] &&
    ! { grep -q 'TARNIX_UPDATE_PUBLIC_KEY' "$log" && grep -q 'tools/signing' "$log" &&
        grep -q -- '-DTARNIX_ALLOW_UNSIGNED_UPDATES=ON' "$log"; }; then
    echo "FAIL: $what: the message does not name both ways out"; sed 's/^/    /' "$log"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
  rm -rf "$work/build-$n"
}

key=$(printf '%032d' 0 | base64)
expect fail "Release, no key, http" -DCMAKE_BUILD_TYPE=Release
expect fail "MinSizeRel, no key, http" -DCMAKE_BUILD_TYPE=MinSizeRel
expect fail "release spelt in lower case" -DCMAKE_BUILD_TYPE=release
expect fail "Release, a blank key" -DCMAKE_BUILD_TYPE=Release "-DTARNIX_UPDATE_PUBLIC_KEY= "
expect fail "Release, http named" -DCMAKE_BUILD_TYPE=Release -DTARNIX_URL_SCHEME=http
expect pass "Release with an update key" -DCMAKE_BUILD_TYPE=Release "-DTARNIX_UPDATE_PUBLIC_KEY=$key"
expect pass "Release, unsigned updates allowed" -DCMAKE_BUILD_TYPE=Release \
  -DTARNIX_ALLOW_UNSIGNED_UPDATES=ON
expect pass "Release over https" -DCMAKE_BUILD_TYPE=Release -DTARNIX_URL_SCHEME=https
expect pass "Debug" -DCMAKE_BUILD_TYPE=Debug
expect pass "RelWithDebInfo" -DCMAKE_BUILD_TYPE=RelWithDebInfo

# A keyed build runs installers only under a release statement unless its builder allows the
# installer's signature alone.
# accepts_alone EXPECTED(0|1) DESCRIPTION CMAKE-ARGUMENTS...
accepts_alone() {
  local want=$1 what=$2
  shift 2
  n=$((n + 1))
  if ! cmake -S "$src" -B "$work/build-$n" -G Ninja -DBUILD_TESTING=OFF "$@" >"$work/$n.log" 2>&1; then
    echo "FAIL: $what: configure failed"; sed 's/^/    /' "$work/$n.log"; failures=$((failures + 1))
  elif ! grep -qx "#define TARNIX_ACCEPT_INSTALLER_SIGNATURE_ALONE $want" \
    "$work/build-$n/generated/tarnix_config.h"; then
    echo "FAIL: $what: the signature alone is not $( [ "$want" = 1 ] && echo accepted || echo refused)"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
  rm -rf "$work/build-$n"
}
accepts_alone 0 "the installer signature alone is refused by default" -DCMAKE_BUILD_TYPE=Release \
  "-DTARNIX_UPDATE_PUBLIC_KEY=$key"
accepts_alone 1 "the installer signature alone when allowed" -DCMAKE_BUILD_TYPE=Release \
  "-DTARNIX_UPDATE_PUBLIC_KEY=$key" -DTARNIX_ACCEPT_INSTALLER_SIGNATURE_ALONE=ON

[ $failures -eq 0 ]
