#!/usr/bin/env bash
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
