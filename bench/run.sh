#!/usr/bin/env bash
# Installs what the benchmarks need, builds the client, the demo backend and the floor program,
# runs every benchmark against its contender and rewrites BENCHMARKS.md. Needs root: the demo
# backend listens on port 80. Extra arguments go to bench/bench.py (see its --help), e.g.
#   sudo bash bench/run.sh --runs 9
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
if [ "$(id -u)" -ne 0 ]; then
  echo "bench: run it as root (sudo bash bench/run.sh): the demo backend needs port 80" >&2
  exit 1
fi

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target tarnix-client tarnix-demo-backend tarnix-bench-qapp-floor

# The installer downloads land in the working directories under build/bench-work, on the same
# disk as the checkout (not a tmpfs).
exec /usr/bin/python3 bench/bench.py \
  --client "$top/build/src/tarnix-client" \
  --backend "$top/build/demo/tarnix-demo-backend" \
  --floor "$top/build/bench/tarnix-bench-qapp-floor" \
  --work "$top/build/bench-work" \
  --notes "$top/bench/analysis.md" \
  --report "$top/BENCHMARKS.md" \
  "$@"
