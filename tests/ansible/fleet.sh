#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The playbook of examples/ansible run as a fleet runs it: an inventory of 50 hosts on this
# machine (a local connection each, each host its own directory with its programs, source
# and destination), forks 10, the build's drvset and flib in place of the package.
#   h01-h10  already hold the library asked for          -> ok, the library untouched
#   h11      holds a library of other printers           -> changed
#   h12      asks for printers of its own                -> changed
#   h13      has no source library: drvset fails         -> failed, with drvset's message
#   h14-h50  hold nothing yet (h20 names its library demo) -> changed
# The first run reports exactly those; the second changes nothing anywhere; after one host's
# printers change, --check --diff reports that host alone, the printer it would add in its
# diff, and writes nothing. Skipped (77) without ansible-playbook.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v ansible-playbook >/dev/null || { echo "fleet: skipped, no ansible-playbook"; exit 77; }
# Short: drvset's paths have a limit, and each host's lie below this directory.
work=$(mktemp -d /tmp/drvset-fleet.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$root/demo/make-demo" "$build" "$work/demo" >/dev/null
export ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp
export ANSIBLE_REMOTE_TEMP=$work/ansible/remote ANSIBLE_STDOUT_CALLBACK=json
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_LOCALHOST_WARNING=0
export ANSIBLE_DEPRECATION_WARNINGS=0 ANSIBLE_PIPELINING=1 ANSIBLE_HOST_KEY_CHECKING=0

two='[{"vendor": "Brightline", "printer": "Brightline Laser 300"},
      {"vendor": "Tessel", "printer": "Tessel T-100"}]'
inventory=$work/inventory
mkdir -p "$inventory/host_vars"
{
  echo "[korven]"
  for i in $(seq -w 1 50); do echo "h$i drvset_root=$work/h$i"; done
  cat <<EOF
[korven:vars]
ansible_connection=local
ansible_python_interpreter=/usr/bin/python3
drvset_binary=$build/drvset
drvset_flib_binary=$build/flib
drvset_program="{{ drvset_root }}/bin/drvset"
drvset_flib="{{ drvset_root }}/bin/flib"
drvset_source_files=["$work/demo/src/DEMO.SLB"]
drvset_source_path="{{ drvset_root }}/src/"
drvset_destination_path="{{ drvset_root }}/dest/"
drvset_control_file=DEMO.CTL
drvset_source_library=DEMO
drvset_library=DEMO.ZRL
drvset_printers=$(tr -d '\n' <<<"$two")
EOF
} >"$inventory/hosts"
echo "drvset_printers: [{vendor: Quillmark, printer: Quillmark QM-24}, {vendor: Tessel, printer: Tessel T-200}, {vendor: Ostrander, printer: Ostrander Daisy 35}]" \
  >"$inventory/host_vars/h12.yml"
echo "drvset_source_files: []" >"$inventory/host_vars/h13.yml"
# Named as drvset is given it: the result names the library drvset wrote.
echo "drvset_library: demo" >"$inventory/host_vars/h20.yml"

# What a host already holds, written by drvset itself as the role would.
install() {  # HOST PRINTER-LINES
  mkdir -p "$work/$1/src" "$work/$1/dest"
  cp "$work/demo/src/DEMO.SLB" "$work/$1/src/"
  printf '%s' "$2" >"$work/select"
  DRVSET_SELECT=$work/select setsid -w "$build/drvset" DEMO.CTL DEMO DEMO.ZRL \
    "$work/$1/src/" "$work/$1/dest/" </dev/null >/dev/null 2>&1 || [ $? = 32 ] ||
    fail "drvset did not install $1's library"
}
for i in $(seq -w 1 10); do
  install "h$i" "$(printf 'Brightline\tBrightline Laser 300\nTessel\tTessel T-100\n')"
done
install h11 "$(printf 'Quillmark\tQuillmark QM-9\nTessel\tTessel T-100\n')"
times() { for i in $(seq -w 1 50); do stat -c "h$i %i %Y %Z" "$work/h$i/dest/DEMO.ZRL" 2>/dev/null || :; done; }
before=$(times)

# Runs the playbook with more arguments; writes for each host one line of the drvset task's
# result, "HOST changed|ok|failed|skipped", to $work/library, the play's changed count per
# host ("HOST N") to $work/changed, the drvset task's whole results to $work/results.json.
play() {
  status=0
  ansible-playbook -i "$inventory/hosts" -f 10 "$root/examples/ansible/playbook.yml" "$@" \
    >"$work/out.json" 2>"$work/err" || status=$?
  python3 - "$work" <<'PY' || { cat "$work/err" >&2; fail "no results from ansible-playbook"; }
import json, sys
work = sys.argv[1]
d = json.load(open(f"{work}/out.json"))
results = {}
for play in d["plays"]:
    for t in play["tasks"]:
        if t["task"]["name"].endswith(" : Install the driver library"):
            results.update(t["hosts"])
with open(f"{work}/library", "w") as out:
    for host in sorted(results):
        r = results[host]
        word = ("failed" if r.get("failed") else "skipped" if r.get("skipped")
                else "changed" if r.get("changed") else "ok")
        print(host, word, file=out)
with open(f"{work}/changed", "w") as out:
    for host, s in sorted(d["stats"].items()):
        print(host, s["changed"], file=out)
json.dump(results, open(f"{work}/results.json", "w"))
PY
}
# The hosts of $work/library whose drvset task ended as WORD, on one line.
hosts_that() { awk -v w="$1" '$2 == w {printf "%s ", $1}' "$work/library"; }
range() { for i in $(seq -w "$1" "$2"); do printf 'h%s ' "$i"; done; }
result() { python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))[sys.argv[2]]; print(eval(sys.argv[3]))' \
  "$work/results.json" "$@"; }

