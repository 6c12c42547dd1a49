#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The example commands of the README and the man pages, run as they are written, so that
# an example that no longer does what the text says fails here.
#   examples.sh BUILD SOURCE
#
# What is an example:
#   README.md: every ```sh block.
#   man/*.[15]: every .EX/.EE block of the EXAMPLES section, and any other one marked.
# Each of them carries a marker on the comment lines just before it (<!-- ... --> in the
# README, .\" in a man page), which says how it runs; an example without one fails:
#   example: not run: REASON           it is not run (it builds the tree, needs a person...)
#   example: demo; drvset N; flib N    it runs in a fresh copy of the demo directory, with
#                                      drvset and flib as the tree has them (../drvset)
#   example: top; ...                  it runs at the top of a tree whose build/ holds
#                                      drvset, flib and that demo directory, beside a
#                                      copy of examples/
#   example: installed; ...            it runs in the demo directory too, with drvset and
#                                      flib installed (found on PATH), as the man pages
#                                      and the README's general recipes assume
#   example setup: COMMANDS            run first, in the same place (may be repeated)
#   example file: NAME                 the block is no command but the text of the file
#                                      NAME, written there before the setup; what runs
#   example check: COMMANDS            is then this (may be repeated)
# "drvset N[,N]" says which exit statuses every drvset run of the example must end with,
# and that it runs drvset at least once; "flib N" the same for flib. Every other command
# must succeed (bash -e, pipefail), so a status the marker expects is taken as success,
# unless "statuses passed on" says the example's own caller reads them (a program that
# runs drvset for it); "needs TOOL" skips the example where TOOL is not installed.
# drvset and flib are the build's, by name only where they are installed; there is no
# terminal (setsid, standard input from /dev/null), so every run is a batch run. Markers
# are plain text, never roff. Absolute paths under /srv/ and /media/ in an
# example and its setup lead into the scratch directory, so /srv/korven/ is a directory
# of the test's own.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "${2:-$(dirname "$0")/../..}" && pwd)
for tool in setsid python3; do
  command -v "$tool" >/dev/null || { echo "examples: skipped, no $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The examples, one a record: file, line, marker lines, commands (roff escapes undone).
python3 - "$root" >"$work/examples" <<'EOF'
import json, re, sys
root = sys.argv[1]
out = []
def add(path, line, markers, body):
    out.append({"file": path, "line": line, "markers": markers, "body": body})

def comment_run(lines, i, pattern):
    """The marker texts of the comment lines directly before lines[i]."""
    markers = []
    j = i - 1
    while j >= 0:
        m = re.match(pattern, lines[j])
        if not m:
            break
        markers.insert(0, m.group(1).strip())
        j -= 1
    return [m for m in markers if m.startswith("example")]

readme = open(f"{root}/README.md", encoding="utf-8").read().split("\n")
i = 0
while i < len(readme):
    if readme[i].strip() == "```sh":
        start = i
        i += 1
        body = []
        while i < len(readme) and readme[i].strip() != "```":
            body.append(readme[i])
            i += 1
        add("README.md", start + 1, comment_run(readme, start, r"^\s*<!--(.*)-->\s*$"), body)
    i += 1

def unroff(text):
    for a, b in (("\\(aq", "'"), ("\\(dq", '"'), ("\\(rs", "\\"), ("\\-", "-"), ("\\&", ""),
                 ("\\e", "\\")):
        text = text.replace(a, b)
    return text

import glob
for path in sorted(glob.glob(f"{root}/man/*.[15]")):
    name = "man/" + path.rsplit("/", 1)[1]
    lines = open(path, encoding="utf-8").read().split("\n")
    section = ""
    for i, l in enumerate(lines):
        if l.startswith(".SH "):
            section = l[4:].strip().strip('"')
        if l.strip() != ".EX":
            continue
        markers = comment_run(lines, i, r'^\.\\"(.*)$')
        if section != "EXAMPLES" and not markers:
            continue
        body = []
        j = i + 1
        while j < len(lines) and lines[j].strip() != ".EE":
            body.append(unroff(lines[j]))
            j += 1
        add(name, i + 1, markers, body)
for e in out:
    print(json.dumps(e))
EOF

# The tree an example sees: build/ with the demo, and drvset and flib that note how each
# run ended and pass it on as the example expects (below).
sandbox() {
  local top=$1
  mkdir -p "$top/build" "$top/bin" "$top/nobin" "$top/srv" "$top/media"
  "$root/demo/make-demo" "$build" "$top/build/demo" >/dev/null
  cp -R "$root/examples" "$top/examples"
  local tool
  for tool in drvset flib; do
    cat >"$top/bin/$tool" <<SHIM
#!/usr/bin/env bash
# The build's $tool, its exit status noted for the test and taken as success when the
# example expects it.
"$build/$tool" "\$@"
status=\$?
[ -n "\${EXAMPLE_LOG:-}" ] || exit \$status
echo "$tool \$status" >>"\$EXAMPLE_LOG"
[ -z "\${EXAMPLE_PASS_ON:-}" ] || exit \$status
case ",\${EXAMPLE_EXPECT_$tool:-}," in *",\$status,"*) exit 0 ;; esac
exit \$status
SHIM
    chmod +x "$top/bin/$tool"
    ln -s "../bin/$tool" "$top/build/$tool"
    # Where the tree alone is there, an installed one must not be found instead.
    printf '#!/bin/sh\necho "%s: not installed here" >&2\nexit 127\n' "$tool" >"$top/nobin/$tool"
    chmod +x "$top/nobin/$tool"
  done
}

