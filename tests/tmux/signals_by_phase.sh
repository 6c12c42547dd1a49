#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# SIGINT, SIGTERM and SIGHUP in each phase of a run over an installed library: loading the
# catalogue, the main menu, compiling the file list, writing the new library (half of it
# written, the second diskette asked for), and an update run with its image of the
# installed library made. Each ends with 128 + n, the terminal on its normal screen, the
# destination exactly as it was and no temporary file there or in TMP.
. "$(dirname "$0")/lib.bash"

make_demo "$work/base"
# The installed library: Brightline Laser 300.
echo "1 Enter F7 Esc Esc 3 Enter Esc" >"$work/base/one.keys"
(cd "$work/base" && DRVSET_KEYS=one.keys "$bin" DEMO.CTL DEMO DEMO.ZRL src/ dest/ </dev/null >/dev/null 2>&1) ||
  [ $? = 32 ] || fail "the installed library was not written"
# An update library with a driver of its own and its control file.
mkdir "$work/base/upd"
printf '.VENDOR "Brightline"\r\n.PRINTERS\r\n"Brightline Laser 300" "BL300.GPD"\r\n.ENDLIST\r\n' \
  >"$work/base/upd/UPD.CTL"
{ head -c 3000 "$work/base/files/BL300.GPD"; echo "updated"; } >"$work/base/upd/BL300.GPD"
(cd "$work/base/upd" && "$build/flib" create ../src/UPD.SLB UPD.CTL BL300.GPD >/dev/null)
# The update library takes the source library's place, so the control file is a file.
cp "$work/base/files/DEMO.CTL" "$work/base/src/"

# drvset with its process id in $work/pid, in a fresh copy of the demo.
start() {
  cleanup_tmux
  rm -rf "$work/demo" "$work/tmp"
  cp -a "$work/base" "$work/demo"
  mkdir "$work/tmp"
  before=$(tree_state "$work/demo/dest")
  start_in_tmux "cd $work/demo && TMP=$work/tmp bash -c 'echo \$\$ >$work/pid; ${before_start:-} exec $bin $*'"
}

# The installed library: only flag its printers.
to_menu() {
  wait_for_text "2 - Auto-select: Mark all drivers in current library\."
  key 1
  wait_for_text "$menu"
}

# The key is typed before drvset starts, so that it waits at the first look at the keyboard
# however fast the loading goes (typed after start-up it may come once loading is over).
phase_loading() {
  before_start="sleep 0.5;" start DEMO.CTL DEMO DEMO.ZRL src/ dest/
  key q
  wait_for_text "PAUSE: Press \^C to exit, any other key to continue\.\."
}

phase_menu() {
  start DEMO.CTL DEMO DEMO.ZRL src/ dest/
  to_menu
}

phase_compiling() {
  start DEMO.CTL DEMO DEMO.ZRL src/ dest/
  to_menu
  key 1
  wait_for_text "Select Manufacturer:"
  key M-m
  wait_for_marked "Tessel"
  key Escape
  wait_for_text "$menu"
  key 3
  wait_for_text "PRINTER NOT SUPPORTED: \(Ostrander Ostrander Plotter 1\)"
  wait_for_text "Press any key to continue\."
}

# Tessel T-100: its driver on the first diskette, its width table on the second, which is
# taken out while the existing library is asked about.
phase_writing() {
  start DEMO.CTL PRNDISK DEMO.ZRL src2/ dest/
  to_menu
  key 1
  wait_for_text "Select Manufacturer:"
  # One key at a time: a key typed while the last one is still being answered replaces it.
  key Down
  wait_for_text "║ - Ostrander Daisy 15"
  key Down
  wait_for_text "║ - Quillmark QM-9"
  key Down
  wait_for_text "║ - Tessel T-100"
  key Enter
  wait_for_bar "Tessel T-100"
  key F7
  wait_for_marked "Tessel T-100"
  key Escape
  wait_for_text "Select Manufacturer:"
  key Escape
  wait_for_text "$menu"
  key 3
  wait_for_text "2 - Delete the existing library and create a new library"
  mv "$work/demo/src2/PRNDISKB.SLB" "$work/demo/away.slb"
  key 2
  wait_for_text "Press any key when ready to proceed\."
  # The header, index and document are on the disk, without a name; T100.GPD waits in the
  # stream buffer.
  [ "$(unnamed_open "$(cat "$work/pid")" "$work/demo/dest" | xargs -r stat -L -c %s)" -gt 0 ] ||
    fail "no library half-written"
  [ ! -e "$work/demo/dest/ZRLNEW@.\$\$\$" ] || fail "the half-written library has a name"
  key Enter
  wait_for_text "Press ESC to abort, any other key when ready\."
}

# The update, auto-selected: the image of the installed library is in TMP while the
# existing library is asked about.
phase_updating() {
  start DEMO.CTL DEMO DEMO.ZRL src/ dest/ NULL UPD UPD
  wait_for_text "2 - Auto-select: Mark all drivers in current library\."
  key 2
  wait_for_text "$menu"
  key 3
  wait_for_text "2 - Delete the existing library and create a new library"
  [ "$(unnamed_open "$(cat "$work/pid")" "$work/tmp" | wc -l)" = 1 ] ||
    fail "no image of the installed library in TMP"
}

declare -A number=([INT]=2 [TERM]=15 [HUP]=1)
for phase in loading menu compiling writing updating; do
  for sig in INT TERM HUP; do
    "phase_$phase"
    kill -s "$sig" "$(cat "$work/pid")"
    expect_exit $((128 + number[$sig]))
    [ "$(tmux_cmd display -p '#{alternate_on}')" = 0 ] || fail "$phase/$sig: still on the alternate screen"
    [ "$(tree_state "$work/demo/dest")" = "$before" ] ||
      fail "$phase/$sig: dest changed: $(ls -A "$work/demo/dest")"
    [ -z "$(ls -A "$work/tmp")" ] || fail "$phase/$sig: TMP holds $(ls -A "$work/tmp")"
  done
  echo "signals while $phase: ok"
done
