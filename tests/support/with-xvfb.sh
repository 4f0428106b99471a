#!/usr/bin/env bash
# Runs a command on a private X server of its own. Qt WebEngine composites its view with
# OpenGL, which the offscreen platform lacks, so its tests run on Xvfb instead.
set -uo pipefail
source "$(dirname "$0")/../../tools/lib/xsession.sh"
dir=$(mktemp -d)
trap 'xsession_stop; rm -rf "$dir"' EXIT
XSESSION_SCREEN=1280x1024x24 xsession_display "$dir" || exit 1
unset QT_QPA_PLATFORM
"$@"