start=$SECONDS
play
[ $status = 2 ] || { cat "$work/err" >&2; fail "the first play ended with $status, not 2 (a host failed)"; }
[ "$(wc -l <"$work/library")" = 50 ] || fail "the drvset task ran on $(wc -l <"$work/library") hosts"
[ "$(hosts_that changed)" = "h11 h12 $(range 14 50)" ] || fail "first run: changed: $(hosts_that changed)"
[ "$(hosts_that ok)" = "$(range 1 10)" ] || fail "first run: ok: $(hosts_that ok)"
[ "$(hosts_that failed)" = "h13 " ] || fail "first run: failed: $(hosts_that failed)"
msg=$(result h13 'r["msg"]')
grep -q "drvset ended with exit code 5" <<<"$msg" || fail "h13's message: $msg"
grep -q "a volume of the source library is not there" <<<"$msg" || fail "h13's message: $msg"
[ "$(result h11 'r["outcome"]')" = "library written: $work/h11/dest/DEMO.ZRL (2 printers, 5 files, 11.4 KB); 1 printer removed: \"Quillmark\" \"Quillmark QM-9\"; 1 added: \"Brightline\" \"Brightline Laser 300\"" ] ||
  fail "h11's outcome: $(result h11 'r["outcome"]')"
[ "$(result h20 'r["library"]')" = "$work/h20/dest/DEMO.ZRL" ] || fail "h20's library: $(result h20 'r["library"]')"
[ "$(times | grep -E '^h(0[1-9]|10) ')" = "$(grep -E '^h(0[1-9]|10) ' <<<"$before")" ] ||
  fail "a library already right was written again"
[ "$("$build/flib" printers "$work/h12/dest/DEMO.ZRL" | cut -f 1 | tr '\n' ,)" = \
  "Daisy 35,QM-24 letter,Tessel Tessel T-200," ] || fail "h12 holds: $("$build/flib" printers "$work/h12/dest/DEMO.ZRL")"
for i in $(range 14 50) h11; do
  [ "$("$build/flib" printers "$work/$i/dest/DEMO.ZRL" | cut -f 2 | tr '\n' ,)" = "BL300.GPD,T100.GPD," ] ||
    fail "$i holds: $("$build/flib" printers "$work/$i/dest/DEMO.ZRL")"
done
[ ! -e "$work/h13/dest/DEMO.ZRL" ] || fail "h13 holds a library"
first=$((SECONDS - start))

before=$(times)
sleep 1.1  # a rewrite would show in the times, to the second at least
play
[ $status = 2 ] || { cat "$work/err" >&2; fail "the second play ended with $status"; }
[ "$(hosts_that ok)" = "$(range 1 12)$(range 14 50)" ] || fail "second run: ok: $(hosts_that ok)"
[ "$(hosts_that failed)" = "h13 " ] || fail "second run: failed: $(hosts_that failed)"
[ "$(awk '$2 != 0' "$work/changed")" = "" ] || fail "second run: changed: $(awk '$2 != 0' "$work/changed")"
[ "$(result h30 'r["outcome"]')" = "already up to date: $work/h30/dest/DEMO.ZRL" ] ||
  fail "h30's outcome: $(result h30 'r["outcome"]')"
[ "$(times)" = "$before" ] || fail "the second run wrote a library"

echo "drvset_printers: [{vendor: Brightline, printer: Brightline Laser 300}, {vendor: Quillmark, printer: Quillmark QM-9}, {vendor: Tessel, printer: Tessel T-100}]" \
  >"$inventory/host_vars/h07.yml"
play --check --diff
[ $status = 2 ] || { cat "$work/err" >&2; fail "the check-mode play ended with $status"; }
[ "$(hosts_that changed)" = "h07 " ] || fail "check mode: changed: $(hosts_that changed)"
[ "$(awk '$2 != 0 {printf "%s ", $1}' "$work/changed")" = "h07 " ] ||
  fail "check mode: the play changed: $(awk '$2 != 0' "$work/changed")"
[ "$(result h07 'r["added"]')" = "['Quillmark\\tQuillmark QM-9']" ] || fail "h07 adds: $(result h07 'r["added"]')"
[ "$(result h07 'r["removed"]')" = "[]" ] || fail "h07 removes: $(result h07 'r["removed"]')"
[ "$(result h07 'r["diff"]["after"]')" = "$(printf 'Brightline\tBrightline Laser 300\nQuillmark\tQuillmark QM-9\nTessel\tTessel T-100\n')" ] ||
  fail "h07's diff, after: $(result h07 'r["diff"]')"
[ "$(result h07 'r["diff"]["before"]')" = "$(printf 'Brightline\tBrightline Laser 300\nTessel\tTessel T-100\n')" ] ||
  fail "h07's diff, before: $(result h07 'r["diff"]')"
[ "$(result h08 'r.get("diff", {}).get("after") == r.get("diff", {}).get("before")')" = True ] ||
  fail "h08's diff: $(result h08 'r.get("diff")')"
[ "$(times)" = "$before" ] || fail "check mode wrote a library"
echo "fleet: 50 hosts, forks 10: first run ${first}s (38 changed, 10 ok, h13 failed), second 0 changed, check mode h07 alone; $((SECONDS - start))s in all"
