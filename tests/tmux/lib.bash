# Helpers for tests that run drvset in a real terminal: tmux, 80 x 25, its own server.
TMUX_SOCK="drvset-test-$$-$RANDOM"
tmux_cmd() { tmux -L "$TMUX_SOCK" -f /dev/null "$@"; }
cleanup_tmux() { tmux_cmd kill-server >/dev/null 2>&1 || true; }
trap cleanup_tmux EXIT

# Starts a command in an 80 x 25 pane; when it ends the pane signals "done" and stays.
start_in_tmux() {
  tmux_cmd new-session -d -x 80 -y 25 -e TERM=xterm-256color "bash --norc --noprofile"
  tmux_cmd set-option -g escape-time 0
  tmux_cmd set-option -g status off
  tmux_cmd resize-window -x 80 -y 25 2>/dev/null || true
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

# Waits until the pane shows a line matching the pattern (grep -E), at most 10 s.
wait_for_text() {
  local i
  for i in $(seq 1 100); do
    pane | grep -qE "$1" && return 0
    sleep 0.1
  done
  fail "never showed: $1"
}
