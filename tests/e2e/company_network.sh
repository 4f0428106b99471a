#!/usr/bin/env bash
# The client in a company network, on a client built for https and for the test's own host
# names (app/api/www/admin.tarnix.test). The test gives those names addresses in a private
# /etc/hosts, makes a throwaway authority and trusts it in a private trust store built the
# Debian way (update-ca-certificates) and mounted over /etc/ssl/certs, and, for the NSS-based
# engine, in the private home's NSS database: never in the machine's own. One mode per run:
#   https      the page loads over TLS and a forced update completes through TLS
#   wronghost  the server's certificate names another host: the failure notice, no request
#   untrusted  the certificate comes from an authority nobody trusts: the same
#   proxy      with http_proxy and https_proxy set, every request goes through tinyproxy, as
#              its log shows; a host in no_proxy (in upper case) goes direct
#   proxyauth  the proxy wants a password: the client asks once, in its own dialog, for the page
#              and its own requests alike, and keeps the answer nowhere on disk
#   nsssystem  (Qt WebEngine) the authority only in the Debian store, which NSS does not read,
#              until p11-kit's trust module takes the place of NSS's built-in list
#   nssuser    (Qt WebEngine) the same, with p11-kit's trust module added to the user's NSS
#              database instead
set -euo pipefail
E2E_PRIVATE_MOUNTS=1
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
mode=${E2E_ARGS[0]:?mode: https, wronghost, untrusted or proxy}
[ -n "${E2E_NETNS:-}" ] || { echo "SKIP: needs a private network and mount namespace"; exit 77; }

hosts=(app.tarnix.test api.tarnix.test www.tarnix.test admin.tarnix.test)
printf '%s\n' '127.0.0.1 localhost' '127.0.0.1 app.tarnix.test api.tarnix.test' \
  '127.0.0.2 www.tarnix.test' '127.0.0.3 admin.tarnix.test' >"$WORK/hosts"
mount --bind "$WORK/hosts" /etc/hosts
# A name is looked up for an address family only where the machine has an address of that family
# other than loopback (getaddrinfo's AI_ADDRCONFIG, which WebKitGTK asks for): a machine in a
# company network has one, the private network here none until it gets one of the documentation
# range.
ip addr add 192.0.2.1/32 dev lo

bash "$(dirname "$0")/../../tools/make-certs.sh" "$WORK/certs" "${hosts[@]}" >/dev/null
trust=$WORK/trust
mkdir -p "$trust/local" "$trust/etc" "$trust/hooks"
: >"$trust/certs.conf"
cp "$WORK/certs/ca.pem" "$trust/local/tarnix-test-ca.crt"
update-ca-certificates --certsconf "$trust/certs.conf" --localcertsdir "$trust/local" \
  --etccertsdir "$trust/etc" --hooksdir "$trust/hooks" >"$WORK/trust.log" 2>&1 ||
  fail "update-ca-certificates: $(cat "$WORK/trust.log")"
mount --bind "$trust/etc" /etc/ssl/certs
nssdb=sql:$WORK/home/.pki/nssdb
mkdir -p "$WORK/home/.pki/nssdb"
certutil -N -d "$nssdb" --empty-password
case $mode in
  nss*) ;; # the NSS database gets no authority of its own: it is to reach the Debian store
  *) certutil -A -d "$nssdb" -t C,, -n tarnix-test-ca -i "$WORK/certs/ca.pem" ;;
esac

certificate=server
case $mode in
  wronghost | untrusted) certificate=$mode ;;
esac
backend_options=(--tls-cert "$WORK/certs/$certificate.pem" --tls-key "$WORK/certs/$certificate.key"
  --webapp app.tarnix.test:9998 --api api.tarnix.test:443 --home www.tarnix.test:443
  --admin admin.tarnix.test:443)
