#!/usr/bin/env bash
# The page's window.print() opens Qt's print dialog over the main window; its default choice
# without printers is a PDF file in the home directory, named after the page, which holds the
# page's text. The page hears afterprint only once the dialog has ended. The tray menu's "打印"
# opens the same dialog.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$@"
command -v pdftotext >/dev/null || { echo "SKIP: pdftotext (poppler-utils) is missing"; exit 77; }

start_session --scenario latest
wait_until "login page" "$E2E_PATIENCE" has_request "$BEACON_LOGIN"
wait_overlay "$main" page
open_draft_page
click $((PAGE_X + 435)) $((PAGE_Y + 220)) # Print
wait_window printer "$CLIENT_PID" Print
screenshot print-dialog
mapped "$printer" || fail "the print dialog is not shown"
[ "$(requests '/beacon\?event=afterprint&')" -eq 0 ] || fail "afterprint came while the dialog was open"
xdotool key Return
wait_until "the PDF file" "$E2E_PATIENCE" test -s "$WORK/home/Draft.pdf"
wait_until "afterprint after the dialog" "$E2E_PATIENCE" has_request '/beacon\?event=afterprint&'
# pdf_words: the PDF's text on one line, as the engines break lines differently.
pdf_words() {
  pdftotext "$WORK/home/Draft.pdf" - 2>/dev/null | tr -s ' \n' '  '
}
wait_until "the whole PDF" "$E2E_PATIENCE" eval 'pdf_words | grep -q "full screen"'
pdf_words | grep -q "A draft for the end-to-end tests" ||
  fail "the PDF lacks the page's text: $(pdf_words | head -c 300)"

tray_menu_choose "$TRAY_PRINT"
wait_window printer "$CLIENT_PID" Print
xdotool key Escape
wait_until "print dialog to close" "$E2E_PATIENCE" eval '! mapped "$printer"'
alive "$CLIENT_PID" || fail "the client ended"
