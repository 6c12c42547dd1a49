#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Debian packages, as a distribution builds them: `dpkg-buildpackage -us -uc` from a
# clean copy of the tree (scripts/package deb, which runs the test suite inside the build)
# makes the source package and the binary packages; the binary package holds drvset, flib,
# their four man pages, their bash completions, the copyright file and the changelog and
# nothing else, carries the version that the packaged drvset reports and depends on the
# package of every library the binaries link; lintian finds no error or warning in the
# source or binary packages, nor missing hardening; the autopkgtest installs the demo with
# the packaged programs from the unpacked source package; and a second build of the same
# tree with the same SOURCE_DATE_EPOCH gives the same .debs byte for byte. Skipped (77)
# without the Debian build tools or lintian (scripts/setup installs them).
#   deb.sh SOURCE
set -euo pipefail
root=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.bash"
need_tools package.deb dpkg-buildpackage dh dpkg-deb dpkg-source dpkg-parsechangelog ldd lintian
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_package deb "$work/first" "$work/build.log" dpkg-buildpackage
grep -q '100% tests passed' "$work/build.log" || fail "the package build ran no test suite"
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
# What the build made: the source package, the binary package and its debug symbols.
made=$(cd "$work/first" && ls | sort)
expected=$(printf '%s\n' "drvset-dbgsym_${version}_$arch.deb" "drvset_$version.dsc" \
  "drvset_$version.tar.xz" "drvset_${version}_$arch.buildinfo" "drvset_${version}_$arch.changes" \
  "drvset_${version}_$arch.deb" | sort)
[ "$made" = "$expected" ] || fail "the build made:
$made
expected:
$expected"
deb=$work/first/drvset_${version}_$arch.deb
changes=$work/first/drvset_${version}_$arch.changes
field() { dpkg-deb -f "$deb" "$1"; }

# The files, exactly.
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
expected=$(printf '%s\n' ./usr/bin/drvset ./usr/bin/flib \
  ./usr/share/man/man1/drvset.1.gz ./usr/share/man/man1/flib.1.gz \
  ./usr/share/man/man5/drvset-ctl.5.gz ./usr/share/man/man5/flib.5.gz \
  ./usr/share/bash-completion/completions/drvset ./usr/share/bash-completion/completions/flib \
  ./usr/share/doc/drvset/copyright ./usr/share/doc/drvset/changelog.gz | sort)
[ "$files" = "$expected" ] || fail "the package holds:
$files
expected:
$expected"
for bin in drvset flib; do
  grep -Eq "^-rwxr-xr-x root/root .* \./usr/bin/$bin\$" <<<"$listing" || fail "$bin is not executable"
done

# Name and version: the version is the one the packaged program reports.
[ "$(field Package)" = drvset ] || fail "package name $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture), not $arch"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), changelog $version"
dpkg-deb -x "$deb" "$work/root"
reported=$(packaged_version "$work/root")
[ -n "$reported" ] || fail "the packaged drvset reports no version"
[ "$version" = "$reported" ] || fail "package version $version, drvset reports $reported"
"$work/root/usr/bin/flib" --help >/dev/null || fail "the packaged flib does not run"
check_packaged_docs "$work/root"
cmp -s "$work/root/usr/share/doc/drvset/copyright" "$root/debian/copyright" ||
  fail "the copyright file is not debian/copyright"
grep -qx 'License: Apache-2.0' "$work/root/usr/share/doc/drvset/copyright" ||
  fail "the copyright file does not give the licence"
gzip -dc "$work/root/usr/share/doc/drvset/changelog.gz" >"$work/changelog"
cmp -s "$work/changelog" "$root/debian/changelog" || fail "changelog.gz is not debian/changelog"
# The changelog's latest entry is signed by the package's maintainer.
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "$(field Maintainer)" ] ||
  fail "the changelog is signed by $(dpkg-parsechangelog -l "$work/changelog" -S Maintainer), the package's Maintainer is $(field Maintainer)"
grep -q 'example\.org' <<<"$(field Maintainer)" && fail "Maintainer is a placeholder: $(field Maintainer)"

# Depends names the package of every shared library the binaries need.
depends=$(field Depends)
# The package names of Depends, one a line ("libc6 (>= 2.34), a | b" gives libc6, a, b).
depends_names=$(tr ',|' '\n\n' <<<"$depends" | awk 'NF {print $1}')
owner_of() {  # the package holding a library, by the path the loader resolves
  local want=${1#/usr}
  dpkg -S "*/${1##*/}" 2>/dev/null | awk -F': ' -v want="$want" '
    { p = $2; sub(/^\/usr/, "", p); if (p == want) { split($1, a, ":"); print a[1]; exit } }'
}
for bin in drvset flib; do
  while read -r lib path; do
    pkg=$(owner_of "$path")
    [ -n "$pkg" ] || fail "no package holds $path ($lib, needed by $bin)"
    grep -qxF "$pkg" <<<"$depends_names" ||
      fail "Depends lacks $pkg ($lib, needed by $bin): $depends"
  done < <(ldd "$work/root/usr/bin/$bin" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}')
done
grep -qxF libncursesw6 <<<"$depends_names" || fail "Depends lacks the ncurses library: $depends"

# lintian on the .changes (the source package, the binary package and its debug symbols),
# as Debian checks its own: no error, no warning, and (among its informational tags) no
# hardening that the binaries lack.
lintian_status=0
# Its scratch files (which it leaves behind) go into this test's own directory.
mkdir "$work/tmp"
TMPDIR="$work/tmp" lintian -I --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1 ||
  lintian_status=$?
# As root lintian says it would rather not be; that is no finding about the package.
tags=$(grep -v 'running with root privileges' "$work/lintian.log" || true)
[ "$lintian_status" = 0 ] || fail "lintian (status $lintian_status):
$tags"
grep -q 'hardening-' <<<"$tags" && fail "lintian finds hardening missing:
$tags"

# The autopkgtest, from the unpacked source package, with the packaged programs first on
# PATH (as the installed package would give them).
dpkg-source -x "$work/first/drvset_$version.dsc" "$work/source" >"$work/unpack.log" 2>&1 ||
  { cat "$work/unpack.log" >&2; fail "dpkg-source cannot unpack the source package"; }
[ -x "$work/source/debian/tests/demo-install" ] || fail "the source package has no debian/tests/demo-install"
grep -qx 'Tests: demo-install' "$work/source/debian/tests/control" ||
  fail "debian/tests/control does not run demo-install"
install_demo "$work/source" "$work/root" "$work/autopkgtest" "$work/autopkgtest.log" \
  "the autopkgtest demo-install failed"

# Reproducible: the same tree and SOURCE_DATE_EPOCH, built again in another directory
# (without the test suite, which changes nothing that is packaged), gives the same bytes.
DRVSET_NOCHECK=1 build_package deb "$work/second" "$work/build2.log" "the second dpkg-buildpackage"
for f in "$work"/first/*.deb; do
  cmp -s "$f" "$work/second/${f##*/}" || fail "${f##*/} differs between two builds of the same tree"
done
echo "package.deb: $(cd "$work/first" && ls *.deb | tr '\n' ' ')reproducible; Depends: $depends"
