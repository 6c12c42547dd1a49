#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The usage screen stays on the terminal after drvset ends, the shell's prompt below it.
. "$(dirname "$0")/lib.bash"

start_in_tmux "$bin"
wait_done
expect_row 0 "                      KORVEN Library/Driver Install v2.41"
expect_row 1 ""
expect_row 2 "Syntax for use:                                   (params 6,7,8 are optional)"
expect_row 4 " (1) DRVSET  ctlfile  srclib  dstlib  srcpath  dstpath  ver  updctl  updlib"
expect_row 10 "   listfile = path\\name of listing file - default = DRVSDATA.TXT"
expect_row 21 " DEFAULT EXTENTS: ctlfile.CTL  srclib.SLB  dstlib.ZRL updctl.CTL updlib.SLB"
# drvset left the cursor at row 22, column 1: the shell's next output starts there.
expect_row 22 " EXIT=1"
echo "usage screen: ok"

# A usage error: the screen stays whole, and the reason follows it on a line of its own (on
# standard error), the path as it was typed, never as the PC's characters of its bytes.
mkdir "$work/korvén"
fresh_tmux
start_in_tmux "cd $work && $bin C S D.ZRL src/ korvén"
wait_done
pane | grep -qxF "        ERROR: Parameter 5 is a directory: write it as korvén/" ||
  fail "the usage screen does not show the path as typed"
after=$(pane | grep -A2 -F " DEFAULT EXTENTS:" | sed 's/ *$//')
[ "$after" = " DEFAULT EXTENTS: ctlfile.CTL  srclib.SLB  dstlib.ZRL updctl.CTL updlib.SLB
ERROR: Parameter 5 is a directory: write it as korvén/
EXIT=1" ] || fail "the reason does not follow the usage screen on a line of its own: $after"
echo "usage error: ok"
