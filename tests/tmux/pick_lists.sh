#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The pick lists in a real terminal: arrow keys, F7, Alt-M and Alt-U typed as Esc-prefixed
# keys, Alt-F7, as terminals send them; marks show in reverse video (black on white).
. "$(dirname "$0")/lib.bash"
make_demo "$work"

key() { tmux_cmd send-keys "$1"; }

start_in_tmux "cd $work && $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/"
wait_for_text "$menu"
key 1
wait_for_text "Select Manufacturer:"
wait_for_text "║ - Brightline Laser 300"
key Down
wait_for_text "║ - Ostrander Daisy 15"
key M-m                      # Alt-M: every printer of every vendor
wait_for_marked "Ostrander Daisy 35"
marked "Brightline" || fail "Alt-M left a vendor unmarked"
key M-u                      # Alt-U: none
wait_for_unmarked "Ostrander Daisy 35"
unmarked "Brightline" || fail "Alt-U left a vendor marked"
key Enter                    # into Ostrander's printers
wait_for_text "Press \[F7\]"
key F7                       # marks Daisy 15; the bar moves on to Daisy 35
wait_for_marked "Ostrander Daisy 15"
unmarked "Ostrander Daisy 35" || fail "F7 marked the wrong printer"
wait_for_bar "Ostrander Daisy 35"
key M-F7                     # Alt-F7 on Daisy 35 (not marked): stays unmarked
key Up
wait_for_bar "Ostrander Daisy 15"
unmarked "Ostrander Daisy 35" || fail "Alt-F7 marked a printer"
key M-F7                     # Alt-F7 on Daisy 15: unmarked again
wait_for_unmarked "Ostrander Daisy 15"
key F7                       # and marked once more, for the double-check
wait_for_marked "Ostrander Daisy 15"
key Escape
wait_for_text "Select Manufacturer:"
key Escape
wait_for_text "$menu"
key Escape
wait_for_text "You have 1 driver marked"
key q
wait_done
pane | grep -q "EXIT=0" || fail "drvset did not end with 0"
echo "pick lists: ok"
