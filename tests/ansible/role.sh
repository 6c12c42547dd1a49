#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Ansible role of examples/ansible, run with ansible-playbook against this machine (a
# local connection, a temporary directory as the host's file system), with the drvset of
# a build tree in place of the package: check mode before anything is installed says the
# library would be written, the first run installs and reports changed, the second reports
# ok and leaves the library's inode and times as they were, check mode after a change of
# the printers reports that a run would change the library, with the printer it adds, and
# writes nothing, and a printer the catalogue does not hold fails the play with drvset's
# message; over a library whose printers cannot be read, the diff says so. Skipped (77)
# without ansible-playbook.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v ansible-playbook >/dev/null || { echo "ansible: skipped, no ansible-playbook"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/drvset-ansible.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$root/demo/make-demo" "$build" "$work/demo" >/dev/null
host=$work/host
export ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp
export ANSIBLE_REMOTE_TEMP=$work/ansible/remote ANSIBLE_STDOUT_CALLBACK=json
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_LOCALHOST_WARNING=0
export ANSIBLE_INVENTORY_UNPARSED_WARNING=0 ANSIBLE_DEPRECATION_WARNINGS=0

# Runs the playbook with these printers ("vendor<TAB>printer" lines) and more arguments;
# status: ansible-playbook's; the drvset task's result in $work/task (changed exit_code
# failed skipped, then its message, outcome, added printers, stderr and stdout).
play() {
  local printers=$1
  shift
  python3 - "$work/vars.json" "$printers" <<PY
import json, sys
printers = [dict(zip(("vendor", "printer"), line.split("\t")))
            for line in sys.argv[2].splitlines() if line]
json.dump({
    "ansible_python_interpreter": "/usr/bin/python3",
    "drvset_binary": "$build/drvset", "drvset_program": "$host/bin/drvset",
    "drvset_flib_binary": "$build/flib", "drvset_flib": "$host/bin/flib",
    "drvset_source_files": ["$work/demo/src/DEMO.SLB"],
    "drvset_source_path": "$host/src/", "drvset_destination_path": "$host/dest/",
    "drvset_control_file": "DEMO.CTL", "drvset_source_library": "DEMO",
    "drvset_library": "DEMO.ZRL", "drvset_printers": printers,
}, open(sys.argv[1], "w"))
PY
  status=0
  ansible-playbook -i "$work/hosts" "$root/examples/ansible/playbook.yml" \
    -e "@$work/vars.json" "$@" >"$work/out.json" 2>"$work/err" || status=$?
  python3 - "$work/out.json" >"$work/task" 2>"$work/failed" <<'PY' ||
import json, sys
d = json.load(open(sys.argv[1]))
for play in d["plays"]:
    for t in play["tasks"]:
        for h in t["hosts"].values():
            if h.get("failed"):
                print(t["task"]["name"], "failed:", h.get("msg", ""), file=sys.stderr)
        if t["task"]["name"].endswith(" : Install the driver library"):
            h = t["hosts"]["localhost"]
            print(str(h.get("changed", False)).lower(), h.get("exit_code", "-"),
                  str(h.get("failed", False)).lower(), str(h.get("skipped", False)).lower())
            print("msg:", h.get("msg", ""))
            print("outcome:", h.get("outcome", ""))
            print("added:", "|".join(h.get("added", [])))
            print("before:", json.dumps(h.get("diff", {}).get("before")))
            print(h.get("stderr", ""))
            print(h.get("stdout", ""))
PY
    { cat "$work/err" >&2; fail "no JSON from ansible-playbook"; }
  [ -s "$work/task" ] || { cat "$work/err" "$work/failed" >&2; fail "the play ran no drvset task"; }
}
task_is() {  # changed rc failed skipped
  local got
  got=$(head -n 1 "$work/task")
  [ "$got" = "$1" ] || { cat "$work/task" >&2; fail "$2: the drvset task gave \"$got\", not \"$1\""; }
}
printf '[korven]\nlocalhost ansible_connection=local\n' >"$work/hosts"
library=$host/dest/DEMO.ZRL
times() { stat -c '%i %X %Y %Z' "$library"; }
two=$(printf 'Brightline\tBrightline Laser 300\nTessel\tTessel T-100\n')

