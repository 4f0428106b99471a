#!/usr/bin/env bash
# The web application's tools page hosted as a browser would: links and new windows to other
# sites open the default browser (a stand-in xdg-open that records its arguments) while the
# page stays, a link to a local file is refused, and a pop-up of the site itself opens in a
# window of the client's own over the main window, sharing cookies and web storage, with
# window.opener and window.close() working.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
use_stand_in_browser

start_session --scenario latest
open_tools_page
screenshot tools-page

click_tool 20 20 # a link to the company home page
wait_until "home page in the browser" "$E2E_PATIENCE" opened_in_browser 'http://127.0.0.2/'
click_tool 260 20 # target="_blank" to the back-end page
wait_until "back-end page in the browser" "$E2E_PATIENCE" opened_in_browser 'http://127.0.0.3/'
click_tool 500 20 # mailto
wait_until "mail in the browser" "$E2E_PATIENCE" \
  opened_in_browser 'mailto:helpdesk@example.com?subject=Tarnix'
click_tool 20 80 # file:///etc/hostname, refused
click_tool 500 80 # window.open to another site
wait_until "window.open in the browser" "$E2E_PATIENCE" \
  opened_in_browser 'http://127.0.0.2/?from=window.open'
# The page goes on: it reports after window.open returns, by a request of its own.
wait_until "report of the page after window.open to another site" "$E2E_PATIENCE" \
  has_request '^GET 127\.0\.0\.1:9998 /beacon\?event=other-opened'

click_tool 260 80 # window.open('/popup.html')
wait_window popup "$CLIENT_PID" 'Tarnix pop-up'
wait_until "pop-up that sees its opener, cookie and storage" "$E2E_PATIENCE" has_request \
  '^GET 127\.0\.0\.1:9998 /beacon\?event=popup-loaded&opener=yes&cookie=cookie-ok&storage=storage-ok 204$'
read -r px py pw ph < <(window_geometry "$popup")
read -r mx my mw mh < <(window_geometry "$main")
[ "$pw" -ge 780 ] && [ "$pw" -le 820 ] && [ "$ph" -ge 580 ] && [ "$ph" -le 620 ] ||
  fail "pop-up of ${pw}x$ph, expected about 800x600"
cx=$((px + pw / 2 - mx - mw / 2))
cy=$((py + ph / 2 - my - mh / 2))
[ "${cx#-}" -le 40 ] && [ "${cy#-}" -le 40 ] ||
  fail "pop-up not over the main window: centres $cx,$cy apart"
wait_until "pop-up page drawn" "$E2E_PATIENCE" \
  eval 'colour_near "$(pixel $((px + 5)) $((py + ph - 5)))" fff8e6'
screenshot same-site-popup

click $((px + 130)) $((py + 42)) # "Send to the opener": window.opener
wait_until "message through window.opener" "$E2E_PATIENCE" has_request \
  '^GET 127\.0\.0\.1:9998 /beacon\?event=message-from-popup&text=hello%20from%20the%20pop-up 204$'
click $((px + 370)) $((py + 42)) # "Close": window.close()
wait_until "pop-up to close" "$E2E_PATIENCE" eval '[ -z "$(find_window "$CLIENT_PID" "Tarnix pop-up")" ]'

alive "$CLIENT_PID" || fail "the client ended"
mapped "$main" || fail "the main window went"
[ "$(grep -c . "$BROWSER_LOG")" -eq 4 ] && ! grep -q '^file:' "$BROWSER_LOG" ||
  fail "the browser got other than expected: $(cat "$BROWSER_LOG")"
[ "$(requests '/etc/hostname')" -eq 0 ] || fail "the local file link was followed"
