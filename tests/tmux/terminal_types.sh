#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A terminal that cannot show the screens (no cursor addressing, a type nobody knows, no
# TERM at all) is refused before anything is drawn or written, with a message that names
# TERM and a status of its own (97); --help needs no terminal type.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

declare -A said=(
  [dumb]="the terminal TERM=dumb cannot place the cursor"
  [no-such-terminal]="TERM=no-such-terminal is a terminal type this system does not know"
  [empty]="TERM is empty or not set"
)
for t in dumb no-such-terminal empty; do
  fresh_tmux
  value=$t
  [ "$t" = empty ] && value=
  start_in_tmux "cd $work && TERM='$value' $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/ 2>$work/err.txt"
  expect_exit 97
  grep -q "^drvset: ${said[$t]}" "$work/err.txt" || fail "TERM=$value: stderr says $(cat "$work/err.txt")"
  # Nothing was drawn: the pane holds the command's line and the status only.
  if pane | grep -q "KORVEN"; then fail "TERM=$value: a screen was drawn"; fi
  [ "$(tmux_cmd display -p '#{alternate_on}')" = 0 ] || fail "TERM=$value: on the alternate screen"
  [ -z "$(ls -A "$work/dest")" ] || fail "TERM=$value: dest holds $(ls -A "$work/dest")"
  echo "TERM=$value: ok"
done

fresh_tmux
start_in_tmux "TERM=dumb $bin --help | head -1"
expect_exit 0
pane | grep -q "KORVEN Library/Driver Install v2.41" || fail "--help under TERM=dumb"
echo "--help under TERM=dumb: ok"
