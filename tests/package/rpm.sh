#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The RPMs: `rpmbuild -ba packaging/drvset.spec` over a source tarball of a clean copy of
# the tree (scripts/package rpm, whose %check runs the test suite) makes the source RPM,
# which holds the build recipe and the tarball, and the binary RPM, which holds drvset, flib, their
# four man pages, their bash completions, the licence and the README, carries the version
# and licence that the program and the tree give, and requires the ncurses library; the
# packaged programs install the demo; and rpmlint finds no error in either once they are
# signed (with a key made for this test, as a distribution signs with its own). Skipped
# (77) without rpmbuild, rpmlint or gpg (scripts/setup installs them).
#   rpm.sh SOURCE
set -euo pipefail
root=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.bash"
need_tools package.rpm rpmbuild rpmlint rpmsign rpmkeys rpm2cpio cpio gpg
work=$(mktemp -d)
trap 'GNUPGHOME="$work/gnupg" gpgconf --kill all 2>/dev/null || true; rm -rf "$work"' EXIT

build_package rpm "$work/out" "$work/build.log" rpmbuild
grep -q '100% tests passed' "$work/build.log" || fail "%check ran no test suite"
version=$(sed -n 's/^project(drvset VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(rpm --eval '%{_arch}')
srpm=$work/out/drvset-$version-1.src.rpm
rpm=$work/out/drvset-$version-1.$arch.rpm
made=$(cd "$work/out" && ls | sort)
expected=$(printf '%s\n' "${srpm##*/}" "${rpm##*/}" | sort)
[ "$made" = "$expected" ] || fail "rpmbuild made:
$made
expected:
$expected"
tag() { rpm -qp --qf "%{$2}" "$1" 2>/dev/null; }

# The source RPM: the build recipe and the tarball it builds from.
[ "$(rpm -qlp "$srpm" 2>/dev/null | sort)" = "$(printf '%s\n' "drvset-$version.tar.gz" drvset.spec)" ] ||
  fail "the source RPM holds: $(rpm -qlp "$srpm" 2>/dev/null | tr '\n' ' ')"

# The binary RPM: the files, exactly (rpm's own links by build id aside).
files=$(rpm -qlp "$rpm" 2>/dev/null | grep -v '^/usr/lib/\.build-id' | sort)
expected=$(printf '%s\n' /usr/bin/drvset /usr/bin/flib \
  /usr/share/man/man1/drvset.1.gz /usr/share/man/man1/flib.1.gz \
  /usr/share/man/man5/drvset-ctl.5.gz /usr/share/man/man5/flib.5.gz \
  /usr/share/bash-completion/completions/drvset /usr/share/bash-completion/completions/flib \
  "/usr/share/doc/drvset-$version" "/usr/share/doc/drvset-$version/README.md" \
  "/usr/share/licenses/drvset-$version" "/usr/share/licenses/drvset-$version/LICENSE" | sort)
[ "$files" = "$expected" ] || fail "the RPM holds:
$files
expected:
$expected"
[ "$(rpm -qp --licensefiles "$rpm" 2>/dev/null)" = "/usr/share/licenses/drvset-$version/LICENSE" ] ||
  fail "LICENSE is not marked as the licence"
[ "$(tag "$rpm" LICENSE)" = Apache-2.0 ] || fail "License tag $(tag "$rpm" LICENSE)"
[ "$(tag "$rpm" VERSION)" = "$version" ] || fail "RPM version $(tag "$rpm" VERSION), CMake $version"
rpm -qp --requires "$rpm" 2>/dev/null | grep -q '^libncursesw\.so\.6' ||
  fail "the RPM does not require the ncurses library: $(rpm -qp --requires "$rpm" 2>/dev/null | tr '\n' ' ')"

mkdir "$work/root"
(cd "$work/root" && rpm2cpio "$rpm" | cpio -idm --quiet)
reported=$(packaged_version "$work/root")
[ "$version" = "$reported" ] || fail "RPM version $version, drvset reports ${reported:-nothing}"
check_packaged_docs "$work/root"
cmp -s "$work/root/usr/share/licenses/drvset-$version/LICENSE" "$root/LICENSE" ||
  fail "the licence is not LICENSE"
# The packaged programs install the demo, as the Debian package's autopkgtest has them.
install_demo "$root" "$work/root" "$work/demo" "$work/demo.log" \
  "the packaged programs did not install the demo"

# Signed with a key of this test's own, then rpmlint: no error in either package.
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'drvset package test <test@invalid>' \
  rsa2048 sign never 2>"$work/gpg.log" || { cat "$work/gpg.log" >&2; fail "gpg made no key"; }
rpmsign --addsign --define '_gpg_name drvset package test' --define "__gpg $(command -v gpg)" \
  "$srpm" "$rpm" >"$work/sign.log" 2>&1 ||
  { cat "$work/sign.log" >&2; fail "rpmsign failed"; }
gpg --batch --quiet --armor --export 'drvset package test' >"$work/key.asc"
mkdir "$work/rpmdb"
rpmkeys --dbpath "$work/rpmdb" --import "$work/key.asc"
for p in "$srpm" "$rpm"; do
  rpmkeys --dbpath "$work/rpmdb" --checksig "$p" | grep -q 'signatures OK' ||
    fail "${p##*/}: $(rpmkeys --dbpath "$work/rpmdb" --checksig "$p")"
done
# rpmlint checks the signatures against rpm's database: the one that holds this key.
mkdir "$work/home"
echo "%_dbpath $work/rpmdb" >"$work/home/.rpmmacros"
lint_status=0
HOME="$work/home" rpmlint "$srpm" "$rpm" >"$work/rpmlint.log" 2>&1 || lint_status=$?
if [ "$lint_status" != 0 ] || grep -q ': E: ' "$work/rpmlint.log"; then
  cat "$work/rpmlint.log" >&2
  fail "rpmlint finds errors (status $lint_status)"
fi
echo "package.rpm: ${srpm##*/} ${rpm##*/}; rpmlint: $(grep -c ': W: ' "$work/rpmlint.log") warnings, no error"
