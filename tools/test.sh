#!/usr/bin/env bash
# Installs what the build needs, builds the client and its tests with warnings as errors, and
# runs every test: the normal build (unit, demo, e2e, fault, package and benchmark smoke tests),
# then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of every fuzz harness. Ends with one line that sums up every phase; the exit status is 0
# only when every phase passed.
# The tests that touch the page, the end-to-end tests and the package test run once more on a build
# with Qt WebEngine, and once more on a build with WebKitGTK.
# Extra arguments go to the first ctest run (e.g. -L unit). SKIP_WEBENGINE=1 skips the Qt
# WebEngine build, SKIP_WEBKITGTK=1 the WebKitGTK build, SKIP_SANITIZERS=1 the sanitizer build, SKIP_FUZZ=1 the fuzz runs;
# FUZZ_SECONDS sets their length (10 s each by default).
# Runs as root, or asks sudo for it.
set -uo pipefail
source "$(dirname "$0")/lib/root.sh"
as_root "$0" "$@"
cd "$(dirname "$0")/.." || exit 1
root=$PWD
jobs=$(nproc)
bash tools/install-deps.sh bench || exit 1

# A phase is a build_phase, a ctest_phase or the fuzz_phase; each adds its part to the verdict
# and clears passed when it fails.
verdict=()
passed=true

# build_phase NAME DIR [CMAKE OPTION]...: configures and builds DIR; returns 1 on failure.
build_phase() {
  local name=$1 dir=$2
  shift 2
  echo "== $name"
  if cmake -S . -B "$dir" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" &&
    cmake --build "$dir" -j"$jobs"; then
    return 0
  fi
  verdict+=("$name FAILED")
  passed=false
  return 1
}

# ctest_phase NAME DIR [CTEST OPTION]...: runs the tests of DIR and notes how many passed.
# An end-to-end test drives the real program on a real X server, where a rare hiccup of timing
# can fail one run: when only end-to-end tests failed, they run once more, alone, and the phase
# passes if they all pass then. The summary names every test that needed the second run.
ctest_phase() {
  local name=$1 dir=$2 log summary
  shift 2
  echo "== $name"
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  # "100% tests passed, 0 tests failed out of 38", or "No tests were found!!!"
  summary=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\2 \1/p' "$log")
  # After "The following tests FAILED:", one line per test: "	 64 - e2e_exit_term (Failed)"
  local failed_names
  failed_names=$(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\) (.*$/\1/p' "$log")
  rm -f "$log"
  local again=""
  if [ "$status" -ne 0 ] && [ -n "$failed_names" ] && ! grep -qv '^e2e_' <<<"$failed_names"; then
    local pattern
    pattern="^($(paste -sd'|' <<<"$failed_names"))\$"
    echo "== $name: once more, alone: $(paste -sd' ' <<<"$failed_names")"
    if ctest --test-dir "$dir" --output-on-failure -R "$pattern"; then
      status=0
      again=" ($(paste -sd' ' <<<"$failed_names") passed only when run again)"
      summary="${summary%% *} 0"
    fi
  fi
  if [ -n "$summary" ]; then
    local total failed
    read -r total failed <<<"$summary"
    verdict+=("$name $((total - failed)) passed, $failed failed$again")
  else
    verdict+=("$name: no result")
  fi
  [ "$status" -eq 0 ] || passed=false
}

# fuzz_phase SECONDS: every fuzz harness for SECONDS; notes the harnesses and their runs.
fuzz_phase() {
  local seconds=$1 log status
  echo "== fuzz harnesses, $seconds s each"
  log=$(mktemp)
  bash tools/fuzz.sh "$seconds" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  # One line per harness that passed: "fuzz NAME: RUNS runs, cov: N, ..."
  local harnesses runs
  harnesses=$(grep -c '^fuzz [^ ]*: [0-9]* runs' "$log")
  runs=$(sed -n 's/^fuzz [^ ]*: \([0-9]*\) runs.*/\1/p' "$log" | awk '{ s += $1 } END { print s + 0 }')
  rm -f "$log"
  if [ "$status" -eq 0 ]; then
    verdict+=("fuzz $harnesses harnesses, $runs runs, no crash")
  else
    verdict+=("fuzz FAILED after $harnesses harnesses passed")
    passed=false
  fi
}

if build_phase build build -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  ctest_phase tests build "$@"
fi

# The client built on Qt WebEngine instead of QtWebKit: the tests that show or drive the page, the
# whole end-to-end suite and its own package.
if [ "${SKIP_WEBENGINE:-0}" != 1 ]; then
  if build_phase "webengine build" build-webengine -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNIX_WEB_ENGINE=webengine; then
    ctest_phase "webengine page, end-to-end and package tests" build-webengine -L "page|e2e|package"
  fi
fi

# The same on WebKitGTK.
if [ "${SKIP_WEBKITGTK:-0}" != 1 ]; then
  if build_phase "webkitgtk build" build-webkitgtk -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNIX_WEB_ENGINE=webkitgtk; then
    ctest_phase "webkitgtk page, end-to-end and package tests" build-webkitgtk -L "page|e2e|package"
  fi
fi

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  if build_phase "sanitizer build" build-asan -DCMAKE_BUILD_TYPE=Debug -DTARNIX_SANITIZE=ON; then
    ASAN_OPTIONS=detect_leaks=1:strict_init_order=1 \
      LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest_phase "sanitizer tests" build-asan -L unit
  fi
fi

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  fuzz_phase "${FUZZ_SECONDS:-10}"
fi

summary=$(printf '%s; ' "${verdict[@]}")
if $passed; then
  echo "test.sh: PASSED: ${summary%; }"
else
  echo "test.sh: FAILED: ${summary%; }"
  exit 1
fi
