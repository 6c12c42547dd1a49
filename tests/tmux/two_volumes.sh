#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# An install from the library split over two "diskettes" when the second is not in: the
# installer asks for it, the person puts it in while the prompt waits and presses a key,
# and the install goes on to the same files a one-volume library gives; exit 32.
. "$(dirname "$0")/lib.bash"
make_demo "$work"
mv "$work/src2/PRNDISKB.SLB" "$work/away.slb"

start_in_tmux "cd $work && $bin DEMO.CTL PRNDISK DEMO.ZRL src2/ dest/"
wait_for_text "$menu"
key 1
wait_for_text "Select Manufacturer:"
key M-m                      # every printer, the plotter without a driver too
wait_for_marked "Tessel"
key Escape
wait_for_text "$menu"
key 3
wait_for_text "PRINTER NOT SUPPORTED: \(Ostrander Ostrander Plotter 1\)"
key Enter
wait_for_text "The installation procedure may require a number of disk swaps\."
key Enter
wait_for_text "Press ESC to abort, any other key when ready\."
pane | grep -q "Please insert DEMO PRINT DISK B in drive src2/" || fail "the prompt names no disk B"
mv "$work/away.slb" "$work/src2/PRNDISKB.SLB"
key Enter
wait_for_text "Press any key to continue\.\.\."
key Enter
wait_for_text "$menu"
key Escape
expect_exit 32

lib="$work/dest/DEMO.ZRL"
[ "$(ls "$work/dest")" = DEMO.ZRL ] || fail "dest holds $(ls "$work/dest")"
"$build/flib" check "$lib" >/dev/null || fail "flib check: $("$build/flib" check "$lib" 2>&1)"
"$build/flib" extract "$lib" "$work/out" >/dev/null
[ "$(ls "$work/out" | wc -l)" = 17 ] || fail "the library holds $(ls "$work/out" | tr '\n' ' ')"
for f in "$work"/out/*.GPD "$work"/out/*.WID; do
  cmp -s "$f" "$work/files/$(basename "$f")" || fail "$(basename "$f") differs from the demo's"
done
echo "two volumes: ok"
