#!/usr/bin/env bash
# Starts the demo backend on its default addresses and checks what each service answers:
# every version API scenario, the pages, the installer and its failure modes, the refusal
# of a taken port and a clean stop with a request left hanging.
set -euo pipefail

usage="usage: backend_smoke.sh PATH_TO_tarnix-demo-backend PATH_TO_tarnix-sign CLIENT_VERSION"
backend=${1:?$usage}
sign_tool=${2:?$usage}
version=${3:?$usage}
api_url='http://127.0.0.1/services/enterprise/app_version?app_id=5'
installer_url='http://127.0.0.1/download/tarnix-setup-1.07.sh'

# A private network namespace gives the test a loopback of its own, so the demo ports are free
# whatever else runs on this machine; without the privilege the host's loopback serves.
if [ -z "${SMOKE_NETNS:-}" ] && unshare --net true 2>/dev/null; then
  exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' smoke \
    env SMOKE_NETNS=1 bash "$0" "$@"
fi

if [ "$(id -u)" -ne 0 ] && [ "$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start)" -gt 80 ]; then
  echo "SKIP: port 80 needs root"
  exit 77
fi

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/err" ]; then
    echo "--- backend stderr:" >&2
    cat "$work/err" >&2
  fi
  exit 1
}

start() {
  : >"$work/log"
  : >"$work/err"
  "$backend" "$@" >"$work/log" 2>"$work/err" &
  pid=$!
  for _ in $(seq 200); do
    grep -q '; ready' "$work/err" && return 0
    kill -0 "$pid" 2>/dev/null || fail "backend $* did not start"
    sleep 0.05
  done
  fail "backend $* not ready after 10 s"
}

stop() {
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "backend exited with status $status on SIGTERM"
}

expect_log() {
  grep -qxF "$1" "$work/log" || fail "request log lacks the line '$1'; it has:
$(cat "$work/log")"
}

# Version API: each scenario's HTTP status and body; @VERSION@ is the client's version.
while IFS='|' read -r scenario http check; do
  check=${check//@VERSION@/$version}
  start --scenario "$scenario"
  code=$(curl -s -o "$work/body" -w '%{http_code}' "$api_url")
  [ "$code" = "$http" ] || fail "$scenario: HTTP status $code, expected $http"
  if [ "$check" = "invalid" ]; then
    if jq . "$work/body" >/dev/null 2>&1; then fail "$scenario: body is valid JSON"; fi
  else
    jq -e "$check" "$work/body" >/dev/null || fail "$scenario: body fails '$check': $(cat "$work/body")"
  fi
  expect_log "GET 127.0.0.1 /services/enterprise/app_version?app_id=5 $http"
  stop
done <<'TABLE'
latest|200|.status.code == "200" and .result.current_version == "@VERSION@" and .result.min_version == "@VERSION@" and .result.middle_version == "@VERSION@" and .result.download_url == "http://127.0.0.1/download/tarnix-setup-@VERSION@.sh"
silent|200|.result.current_version == "1.07" and .result.middle_version == "@VERSION@" and .result.min_version == "1.00"
offer|200|.result.current_version == "1.07" and .result.middle_version == "1.07" and .result.min_version == "1.00" and .result.download_url == "http://127.0.0.1/download/tarnix-setup-1.07.sh"
forced|200|.result.min_version == "1.07" and .result.current_version == "1.07"
bad-json|200|invalid
not-object|200|type == "array" and .[0].status.code == "200"
no-status|200|(has("status") | not) and (.result | type) == "object"
code-500|200|.status.code == "500" and .result.current_version == "1.07"
http-error|500|.status.code == "500" and (has("result") | not)
TABLE

# Every value of a good reply is a JSON string, the description included.
start --scenario offer
curl -s "$api_url" | jq -e '[.status[], .result[]] | length == 6 and all(type == "string")
                            and (.[4] | length) > 0' >/dev/null || fail "reply values are not all strings"
code=$(curl -s -o /dev/null -w '%{http_code}' 'http://127.0.0.1/services/enterprise/app_version?app_id=6')
[ "$code" = 400 ] || fail "app_id=6: HTTP status $code, expected 400"

# Pages: the login page and its files, the beacon, the home and back-end pages, and a 404.
curl -sf http://127.0.0.1:9998/ | grep -q 'id="login"' || fail "login page"
for file in login.css login.js logo.svg board.html board.css board-check.js board.js; do
  curl -sf -o /dev/null "http://127.0.0.1:9998/$file" || fail "$file not served"
done
curl -sf -D "$work/headers" http://127.0.0.1:9998/api/team | jq -e '.members | length == 6' >/dev/null ||
  fail "/api/team is not the team of six"
grep -qi '^content-type: application/json' "$work/headers" || fail "/api/team is not sent as JSON"
beacon="/beacon?loc=http%3A%2F%2F127.0.0.1%3A9998%2F%23%2Flogin%2F$version"
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:9998$beacon")" = 204 ] || fail "beacon"
expect_log "GET 127.0.0.1:9998 $beacon 204"
curl -sf http://127.0.0.2/ | grep -q 'company home page' || fail "home page"
curl -sf http://127.0.0.3/ | grep -q 'management back-end page' || fail "back-end page"
[ "$(curl -s -o /dev/null -w '%{http_code}' http://127.0.0.2/missing)" = 404 ] || fail "no 404"
expect_log "GET 127.0.0.2 /missing 404"