BEACON='^GET app\.tarnix\.test:9998 /beacon\?loc=https%3A%2F%2Fapp\.tarnix\.test%3A9998%2F%23%2Flogin%2F1\.06 204$'
VERSION='^GET api\.tarnix\.test /services/enterprise/app_version\?app_id=5 200$'

# start_proxy [DIRECTIVE]...: tinyproxy on 127.0.0.1:3128, its log in $WORK/tinyproxy.log, and
# the client's environment pointing at it.
start_proxy() {
  {
    printf '%s\n' 'Port 3128' 'Listen 127.0.0.1' 'Timeout 60' "LogFile \"$WORK/tinyproxy.log\"" \
      'LogLevel Info' 'MaxClients 50'
    printf '%s\n' "$@"
  } >"$WORK/tinyproxy.conf"
  tinyproxy -d -c "$WORK/tinyproxy.conf" >"$WORK/tinyproxy.err" 2>&1 &
  E2E_PIDS+=($!)
  wait_until "tinyproxy" "$E2E_PATIENCE" grep -q 'listening on' "$WORK/tinyproxy.log"
  export http_proxy=http://127.0.0.1:3128 https_proxy=http://127.0.0.1:3128
}

# expect_tunnels: the proxy carried the page and the version check, each to its own host: it
# was asked for the tunnel and opened it.
expect_tunnels() {
  local target
  for target in app.tarnix.test:9998 api.tarnix.test:443; do
    grep -q "CONNECT $target " "$WORK/tinyproxy.log" || fail "the proxy saw no CONNECT $target"
    grep -q "opening connection to $target\$" "$WORK/tinyproxy.log" ||
      fail "the proxy opened no connection to $target"
  done
}

# The proxy's question: the client's dialog, with the name and password fields of proxyauthdialog.ui.
PROXY_QUESTION=350x230
PROXY_USER_FIELD="90 100"
PROXY_PASSWORD_FIELD="90 135"

# answer_proxy_question DIALOG USER PASSWORD: types both into the dialog and confirms with Return.
answer_proxy_question() {
  click_button "$1" "$PROXY_USER_FIELD" 230 25
  xdotool type --delay 20 "$2"
  click_button "$1" "$PROXY_PASSWORD_FIELD" 230 25
  xdotool type --delay 20 "$3"
  xdotool key Return
  question=$1
  wait_until "the proxy's question to close" "$E2E_PATIENCE" eval '! mapped "$question"'
}

# The Qt WebEngine build's NSS loads its built-in trust list by this name.
NSS_BUILTINS=/usr/lib/x86_64-linux-gnu/libnssckbi.so
P11_KIT_TRUST=/usr/lib/x86_64-linux-gnu/pkcs11/p11-kit-trust.so

start_display
start_tray

