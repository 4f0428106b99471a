#!/usr/bin/env bash
# A page title that starts with "(3)" puts a red badge on the tray icon and the count in the
# main window's title; the badge goes with the count.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

# The debug dialog takes the keyboard from the window manager.
E2E_WINDOW_MANAGER=1 start_session --scenario latest
wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
wait_overlay "$main" page
open_draft_page
wait_until "main window titled after the page" "$E2E_PATIENCE" \
  eval '[ "$(xdotool getwindowname "$main")" = "Draft - Tarnix" ]'
read -r ix iy iw ih < <(tray_icons | head -n1)
[ -n "${ih:-}" ] || fail "no tray icon"
[ "$(red_pixels "$ix" "$iy" "$iw" "$ih")" -eq 0 ] || fail "the tray icon has red before any count"

click $((PAGE_X + 95)) $((PAGE_Y + 220)) # (3) Inbox
wait_until "main window titled with the count" "$E2E_PATIENCE" \
  eval '[ "$(xdotool getwindowname "$main")" = "(3) Inbox - Tarnix" ]'
wait_until "badge on the tray icon" "$E2E_PATIENCE" \
  eval '[ "$(red_pixels "$ix" "$iy" "$iw" "$ih")" -ge $((iw * ih / 8)) ]'
log "badge: $(red_pixels "$ix" "$iy" "$iw" "$ih") red pixels of $((iw * ih))"
import -window root -crop "$((iw + 16))x$((ih + 16))+$((ix - 8))+$((iy - 8))" +repage \
  "$SHOTS/unread-badge-icon.png"
screenshot unread-badge

click $((PAGE_X + 265)) $((PAGE_Y + 220)) # Inbox
wait_until "main window titled without the count" "$E2E_PATIENCE" \
  eval '[ "$(xdotool getwindowname "$main")" = "Inbox - Tarnix" ]'
wait_until "badge to go" "$E2E_PATIENCE" eval '[ "$(red_pixels "$ix" "$iy" "$iw" "$ih")" -eq 0 ]'