# The installer: Content-Length, and it runs where it was saved and leaves its marker.
mkdir "$work/run"
length=$(curl -sI "$installer_url" | tr -d '\r' | awk 'tolower($1) == "content-length:" { print $2 }')
curl -sf -o "$work/run/tarnix-setup-1.07.sh" "$installer_url" || fail "installer download"
[ "$length" = "$(stat -c %s "$work/run/tarnix-setup-1.07.sh")" ] || fail "Content-Length $length"
chmod +x "$work/run/tarnix-setup-1.07.sh"
out=$(cd "$work/run" && env -u DISPLAY ./tarnix-setup-1.07.sh)
[ "$out" = "Tarnix 1.07 has been installed (demo installer)." ] || fail "installer said: $out"
grep -q 'Tarnix 1.07 has been installed' "$work/run/tarnix-demo-installed.txt" || fail "no marker"

# A second backend on the same ports refuses to start and says why.
status=0
"$backend" >/dev/null 2>"$work/second" || status=$?
[ "$status" -ne 0 ] || fail "a second backend started on taken ports"
grep -q 'already in use' "$work/second" || fail "unclear refusal: $(cat "$work/second")"
stop

# Padded and throttled: exact size, still a working script, and paced.
start --installer-size 1048576 --throttle 512
rm -rf "$work/run" && mkdir "$work/run"
seconds=$(curl -sf -o "$work/run/setup.sh" -w '%{time_total}' "$installer_url") || fail "padded download"
[ "$(stat -c %s "$work/run/setup.sh")" = 1048576 ] || fail "padded size"
awk -v s="$seconds" 'BEGIN { exit !(s >= 1.5 && s < 10) }' || fail "1 MiB at 512 KiB/s took $seconds s"
(cd "$work/run" && env -u DISPLAY sh setup.sh >/dev/null) || fail "padded installer failed"
[ -f "$work/run/tarnix-demo-installed.txt" ] || fail "padded installer left no marker"
stop

# A large installer is streamed, never held in memory.
start --installer-size $((256 * 1024 * 1024))
curl -sf -o /dev/null "$installer_url" || fail "large download"
peak_kib=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
[ "$peak_kib" -lt 65536 ] || fail "backend peaked at $peak_kib KiB serving 256 MiB"
stop

