#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# SIGTERM while drvset waits for a key ends the run through its exit routine: the terminal
# is back on its normal screen and the status is 128 + 15.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

start_in_tmux "cd $work && $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/"
wait_for_text "$menu"
pkill -TERM -f "^$bin DEMO.CTL DEMO DEMO.ZRL" || fail "no drvset to signal"
wait_done
pane | grep -q "EXIT=143" || fail "the status was not 143"
# The alternate screen is gone: the main menu is no longer shown.
if pane | grep -q "Main Menu"; then fail "the menu is still on the screen"; fi
[ "$(tmux_cmd display -p '#{alternate_on}')" = 0 ] || fail "still on the alternate screen"
echo "signal: ok"
