#!/usr/bin/env bash
# A page that asks to fill the screen gets the whole screen, without the title bar; Escape
# brings the main window back where it was.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

# The debug dialog takes the keyboard from the window manager.
E2E_WINDOW_MANAGER=1 start_session --scenario latest
wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
wait_overlay "$main" page
open_draft_page
before=$(window_geometry "$main")
click $((PAGE_X + 605)) $((PAGE_Y + 220)) # Present
wait_until "page told it fills the screen" "$E2E_PATIENCE" has_request '/beacon\?event=fullscreenchange-on&'
wait_until "main window over the whole screen" "$E2E_PATIENCE" \
  eval '[ "$(window_geometry "$main")" = "0 0 $SCREEN_W $SCREEN_H" ]'
# The page's dark full-screen background reaches the screen's corners: no title bar, no margin.
wait_until "page at the top-left corner" "$E2E_PATIENCE" eval 'colour_near "$(pixel 2 2)" 102030'
colour_near "$(pixel $((SCREEN_W - 3)) $((SCREEN_H - 3)))" 102030 || fail "the page does not reach the bottom-right corner"
screenshot page-fullscreen
xdotool key Escape
wait_until "page told it left full screen" "$E2E_PATIENCE" has_request '/beacon\?event=fullscreenchange-off&'
wait_until "main window back where it was" "$E2E_PATIENCE" eval '[ "$(window_geometry "$main")" = "$before" ]'
wait_overlay "$main" page
alive "$CLIENT_PID" || fail "the client ended"