# A runaway login page is served once, so that a retry brings the real one back.
start --runaway loop
curl -sf http://127.0.0.1:9998/ | grep -q 'never ends' || fail "--runaway loop: first answer"
curl -sf http://127.0.0.1:9998/ | grep -q 'id="login"' || fail "--runaway loop: second answer"
curl -sf http://127.0.0.1:9998/runaway-alloc.html | grep -q 'setInterval(allocate' ||
  fail "runaway-alloc.html not served"
stop

# Failure modes of the installer download.
start --installer-fail 404
[ "$(curl -s -o /dev/null -w '%{http_code}' "$installer_url")" = 404 ] || fail "--installer-fail 404"
stop

start --installer-fail reset --installer-size 200000
status=0
received=$(curl -s -o /dev/null -w '%{size_download}' "$installer_url") || status=$?
[ "$status" = 56 ] || fail "--installer-fail reset: curl status $status, expected 56 (reset)"
[ "$received" -gt 0 ] && [ "$received" -lt 200000 ] || fail "reset after $received bytes"
stop

# Ranges of the same file only; the first answer cut, then the file uploaded again as a rebuild.
start --installer-fail cut --installer-replace other --installer-size 200000
status=0
curl -s -D "$work/cut.head" -o "$work/cut" "$installer_url" || status=$?
[ "$status" = 56 ] && [ "$(stat -c %s "$work/cut")" = 100000 ] ||
  fail "--installer-fail cut: curl status $status after $(stat -c %s "$work/cut") bytes"
etag=$(sed -n 's/^ETag: \(.*\)\r$/\1/p' "$work/cut.head")
[ -n "$etag" ] && grep -q '^Cache-Control: public' "$work/cut.head" || fail "cache headers"
code=$(curl -s -o "$work/whole" -w '%{http_code}' -H 'Range: bytes=100000-' -H "If-Range: $etag" \
  "$installer_url")
[ "$code" = 200 ] && [ "$(stat -c %s "$work/whole")" = 200000 ] || fail "changed file: $code"
grep -q 'rebuilt' "$work/whole" || fail "the rebuild is not served"
etag=$(curl -s -D - -o /dev/null "$installer_url" | sed -n 's/^ETag: \(.*\)\r$/\1/p')
code=$(curl -s -o "$work/rest" -w '%{http_code}' -H 'Range: bytes=100000-' -H "If-Range: $etag" \
  "$installer_url")
[ "$code" = 206 ] && cmp -s "$work/rest" <(tail -c 100000 "$work/whole") || fail "range: $code"
grep -qx 'SENT 127.0.0.1 /download/tarnix-setup-[0-9.]*\.sh 206 100000' "$work/log" ||
  fail "no SENT line for the range"
stop

start --installer-fail stall
first=$(curl -sf -o "$work/stalled" -w '%{time_starttransfer}' "$installer_url") || fail "stall"
awk -v s="$first" 'BEGIN { exit !(s >= 9.5 && s < 15) }' || fail "first byte after $first s"
[ -s "$work/stalled" ] || fail "stalled download is empty"
stop

# Signed replies. Ed25519 signatures are deterministic, so the one served must be exactly what
# tarnix-sign makes of the bytes served, padding included; --bad-signature serves another.
"$sign_tool" keygen "$work" >/dev/null
base64_signature='^[A-Za-z0-9+/]{86}==$'
start --scenario offer --sign-key "$work/update.key" --installer-size 100000
signature=$(curl -sf "$api_url" | jq -r .result.download_signature)
[[ $signature =~ $base64_signature ]] || fail "download_signature is '$signature'"
curl -sf -o "$work/signed.sh" "$installer_url" || fail "signed installer download"
[ "$("$sign_tool" sign "$work/update.key" "$work/signed.sh")" = "$signature" ] ||
  fail "download_signature is not the signature of the installer served"
