#!/usr/bin/env bash
# Installs what the build needs, builds the client and its tests, and runs every test:
# the normal build (unit, demo, e2e, fault and package tests), then the unit tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of every fuzz harness.
# Extra arguments go to the first ctest run (e.g. -L unit). SKIP_SANITIZERS=1 skips the second
# build, SKIP_FUZZ=1 the fuzz runs; FUZZ_SECONDS sets their length (10 s each by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
bash tools/install-deps.sh

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" "$@"

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== sanitizer build"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNIX_SANITIZE=ON
  cmake --build build-asan -j"$jobs"
  echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  ASAN_OPTIONS=detect_leaks=1:strict_init_order=1 \
  LSAN_OPTIONS=suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -L unit
fi

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  echo "== fuzz harnesses, ${FUZZ_SECONDS:-10} s each"
  bash tools/fuzz.sh "${FUZZ_SECONDS:-10}"
fi
