# SPDX-License-Identifier: Apache-2.0
# What the package tests share: the tools they need, the scratch directory, and the checks
# of the unpacked programs and files against the tree. Sourced with $root the source tree.

fail() { echo "FAIL: $*" >&2; exit 1; }

# Skips the test (77) unless every tool is there: need_tools TEST TOOL...
need_tools() {
  local test=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$test: skipped, no $tool (scripts/setup installs it)"; exit 77; }
  done
}

# Builds the package kind into OUT with scripts/package, its log in LOG; WHAT names the
# build in the failure: build_package KIND OUT LOG WHAT
build_package() {
  "$root/scripts/package" "$1" "$2" >"$3" 2>&1 ||
    { tail -n 60 "$3" >&2; fail "$4 failed (the last lines above)"; }
}

# The version the unpacked drvset under ROOT/usr/bin reports in its banner.
packaged_version() {
  local banner
  banner=$("$1/usr/bin/drvset" </dev/null 2>/dev/null | head -n 3 || true)
  sed -n 's/.*Install v\([0-9][0-9.]*\).*/\1/p' <<<"$banner" | head -n 1
}

# The man pages under ROOT are compressed and read back as their sources; the completions
# are the tree's.
check_packaged_docs() {
  local page tool
  for page in man1/drvset.1 man1/flib.1 man5/drvset-ctl.5 man5/flib.5; do
    gzip -dc "$1/usr/share/man/$page.gz" | cmp -s - "$root/man/${page#*/}" ||
      fail "$page.gz is not man/${page#*/}"
  done
  for tool in drvset flib; do
    cmp -s "$1/usr/share/bash-completion/completions/$tool" "$root/completion/$tool" ||
      fail "the completion of $tool is not completion/$tool"
  done
}

# The Debian autopkgtest of SOURCE, with the programs unpacked under ROOT first on PATH (as
# the installed package gives them), its scratch in TMP and its output in LOG:
# install_demo SOURCE ROOT TMP LOG WHAT
install_demo() {
  mkdir "$3"
  (cd "$1" && PATH="$2/usr/bin:$PATH" AUTOPKGTEST_TMP="$3" debian/tests/demo-install) >"$4" 2>&1 ||
    { cat "$4" >&2; fail "$5"; }
}