# The release statement and its signature are what tarnix-sign makes of the installer served,
# for the version offered, optional, until the same time.
reply=$(curl -sf "$api_url")
expires=$(jq -r '.result.release_statement | fromjson | .expires' <<<"$reply") ||
  fail "release_statement is no JSON: $reply"
expected=$("$sign_tool" statement "$work/update.key" "$work/signed.sh" 1.07 \
  --name tarnix-setup-1.07.sh --expires "$expires") || fail "tarnix-sign statement"
[ "$(jq -c '.result | {release_statement, release_signature}' <<<"$reply")" = "$(jq -c . <<<"$expected")" ] ||
  fail "release statement: served $(jq -c .result <<<"$reply"), tarnix-sign made $expected"
jq -e --argjson now "$(date +%s)" '.result.release_statement | fromjson |
  .forced == false and .product == "tarnix-client" and .size == 100000 and .expires > $now' \
  <<<"$reply" >/dev/null || fail "release statement of the offer: $(jq -r .result.release_statement <<<"$reply")"
stop
start --scenario forced --sign-key "$work/update.key" --installer-size 100000 --bad-signature
reply=$(curl -sf "$api_url")
jq -e '.result.release_statement | fromjson | .forced == true' <<<"$reply" >/dev/null ||
  fail "the forced scenario's statement is not forced"
bad=$(jq -r .result.download_signature <<<"$reply")
[[ $bad =~ $base64_signature ]] && [ "$bad" != "$signature" ] ||
  fail "--bad-signature served '$bad'"
stop
echo "not a key" >"$work/not.key"
status=0
"$backend" --sign-key "$work/not.key" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] && grep -q 'holds no tarnix-sign secret key' "$work/err" ||
  fail "a bad key file: status $status, $(cat "$work/err")"
: >"$work/err"

# hang: no answer, and SIGTERM still stops the backend at once.
start --scenario hang
status=0
curl -s -m 2 -o /dev/null "$api_url" || status=$?
[ "$status" = 28 ] || fail "hang: curl status $status, expected 28 (time-out)"
expect_log "GET 127.0.0.1 /services/enterprise/app_version?app_id=5 -"
curl -s -m 30 -o /dev/null "$api_url" &
waiting=$!
sleep 0.3
SECONDS=0
stop
[ "$SECONDS" -le 3 ] || fail "stopping with a hanging request took $SECONDS s"
wait "$waiting" || true

# TLS: every service over HTTPS, the API on 443 with https installer addresses; a client that
# does not trust the certificate gets no answer and leaves no line in the log.
bash "$(dirname "$0")/../../tools/make-certs.sh" "$work/certs" 127.0.0.1 127.0.0.2 127.0.0.3 >/dev/null
start --tls-cert "$work/certs/server.pem" --tls-key "$work/certs/server.key"
tls_api_url='https://127.0.0.1/services/enterprise/app_version?app_id=5'
[ "$(curl -sf --cacert "$work/certs/ca.pem" "$tls_api_url" | jq -r .result.download_url)" = \
  https://127.0.0.1/download/tarnix-setup-1.07.sh ] || fail "TLS: version API or installer address"
curl -sf --cacert "$work/certs/ca.pem" https://127.0.0.1:9998/ | grep -q 'id="login"' ||
  fail "TLS: login page"
curl -sf --cacert "$work/certs/ca.pem" https://127.0.0.2/ | grep -q 'company home page' ||
  fail "TLS: home page"
status=0
curl -s -o /dev/null https://127.0.0.3/ || status=$?
[ "$status" = 60 ] || fail "TLS: an untrusting client got status $status, expected 60"
stop
[ "$(grep -c . "$work/log")" = 3 ] || fail "TLS: request log $(cat "$work/log")"
status=0
"$backend" --tls-cert "$work/certs/server.pem" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] && grep -q 'go together' "$work/err" ||
  fail "a certificate without its key: status $status"
: >"$work/err"

echo "demo backend smoke test passed"
