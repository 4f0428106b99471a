#!/usr/bin/env bash
# Installs what the client, its tests, the demo backend and the tools need, from Debian's own
# packages only. Runs as root, or asks sudo for it.
#
#   bash tools/install-deps.sh           # build, tests, demo, artwork
#   bash tools/install-deps.sh bench     # and the benchmarks' contenders
set -euo pipefail
source "$(dirname "$0")/lib/root.sh"
as_root "$0" "$@"
export DEBIAN_FRONTEND=noninteractive
pkgs=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev python3
  qtbase5-dev qtbase5-dev-tools libqt5webkit5-dev qtwebengine5-dev
  libsodium-dev libcpp-httplib-dev
  xvfb xauth xdotool x11-utils trayer imagemagick xcompmgr iproute2
  desktop-file-utils dpkg-dev file curl jq strace
  fonts-wqy-microhei
  python3-pil fonts-dejavu-core # tools/make-artwork.py
  openssl ca-certificates libnss3-tools tinyproxy-bin # TLS, proxies: demo and tests
  p11-kit-modules # the system trust store for Qt WebEngine's NSS, tried by the tests
)
for group in "$@"; do
  case $group in
    bench) pkgs+=(chromium) ;; # the contender of the page benchmarks in bench/
    *)
      echo "install-deps: unknown group $group (known: bench)" >&2
      exit 2
      ;;
  esac
done
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get -o DPkg::Lock::Timeout=600 update
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi
