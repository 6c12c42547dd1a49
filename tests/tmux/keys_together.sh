#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Keys that reach drvset in one read (here tmux sends two letters in one write, as a paste
# or an SSH link that groups keystrokes does) are one text to typing to find: "ot" finds
# Ostrander and stays there, where the last letter alone would jump to Tessel. A recording
# keeps them together ("&o" before "t"), and its replay comes to the same place.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

start_in_tmux "cd $work && DRVSET_RECORD=$work/rec.keys $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/"
wait_for_text "$menu"
key 1
wait_for_bar "Brightline"
key -l ot
wait_for_text "Find: o "
bar_on "Ostrander" || fail "the bar is not on Ostrander"
if bar_on "Tessel"; then fail "the bar went to Tessel"; fi
key Escape
wait_for_text "$menu"
key Escape
expect_exit 0
grep -qx '&o' "$work/rec.keys" || fail "the recording lacks &o: $(cat "$work/rec.keys")"
[ "$(grep -A1 -x '&o' "$work/rec.keys" | tail -1)" = t ] ||
  fail "the recording has no t after &o: $(cat "$work/rec.keys")"
echo "one read, typing to find: ok"

(cd "$work" && DRVSET_KEYS=rec.keys DRVSET_SCREENS=screens.txt setsid -w "$bin" DEMO.CTL DEMO \
  DEMO.ZRL src/ dest/ </dev/null >/dev/null 2>&1) || fail "the replay ended with $?"
grep -q '╚═ Find: o ═' "$work/screens.txt" || fail "the replay never showed the text o"
if grep -q 'Find: t ' "$work/screens.txt"; then fail "the replay found t alone"; fi
echo "the replay: ok"
