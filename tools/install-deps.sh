#!/usr/bin/env bash
# Installs everything the client, its tests, the demo backend and the tools need,
# from Debian's own packages only.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
pkgs=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qtbase5-dev qtbase5-dev-tools libqt5webkit5-dev
  libsodium-dev libcpp-httplib-dev
  xvfb xauth xdotool x11-utils trayer imagemagick xcompmgr iproute2
  desktop-file-utils dpkg-dev file curl jq strace
  chromium # the contender of the benchmarks in bench/
  fonts-wqy-microhei
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
