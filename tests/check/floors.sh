#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/check refuses a back edge between the floors, naming both files, and lets an edge
# the floor table allows through. Run on a small tree of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q .
# The checks' output is no file of the tree.
echo out.txt >.git/info/exclude
mkdir -p scripts src/library src/builder src/pc
cp "$root/scripts/check" "$root/scripts/floors" "$root/scripts/spdx" scripts/
cp "$root/.clang-format" .
printf '#pragma once\n' >src/builder/writer.h
printf '#pragma once\n' >src/pc/ascii.h
printf '#include "pc/ascii.h"\n' >src/library/gpd.cpp
printf '#include "library/gpd.h"\n' >src/builder/plan.cpp
printf '#pragma once\n' >src/library/gpd.h
scripts/spdx >/dev/null  # the licence line, which scripts/check asks of every file
git add -A
scripts/check >out.txt 2>&1 || { cat out.txt; echo "FAIL: allowed edges were refused"; exit 1; }

printf '#include "builder/writer.h"\n' >src/library/volume.cpp
scripts/spdx >/dev/null  # the licence line, which scripts/check asks of every file
git add -A
if scripts/check >out.txt 2>&1; then
  echo "FAIL: a back edge from library to builder passed"
  exit 1
fi
grep -q 'src/library/volume.cpp includes src/builder/writer.h: library may not use builder' out.txt ||
  { cat out.txt; echo "FAIL: the message does not name both files"; exit 1; }

# The pure format may take the ASCII helper, but not the rest of the machine.
git rm -q -f src/library/volume.cpp
printf '#pragma once\n' >src/pc/files.h
printf '#include "pc/files.h"\n' >src/library/check.cpp
scripts/spdx >/dev/null  # the licence line, which scripts/check asks of every file
git add -A
if scripts/check >out.txt 2>&1; then
  echo "FAIL: the library format reached pc/files.h"
  exit 1
fi
grep -q 'src/library/check.cpp includes src/pc/files.h: format may not use pc' out.txt ||
  { cat out.txt; echo "FAIL: the message does not name both files"; exit 1; }
echo "ok"
