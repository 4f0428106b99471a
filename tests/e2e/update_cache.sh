#!/usr/bin/env bash
# Forced updates through a company's caching proxy: Debian's squid, started here with a small
# configuration of its own, between the client (http_proxy) and the demo backend. The client is
# built for the host names app/api/www/admin.tarnix.test, which the test gives addresses in a
# private /etc/hosts: a loopback address would never go through a proxy. One mode per run:
#   fleet          10 starts of the client, one after another, each download the installer
#                  through the cache: the backend sends the body once, every installer runs,
#                  and every version check reaches the backend (the client asks the cache to
#                  revalidate it)
#   resume         the backend cuts the first answer at half: the client asks for the rest,
#                  the backend sends only the rest, and the whole installer runs
#   replaced-same  the installer is uploaded again, unchanged, between the cut and the resume:
#                  the client downloads it whole and it runs
#   replaced-other the installer is replaced by a rebuild between the cut and the resume: the
#                  client downloads the rebuild whole and runs it; nothing spliced runs
# The figures the fleet mode measures (bytes from the backend per client, the cache's hit
# ratio) are printed as a line starting with "figures:".
set -euo pipefail
E2E_PRIVATE_MOUNTS=1
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
mode=${E2E_ARGS[0]:?mode: fleet, resume, replaced-same or replaced-other}
[ -n "${E2E_NETNS:-}" ] || { echo "SKIP: needs a private network and mount namespace"; exit 77; }
command -v squid >/dev/null || fail "squid is not installed (tools/install-deps.sh)"

printf '%s\n' '127.0.0.1 localhost' '127.0.0.1 app.tarnix.test api.tarnix.test' \
  '127.0.0.2 www.tarnix.test' '127.0.0.3 admin.tarnix.test' >"$WORK/hosts"
mount --bind "$WORK/hosts" /etc/hosts
BACKEND_HOSTS=(--webapp app.tarnix.test:9998 --api api.tarnix.test:80 --home www.tarnix.test:80
  --admin admin.tarnix.test:80)
VERSION_REQUEST='^GET api\.tarnix\.test /services/enterprise/app_version\?app_id=5 '

SIZE=4194304
URL=http://api.tarnix.test/download/tarnix-setup-1.07.sh

# start_cache: squid on 127.0.0.1:3128, keeping what it caches in memory, its logs in
# $WORK/squid/. Squid drops root for its own user, which must be able to write there.
start_cache() {
  local dir=$WORK/squid
  mkdir -p "$dir"
  chmod 755 "$WORK"
  chown proxy:proxy "$dir" 2>/dev/null || chmod 777 "$dir"
  cat >"$dir/squid.conf" <<EOF
http_port 127.0.0.1:3128
visible_hostname tarnix-test-cache
pid_filename $dir/squid.pid
cache_log $dir/cache.log
access_log stdio:$dir/access.log squid
cache_store_log none
coredump_dir $dir
netdb_filename none
pinger_enable off
acl test_clients src 127.0.0.0/8
http_access allow test_clients
http_access deny all
cache_mem 64 MB
maximum_object_size_in_memory 16 MB
maximum_object_size 16 MB
collapsed_forwarding on
shutdown_lifetime 0 seconds
EOF
  squid -N -f "$dir/squid.conf" >"$WORK/squid.err" 2>&1 &
  E2E_PIDS+=($!)
  wait_until "squid listening" "$E2E_PATIENCE" \
    eval 'ss -Hltn "( sport = :3128 )" | grep -q 3128'
  export http_proxy=http://127.0.0.1:3128
  unset no_proxy NO_PROXY
}

# sent STATUS: the body sizes, one a line, of the installer answers with that status, as the
# backend counted them leaving.
sent() {
  awk -v s="$1" '$1 == "SENT" && $3 ~ /\/download\/tarnix-setup-1\.07\.sh$/ && $4 == s { print $5 }' \
    "$WORK/backend.log"
}

# run_update NAME: one start of the client in $WORK/NAME up to the forced update's end: the
# client exits with status 0 and the demo installer has left its marker.
run_update() {
  local name=$1 detail
  start_client "$name"
  wait_window detail "$CLIENT_PID" 软件升级 390x250
  wait_until "the update button drawn" "$E2E_PATIENCE" \
    eval 'colour_near "$(button_colour "$detail" "$UPDATE_OK_FORCED")" $PRIMARY_BUTTON'
  click_button "$detail" "$UPDATE_OK_FORCED" 75 30
  wait_exit "$CLIENT_PID" 90
  [ "$EXIT_STATUS" -eq 0 ] || fail "$name: the client exited with status $EXIT_STATUS"
  wait_until "$name: installer's marker file" "$E2E_PATIENCE" \
    test -s "$WORK/$name/tarnix-demo-installed.txt"
}

