#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A terminal without an alternate screen (vt100) keeps what was drawn on it after the
# program ends: the run clears it on its way out, as it clears its own screen, so that the
# shell's prompt starts on a line of its own, never on the frame of the last window. So
# does the end by a signal, through the exit routine (SIGTERM) or its handler (SIGUSR1).
. "$(dirname "$0")/lib.bash"
make_demo "$work"

for how in Escape TERM USR1; do
  fresh_tmux
  start_in_tmux "cd $work && TERM=vt100 bash -c 'echo \$\$ >$work/pid; exec $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/'"
  wait_for_text "$menu"
  case $how in
    Escape) key Escape; status=0 ;;
    TERM) kill -TERM "$(cat "$work/pid")"; status=143 ;;
    USR1) kill -USR1 "$(cat "$work/pid")"; status=138 ;;
  esac
  expect_exit $status
  # The status line the shell printed after drvset stands alone on its row.
  row=$(pane | grep 'EXIT=' | tail -1)
  [[ $row =~ ^EXIT=[0-9]+\ *$ ]] || fail "$how: the line after the run is '$row'"
  if pane | grep -qE 'KORVEN|Main Menu|[┌┐└┘─]'; then fail "$how: the last screen stayed"; fi
  echo "TERM=vt100, $how: ok"
done
