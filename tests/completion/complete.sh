#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The bash completions of drvset and flib, as bash calls them: each command line of the
# table, completed in a directory of our own, offers exactly the words given.
#   complete.sh SOURCE_DIR
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir src2 dest 'with space'
touch DEMO.CTL other.ctl notes.txt DEMO.SLB PRNDISKA.SLB PRNDISKB.SLB DATA.SLB KORVEN.ZRL \
  old.zrl 'with space/X.SLB'
# shellcheck source=/dev/null
source "$root/completion/drvset"
# shellcheck source=/dev/null
source "$root/completion/flib"
# compopt works only inside a completion that readline runs; here it has nothing to set.
compopt() { :; }

failures=0
# expect "COMMAND LINE, the last word being completed (may be empty)" WORD...
expect() {
  local line=$1; shift
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  case ${COMP_WORDS[0]} in
    drvset) _drvset ;;
    flib) _flib ;;
  esac
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sort -u | tr '\n' ' ')
  [ ${#COMPREPLY[@]} -eq 0 ] && got=
  [ $# -eq 0 ] && want=
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$line': offered [$got], expected [$want]" >&2
    failures=$((failures + 1))
  fi
}

# drvset: a control file, then a library (or -L, or the install-all dash), the destination
# library, two directories, nothing for ver, then the update's control file and library.
expect "drvset " DEMO.CTL other.ctl src2 dest 'with space'
expect "drvset --" --help --version
expect "drvset DEMO.CTL " DEMO PRNDISKA PRNDISKB PRNDISK DATA -L src2 dest 'with space'
expect "drvset DEMO.CTL PRN" PRNDISKA PRNDISKB PRNDISK
expect "drvset DEMO.CTL -" -DEMO -PRNDISKA -PRNDISKB -PRNDISK -DATA -L
expect "drvset DEMO.CTL -D" -DEMO -DATA
expect "drvset DEMO.CTL -L " DEMO.CTL other.ctl notes.txt DEMO.SLB PRNDISKA.SLB PRNDISKB.SLB \
  DATA.SLB KORVEN.ZRL old.zrl src2 dest 'with space'
expect "drvset DEMO.CTL DEMO " KORVEN old src2 dest 'with space'
expect "drvset DEMO.CTL DEMO KORVEN.ZRL " src2 dest 'with space'
expect "drvset DEMO.CTL DEMO KORVEN.ZRL src2/ d" dest
expect "drvset DEMO.CTL DEMO KORVEN.ZRL src2/ dest/ "
expect "drvset DEMO.CTL DEMO KORVEN.ZRL src2/ dest/ NULL o" other.ctl
expect "drvset DEMO.CTL DEMO KORVEN.ZRL src2/ dest/ NULL UPD.CTL D" DEMO DATA
expect "drvset DEMO.CTL -L x "
# flib: the subcommands, then their options and files; extract's second operand is a
# directory.
expect "flib " create list extract check printers --help --version
expect "flib ch" check
expect "flib check -" --destination
expect "flib create -" --volume-size
expect "flib create --volume-size "
expect "flib list K" KORVEN.ZRL
expect "flib printers o" old.zrl other.ctl
expect "flib extract --force KORVEN.ZRL " src2 dest 'with space'
expect "flib extract KORVEN.ZRL dest "
expect "flib frobnicate "

[ $failures -eq 0 ] || { echo "completion: $failures failed" >&2; exit 1; }
echo "completion: every line offers what it should"