# Check mode installs nothing, so drvset is not there to plan with: the library would be
# written all the same.
play "$two" --check
[ $status = 0 ] || { cat "$work/err" "$work/task" >&2; fail "the first check-mode play ended with $status"; }
task_is "true - false false" "check mode before drvset is installed"
grep -q "^outcome: drvset is not installed yet: a run would write the library" "$work/task" ||
  fail "check mode before drvset is installed: $(cat "$work/task")"
[ ! -e "$host" ] || fail "check mode made $(find "$host")"

play "$two"
[ $status = 0 ] || { cat "$work/err" "$work/task" >&2; fail "the first play ended with $status"; }
task_is "true 32 false false" "first run"
"$build/flib" check "$library" >/dev/null || fail "the library installed does not check"
[ "$("$build/flib" list "$library" | awk '{print $1}' | sort | tr '\n' ' ')" = \
  "!!ZRLPRT.DAT BL300.GPD BLLAND.WID BLPORT.WID T100.GPD TSTD.WID " ] ||
  fail "the library holds: $("$build/flib" list "$library")"
before=$(times)
sleep 1.1  # a rewrite would show in the times, to the second at least

play "$two"
[ $status = 0 ] || { cat "$work/err" >&2; fail "the second play ended with $status"; }
task_is "false 0 false false" "second run"
grep -q "drvset: already up to date: $host/dest/DEMO.ZRL" "$work/task" || fail "no outcome line"
[ "$(times)" = "$before" ] || fail "the library was touched: $before, now $(times)"
[ "$(ls -A "$host/dest")" = DEMO.ZRL ] || fail "the destination holds: $(ls -A "$host/dest")"

three=$(printf '%s\nQuillmark\tQuillmark QM-9\n' "$two")
play "$three" --check
[ $status = 0 ] || { cat "$work/err" >&2; fail "the check-mode play ended with $status"; }
task_is "true 40 false false" "check mode after a change"
grep -qx $'added: Quillmark\tQuillmark QM-9' "$work/task" || fail "check mode does not name the printer added"
[ "$(times)" = "$before" ] || fail "check mode touched the library"
[ "$(ls -A "$host/dest")" = DEMO.ZRL ] || fail "check mode left: $(ls -A "$host/dest")"

play "$(printf '%s\nAcme\tRoadrunner 9000\n' "$two")"
[ $status != 0 ] || fail "a printer the catalogue does not hold did not fail the play"
task_is "false 1 true false" "an unknown printer"
grep '^msg: drvset ended with exit code 1: ' "$work/task" | grep -q 'names printers the catalogue does not hold' ||
  fail "no drvset message: $(cat "$work/task")"
grep '^msg: ' "$work/task" | grep -q 'line 3: "Acme" "Roadrunner 9000"' || fail "the message does not name the line"
[ "$(times)" = "$before" ] || fail "a failed run touched the library"

# A library drvset cannot read the printers of (nor flib): the diff says so.
cp "$library" "$work/library.good"
head -c 4000 /dev/zero >"$library"
play "$three" --check --diff
[ $status = 0 ] || { cat "$work/err" >&2; fail "check mode over a damaged library ended with $status"; }
task_is "true 40 false false" "check mode over a damaged library"
grep -qx 'before: "(the installed library'"'"'s printers cannot be read)\\n"' "$work/task" ||
  fail "check mode over a damaged library: $(cat "$work/task")"
! grep -q '^added: .' "$work/task" || fail "added printers named against a damaged library"
cp "$work/library.good" "$library"

play "$three"
[ $status = 0 ] || { cat "$work/err" >&2; fail "the play after the change ended with $status"; }
task_is "true 32 false false" "the run after the change"
"$build/flib" list "$library" | grep -q QM9.GPD || fail "the change was not installed"
echo "ansible: check mode before the install changed, first run changed, second ok and untouched, check mode changed, unknown printer failed, damaged library diffed"
