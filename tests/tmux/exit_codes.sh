#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every way a person at the terminal ends a run that the batch file around it tells apart,
# one run each on a fresh demo: the status, the reason left readable on the terminal, the
# terminal back on its normal screen, and no temporary file in the destination or in TMP.
# (32 is the whole install of full_install.sh, 16 the full disk of disk_full.sh, 1 for the
# usage screen usage_screen.sh.)
. "$(dirname "$0")/lib.bash"

demo_run() { start_in_tmux "cd $work/demo && TMP=$work/tmp $bin $*"; }

# A key typed while the catalogue loads offers the pause; any other key than Ctrl-C goes on,
# and ESC at the menu with nothing marked ends with 0.
case_0() {
  demo_run DEMO.CTL DEMO DEMO.ZRL src/ dest/
  key q
  wait_for_text "PAUSE: Press \^C to exit, any other key to continue\.\."
  key Enter
  wait_for_text "$menu"
  key Escape
}

case_1() {
  demo_run NOPE DEMO DEMO.ZRL src/ dest/
  wait_for_text "CONTROL FILE NOT FOUND: src/NOPE.CTL"
  key Enter
}

# Ctrl-C at the pause, typed while a control file of 100,000 printers loads.
case_2() {
  {
    echo '.VENDOR "Bulk"'
    echo '.PRINTERS'
    seq 1 100000 | awk '{ printf "\"Bulk printer %d\" \"QM9.GPD\"\r\n", $1 }'
    echo '.ENDLIST'
  } >"$work/demo/src/BIG.CTL"
  demo_run BIG.CTL DEMO DEMO.ZRL src/ dest/
  key q
  wait_for_text "PAUSE: Press \^C to exit, any other key to continue\.\."
  key C-c
}

# ESC when the second diskette is asked for.
case_3() {
  rm "$work/demo/src2/PRNDISKB.SLB"
  demo_run DEMO.CTL PRNDISK DEMO.ZRL src2/ dest/
  wait_for_text "$menu"
  key 1
  wait_for_text "Select Manufacturer:"
  key M-m
  wait_for_marked "Tessel"
  key Escape
  wait_for_text "$menu"
  key 3
  wait_for_text "PRINTER NOT SUPPORTED"
  key Enter
  wait_for_text "Press any key when ready to proceed\."
  key Enter
  wait_for_text "Press ESC to abort, any other key when ready\."
  key Escape
}

# A source path too long to name the library's volumes.
case_4() {
  demo_run DEMO.CTL DEMO DEMO.ZRL "$(printf 'S%.0s' $(seq 1 72))/" dest/
  wait_for_text "SOURCE DRIVER LIBRARY NOT FOUND:"
  key Enter
}

# The destination directory lies under a regular file.
case_6() {
  echo "not a directory" >"$work/demo/plain"
  demo_run DEMO.CTL DEMO DEMO.ZRL src/ plain/
  wait_for_text "$menu"
  mark_first_and_install
}

case_14() {
  printf '.VENDOR "Acme"\r\n.PRINTERS\r\n"A-1" "A1.GPD"\r\n.FROBNICATE 3\r\n.ENDLIST\r\n' \
    >"$work/demo/src/BAD.CTL"
  demo_run BAD.CTL DEMO DEMO.ZRL src/ dest/
  wait_for_text "Command not recognized: \.FROBNICATE 3"
  key Enter
}

# What stays readable on the terminal once it is restored.
declare -A reason=(
  [1]="^CONTROL FILE NOT FOUND: src/NOPE.CTL"
  [4]="^SOURCE DRIVER LIBRARY NOT FOUND: S+$"
  [6]="^drvset: ERROR OPENING DESTINATION FILE: plain/DEMO.ZRL"
  [14]="^Aborted on control file command error"
)

for status in 0 1 2 3 4 6 14; do
  cleanup_tmux
  rm -rf "$work/demo" "$work/tmp"
  mkdir -p "$work/tmp"
  make_demo "$work/demo"
  "case_$status"
  expect_exit "$status"
  if [ -n "${reason[$status]:-}" ]; then
    pane | grep -qE "${reason[$status]}" || fail "exit $status: the reason is not left on the terminal"
  fi
  [ "$(tmux_cmd display -p '#{alternate_on}')" = 0 ] || fail "exit $status: still on the alternate screen"
  [ -z "$(ls -A "$work/demo/dest")" ] || fail "exit $status: dest holds $(ls -A "$work/demo/dest")"
  [ -z "$(ls -A "$work/tmp")" ] || fail "exit $status: TMP holds $(ls -A "$work/tmp")"
  echo "exit $status: ok"
done
