#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# examples/ansible as a collection: ansible-lint (production profile) finds nothing in it,
# ansible-galaxy builds it into a tarball that holds the module and the role, and the
# module's DOCUMENTATION, EXAMPLES and RETURN are read by ansible-doc. Skipped (77)
# without ansible-lint or ansible-galaxy.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in ansible-lint ansible-galaxy ansible-doc; do
  command -v "$tool" >/dev/null || { echo "collection: skipped, no $tool"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/drvset-collection.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp XDG_CACHE_HOME=$work/cache
export ANSIBLE_NOCOLOR=1 NO_COLOR=1

# From the collection's own directory, as its maintainer runs it; every line it prints
# but its summary is a finding (a warning included). Debian 12's ansible-lint hands
# ansible 2.14's collection loader the directory of ANSIBLE_COLLECTIONS_PATH, not the
# path itself: without a path inside collections/ (the link to the collection beside the
# playbook) it finds the module only when it happens to read the playbook first.
status=0
(cd "$root/examples/ansible" &&
  ANSIBLE_COLLECTIONS_PATH=$PWD/collections/ansible_collections ansible-lint --nocolor) \
  >"$work/lint" 2>&1 || status=$?
grep -v -e '^Passed with production profile: 0 failure(s), 0 warning(s) on [0-9]* files\.$' \
  -e '^$' "$work/lint" >"$work/findings" || :
if [ $status != 0 ] || [ -s "$work/findings" ]; then
  cat "$work/lint" >&2
  fail "ansible-lint ended with $status and reported the above"
fi
grep -q '^Passed with production profile' "$work/lint" || { cat "$work/lint" >&2; fail "no summary"; }

ansible-galaxy collection build "$root/examples/ansible" --output-path "$work" >"$work/build" 2>&1 ||
  { cat "$work/build" >&2; fail "ansible-galaxy collection build failed"; }
tarball=$work/drvset-korven-1.0.0.tar.gz
[ -f "$tarball" ] || fail "no $tarball: $(ls "$work")"
tar -tzf "$tarball" | sort >"$work/members"
for member in MANIFEST.json plugins/modules/driver_library.py roles/drvset/tasks/main.yml \
    roles/drvset/meta/main.yml roles/drvset/meta/argument_specs.yml meta/runtime.yml; do
  grep -qx "$member" "$work/members" || fail "the tarball lacks $member: $(cat "$work/members")"
done
# Only the collection: not the demo's playbook and inventory, nor the link to itself.
if grep -E '^(collections|hosts|playbook\.yml)' "$work/members"; then fail "the tarball holds the above"; fi

# Installed, the module is found by its name and documents itself.
ansible-galaxy collection install -p "$work/collections" "$tarball" >"$work/install" 2>&1 ||
  { cat "$work/install" >&2; fail "the tarball does not install"; }
ANSIBLE_COLLECTIONS_PATH=$work/collections ansible-doc drvset.korven.driver_library >"$work/doc" 2>&1 ||
  { cat "$work/doc" >&2; fail "ansible-doc cannot read the module's documentation"; }
for text in "= printers" "check_mode:" "EXAMPLES:" "RETURN VALUES:" "outcome" "drvset.korven.driver_library:"; do
  grep -qF -- "$text" "$work/doc" || { head -n 20 "$work/doc" >&2; fail "ansible-doc shows no \"$text\""; }
done
echo "collection: ansible-lint (production) found nothing; built, installed and documented"
