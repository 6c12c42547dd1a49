#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# What the README says of the scripts that set up and test the tree, held to the scripts:
# the Debian packages scripts/setup installs, and the flavours and fuzzing scripts/test runs.
#   readme_facts.sh SOURCE
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
readme="$root/README.md"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The packages: scripts/setup's array against the README's list, in its order.
setup=$(sed -n '/^packages=(/,/)/p' "$root/scripts/setup" | tr -d '()' | sed 's/packages=//' |
  tr -s ' \n' '\n' | sed '/^$/d')
listed=$(tr '\n' ' ' <"$readme" | grep -oE 'Both install missing Debian packages \([^)]*\)' |
  sed -E 's/.*\(([^)]*)\)/\1/' | tr -s ', ' '\n' | sed '/^$/d')
[ -n "$setup" ] || fail "no package list in scripts/setup"
[ -n "$listed" ] || fail "no package list in the README (\"Both install missing Debian packages (...)\")"
if [ "$setup" != "$listed" ]; then
  fail "the README's packages are not scripts/setup's:
$(diff <(echo "$listed") <(echo "$setup") | sed -n 's/^[<>]/  &/p') (< README, > scripts/setup)"
fi

# The README's line for scripts/test, with the comment lines that go on under it.
said=$(awk '/^scripts\/test +#/ {on = 1; print; next} on && /^ +#/ {print; next} {on = 0}' \
  "$readme")
[ -n "$said" ] || fail "the README has no line for scripts/test"
flavours=$( (grep -oE 'for flavour in [a-z ]+' "$root/scripts/test" | sed 's/for flavour in //'
  grep -oE 'scripts/build [a-z]+' "$root/scripts/test" | sed 's/scripts\/build //') |
  tr ' ' '\n' | sed '/^\$/d;/^$/d' | sort -u)
count=$(wc -l <<<"$flavours")
for f in $flavours; do
  grep -qw "$f" <<<"$said" || fail "scripts/test builds the $f flavour; the README's line does not say so"
done
case $count in
  2) word=two ;; 3) word=three ;; 4) word=four ;; *) word=$count ;;
esac
grep -qw "both" <<<"$said" && [ "$count" != 2 ] &&
  fail "the README's line says both flavours; scripts/test builds $count"
grep -qw "$word" <<<"$said" || [ "$count" = 2 ] || fail "the README's line does not say $word flavours"
if grep -q 'fuzz/run' "$root/scripts/test"; then
  grep -q 'fuzz' <<<"$said" || fail "scripts/test runs the fuzz targets; the README's line does not say so"
fi

[ $failures = 0 ] || exit 1
echo "readme facts: ok"