failures=0
ran=0
fail() {
  echo "FAIL: $1:$2: $3" >&2
  failures=$((failures + 1))
}

n=0
while IFS= read -r record; do
  n=$((n + 1))
  get() { python3 -c 'import json,sys; e=json.loads(sys.argv[1]); v=e[sys.argv[2]]; print("\n".join(v) if isinstance(v, list) else v)' "$record" "$1"; }
  file=$(get file)
  line=$(get line)
  markers=$(get markers)
  where= expect_drvset= expect_flib= setup= as_file= check= pass_on= needs=
  if [ -z "$markers" ]; then
    fail "$file" "$line" "an example without a marker saying how it runs (see tests/docs/examples.sh)"
    continue
  fi
  skip=0
  while IFS= read -r marker; do
    case $marker in
      "example: not run: "?*) skip=1 ;;
      "example setup: "*) setup+="${marker#example setup: }"$'\n' ;;
      "example file: "?*) as_file=${marker#example file: } ;;
      "example check: "*) check+="${marker#example check: }"$'\n' ;;
      "example: "*)
        IFS=';' read -r -a parts <<<"${marker#example: }"
        for part in "${parts[@]}"; do
          read -r key value rest <<<"$part"
          case $key in
            demo | top | installed) where=$key ;;
            drvset) expect_drvset=$value ;;
            flib) expect_flib=$value ;;
            statuses) [ "$value $rest" = "passed on" ] || { fail "$file" "$line" "a marker this test does not know: $marker"; continue 3; }
                      pass_on=1 ;;
            needs) needs+=" $value" ;;
            *) fail "$file" "$line" "a marker this test does not know: $marker"; continue 3 ;;
          esac
        done
        ;;
      *) fail "$file" "$line" "a marker this test does not know: $marker"; continue 2 ;;
    esac
  done <<<"$markers"
  [ $skip = 1 ] && continue
  if [ -z "$where" ]; then
    fail "$file" "$line" "the marker says neither demo, top nor installed"
    continue
  fi
  for tool in $needs; do
    command -v "$tool" >/dev/null || { echo "examples: $file:$line skipped, no $tool"; continue 2; }
  done
  top="$work/$n"
  sandbox "$top"
  dir=$top
  [ "$where" = top ] || dir="$top/build/demo"
  programs="$top/nobin"
  [ "$where" = installed ] && programs="$top/bin"
  # The host's /srv/ and /media/ are the scratch directory's.
  local_paths() { sed -e "s#\\([^[:alnum:]_.]\\|^\\)/srv/#\\1$top/srv/#g" \
                      -e "s#\\([^[:alnum:]_.]\\|^\\)/media/#\\1$top/media/#g"; }
  body=$(get body | local_paths)
  setup=$(local_paths <<<"$setup")
  if [ -n "$as_file" ]; then
    printf '%s\n' "$body" >"$dir/$as_file"
    body=$(local_paths <<<"$check")
  fi
  if [ -z "$body" ]; then
    fail "$file" "$line" "nothing to run (a file example needs its check)"
    continue
  fi
  log="$top/statuses"
  : >"$log"
  if ! (cd "$dir" && PATH="$programs:$PATH" bash -e -o pipefail -c "$setup" \
        </dev/null >"$top/setup.out" 2>&1); then
    fail "$file" "$line" "its setup failed:
$(cat "$top/setup.out")"
    continue
  fi
  status=0
  # Ansible, where an example runs it, keeps its files in the scratch directory too.
  (cd "$dir" && PATH="$programs:$PATH" EXAMPLE_LOG="$log" EXAMPLE_EXPECT_drvset="$expect_drvset" \
     EXAMPLE_EXPECT_flib="$expect_flib" EXAMPLE_PASS_ON="$pass_on" ANSIBLE_HOME="$top/ansible" \
     ANSIBLE_LOCAL_TEMP="$top/ansible/tmp" ANSIBLE_REMOTE_TEMP="$top/ansible/remote" \
     setsid -w bash -e -o pipefail -c "$body" \
     </dev/null >"$top/out" 2>&1) || status=$?
  ran=$((ran + 1))
  if [ $status != 0 ]; then
    fail "$file" "$line" "it ended with status $status:
$body
--- its output:
$(cat "$top/out")
--- exit statuses of drvset and flib: $(tr '\n' ' ' <"$log")"
    continue
  fi
  for tool in drvset flib; do
    want=$expect_drvset
    [ $tool = flib ] && want=$expect_flib
    [ -n "$want" ] || continue
    grep -q "^$tool " "$log" || fail "$file" "$line" "the marker expects $tool $want, but $tool never ran"
  done
  # A run of a program the marker says nothing about is a run it did not expect.
  while read -r tool got; do
    want=$expect_drvset
    [ "$tool" = flib ] && want=$expect_flib
    [ -n "$want" ] || fail "$file" "$line" "$tool ran (status $got), which the marker does not expect"
  done <"$log"
done <"$work/examples"

[ "$n" -gt 0 ] || { echo "examples: none found" >&2; exit 1; }
[ $failures = 0 ] || { echo "examples: $failures failed" >&2; exit 1; }
echo "examples: $ran of $n run as documented, the others marked not run"
