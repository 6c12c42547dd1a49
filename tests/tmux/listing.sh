#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The listing form in a terminal, in the directory that holds the control file: the report
# is shown while it is written, its summary waits for a key, and the file holds every
# printer with its check lines, and the demo has no errors; exit 0.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

start_in_tmux "cd $work/files && $bin DEMO.CTL -L OUT.TXT"
wait_for_text "Press any key to exit\."
pane | grep -q "KORVEN Control File DATA DUMP: DEMO.CTL > OUT.TXT" || fail "no listing title"
pane | grep -q "No Profile document message errors\." || fail "no summary on screen"
key Enter
expect_exit 0

report="$work/files/OUT.TXT"
[ -f "$report" ] || fail "no OUT.TXT"
# One entry line per printer: vendor - printer - driver, in the vendors' order.
entries=$(grep -ac ' - .* - .*\.GPD' "$report")
[ "$entries" = 11 ] || fail "the report lists $entries printers"
grep -aq "^ Ostrander - Ostrander Plotter 1 - P999PLT.GPD" "$report" || fail "no plotter entry"
grep -aq '^\.PROFMSG  "BL600 laser" (11 chars)' "$report" ||
  fail "no check line for a printer's profile message"
# The demo passes its own check: no error line at all.
! grep -aq '^\*\*\*' "$report" || fail "the demo's report has error lines"
grep -aq "^Total info_messages defined: 3, highest message number = 3" "$report" ||
  fail "no summary in the report"
# DOS text: every line ends CR LF.
[ "$(grep -c $'\r$' "$report")" = "$(wc -l <"$report")" ] || fail "a line without CR LF"
echo "listing: ok"
