#!/usr/bin/env bash
# The page load cycle as the user sees it: with no web application the failure notice and
# "重试" show; once it is up, "重试" shows the loading cover until the (slow) page arrives,
# and then the page.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"

# Every service but the web application, which is moved off the client's address.
start_session --scenario latest --webapp 127.0.0.1:9997
wait_overlay "$main" failed
screenshot failure-notice
stop_backend

start_backend --scenario latest --page-delay 8000
click_retry "$main"
wait_overlay "$main" loading
screenshot loading
wait_until "login page after the retry" 60 has_request "$BEACON_LOGIN"
wait_overlay "$main" page
