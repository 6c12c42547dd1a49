#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The demo as scripts/demo starts it (demo/run): a run that leaves the menu without writing,
# and one that installs (drvset's 32), both end with 0 and say what happened; a run that
# fails (ESC at the disk prompt of a missing library, drvset's 3) ends with drvset's code.
. "$(dirname "$0")/lib.bash"
# demo/run takes a build directory: the binary and the demo made in it.
mkdir -p "$work/build"
ln -s "$bin" "$work/build/drvset"
make_demo "$work/build/demo"
run="$(cd "$(dirname "$0")/../.." && pwd)/demo/run $work/build"
# Each run in a server of its own: one just killed may still hold the old socket.
next_server() {
  cleanup_tmux
  TMUX_SOCK="drvset-test-$$-$RANDOM"
}

start_in_tmux "$run"
wait_for_text "$menu"
key Escape
expect_exit 0
pane | grep -q "demo: ended without writing a library (drvset exit code 0)" ||
  fail "no word of a run that wrote nothing"
next_server

start_in_tmux "$run"
wait_for_text "$menu"
mark_first_and_install
wait_for_text "Press any key to continue"
key Enter
wait_for_text "$menu"
key Escape
expect_exit 0
pane | grep -q "demo: library written (drvset exit code 32)" ||
  fail "no word of the library written"
[ -f "$work/build/demo/dest/DEMO.ZRL" ] || fail "no library in dest/"
next_server

rm "$work/build/demo/src/DEMO.SLB"
start_in_tmux "$run"
wait_for_text "Press any key when ready to proceed"
key Enter
wait_for_text "DIFFERENT DISK REQUIRED"
key Escape
expect_exit 3
echo "demo run: ok"
