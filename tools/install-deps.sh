#!/usr/bin/env bash
# Installs what the client, its tests, the demo backend and the tools need, from Debian's own
# packages, and the demo's page scripts from the npm registry. Runs as root, or asks sudo for it.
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
  libwebkit2gtk-4.1-dev libgtk-3-dev libx11-dev libxcb1-dev # the WebKitGTK engine, embedded
  bubblewrap xdg-dbus-proxy # WebKitGTK's sandbox of its web processes
  libsodium-dev libcpp-httplib-dev
  libhunspell-dev hunspell-en-us qtwebengine5-dev-tools # spelling: QtWebKit's and Chromium's
  xvfb xauth xdotool x11-utils trayer imagemagick xcompmgr iproute2
  desktop-file-utils dpkg-dev file curl jq strace
  fonts-wqy-microhei
  python3-pil fonts-dejavu-core # tools/make-artwork.py
  openssl ca-certificates libnss3-tools tinyproxy-bin # TLS, proxies: demo and tests
  squid # the company cache in the update tests
  p11-kit-modules # the system trust store for Qt WebEngine's NSS, tried by the tests
  dbus dbus-x11 # each end-to-end test runs on a session bus of its own
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 # the accessibility bus and its reader in tests
  gir1.2-gtk-3.0 # another program's clipboard in the tests, through GTK from Python
  openbox # a real window manager where the keyboard focus matters
  poppler-utils # pdftotext reads back what the tests print to PDF
  fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt5 fcitx5-frontend-gtk3 # pinyin typed in tests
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
# npm installs the demo's page scripts below; a machine without it gets Debian's.
command -v npm >/dev/null || pkgs+=(npm)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get -o DPkg::Lock::Timeout=600 update
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

# The demo's page scripts (Vue 3) and the tools that build its notes app (Vite, Tailwind CSS 4),
# exactly as demo/package-lock.json pins them, each checked
# against its integrity hash; installed again only when the lock file changes.
demo=$(cd "$(dirname "$0")/../demo" && pwd)
if ! cmp -s "$demo/package-lock.json" "$demo/node_modules/.tarnix-installed-lock.json"; then
  npm ci --prefix "$demo" --ignore-scripts --no-audit --no-fund
  cp "$demo/package-lock.json" "$demo/node_modules/.tarnix-installed-lock.json"
fi
