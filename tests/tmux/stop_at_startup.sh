#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A stop (SIGTSTP, as Ctrl-Z sends it) at any moment of start-up, a SIGCONT while the
# job-control shell reads its next command, then fg: the run stops each time, goes on and
# ends as it would have, and afterwards the terminal is as the shell had it (the same stty
# settings, the normal screen). The stop comes at a sweep of moments after the exec, from
# before the terminal is touched to the first wait.
. "$(dirname "$0")/lib.bash"
make_demo "$work/demo"
# Over an old library, as an install-all is run again.
(cd "$work/demo" && "$bin" DEMO.CTL -DEMO DEMO.ZRL src/ dest/ </dev/null >/dev/null 2>&1) ||
  [ $? = 32 ] || fail "the old library was not written"

# Every quarter of a millisecond over the first 12 ms (the terminal is taken within them),
# then more sparsely.
delays=$(awk 'BEGIN { for (us = 0; us < 12000; us += 250) printf "%.4f ", us / 1e6;
                      for (ms = 12; ms <= 40; ms += 4) printf "%.3f ", ms / 1e3 }')
start_in_tmux "stty -g >$work/stty.shell"
wait_done

# The job stopped, as the shell saw it; clears the screen and brings it back with fg.
back_with_fg() {
  wait_done
  key "clear; tmux -L $TMUX_SOCK wait-for -S done" Enter
  wait_done
  key "fg >/dev/null; echo \"EXIT=\$?\"; tmux -L $TMUX_SOCK wait-for -S done" Enter
}

# One run stopped after the delay. At once: SIGCONT follows the stop at once; either the
# shell saw the job stop (then fg) or the continue came first. Later: the stop must take
# (status 148 for the shell), SIGCONT comes while the shell reads its next command in a
# mode of its own, then fg. Either way the unsupported printer's message then waits for a
# key, and the run ends with 32.
stop_once() {  # delay at-once|later
  local delay=$1 how=$2 pid shown i
  rm -f "$work/pid" "$work/stty.after"
  key "clear; cd $work/demo && bash -c 'echo \$\$ >$work/pid; exec $bin DEMO.CTL -DEMO DEMO.ZRL src/ dest/'; echo \"EXIT=\$?\"; tmux -L $TMUX_SOCK wait-for -S done" Enter
  wait_until "$delay $how: drvset never started" test -s "$work/pid"
  pid=$(cat "$work/pid")
  sleep "$delay"
  kill -TSTP "$pid" 2>/dev/null || fail "$delay $how: drvset ended before the stop"
  if [ "$how" = at-once ]; then
    kill -CONT "$pid"
    for i in $(seq 1 100); do
      shown=$(pane)
      grep -q "EXIT=148" <<<"$shown" && break
      grep -q "Press any key to continue\." <<<"$shown" && break
      sleep 0.1
    done
    if grep -q "EXIT=148" <<<"$shown"; then
      back_with_fg
      stopped=$((stopped + 1))
    fi
  else
    timeout 10 tmux -L "$TMUX_SOCK" wait-for done || fail "$delay $how: the stop did not take"
    pane | grep -q "EXIT=148" || fail "$delay $how: the run did not stop (status 148)"
    key "clear; tmux -L $TMUX_SOCK wait-for -S done" Enter
    wait_done
    sleep 0.05
    kill -CONT "$pid"
    sleep 0.05
    key "fg >/dev/null; echo \"EXIT=\$?\"; tmux -L $TMUX_SOCK wait-for -S done" Enter
    stopped=$((stopped + 1))
  fi
  wait_for_text "Press any key to continue\."
  key Enter
  wait_done || fail "$delay $how: drvset did not end"
  pane | grep -q "EXIT=32" || fail "$delay $how: the run did not end with 32"
  [ "$(tmux_cmd display -p '#{alternate_on}')" = 0 ] || fail "$delay $how: still on the alternate screen"
  key "stty -g >$work/stty.after; tmux -L $TMUX_SOCK wait-for -S done" Enter
  wait_done
  [ "$(cat "$work/stty.after")" = "$(cat "$work/stty.shell")" ] ||
    fail "$delay $how: the terminal was left as $(cat "$work/stty.after"), not $(cat "$work/stty.shell")"
  [ -z "${VERBOSE:-}" ] || echo "$delay $how: ok"
}

stopped=0
for delay in $delays; do
  stop_once "$delay" at-once
  stop_once "$delay" later
done
echo "a stop at $(wc -w <<<"$delays") moments of start-up, twice each ($stopped runs stopped): ok"