case $mode in
  https)
    start_backend --scenario forced "${backend_options[@]}"
    start_client
    wait_window main "$CLIENT_PID" "$MAIN_TITLE"
    wait_until "login page over TLS" "$E2E_PATIENCE" has_request "$BEACON"
    accept_forced_update
    has_request '^GET api\.tarnix\.test /download/tarnix-setup-1\.07\.sh 200$' ||
      fail "the installer did not come from the TLS backend"
    ;;
  wronghost | untrusted)
    start_backend --scenario forced "${backend_options[@]}"
    start_client
    wait_window main "$CLIENT_PID" "$MAIN_TITLE"
    wait_overlay "$main" failed
    screenshot "failure-notice-$mode"
    # The version check met the same certificate: asked for by hand, it reports a network error.
    tray_menu_choose $TRAY_UPDATE
    wait_window message "$CLIENT_PID" 提示 350x200
    [ ! -s "$WORK/backend.log" ] || fail "requests reached the backend: $(cat "$WORK/backend.log")"
    ;;
  proxy)
    start_proxy
    start_backend --scenario latest "${backend_options[@]}"
    start_client first
    wait_window main "$CLIENT_PID" "$MAIN_TITLE"
    wait_until "login page through the proxy" "$E2E_PATIENCE" has_request "$BEACON"
    wait_until "version check through the proxy" "$E2E_PATIENCE" has_request "$VERSION"
    expect_tunnels
    kill -TERM "$CLIENT_PID"
    wait_exit "$CLIENT_PID" "$E2E_PATIENCE"

    : >"$WORK/tinyproxy.log"
    : >"$WORK/backend.log"
    export NO_PROXY=api.tarnix.test
    start_client second
    wait_window main "$CLIENT_PID" "$MAIN_TITLE"
    wait_until "login page through the proxy" "$E2E_PATIENCE" has_request "$BEACON"
    wait_until "version check past the proxy" "$E2E_PATIENCE" has_request "$VERSION"
    grep -q "CONNECT app.tarnix.test:9998 " "$WORK/tinyproxy.log" ||
      fail "the page did not go through the proxy"
    if grep -q 'api\.tarnix\.test' "$WORK/tinyproxy.log"; then
      fail "a host in NO_PROXY went through the proxy"
    fi
    ;;
  proxyauth)
    password=s3cret-$RANDOM$RANDOM
    start_proxy "BasicAuth alice $password"
    start_backend --scenario latest "${backend_options[@]}"
    start_client
    wait_window main "$CLIENT_PID" "$MAIN_TITLE"
    # The page and the version check meet the proxy together; one question serves both.
    wait_window question "$CLIENT_PID" 代理服务器登录 $PROXY_QUESTION
    screenshot proxy-question
    [ ! -s "$WORK/backend.log" ] || fail "requests got past the proxy unasked"
    answer_proxy_question "$question" alice "$password"
    wait_until "login page through the proxy" "$E2E_PATIENCE" has_request "$BEACON"
    wait_until "version check through the proxy" "$E2E_PATIENCE" has_request "$VERSION"
    expect_tunnels
    # A later request of the run, the version check asked for by hand, needs no question.
    tray_menu_choose $TRAY_UPDATE
    wait_window message "$CLIENT_PID" 提示 350x200
    [ "$(requests "$VERSION")" -ge 2 ] || fail "the version check asked for by hand did not arrive"
    [ -z "$(find_window "$CLIENT_PID" 代理服务器登录 $PROXY_QUESTION)" ] ||
      fail "the proxy's question came a second time"
    kill -TERM "$CLIENT_PID"
    wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
    if grep -r -a -l -F -e "$password" -e "$(printf 'alice:%s' "$password" | base64)" \
      "$WORK/home" "$WORK/config" "$WORK/data" "$WORK/cache" "$WORK/run" "$WORK/tmp"; then
      fail "the proxy's password was written to disk"
    fi
    ;;
  nsssystem | nssuser)
    start_backend --scenario latest "${backend_options[@]}"
    # NSS by itself does not read the Debian store: the page fails on the certificate.
    start_client untrusting
    wait_window main "$CLIENT_PID" "$MAIN_TITLE"
    wait_overlay "$main" failed
    ! has_request "$BEACON" || fail "the page loaded with the authority only in the Debian store"
    kill -TERM "$CLIENT_PID"
    wait_exit "$CLIENT_PID" "$E2E_PATIENCE"
    if [ "$mode" = nsssystem ]; then
      # What dpkg-divert and the symlink do for the machine, in this mount namespace only.
      mount --bind "$P11_KIT_TRUST" "$NSS_BUILTINS"
    else
      modutil -dbdir "$nssdb" -add p11-kit-trust -libfile "$P11_KIT_TRUST" -force >"$WORK/modutil.log" 2>&1 ||
        fail "modutil: $(cat "$WORK/modutil.log")"
    fi
    start_client trusting
    wait_window main "$CLIENT_PID" "$MAIN_TITLE"
    wait_until "login page over TLS" "$E2E_PATIENCE" has_request "$BEACON"
    wait_overlay "$main" page
    screenshot "trusted-$mode"
    ;;
  *) fail "unknown mode $mode" ;;
esac
