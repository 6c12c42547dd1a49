#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The destination cannot take the library: a disk that fills (a 16 KB file system of its
# own, where user and mount namespaces allow one) and a file-size limit (ulimit -f, always).
# Each ends with 16 after the failed write is named and a key pressed, and the library
# installed before is still there, byte for byte, with nothing beside it.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

# The library installed before: one printer, written by a run from a response file.
echo "1 Enter F7 Esc Esc 3 Enter Esc" >"$work/one.keys"
(cd "$work" && DRVSET_KEYS=one.keys "$bin" DEMO.CTL DEMO DEMO.ZRL src/ dest/ </dev/null >/dev/null 2>&1) ||
  [ $? = 32 ] || fail "the first library was not written"
mv "$work/dest/DEMO.ZRL" "$work/old.zrl"

# Installs everything over the old library (the install-all form keeps it until the new one
# is complete) in the pane; the command around drvset fills dest/ and records it afterwards.
install_all_fails() {
  local wrap=$1
  cleanup_tmux
  rm -f "$work/after.txt"
  start_in_tmux "cd $work && $wrap"
  wait_for_text "PRINTER NOT SUPPORTED: \(Ostrander Ostrander Plotter 1\)"
  key Enter
  wait_for_text "DOS ERROR on last driver file write: aborting library creation\."
  wait_for_text "Press any key to continue\.\.\."
  key Enter
  expect_exit 16
  pane | grep -q "^drvset: DOS ERROR on last driver file write: library not created" ||
    fail "the reason is not left on the terminal"
  [ "$(cat "$work/after.txt")" = "$(cd "$work" && sha1sum old.zrl | sed 's/old.zrl/DEMO.ZRL/')" ] ||
    fail "dest afterwards: $(cat "$work/after.txt")"
}

run="$bin DEMO.CTL -DEMO DEMO.ZRL src/ dest/"
record='s=$?; (cd dest && sha1sum * >../after.txt); exit $s'

if unshare -rm sh -c "mount -t tmpfs -o size=16k tmpfs '$work/dest'" 2>/dev/null; then
  install_all_fails "unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs dest && cp old.zrl dest/DEMO.ZRL && $run; $record'"
  echo "disk full: ok"
else
  echo "disk full: no mount namespace here, only the file-size limit is tried"
fi

install_all_fails "sh -c 'cp old.zrl dest/DEMO.ZRL && ulimit -f 20 && $run; $record'"
echo "file-size limit: ok"