# served: the installer as the backend serves it now, fetched past the cache.
served() {
  curl -sf --noproxy '*' -o "$WORK/served.sh" "$URL" || fail "cannot fetch the installer"
}

start_display
start_tray
start_cache

case $mode in
  fleet)
    start_backend "${BACKEND_HOSTS[@]}" --scenario forced --installer-size "$SIZE"
    for i in $(seq 1 10); do
      run_update "run$i"
      log "client $i updated"
      grep -qx 'Tarnix 1.07 has been installed (demo installer).' \
        "$WORK/run$i/tarnix-demo-installed.txt" || fail "run$i: marker: $(cat "$WORK/run$i/tarnix-demo-installed.txt")"
    done
    [ "$(sent 200 | wc -l)" -eq 1 ] || fail "the backend sent the installer $(sent 200 | wc -l) times"
    [ "$(sent 200)" -eq "$SIZE" ] || fail "the backend sent $(sent 200) bytes of $SIZE"
    [ -z "$(sent 206)" ] || fail "the backend sent ranges: $(sent 206 | tr '\n' ' ')"
    origin=$(sent 200 | awk '{ s += $1 } END { print s + 0 }')
    versions=$(requests "$VERSION_REQUEST")
    # The backend lets caches keep its answer for a minute: without the client's no-cache the
    # cache would answer nine of these from memory.
    [ "$versions" -eq 10 ] || fail "$versions version checks reached the backend, not 10"
    served
    for i in $(seq 1 10); do
      cmp -s "$WORK/served.sh" "$WORK/run$i/tarnix-setup-1.07.sh" || fail "run$i: saved installer differs"
    done
    # Squid's native log: time, elapsed, client, code/status, bytes, method, URL, ...
    read -r fetches hits served hit_bytes < <(awk '$7 == "'"$URL"'" {
        n++; b += $5; if ($4 ~ /_HIT\//) { h++; hb += $5 } } END { print n + 0, h + 0, b + 0, hb + 0 }' \
      "$WORK/squid/access.log")
    [ "$fetches" -eq 10 ] || fail "squid logged $fetches installer requests, not 10"
    log "figures: clients 10, installer $SIZE bytes, backend sent $origin installer bytes" \
      "($((origin / 10)) per client), cache hits $hits of $fetches installer requests," \
      "$hit_bytes of $served bytes served from the cache"
    ;;
  resume)
    start_backend "${BACKEND_HOSTS[@]}" --scenario forced --installer-size "$SIZE" \
      --installer-fail cut
    run_update run
    served
    cmp -s "$WORK/served.sh" "$WORK/run/tarnix-setup-1.07.sh" || fail "saved installer differs"
    cut=$(sent 200)
    rest=$(sent 206)
    [ "$(echo "$cut" | wc -w)" -eq 2 ] ||
      fail "whole answers: $(echo "$cut" | tr '\n' ' ') (the cut one, then curl's)"
    first=$(echo "$cut" | head -n1)
    [ "$first" -eq $((SIZE / 2)) ] || fail "the cut answer sent $first bytes"
    [ "$(echo "$rest" | wc -w)" -eq 1 ] || fail "range answers: $(echo "$rest" | tr '\n' ' ')"
    [ "$rest" -lt "$SIZE" ] || fail "the resumed answer sent the whole file"
    [ $((first + rest)) -ge "$SIZE" ] || fail "the parts sent, $first and $rest, miss bytes"
    log "figures: cut after $first bytes, the rest was $rest bytes"
    ;;
  replaced-same | replaced-other)
    start_backend "${BACKEND_HOSTS[@]}" --scenario forced --installer-size "$SIZE" \
      --installer-fail cut --installer-replace "${mode#replaced-}"
    run_update run
    served
    cmp -s "$WORK/served.sh" "$WORK/run/tarnix-setup-1.07.sh" ||
      fail "the saved installer is not the file the backend serves now"
    [ -z "$(sent 206)" ] || fail "the backend sent a range of the replaced file"
    [ "$(sent 200 | sed -n 2p)" -eq "$SIZE" ] || fail "whole answers: $(sent 200 | tr '\n' ' ')"
    marker='Tarnix 1.07 has been installed (demo installer).'
    [ "$mode" = replaced-other ] && marker='Tarnix 1.07 has been installed (demo installer, rebuilt).'
    grep -qxF "$marker" "$WORK/run/tarnix-demo-installed.txt" ||
      fail "marker: $(cat "$WORK/run/tarnix-demo-installed.txt")"
    ;;
  *) fail "unknown mode $mode" ;;
esac
