# SPDX-License-Identifier: Apache-2.0
# Runs one terminal test with scratch directories of its own as TMPDIR and as tmux's socket
# directory (TMUX_TMPDIR), and fails it when it leaves anything in either: each test
# removes what it made, the sockets of its tmux servers included.
#   bash clean_run.bash TEST.sh ARGS...
set -uo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp" "$scratch/tmux"
TMPDIR="$scratch/tmp" TMUX_TMPDIR="$scratch/tmux" bash "$@"
status=$?
# A status of the test's own (a failure, a skip) is passed on as it is.
[ "$status" = 0 ] || exit "$status"
left=$(cd "$scratch" && find tmp tmux -mindepth 1 | head -20)
if [ -n "$left" ]; then
  echo "FAIL: $(basename "$1") left behind:" >&2
  echo "$left" >&2
  exit 1
fi
exit 0
