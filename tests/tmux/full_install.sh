#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A whole install as a person does it: mark printers of two vendors in the pick lists, list
# the selection, install, leave. The library holds the drivers and width tables they need,
# each once and byte for byte as the demo made it, and checks clean; exit 32.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

start_in_tmux "cd $work && $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/"
wait_for_text "$menu"
key 1
wait_for_text "Select Manufacturer:"
wait_for_text "║ - Brightline Laser 300"
key Enter
wait_for_bar "Brightline Laser 300"
key F7                       # Laser 300; the bar moves on to Laser 600
wait_for_marked "Brightline Laser 300"
key F7
wait_for_marked "Brightline Laser 600"
key Escape
wait_for_text "Select Manufacturer:"
key Down
wait_for_text "║ - Ostrander Daisy 15"
key Enter
wait_for_bar "Ostrander Daisy 15"
key Down                     # Daisy 35 shares Daisy 15's driver
wait_for_bar "Ostrander Daisy 35"
key F7
wait_for_marked "Ostrander Daisy 35"
key Escape
wait_for_text "Select Manufacturer:"
key Escape
wait_for_text "$menu"

key 2
wait_for_text "To continue, press any key."
for p in "Brightline Brightline Laser 300" "Brightline Brightline Laser 600" \
  "Ostrander Ostrander Daisy 35"; do
  pane | grep -q -- "- $p" || fail "the selection does not list $p"
done
[ "$(pane | grep -c '║ - ')" = 3 ] || fail "the selection lists other printers"
key Enter
wait_for_text "$menu"

key 3
wait_for_text "Press any key to continue\.\.\."
pane | grep -q "Installing Driver Library" || fail "no install window"
pane | grep -q "Writing file to library: OSELITE.WID" || fail "a width table was not written"
key Enter
wait_for_text "$menu"
key Escape                   # a library was written: no double-check
expect_exit 32

lib="$work/dest/DEMO.ZRL"
[ "$(ls "$work/dest")" = DEMO.ZRL ] || fail "dest holds $(ls "$work/dest")"
"$build/flib" check "$lib" >/dev/null || fail "flib check: $("$build/flib" check "$lib" 2>&1)"
names=$("$build/flib" list "$lib" | awk '{print $1}' | sort | tr '\n' ' ')
[ "$names" = "!!ZRLPRT.DAT BL300.GPD BL600.GPD BLLAND.WID BLPORT.WID OSD15.GPD OSELITE.WID OSPICA.WID " ] ||
  fail "the library holds $names"
"$build/flib" extract "$lib" "$work/out" >/dev/null
for f in "$work"/out/*; do
  name=$(basename "$f")
  [ "$name" = '!!ZRLPRT.DAT' ] && continue
  cmp -s "$f" "$work/files/$name" || fail "$name differs from the demo's"
done
# The control document names each printer with its driver.
grep -q "OSD15.GPD" "$work/out/!!ZRLPRT.DAT" || fail "the document lacks Daisy 35's driver"
echo "full install: ok"
