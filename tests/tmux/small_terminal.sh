#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A terminal smaller than 80 x 25 shows a notice instead of a cut screen; once it is made
# large enough the screen comes back whole.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

start_in_tmux "cd $work && $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/"
wait_for_text "$menu"
tmux_cmd resize-window -x 60 -y 20
wait_for_text "needs a terminal of at least 80 x 25"
tmux_cmd resize-window -x 80 -y 25
wait_for_text "$menu"
pane | grep -q "╔╣ Main Menu ╠" || fail "the menu did not come back"
tmux_cmd send-keys Escape
wait_done
pane | grep -q "EXIT=0" || fail "drvset did not end with 0"
echo "small terminal: ok"

# A terminal of 80 x 24 from the start: the keys that would write the library (1, Alt-M,
# Esc, 3, and Enter for the plotter's notice) are refused while the notice shows; once it
# is large enough the menu is back and nothing has been written.
fresh_tmux
TMUX_ROWS=24 start_in_tmux "cd $work && $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/"
wait_for_text "needs a terminal of at least 80 x 25; this one is 80 x 24"
for k in 1 M-m Escape 3 Enter Enter; do
  tmux_cmd send-keys "$k"
  sleep 0.1
done
sleep 0.5
[ -z "$(ls -A "$work/dest")" ] || fail "keys typed while too small wrote $(ls -A "$work/dest")"
pane | grep -q "needs a terminal of at least 80 x 25" || fail "the notice went away"
tmux_cmd resize-window -x 80 -y 25
wait_for_text "Press \[1\] \[2\] \[3\] to continue"
tmux_cmd send-keys Escape
expect_exit 0
[ -z "$(ls -A "$work/dest")" ] || fail "dest holds $(ls -A "$work/dest")"
echo "keys while too small: ok"

# Too small, Ctrl-C is the way out: an interrupt, 128 + SIGINT, and nothing written.
fresh_tmux
TMUX_ROWS=24 start_in_tmux "cd $work && $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/"
wait_for_text "Ctrl-C leaves\."
tmux_cmd send-keys C-c
expect_exit 130
[ -z "$(ls -A "$work/dest")" ] || fail "dest holds $(ls -A "$work/dest")"
echo "ctrl-c while too small: ok"
