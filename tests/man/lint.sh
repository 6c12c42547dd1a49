#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The man pages as man shows them: groff with every warning finds nothing to say on any
# output device, each page's title line names its own file, every page of ours that one
# refers to exists, and drvset(1) has the usual sections in their usual order. Skipped (77)
# without groff.
set -uo pipefail
man_dir=$1
command -v groff >/dev/null || { echo "man: skipped, no groff"; exit 77; }
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

pages=("$man_dir"/*.[1-8])
[ -f "${pages[0]}" ] || { echo "FAIL: no man pages in $man_dir" >&2; exit 1; }
for page in "${pages[@]}"; do
  file=$(basename "$page")
  for device in ps utf8 ascii; do
    warnings=$(groff -ww -man -T"$device" "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$file (-T$device): $warnings"
  done
  warnings=$(groff -ww -man -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$file (-z): $warnings"

  # .TH NAME SECTION: the name upper-cased, hyphens escaped as \-.
  read -r _ name section _ < <(grep -m1 '^\.TH ' "$page")
  want_name=$(tr '[:lower:]' '[:upper:]' <<<"${file%.*}" | sed 's/-/\\-/g')
  [ "$name" = "$want_name" ] || fail "$file: .TH names $name, not $want_name"
  [ "$section" = "${file##*.}" ] || fail "$file: .TH gives section $section"

  # References to our own pages, as .BR name (n) or .BR name\-part (n).
  while read -r ref ref_section; do
    target=$(sed 's/\\-/-/g' <<<"$ref").$ref_section
    [ -f "$man_dir/$target" ] || fail "$file refers to $target, which is not in $man_dir"
  done < <(sed -n 's/^\.BR \(\(drvset\|flib\)[^ ]*\) (\([1-8]\)).*/\1 \3/p' "$page")
done

# drvset(1): the sections a reader looks for, in this order.
want="NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES EXIT STATUS EXAMPLES SEE ALSO"
got=$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$man_dir/drvset.1" |
  grep -xE 'NAME|SYNOPSIS|DESCRIPTION|OPTIONS|ENVIRONMENT|FILES|EXIT STATUS|EXAMPLES|SEE ALSO' |
  tr '\n' ' ' | sed 's/ $//')
[ "$got" = "$want" ] || fail "drvset.1 sections: $got; expected $want"

[ $status = 0 ] && echo "man: ${#pages[@]} pages clean"
exit $status
