#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Printers named in DRVSET_SELECT show marked in the pick lists of a terminal run, and the
# menu goes on as usual: leaving asks about the marked printers.
. "$(dirname "$0")/lib.bash"
make_demo "$work"
printf '# by name\nbrightline\tBRIGHTLINE LASER 600\n' >"$work/select.txt"

start_in_tmux "cd $work && DRVSET_SELECT=select.txt $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/"
wait_for_text "Press \[1\] \[2\] \[3\] to continue"
key 1
wait_for_text "Select Manufacturer:"
wait_for_marked "Brightline"
key Enter
wait_for_marked "Brightline Laser 600"
unmarked "Brightline Laser 300" || fail "a printer not named is marked"
key Escape
wait_for_text "Select Manufacturer:"
key Escape
wait_for_text "Press \[1\] \[2\] \[3\] to continue"
key Escape
wait_for_text "You have 1 driver marked"
key q
expect_exit 0
[ -z "$(ls -A "$work/dest")" ] || fail "dest holds $(ls -A "$work/dest")"
echo "select by name: ok"
