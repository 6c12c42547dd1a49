#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Output redirected from an interactive shell (| tee, > file): the screens go to the
# controlling terminal, as full-screen programs do, and the run is no batch run.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

# Through tee: the menu shows and takes keys; drvset's own status is the one printed.
start_in_tmux "cd $work && $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/ | tee $work/log; (exit \${PIPESTATUS[0]})"
wait_for_text "$menu"
pane | grep -q "╔╣ Main Menu ╠" || fail "tee: no menu"
key 1
wait_for_text "Select Manufacturer:"
key Escape
wait_for_text "$menu"
key Escape
expect_exit 0
[ "$(tmux_cmd display -p '#{alternate_on}')" = 0 ] || fail "tee: still on the alternate screen"
[ ! -s "$work/log" ] || fail "tee: the screens went to the pipe: $(head -c 200 "$work/log")"
echo "| tee: ok"

# Standard output and error into files, standard input from nowhere: still the terminal.
fresh_tmux
start_in_tmux "cd $work && $bin DEMO.CTL -DEMO DEMO.ZRL src/ dest/ >$work/out 2>$work/err </dev/null"
wait_for_text "PRINTER NOT SUPPORTED: \(Ostrander Ostrander Plotter 1\)"
key Enter
expect_exit 32
[ "$(ls -A "$work/dest")" = DEMO.ZRL ] || fail "> file: dest holds $(ls -A "$work/dest")"
[ ! -s "$work/out" ] || fail "> file: the screens went to the file"
echo "> file: ok"

# The usage screen, which stays after the run, goes to the file as plain text.
fresh_tmux
start_in_tmux "$bin >$work/usage"
expect_exit 1
grep -q "^ (1) DRVSET  ctlfile  srclib  dstlib  srcpath  dstpath  ver  updctl  updlib$" "$work/usage" ||
  fail "the usage text is not in the file"
if LC_ALL=C grep -q $'\e' "$work/usage"; then fail "the usage file holds escape sequences"; fi
echo "usage > file: ok"
