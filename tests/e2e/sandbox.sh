#!/usr/bin/env bash
# WebKitGTK's own sandbox for everyone but root. The client, started as the unprivileged user
# "nobody" with a session bus of that user's own, loads the login page; its web process runs in
# bubblewrap's namespaces (user, PID and mounts of its own) and cannot see the user's home. As
# root, in every other test, the sandbox is off and the client says so in one line.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
[ "$(id -u)" -eq 0 ] || { echo "SKIP: starting the client as another user needs root"; exit 77; }
user=nobody
group=$(id -gn "$user")
as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups)
# Bubblewrap needs user namespaces that an unprivileged user may make.
"${as_user[@]}" bwrap --ro-bind / / --unshare-user --unshare-pid true 2>"$WORK/bwrap.err" ||
  fail "the kernel does not let $user make user namespaces: $(cat "$WORK/bwrap.err")"

# The client runs from a copy that the user can read, whatever the build directory's rights.
mkdir -p "$WORK/bin" "$WORK/run"
cp "$CLIENT" "$(dirname "$CLIENT")"/*.so "$WORK/bin/"
CLIENT=$WORK/bin/$(basename "$CLIENT")
chmod 755 "$WORK" "$WORK/bin"
chown -R "$user:$group" "$WORK/tmp" "$WORK/cache" "$WORK/config" "$WORK/data" "$WORK/home" \
  "$WORK/runtime" "$WORK/run"
echo "only the user sees this" >"$WORK/home/private.txt"
chown "$user:$group" "$WORK/home/private.txt"
# A session bus of the user's own: the test's bus, root's, would turn the user away.
"${as_user[@]}" dbus-daemon --session --nofork --print-address=3 \
  --address="unix:dir=$WORK/runtime" 3>"$WORK/bus.address" >"$WORK/bus.log" 2>&1 &
E2E_PIDS+=($!)
wait_until "the user's session bus" "$E2E_PATIENCE" test -s "$WORK/bus.address"
CLIENT_ENV=("DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus.address")")
CLIENT_WRAPPER=("${as_user[@]}")

start_session --scenario latest
wait_until "login page" 60 has_request "$BEACON_LOGIN"
screenshot sandbox-login
client=$CLIENT_PID

# The page's web process and its parent's name. WebKit may start another web process on the way
# to the page and let the first go, so one that ended meanwhile is looked for again.
# What is read of it holds only if the process still runs once all is read.
web= owner= parent= namespaces= sees_home=
find_web() {
  local pid ppid ns
  for pid in $(descendants "$client"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = WebKitWebProces ] || continue
    owner=$(stat -c %U "/proc/$pid" 2>/dev/null) || continue
    ppid=$(awk '{ print $4 }' "/proc/$pid/stat" 2>/dev/null) || continue
    parent=$(cat "/proc/$ppid/comm" 2>/dev/null) || continue
    namespaces=
    for ns in user pid mnt; do
      namespaces+=" $ns:$(readlink "/proc/$pid/ns/$ns")" || continue 2
    done
    sees_home=no
    [ ! -e "/proc/$pid/root$WORK/home/private.txt" ] || sees_home=yes
    alive "$pid" || continue
    web=$pid
    return 0
  done
  return 1
}
wait_until "the web process" "$E2E_PATIENCE" find_web
log "client $client, web process $web below $parent;$namespaces"
[ "$owner" = "$user" ] || fail "the web process does not run as $user"
for ns in user pid mnt; do
  [[ "$namespaces" != *" $ns:$(readlink "/proc/$client/ns/$ns")"* ]] ||
    fail "the web process shares the client's $ns namespace: no sandbox"
done
[ "$parent" = bwrap ] || fail "the web process was not started by bubblewrap but by $parent"
[ -e "/proc/$client/root$WORK/home/private.txt" ] || fail "the client cannot see its own home"
[ "$sees_home" = no ] || fail "the web process sees the user's home"
! grep -q "sandbox is off" "$WORK/run.client.log" || fail "the client turned the sandbox off"
alive "$client" || fail "the client ended"

# Ended, the client takes its sandboxed helpers with it.
helpers=$(descendants "$client")
kill -TERM "$client"
wait_exit "$client" "$E2E_PATIENCE"
[ "$EXIT_STATUS" -eq 0 ] || fail "the client ended with status $EXIT_STATUS"
left() {
  local pid
  for pid in $helpers; do alive "$pid" && return 0; done
  return 1
}
wait_until "the end of the client's sandboxed helpers" "$E2E_PATIENCE" eval '! left'
