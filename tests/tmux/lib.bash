# SPDX-License-Identifier: Apache-2.0
# Helpers for tests that run drvset in a real terminal: tmux, 80 x 25, its own server.
# Sourced with the test's own parameters (the drvset binary, the build directory), it sets
# bin, build and a scratch directory work, removed with the tmux server at exit.
set -euo pipefail
bin=$1
build=$2
TMUX_SOCK="drvset-test-$$-$RANDOM"
tmux_cmd() { tmux -L "$TMUX_SOCK" -f /dev/null "$@"; }
cleanup_tmux() { tmux_cmd kill-server >/dev/null 2>&1 || true; }
work=$(mktemp -d)
# A killed tmux server leaves its socket behind: the sockets are made in the scratch
# directory, and go with it, rather than in the user's own tmux directory.
export TMUX_TMPDIR="$work/.tmux"
mkdir "$TMUX_TMPDIR"
trap 'cleanup_tmux; rm -rf "$work"' EXIT
# The main menu's prompt: drvset has started and waits at the menu.
menu="Press \[1\] \[2\] \[3\] to continue"
# Ends this server and names another for the next pane: a new session on the socket of a
# server still going down can find it gone under it.
fresh_tmux() {
  cleanup_tmux
  TMUX_SOCK="drvset-test-$$-$RANDOM"
}

# Starts a command in an 80 x 25 pane (TMUX_ROWS rows when set); when it ends the pane
# signals "done" and stays. The pane's locale is UTF-8, whatever the tests run under; a
# test of another sets its own in the command. With TMUX_RAW set, every byte the pane is
# sent is appended to that file.
start_in_tmux() {
  tmux_cmd new-session -d -x 80 -y "${TMUX_ROWS:-25}" -e TERM=xterm-256color -e LC_ALL=C.UTF-8 \
    "bash --norc --noprofile"
  tmux_cmd set-option -g escape-time 0
  tmux_cmd set-option -g status off
  tmux_cmd resize-window -x 80 -y "${TMUX_ROWS:-25}" 2>/dev/null || true
  [ -z "${TMUX_RAW:-}" ] || tmux_cmd pipe-pane -o "cat >>'$TMUX_RAW'"
  tmux_cmd send-keys "clear; $*; echo \"EXIT=\$?\"; tmux -L $TMUX_SOCK wait-for -S done" Enter
}

wait_done() { timeout "${1:-20}" tmux -L "$TMUX_SOCK" wait-for done; }
pane() { tmux_cmd capture-pane -p; }
pane_row() { pane | sed -n "$(($1 + 1))p"; }
cursor() { tmux_cmd display -p '#{cursor_y} #{cursor_x}'; }

fail() {
  echo "FAIL: $*" >&2
  echo "--- pane:" >&2
  pane >&2
  exit 1
}
expect_row() {  # row text: the row must equal the text (trailing blanks ignored)
  local got
  got=$(pane_row "$1" | sed 's/ *$//')
  [ "$got" = "$2" ] || fail "row $1 is '$got', expected '$2'"
}

# Waits until the pane shows a line matching the pattern (grep -E), at most 10 s; a run
# that has ended fails at once.
wait_for_text() {
  local i shown
  for i in $(seq 1 100); do
    shown=$(pane)
    grep -qE "$1" <<<"$shown" && return 0
    grep -qE '^ *EXIT=[0-9]+ *$' <<<"$shown" && fail "ended before it showed: $1"
    sleep 0.1
  done
  fail "never showed: $1"
}

# Polls a command every 0.1 s until it succeeds, at most 10 s; the message names the wait.
wait_until() {
  local what=$1 i
  shift
  for i in $(seq 1 100); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}

key() { tmux_cmd send-keys "$@"; }

# Colours as the pane shows them: a name is marked when a white background precedes it.
marked() { tmux_cmd capture-pane -p -e | grep -q $'\e\[47m'"$1"; }
unmarked() { ! marked "$1"; }
wait_for_marked() { wait_until "$1 not marked" marked "$1"; }
wait_for_unmarked() { wait_until "$1 still marked" unmarked "$1"; }
# The highlight bar is the three cells before a name, in reverse video.
bar_on() { tmux_cmd capture-pane -p -e | grep -qE $'\e\\[47m - (\e\\[[0-9;]*m)*'"$1"; }
wait_for_bar() { wait_until "the bar never reached $1" bar_on "$1"; }

# The run's status: the pane prints EXIT=n when the command ends.
expect_exit() {
  wait_done || fail "drvset did not end"
  local got
  got=$(pane | sed -n 's/^ *EXIT=\([0-9]*\) *$/\1/p' | tail -1)
  [ "$got" = "$1" ] || fail "the status was '$got', expected $1"
}

# The files of a directory that a process holds open without a name there (made so, or
# their name removed), one a line as the /proc path that reads each.
unnamed_open() {  # pid dir
  local real fd to
  real=$(realpath "$2")
  for fd in /proc/"$1"/fd/*; do
    to=$(readlink "$fd" 2>/dev/null) || continue
    case $to in
      "$real"/*" (deleted)") [[ ${to#"$real"/} == */* ]] || echo "$fd" ;;
    esac
  done
}

# A fresh demo tree in DIR (src/, src2/, dest/, files/).
make_demo() { "$(dirname "${BASH_SOURCE[0]}")/../../demo/make-demo" "$build" "$1" >/dev/null; }

# Names, sizes and checksums of every file under a directory: equal listings, equal trees.
tree_state() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0r sha1sum); }

# From the main menu: marks the demo's first printer (Brightline Laser 300) in the pick
# lists, goes back to the menu and chooses option 3, install.
mark_first_and_install() {
  key 1
  wait_for_text "Select Manufacturer:"
  key Enter
  wait_for_bar "Brightline Laser 300"
  key F7
  wait_for_marked "Brightline Laser 300"
  key Escape
  wait_for_text "Select Manufacturer:"
  key Escape
  wait_for_text "$menu"
  key 3
}
