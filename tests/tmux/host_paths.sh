#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A destination whose name is UTF-8 shows as it was typed at a UTF-8 terminal, letters the
# PC's code page lacks (l with stroke, z acute) included, and under LANG=C (ASCII) with a '?'
# for each byte the locale cannot read: never as the PC's characters of its bytes
# ("korv├⌐n").
. "$(dirname "$0")/lib.bash"
make_demo "$work"
dest="korvén-łódź/"
mkdir "$work/$dest"
(cd "$work" && DRVSET_KEYS=/dev/null "$bin" DEMO.CTL -DEMO DEMO.ZRL src/ "$dest" </dev/null >/dev/null 2>&1) ||
  [ $? = 32 ] || fail "the library was not installed"

# The installed library's dialog names the destination; 1 goes on to the menu, ESC leaves.
shows_destination() {  # locale, the destination as the pane should show it
  fresh_tmux
  start_in_tmux "cd $work && LC_ALL=$1 $bin DEMO.CTL DEMO DEMO.ZRL src/ $dest"
  wait_for_text "1 - Select all drivers manually"
  pane | grep -qF " Current library: $2DEMO.ZRL" || fail "$1: the destination is not shown as $2"
  key 1
  wait_for_text "$menu"
  key Escape
  expect_exit 0
  echo "$1: ok"
}
shows_destination C.UTF-8 "korvén-łódź/"
shows_destination C "korv??n-????d??/"
