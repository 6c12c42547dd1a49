#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Keys typed in a terminal are recorded as a response file that replays the same run
# without a terminal; arrow keys, F7 and Esc arrive as terminals send them.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

start_in_tmux "cd $work && DRVSET_RECORD=$work/rec.keys $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/"
wait_for_text "$menu"
# One key at a time, each after the screen has answered the one before, as a person types:
# the type-ahead rule keeps only the latest key.
tmux_cmd send-keys 1
wait_for_text "Select Manufacturer:"
tmux_cmd send-keys Enter
wait_for_bar "Brightline Laser 300"   # the printer list's bar (its info message covers the prompt)
tmux_cmd send-keys Down
wait_for_bar "Brightline Laser 600"
tmux_cmd send-keys F7
wait_for_marked "Brightline Laser 600"
tmux_cmd send-keys Escape
wait_for_text "Select Manufacturer:"
tmux_cmd send-keys Escape
wait_for_text "$menu"
tmux_cmd send-keys Escape
wait_for_text "You have 1 driver marked"
tmux_cmd send-keys q
wait_done
pane | grep -q "EXIT=0" || fail "drvset did not end with 0"

# A key typed while drvset was busy (here, perhaps during the double-check's tone) is
# recorded with '@'; either way the replay gives it to the same question.
recorded=$(grep -v '^#' "$work/rec.keys" | tr -d '@' | tr '\n' ' ')
[ "$recorded" = "1 Enter Down F7 Esc Esc Esc q " ] || fail "recorded '$recorded'"

# The replay, without a terminal, marks the same printer and ends the same way.
status=0
(cd "$work" && DRVSET_KEYS=rec.keys DRVSET_SCREENS=screens.txt \
  "$bin" DEMO.CTL DEMO DEMO.ZRL src/ dest/ </dev/null >/dev/null 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "replay ended with $status"
# The printer list after F7 (key wait 5): the bar moved on from the marked printer.
grep -q "Brightline Laser 600" "$work/screens.txt" || fail "replay shows another printer"
[ "$(grep -c '^=== key wait' "$work/screens.txt")" -ge 7 ] || fail "replay answered fewer waits"
echo "record and replay: ok"
