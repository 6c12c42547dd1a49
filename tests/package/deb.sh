#!/usr/bin/env bash
# The Debian package of a build tree, as an administrator gets it from `cpack -G DEB`: it
# holds drvset, flib, their four man pages, their bash completions, the copyright file and
# the changelog and nothing else, carries the version that the packaged drvset reports,
# depends on the package of every library the binaries link (ncurses among them), and
# lintian finds no error or warning in it, nor missing hardening. Skipped (77) without
# CPack's Debian tools or lintian (scripts/setup installs them).
#   deb.sh BUILD [hardened|plain]    plain (a sanitizer build): hardening is not asked for
set -euo pipefail
build=$1
flavour=${2:-hardened}
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog readelf ldd lintian; do
  command -v "$tool" >/dev/null || { echo "package: skipped, no $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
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

# Name, file name, version: the version is the one the packaged program reports.
[ "$(field Package)" = drvset ] || fail "package name $(field Package)"
arch=$(dpkg --print-architecture)
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture), not $arch"
version=$(field Version)
[ "$(basename "$deb")" = "drvset_${version}_${arch}.deb" ] || fail "file name $(basename "$deb")"
dpkg-deb -x "$deb" "$work/root"
banner=$("$work/root/usr/bin/drvset" </dev/null 2>/dev/null | head -n 3 || true)
reported=$(sed -n 's/.*Install v\([0-9][0-9.]*\).*/\1/p' <<<"$banner" | head -n 1)
[ -n "$reported" ] || fail "the packaged drvset reports no version: $banner"
[ "$version" = "$reported" ] || fail "package version $version, drvset reports $reported"
"$work/root/usr/bin/flib" --help >/dev/null || fail "the packaged flib does not run"
# The man pages are compressed and read back as their sources.
root=$(cd "$(dirname "$0")/../.." && pwd)
for page in man1/drvset.1 man1/flib.1 man5/drvset-ctl.5 man5/flib.5; do
  gzip -dc "$work/root/usr/share/man/$page.gz" | cmp -s - "$root/man/${page#*/}" ||
    fail "$page.gz is not man/${page#*/}"
done
for tool in drvset flib; do
  cmp -s "$work/root/usr/share/bash-completion/completions/$tool" "$root/completion/$tool" ||
    fail "the completion of $tool is not completion/$tool"
done
cmp -s "$work/root/usr/share/doc/drvset/copyright" "$root/packaging/copyright" ||
  fail "the copyright file is not packaging/copyright"
gzip -dc "$work/root/usr/share/doc/drvset/changelog.gz" >"$work/changelog"
cmp -s "$work/changelog" "$root/packaging/changelog" || fail "changelog.gz is not packaging/changelog"
# The changelog's latest entry is this version, by the package's maintainer.
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "the changelog's latest entry is $(dpkg-parsechangelog -l "$work/changelog" -S Version), the package $version"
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

# lintian, as Debian checks its own packages: no error, no warning, and (among its
# informational tags) no hardening that the binaries lack.
lintian_status=0
# Its scratch files (which it leaves behind) go into this test's own directory.
mkdir "$work/tmp"
TMPDIR="$work/tmp" lintian -I --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
  lintian_status=$?
# As root lintian says it would rather not be; that is no finding about the package.
tags=$(grep -v '^running with root privileges' "$work/lintian.log" || true)
[ "$lintian_status" = 0 ] || fail "lintian (status $lintian_status):
$tags"
if [ "$flavour" = hardened ] && grep -q 'hardening-' <<<"$tags"; then
  fail "lintian finds hardening missing:
$tags"
fi
echo "package: $(basename "$deb"), Depends: $depends"
