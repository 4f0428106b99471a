#!/usr/bin/env bash
# The include-layer check (tools/check-includes.py) on small trees: folders in layers pass,
# a circle through three folders fails and names the includes that make it.
set -euo pipefail
check=$(realpath "$(dirname "$0")/../../tools/check-includes.py")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$work/tree/core" "$work/tree/ui" "$work/tree/app"
printf '#include "core/b.h"\n#include <QString>\n' >"$work/tree/core/a.h"
printf '#include "tarnix_version.h"\n' >"$work/tree/core/b.h"
printf '#include "ui/w.h"\n#include "ui_w.h"\n#include "core/a.h"\n' >"$work/tree/ui/w.cpp"
printf '#include "ui/w.h"\n#include "core/a.h"\n' >"$work/tree/app/main.cpp"
out=$(python3 "$check" "$work/tree") || fail "layered tree reported: $out"

# core now reaches back to app through ui: app -> ui -> core -> app.
printf '\n  #  include "ui/w.h"\n' >>"$work/tree/core/b.h"
printf '#include "app/main.h"\n' >"$work/tree/ui/w.h"
status=0
out=$(python3 "$check" "$work/tree") || status=$?
[ "$status" -eq 1 ] || fail "circle exited with $status: $out"
grep -qx 'include circle between folders: app, core, ui' <<<"$out" || fail "no circle named: $out"
grep -qF 'core -> ui  core/b.h:3: ui/w.h' <<<"$out" || fail "closing include not named: $out"
grep -qF 'ui -> app  ui/w.h:1: app/main.h' <<<"$out" || fail "closing include not named: $out"
echo "PASS"
