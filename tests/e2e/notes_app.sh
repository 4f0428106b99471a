#!/usr/bin/env bash
# The login page's "Notes app" link leads to an app built with today's default tools: Vite and
# Tailwind CSS 4, whose every rule sits in a cascade layer and whose colours are oklch(). The
# WebKitGTK build must show it as designed (a slate page, green rounded card) and take what is
# typed into its input exactly once. The Qt engines cannot: QtWebKit never runs the module and
# Qt WebEngine (Chromium 87) shows it unstyled. For those the test records what they show and
# fails only where something that does not depend on the styles goes wrong.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
engine=${E2E_ARGS[0]:-webkit}

# The design's places on the page: the slate background, the first card (24, 88, rounded by
# 16 px) at a spot clear of its text, and the centre of the note input.
BACKGROUND=f1f5f9
CARD=009966
at() {
  pixel $((PAGE_X + $1)) $((PAGE_Y + $2))
}
styled() {
  colour_near "$(at 5 5)" "$BACKGROUND" && colour_near "$(at 224 178)" "$CARD" &&
    colour_near "$(at 26 90)" "$BACKGROUND"
}

start_session --scenario latest
follow_login_link 260 "notes app" '^GET 127\.0\.0\.1:9998 /app/ 200$'
if has_request 'event=app-missing'; then
  fail "the backend has no notes app: run tools/install-deps.sh, then configure and build again"
fi

if [ "$engine" = webkit ]; then
  # The stylesheet is linked from the page itself; the module that renders the app never runs.
  wait_until "the app's stylesheet requested" "$E2E_PATIENCE" \
    has_request '^GET 127\.0\.0\.1:9998 /app/app\.css 200$'
  # Tailwind's rules are all in layers, which QtWebKit drops: nothing paints the page's slate.
  wait_until "the login page replaced" "$E2E_PATIENCE" eval 'colour_near "$(at 5 5)" ffffff'
  screenshot "notes-app-$engine"
  ! has_request 'event=app-rendered' || fail "QtWebKit ran the app's module"
  log "QtWebKit: the app's module did not run; the page at the card's place shows $(at 224 178)"
  alive "$CLIENT_PID" || fail "the client ended"
  exit 0
fi

wait_until "the app rendered" "$E2E_PATIENCE" has_request '/beacon\?event=app-rendered&'
rendered=$(grep -o 'event=app-rendered&[^ ]*' "$WORK/backend.log")
log "the engine's first card and grid: $rendered"
if [ "$engine" = webkitgtk ]; then
  has_request '/beacon\?event=app-rendered&background=[^&]+&radius=16px&display=grid&' ||
    fail "the app was not laid out as designed: $rendered"
  wait_until "the app drawn styled" "$E2E_PATIENCE" styled
else
  log "styled as designed: $(styled && echo yes || echo no);" \
    "the page at the card's place shows $(at 224 178), at its corner $(at 26 90)"
fi
screenshot "notes-app-$engine"

# Typed text arrives once, wherever the engine put the input.
place=$(sed -n 's/.*event=app-rendered&.*&input=\([0-9]*\)%2C\([0-9]*\) 204$/\1 \2/p' \
  "$WORK/backend.log" | head -n 1)
read -r ix iy <<<"$place"
click $((PAGE_X + ix)) $((PAGE_Y + iy))
xdotool type --delay 20 "Ship it 42"
xdotool key Return
wait_until "the note sent" "$E2E_PATIENCE" has_request '/beacon\?event=app-note&'
has_request '/beacon\?event=app-note&text=Ship\+it\+42 204$' ||
  fail "the note arrived as $(grep -o 'event=app-note&[^ ]*' "$WORK/backend.log")"
[ "$(requests 'event=app-note&')" -eq 1 ] || fail "the note was sent $(requests 'event=app-note&') times"
[ "$engine" != webkitgtk ] || screenshot "notes-app-typed-$engine"
alive "$CLIENT_PID" || fail "the client ended"
