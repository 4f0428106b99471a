#!/usr/bin/env bash
# Builds the libFuzzer harnesses in fuzz/ with clang (warnings as errors), AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for SECONDS (default 60).
#
#   bash tools/fuzz.sh [SECONDS] [HARNESS...]
#
# Each run starts from the committed seeds (fuzz/corpus/<harness>/) and from every input that
# once crashed (fuzz/regressions/<harness>/); what it learns goes to build-fuzz/corpus/, never
# into the repository. A crash stops the script; its input is in build-fuzz/artifacts/<harness>/
# and belongs, once fixed, in fuzz/regressions/<harness>/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for src in fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    harnesses+=("${name#fuzz_}")
  done
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTARNIX_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${harnesses[@]/#/fuzz_}"

for h in "${harnesses[@]}"; do
  work=build-fuzz/corpus/$h
  artifacts=build-fuzz/artifacts/$h
  mkdir -p "$work" "$artifacts"
  args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
        -artifact_prefix="$root/$artifacts/")
  [ -f "fuzz/$h.dict" ] && args+=(-dict="$root/fuzz/$h.dict")
  dirs=("$work" "fuzz/corpus/$h")
  [ -d "fuzz/regressions/$h" ] && dirs+=("fuzz/regressions/$h")
  log=$root/build-fuzz/$h.log
  echo "== fuzz $h for ${seconds}s"
  # The harnesses may write files of their own in the working directory; in memory when
  # possible, since a disk file system may flush a rewritten file on every close.
  scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
  # Fuzzing proper runs at full speed without leak checks; then every input it kept, with the
  # seeds and regressions, runs once more with leak checks on full stacks. Debian's Qt has no
  # frame pointers, so only the slow unwinder sees through it to match fuzz/lsan.supp.
  if ! (cd "$scratch" &&
        ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
          "$root/build-fuzz/fuzz/fuzz_$h" "${args[@]}" -detect_leaks=0 "${dirs[@]/#/$root/}" &&
        ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
        LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
          "$root/build-fuzz/fuzz/fuzz_$h" -runs=0 -detect_leaks=1 \
          -artifact_prefix="$root/$artifacts/" "${dirs[@]/#/$root/}" >"$log.leaks" 2>&1 ||
        { cat "$log.leaks"; false; }) >"$log" 2>&1; then
    rm -rf "$scratch"
    tail -n 60 "$log"
    echo "fuzz $h: FAILED, the input is in $artifacts/" >&2
    exit 1
  fi
  rm -rf "$scratch"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cover=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  kept=$(find "$work" -type f | wc -l)
  echo "fuzz $h: $runs runs, $cover, $kept inputs kept, no crash, no leak"
done
