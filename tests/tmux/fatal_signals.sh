#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The signals that end a process at once (here SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE) leave the
# terminal as it was before drvset started (mode, normal screen, cursor shown), take this
# run's temporary image with them, and end the run as the signal does (128 + n).
. "$(dirname "$0")/lib.bash"
make_demo "$work"

# An update run over an installed library waits at the existing library's question with
# the library's image in TMP.
echo "1 Enter F7 Esc Esc 3 Enter Esc" >"$work/one.keys"
(cd "$work" && DRVSET_KEYS=one.keys "$bin" DEMO.CTL DEMO DEMO.ZRL src/ dest/ </dev/null >/dev/null 2>&1) ||
  [ $? = 32 ] || fail "the installed library was not written"
installed=$(sha1sum <"$work/dest/DEMO.ZRL")
mkdir "$work/upd" "$work/tmp"
printf '.VENDOR "Brightline"\r\n.PRINTERS\r\n"Brightline Laser 300" "BL300.GPD"\r\n.ENDLIST\r\n' \
  >"$work/upd/UPD.CTL"
cp "$work/files/BL300.GPD" "$work/upd/"
(cd "$work/upd" && "$build/flib" create ../src/UPD.SLB UPD.CTL BL300.GPD >/dev/null)
cp "$work/files/DEMO.CTL" "$work/src/"

# sh, not an interactive shell, around drvset: it would put the terminal's mode right
# itself. The mode before and after, and the status, go to files.
cat >"$work/run.sh" <<SCRIPT
cd $work
stty -g >$work/mode.before
TMP=$work/tmp $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/ NULL UPD UPD
echo \$? >$work/status
stty -g >$work/mode.after
SCRIPT

for sig in QUIT USR1 ALRM PIPE; do
  fresh_tmux
  rm -f "$work/status" "$work/mode.before" "$work/mode.after"
  start_in_tmux "sh $work/run.sh"
  wait_for_text "2 - Auto-select: Mark all drivers in current library\."
  key 2
  wait_for_text "Press \[1\] \[2\] \[3\] to continue"
  key 3
  wait_for_text "2 - Delete the existing library and create a new library"
  pid=$(pgrep -f "^$bin DEMO.CTL DEMO DEMO.ZRL") || fail "$sig: no drvset to signal"
  [ "$(unnamed_open "$pid" "$work/tmp" | wc -l)" = 1 ] || fail "$sig: no image in TMP"
  kill "-$sig" "$pid"
  expect_exit 0
  [ "$(cat "$work/status")" = $((128 + $(kill -l "$sig"))) ] || fail "$sig: status $(cat "$work/status")"
  cmp -s "$work/mode.before" "$work/mode.after" || fail "$sig: the terminal's mode was not restored"
  [ "$(tmux_cmd display -p '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
    fail "$sig: alternate screen or hidden cursor left behind"
  [ -z "$(ls -A "$work/tmp")" ] || fail "$sig: TMP holds $(ls -A "$work/tmp")"
  [ "$(sha1sum <"$work/dest/DEMO.ZRL")" = "$installed" ] || fail "$sig: the installed library changed"
  # The lock file may stay (a lock left by a killed run stops nobody); a library half
  # written may not.
  [ ! -e "$work/dest/ZRLNEW@.\$\$\$" ] || fail "$sig: the new library's temporary file is left"
  echo "SIG$sig: ok"
done
