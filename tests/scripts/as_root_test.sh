#!/usr/bin/env bash
# The scripts' way to root (tools/lib/root.sh): as root a script runs as it is; as another user
# it runs again through sudo with its arguments and the variables it reads; without sudo it
# says what to do instead of failing on a missing command.
set -euo pipefail
lib=$(realpath "$(dirname "$0")/../../tools/lib/root.sh")
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "SKIP: needs root and setpriv to act as another user"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cat >"$work/script.sh" <<SCRIPT
source "$lib"
as_root "\$0" "\$@"
echo "ran as \$(id -u) with \$# arguments: \$*; SKIP_FUZZ=\${SKIP_FUZZ-unset}"
SCRIPT

# A bin directory with only what the script needs, and a sudo that notes how it was called.
mkdir "$work/bin" "$work/bin-sudo"
for tool in bash id basename env; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
  ln -s "$(command -v "$tool")" "$work/bin-sudo/$tool"
done
cat >"$work/bin-sudo/sudo" <<SUDO
#!$(command -v bash)
printf '%s\\n' "\$@" >"$work/sudo-args"
SUDO
chmod 755 "$work/bin-sudo/sudo"
touch "$work/sudo-args"
chmod 666 "$work/sudo-args"

as_nobody() {
  local path=$1
  shift
  env -i PATH="$path" SKIP_FUZZ=1 OTHER=x "$(command -v setpriv)" --reuid=65534 --regid=65534 --clear-groups \
    "$work/bin/bash" "$work/script.sh" "$@"
}

out=$(PATH=$work/bin SKIP_FUZZ=1 "$work/bin/bash" "$work/script.sh" one 'two words')
[ "$out" = "ran as 0 with 2 arguments: one two words; SKIP_FUZZ=1" ] || fail "as root: $out"

as_nobody "$work/bin-sudo" one 'two words' >/dev/null || fail "through sudo: status $?"
expected=$(printf '%s\n' env SKIP_FUZZ=1 bash "$work/script.sh" one 'two words')
[ "$(cat "$work/sudo-args")" = "$expected" ] || fail "sudo called with: $(cat "$work/sudo-args")"

status=0
err=$(as_nobody "$work/bin" 2>&1 >/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "without sudo: status $status"
[[ $err == *"needs root; run it as root, or as a user who may use sudo"* ]] ||
  fail "without sudo: $err"
echo "as_root test passed"
