#!/usr/bin/env bash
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
