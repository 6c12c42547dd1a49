#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Long pick lists in a real terminal: 313 vendors and one vendor with 601 printers, reached
# with Home, End and typing to find; the typed text stands in the active list's bottom
# frame line, the key help and the info strip stay as they are, and the arrows still work.
# A recording of the session marks the pause that began a new text.
. "$(dirname "$0")/lib.bash"

mkdir -p "$work/src" "$work/dest"
words="Acme Baker Carter Delta Eagle Falcon Gannet Heron Ibis Jackdaw Kestrel Linnet Merlin
Nightjar Osprey Pipit Quail Raven Swift Tern Upland Vireo Wren Xenops Yellowlegs Zebrafinch"
{
  printf '.INFO_MESSAGE 1\r\nThe last printer of the list.\r\n.ENDMSG\r\n'
  for i in $(seq -w 0 11); do
    for w in $words; do printf '.VENDOR "%s %s"\r\n.PRINTERS\r\n"%s P1" "D.GPD"\r\n' "$w" "0$i" "$w"; done
  done
  printf '.VENDOR "Omnibus"\r\n.PRINTERS\r\n'
  for k in $(seq -w 0 599); do printf '"Model 0%s" "D.GPD"\r\n' "$k"; done
  printf '"Zeta last" "D.GPD" .INFOMSG 1\r\n.ENDLIST\r\n'
} >"$work/src/LONG.CTL"
printf 'GPD\r\n\x1a' >"$work/D.GPD"
(cd "$work" && "$build/flib" create src/LONG.SLB D.GPD >/dev/null)

# Keys typed as a person types them: the terminal's keys one at a time, a little apart.
typed() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    key -l "${1:i:1}"
    sleep 0.15
  done
}
frame_row() { pane_row 16; }
help_rows() { pane | sed -n '20,24p'; }
no_text() { ! pane | grep -q "$1"; }

start_in_tmux "cd $work && DRVSET_RECORD=$work/rec.keys $bin LONG.CTL LONG LONG.ZRL src/ dest/"
wait_for_text "$menu"
key 1
wait_for_bar "Acme 000"
help=$(help_rows)
key End
wait_for_bar "Zebrafinch 011"
wait_for_text "║ - Zebrafinch P1"
key Home
wait_for_bar "Acme 000"

typed kes
wait_for_bar "Kestrel 000"
wait_for_text "║ - Kestrel P1"
frame_row | grep -q '^╚═ Find: kes ═' || fail "the typed text is not in the vendor frame"
[ "$(help_rows)" = "$help" ] || fail "the key help changed"
# A pause of more than a second ends the text, and the frame line is whole again.
wait_until "the typed text stayed" no_text "Find:"
typed k
wait_for_bar "Kestrel 001"
key Down
wait_for_bar "Kestrel 002"

typed om
wait_for_bar "Omnibus"
key Enter
wait_for_bar "Model 0000"
printer_help=$(help_rows)
key End
wait_for_bar "Zeta last"
wait_for_text "The last printer of the list."
pane_row 4 | grep -q '║ - Omnibus .*║ - Model 0589 ' || fail "End did not show the last page"
key Home
wait_for_bar "Model 0000"
wait_until "the strip stayed" no_text "The last printer"
typed "model 045"
wait_for_bar "Model 0450"
pane_row 16 | grep -q '╚═ Find: model 045 ═' || fail "the typed text is not in the printer frame"
frame_row | grep -q '^╚══════' || fail "the vendor frame shows a text"
[ "$(help_rows)" = "$printer_help" ] || fail "the key help changed"
typed q                      # no printer begins with "model 045q": the bar stays
sleep 0.3
bar_on "Model 0450" || fail "the bar moved on a text that fits nothing"
key Up
wait_for_bar "Model 0449"
key Escape
wait_for_text "Select Category:"
key Escape
wait_for_text "$menu"
key Escape
expect_exit 0
# The recording tells the pause between the two texts, so that a replay, whose keys follow
# each other at once, finds what was found here.
recorded=$(grep -v '^#' "$work/rec.keys" | tr -d '@' | tr '\n' ' ')
case "$recorded" in
  *" k e s Pause k Down o m Enter "*) ;;
  *) fail "recorded '$recorded'" ;;
esac
echo "long lists: ok"
