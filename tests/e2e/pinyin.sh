#!/usr/bin/env bash
# Chinese typed through a real input method: fcitx5 with pinyin, started on the test's display
# and session bus with a profile of its own (an English keyboard and pinyin, Ctrl+Space between
# them), under a window manager. "nihao" and a space give "你好", once and with no raw letters,
# in the page's login form, in the client's debug address dialog and in its proxy question.
# The test's own argument: the client built for the test host names, which neither Qt nor
# Chromium would send to a proxy as loopback addresses.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
HOSTS_CLIENT=$(realpath "${E2E_ARGS[0]:?the client built for the test host names}")
command -v fcitx5 >/dev/null || fail "fcitx5 is not installed (tools/install-deps.sh)"

NIHAO=%E4%BD%A0%E5%A5%BD # 你好, URL-encoded

# The input method's settings, in the configuration folder the test gives the client too.
mkdir -p "$WORK/config/fcitx5/conf"
cat >"$WORK/config/fcitx5/profile" <<'EOF'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
EOF
cat >"$WORK/config/fcitx5/config" <<'EOF'
[Hotkey/TriggerKeys]
0=Control+space
EOF
# No guesses from the network: the candidates come from the local dictionary alone.
printf '%s\n' 'CloudPinyinEnabled=False' >"$WORK/config/fcitx5/conf/pinyin.conf"

CLIENT_ENV=(QT_IM_MODULE=fcitx GTK_IM_MODULE=fcitx XMODIFIERS=@im=fcitx)

start_display
start_window_manager
env HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
  XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime" \
  fcitx5 --disable=wayland,waylandim,cloudpinyin,notificationitem >"$WORK/fcitx5.log" 2>&1 &
E2E_PIDS+=($!)
# Asked before it has its name, the bus would start another fcitx5 with the user's settings.
im_on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q 'boolean true'
}
wait_until "fcitx5 on the session bus" "$E2E_PATIENCE" im_on_bus
# im_state: 1 when the focused field types English, 2 when pinyin.
im_state() {
  fcitx5-remote 2>/dev/null || true
}
start_tray

# candidate_window: the id of a mapped window of fcitx5 (its candidates), if one shows.
candidate_window() {
  local id
  for id in $(xdotool search --all --onlyvisible --classname fcitx 2>/dev/null); do
    echo "$id"
    return 0
  done
}

# type_nihao SHOT: switches the focused field to pinyin, types "nihao", takes a screenshot
# named SHOT if the candidates show, picks the first with Space and switches back to English.
type_nihao() {
  xdotool key ctrl+space
  wait_until "pinyin switched on" "$E2E_PATIENCE" eval '[ "$(im_state)" = 2 ]'
  xdotool type --delay 60 nihao
  if wait_candidates; then
    screenshot "$1"
  else
    log "no candidate window showed"
  fi
  xdotool key space
  xdotool key ctrl+space
  wait_until "pinyin switched off" "$E2E_PATIENCE" eval '[ "$(im_state)" = 1 ]'
}

wait_candidates() {
  local deadline=$((SECONDS + 10))
  until [ -n "$(candidate_window)" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# ---- the page's login form
start_backend --scenario latest
start_client
wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
# The windows are looked up once the page has loaded: a window found while the client is still
# starting may be one that it replaces.
wait_window main "$CLIENT_PID" "$MAIN_TITLE"
wait_overlay "$main" page
wait_until "main window active" "$E2E_PATIENCE" eval '[ "$(active_window)" = "$main" ]'
# The page holds the keyboard in its user name field from the start.
type_nihao pinyin-page-candidates
xdotool key Tab
xdotool type --delay 40 secret
xdotool key Return
wait_until "sign-in beacon" "$E2E_PATIENCE" has_request '/beacon\?event=signed-in&'
signed_in=$(grep -E '/beacon\?event=signed-in&' "$WORK/backend.log")
[ "$signed_in" = "GET 127.0.0.1:9998 /beacon?event=signed-in&user=$NIHAO 204" ] ||
  fail "the page's user name arrived as: $signed_in"
log "the login form got 你好"

# ---- the debug address dialog
hold_floating_button debug
wait_until "floating button's menu" "$E2E_PATIENCE" menu_open "$CLIENT_PID"
xdotool key Escape
wait_until "floating button's menu to close" "$E2E_PATIENCE" eval '! menu_open "$CLIENT_PID"'
wait_until "debug dialog active" "$E2E_PATIENCE" eval '[ "$(active_window)" = "$debug" ]'
xdotool key ctrl+a
xdotool type --delay 20 'http://127.0.0.1:9998/?'
type_nihao pinyin-debug-dialog-candidates
xdotool key Return
wait_until "the typed address loaded" "$E2E_PATIENCE" has_request '^GET 127\.0\.0\.1:9998 /\?'
typed=$(grep -E '^GET 127\.0\.0\.1:9998 /\?' "$WORK/backend.log")
[ "$typed" = "GET 127.0.0.1:9998 /?$NIHAO 200" ] || fail "the debug dialog's address arrived as: $typed"
log "the debug dialog's address got 你好"
kill -TERM "$CLIENT_PID"
wait_exit "$CLIENT_PID" "$E2E_PATIENCE"

# ---- the proxy's question
# A proxy that wants a password for every request and logs the Proxy-Authorization it gets;
# once it has one it answers 502, so the question is not asked again.
cat >"$WORK/proxy.py" <<'EOF'
import http.server, sys

class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        credentials = self.headers.get("Proxy-Authorization")
        if credentials:
            with open(sys.argv[1], "a") as log:
                log.write(credentials + "\n")
            self.send_response(502)
        else:
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="company"')
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_POST = do_HEAD = do_CONNECT = answer

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 3128), Handler)
print("listening", flush=True)
server.serve_forever()
EOF
: >"$WORK/proxy-credentials.log"
: >"$WORK/proxy.log"
python3 "$WORK/proxy.py" "$WORK/proxy-credentials.log" >"$WORK/proxy.log" 2>&1 &
E2E_PIDS+=($!)
wait_until "the proxy" "$E2E_PATIENCE" grep -q listening "$WORK/proxy.log"
export http_proxy=http://127.0.0.1:3128 https_proxy=http://127.0.0.1:3128
CLIENT=$HOSTS_CLIENT
start_client proxied
wait_window question "$CLIENT_PID" 代理服务器登录 350x230
wait_until "proxy question active" "$E2E_PATIENCE" eval '[ "$(active_window)" = "$question" ]'
read -r qx qy _ < <(window_geometry "$question")
click $((qx + 90 + 115)) $((qy + 100 + 12)) # the user name field
type_nihao pinyin-proxy-question-candidates
click $((qx + 90 + 115)) $((qy + 135 + 12)) # the password field
xdotool type --delay 20 pw
xdotool key Return
wait_until "credentials at the proxy" "$E2E_PATIENCE" test -s "$WORK/proxy-credentials.log"
expected="Basic $(printf '你好:pw' | base64)"
while read -r credentials; do
  [ "$credentials" = "$expected" ] ||
    fail "the proxy got \"$credentials\" ($(printf '%s' "${credentials#Basic }" | base64 -d | od -c | head -n2)), not \"$expected\""
done <"$WORK/proxy-credentials.log"
log "the proxy question sent 你好 as UTF-8"
