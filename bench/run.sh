#!/usr/bin/env bash
# Installs what the benchmarks need, builds the client with each web engine, the demo backend
# and the floor programs, runs every benchmark against its contenders and rewrites
# BENCHMARKS.md. Needs root, since the demo backend listens on port 80: runs as root, or asks
# sudo for it. Extra arguments go to
# bench/bench.py (see its --help), e.g.
#   bash bench/run.sh --runs 9
#   bash bench/run.sh --only a11y   # the WebEngine build with accessibility on and off alone
set -euo pipefail
source "$(dirname "$0")/../tools/lib/root.sh"
as_root "$0" "$@"
cd "$(dirname "$0")/.."
top=$PWD

bash tools/install-deps.sh bench
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target tarnix-client tarnix-demo-backend tarnix-bench-qapp-floor \
  tarnix-bench-webkit-floor

# The client built with Qt WebEngine, measured beside the QtWebKit one against a bare
# QWebEngineView, when this checkout has the engine option.
webengine=()
cmake -S . -B build-webengine -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIX_WEB_ENGINE=webengine
if grep -qx 'TARNIX_WEB_ENGINE:STRING=webengine' build-webengine/CMakeCache.txt; then
  cmake --build build-webengine -j"$(nproc)" --target tarnix-client
  cmake --build build -j"$(nproc)" --target tarnix-bench-webengine-floor
  webengine=(--webengine-client "$top/build-webengine/src/tarnix-client"
    --webengine-floor "$top/build/bench/tarnix-bench-webengine-floor")
else
  echo "bench: this checkout has no WebEngine build; only the QtWebKit client is measured" >&2
fi

# The client built with WebKitGTK, measured beside the others against a bare Qt window that
# embeds the view as it does and a bare GTK window, when this checkout has the engine option.
webkitgtk=()
if cmake -S . -B build-webkitgtk -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNIX_WEB_ENGINE=webkitgtk >build-webkitgtk.log 2>&1 &&
  grep -qx 'TARNIX_WEB_ENGINE:STRING=webkitgtk' build-webkitgtk/CMakeCache.txt; then
  cmake --build build-webkitgtk -j"$(nproc)" --target tarnix-client
  cmake --build build -j"$(nproc)" --target tarnix-bench-webkitgtk-floor \
    tarnix-bench-webkitgtk-embed-floor
  webkitgtk=(--webkitgtk-client "$top/build-webkitgtk/src/tarnix-client"
    --webkitgtk-floor "$top/build/bench/tarnix-bench-webkitgtk-floor"
    --webkitgtk-embed-floor "$top/build/bench/tarnix-bench-webkitgtk-embed-floor")
else
  echo "bench: this checkout has no WebKitGTK build (see build-webkitgtk.log); it is not measured" >&2
fi
rm -f build-webkitgtk.log

# The installer downloads land in the working directories under build/bench-work, on the same
# disk as the checkout (not a tmpfs).
exec /usr/bin/python3 bench/bench.py \
  --client "$top/build/src/tarnix-client" \
  --client-version "$(sed -n 's/^#define TARNIX_VERSION "\(.*\)"$/\1/p' build/generated/tarnix_version.h)" \
  --backend "$top/build/demo/tarnix-demo-backend" \
  --floor "$top/build/bench/tarnix-bench-qapp-floor" \
  --webkit-floor "$top/build/bench/tarnix-bench-webkit-floor" \
  "${webengine[@]}" \
  "${webkitgtk[@]}" \
  --work "$top/build/bench-work" \
  --notes "$top/bench/analysis.md" \
  --report "$top/BENCHMARKS.md" \
  "$@"
