#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Under a locale whose character set is not UTF-8 the frames are drawn with the terminal's
# own line-drawing set and no byte goes out that the locale cannot read: nothing 8-bit under
# C (ASCII), and under Latin-1 its letters but none of the bytes 0x80-0x9F, which an 8-bit
# terminal takes for control characters. Everything drvset sends is captured raw.
. "$(dirname "$0")/lib.bash"
make_demo "$work"
# A vendor whose name holds e acute (0x82 in the PC's character set).
printf '.VENDOR "Caf\x82 Print"\r\n.PRINTERS\r\n"Caf\x82 1" "BL300.GPD"\r\n.ENDLIST\r\n' >"$work/src/CAFE.CTL"

# The pick lists open and are left again; the raw bytes of the run are in $work/raw.
run_captured() {
  fresh_tmux
  rm -f "$work/raw"
  TMUX_RAW=$work/raw start_in_tmux "cd $work && $1 $bin CAFE.CTL DEMO DEMO.ZRL src/ dest/"
  wait_for_text "Press \[1\] \[2\] \[3\] to continue"
  key 1
  wait_for_text "Press .*to select all"
  key Escape
  sleep 0.3
  key Escape
  expect_exit 0
}
has_bytes() { LC_ALL=C grep -q "$1" "$work/raw"; }
# The line-drawing set is switched to with ESC ( 0, or with SO once ESC ) 0 has named it.
line_drawing() { has_bytes $'\e(0' || has_bytes $'\x0e'; }

run_captured "LC_ALL=C"
line_drawing || fail "C: no line-drawing set"
if has_bytes $'[\x80-\xff]'; then fail "C: 8-bit bytes went out"; fi
echo "C locale: ok"

mkdir "$work/loc"
if localedef -i en_US -f ISO-8859-1 "$work/loc/en_US.ISO-8859-1" >/dev/null 2>&1 ||
  [ -d "$work/loc/en_US.ISO-8859-1" ]; then
  run_captured "LOCPATH=$work/loc LC_ALL=en_US.ISO-8859-1"
  line_drawing || fail "Latin-1: no line-drawing set"
  has_bytes $'Caf\xe9 Print' || fail "Latin-1: the vendor's name is not in Latin-1"
  if has_bytes $'[\x80-\x9f]'; then fail "Latin-1: a byte that an 8-bit terminal takes for a control"; fi
  echo "Latin-1 locale: ok"
else
  echo "Latin-1 locale: skipped (no localedef)"
fi

# Under UTF-8 as before: the frames are the PC's own double lines.
run_captured ""
has_bytes $'\xe2\x95\x94' || fail "UTF-8: no double-line corner"
has_bytes $'Caf\xc3\xa9 Print' || fail "UTF-8: the vendor's name is not in UTF-8"
echo "UTF-8 locale: ok"
