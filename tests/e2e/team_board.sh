#!/usr/bin/env bash
# The login page's "Team board" link leads to a page built as today's web applications are: an
# ES module that loads Vue 3, asks the backend for the team with fetch and lays the members out
# in a CSS grid. Qt WebEngine and WebKitGTK render the board and its cards answer clicks;
# QtWebKit, whose engine has none of these, shows a plain message that it is too old instead of
# a blank page. Below the board, every engine shows which features of the 2023 web baseline it
# has, each cell green or red, and reports the set to the backend.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
engine=${E2E_ARGS[0]:-webkit}

# card_spot COLUMN ROW: a point on the screen inside that card of the board's 3-column grid,
# clear of its text.
card_spot() {
  echo $((PAGE_X + 24 + 236 * $1 + 200)) $((PAGE_Y + 96 + 126 * $2 + 20))
}

# card_is COLUMN ROW RRGGBB: the card shows that colour.
card_is() {
  colour_near "$(pixel $(card_spot "$1" "$2"))" "$3"
}

# The baseline section's features in the page's order (five cells a row), and what each engine
# has of them: QtWebKit 5.212 none, Qt WebEngine 5.15 (Chromium 87) only the private class
# members, WebKitGTK all.
features=(layers oklch color-mix has container-queries nesting private-members top-level-await
  array-at structured-clone)
case $engine in
  webkit) results=(fail fail fail fail fail fail fail fail fail fail) ;;
  webengine) results=(fail fail fail fail fail fail pass fail fail fail) ;;
  *) results=(pass pass pass pass pass pass pass pass pass pass) ;;
esac

# baseline_cells_painted: every cell of the baseline section shows its expected result's colour
# at a spot clear of its text.
baseline_cells_painted() {
  local i colour
  for i in "${!features[@]}"; do
    colour=2e7d32
    [ "${results[i]}" = pass ] || colour=b3261e
    colour_near "$(pixel $((PAGE_X + 24 + 142 * (i % 5) + 126)) \
      $((PAGE_Y + 362 + 44 * (i / 5) + 34)))" "$colour" || return 1
  done
}

start_session --scenario latest
follow_login_link 124 "team board" '^GET 127\.0\.0\.1:9998 /board\.html 200$'
wait_until "the team board's outcome" "$E2E_PATIENCE" \
  has_request '/beacon\?event=(board-rendered|vue-missing|team-failed|engine-too-old)'

passes=0
fields=
for i in "${!features[@]}"; do
  fields+="&${features[i]}=${results[i]}"
  [ "${results[i]}" = fail ] || passes=$((passes + 1))
done
wait_until "the baseline section's results" "$E2E_PATIENCE" has_request '/beacon\?event=baseline&'
has_request "/beacon\\?event=baseline&passed=$passes$fields 204\$" ||
  fail "the baseline section reported $(grep -o 'event=baseline&[^ ]*' "$WORK/backend.log")," \
    "not passed=$passes$fields"
wait_until "the baseline cells painted green and red" "$E2E_PATIENCE" baseline_cells_painted

if [ "$engine" != webkit ]; then
  if has_request 'event=vue-missing'; then
    fail "the board says Vue is missing: run tools/install-deps.sh, then configure and build again"
  fi
  has_request '^GET 127\.0\.0\.1:9998 /api/team 200$' || fail "the board did not fetch the team"
  has_request '/beacon\?event=board-rendered&vue=3\.[0-9]+\.[0-9]+&cards=6&columns=3 204$' ||
    fail "the board did not render six cards in three columns"
  # The grid puts Chen, the third member, at the end of the first row, and Dana below Alice.
  wait_until "the cards painted in their grid" "$E2E_PATIENCE" \
    eval 'card_is 0 0 2b7bb9 && card_is 2 0 8e44ad && card_is 0 1 c0392b'
  screenshot "team-board-$engine"
  read -r x y < <(card_spot 2 0)
  click "$x" "$y"
  wait_until "Chen marked" "$E2E_PATIENCE" has_request 'event=board-selected&name=Chen 204$'
  wait_until "Chen's card drawn as marked" "$E2E_PATIENCE" eval 'card_is 2 0 1f2a37'
  card_is 0 0 2b7bb9 || fail "Alice's card changed with Chen's"
else
  has_request '/beacon\?event=engine-too-old&missing=ES%20modules%2Cfetch' ||
    fail "the board did not say that the engine is too old"
  wait_until "the too-old message painted" "$E2E_PATIENCE" \
    eval 'colour_near "$(pixel $((PAGE_X + 24 + 540)) $((PAGE_Y + 80 + 140)))" ffd166'
  screenshot team-board-too-old
  ! has_request ' /(api/team|vendor/)' || fail "QtWebKit ran the board's module"
fi
alive "$CLIENT_PID" || fail "the client ended"
