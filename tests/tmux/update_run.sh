#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# An update run in a terminal over an installed library: the installed printer is marked
# again and shown as updated, the image of the installed library waits in TMP (without a
# name) while the library is replaced, and the new library takes the update's files and the rest from the
# installed one; the image is gone afterwards; exit 32.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

# Installed: Brightline Laser 300 with BLPORT.WID and BLLAND.WID.
echo "1 Enter F7 Esc Esc 3 Enter Esc" >"$work/one.keys"
(cd "$work" && DRVSET_KEYS=one.keys "$bin" DEMO.CTL DEMO DEMO.ZRL src/ dest/ </dev/null >/dev/null 2>&1) ||
  [ $? = 32 ] || fail "the installed library was not written"
# The update: a new BL300.GPD and BLPORT.WID, with its control file inside.
mkdir "$work/upd" "$work/tmp"
printf '.VENDOR "Brightline"\r\n.PRINTERS\r\n"Brightline Laser 300" "BL300.GPD" .PROFMSG "BL300 laser"\r\n.ENDLIST\r\n' \
  >"$work/upd/UPD.CTL"
{ head -c 3000 "$work/files/BL300.GPD"; echo "updated driver"; } >"$work/upd/BL300.GPD"
printf 'Width table BLPORT.WID, updated\r\n\x1a' >"$work/upd/BLPORT.WID"
(cd "$work/upd" && "$build/flib" create ../src/UPD.SLB UPD.CTL BL300.GPD BLPORT.WID >/dev/null)
# The update library takes the source library's place, so the control file is a file.
cp "$work/files/DEMO.CTL" "$work/src/"

start_in_tmux "cd $work && TMP=$work/tmp $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/ NULL UPD UPD"
wait_for_text "2 - Auto-select: Mark all drivers in current library\."
key 2
wait_for_text "$menu"
key 1
wait_for_text "Select Manufacturer:"
wait_for_text "║ - Brightline \*  \(UPDATE\)"
# Only what the update concerns is left to choose from.
if pane | grep -qE "║ - (Ostrander|Quillmark|Tessel)"; then fail "vendors outside the update are offered"; fi
wait_for_text "║ - Brightline Laser 300 \*  \(UPDATE\)"
wait_for_marked "Brightline Laser 300"
key Escape
wait_for_text "$menu"
key 3
wait_for_text "2 - Delete the existing library and create a new library"
# The image has no name in TMP: it is read through drvset's own descriptor.
pid=$(pgrep -f "^$bin DEMO.CTL DEMO DEMO.ZRL src/ dest/ NULL UPD UPD") || fail "no drvset running"
image=$(unnamed_open "$pid" "$work/tmp")
[ "$(wc -l <<<"$image")" = 1 ] && [ -n "$image" ] || fail "no image of the installed library in TMP"
cmp -s "$image" "$work/dest/DEMO.ZRL" || fail "the image differs from the library"
[ -z "$(ls -A "$work/tmp")" ] || fail "the image has a name in TMP: $(ls -A "$work/tmp")"
key 2
wait_for_text "Press any key to continue\.\.\."
key Enter
wait_for_text "$menu"
key Escape
expect_exit 32

[ -z "$(ls -A "$work/tmp")" ] || fail "TMP holds $(ls -A "$work/tmp")"
[ "$(ls -A "$work/dest")" = DEMO.ZRL ] || fail "dest holds $(ls -A "$work/dest")"
lib="$work/dest/DEMO.ZRL"
"$build/flib" check "$lib" >/dev/null || fail "flib check: $("$build/flib" check "$lib" 2>&1)"
"$build/flib" extract "$lib" "$work/out" >/dev/null
cmp -s "$work/out/BL300.GPD" "$work/upd/BL300.GPD" || fail "BL300.GPD is not the update's"
cmp -s "$work/out/BLPORT.WID" "$work/upd/BLPORT.WID" || fail "BLPORT.WID is not the update's"
cmp -s "$work/out/BLLAND.WID" "$work/files/BLLAND.WID" || fail "BLLAND.WID is not the installed one"
echo "update run: ok"
