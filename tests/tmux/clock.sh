#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The clock in the title line shows the current second while drvset waits at the main
# menu: each sample of the pane is compared with the wall clock read just before and just
# after it. A display that lags the wall clock by a second is wrong at almost every sample;
# a busy machine may delay one refresh, so a sample taken within 0.2 s of a second's start
# may still show the second before, and eight of ten samples must be current.
. "$(dirname "$0")/lib.bash"
make_demo "$work"

start_in_tmux "cd $work && env -u DRVSET_CLOCK $bin DEMO.CTL DEMO DEMO.ZRL src/ dest/"
wait_for_text "$menu"

# The clock's own text for a time in seconds since the epoch (fractions allowed).
clock_text() { LC_ALL=C date -d "@$1" '+%l:%M:%S %P'; }

current=0
for i in $(seq 1 10); do
  t0=$(date +%s.%N)
  shown=$(pane_row 0 | grep -oE '[ 1][0-9]:[0-5][0-9]:[0-5][0-9] [ap]m' || true)
  t1=$(date +%s.%N)
  early=$(awk -v t="$t0" 'BEGIN { printf "%.3f", t - 0.2 }')
  case "$shown" in
    "$(clock_text "$t0")" | "$(clock_text "$t1")" | "$(clock_text "$early")") current=$((current + 1)) ;;
    *) echo "sample $i: shown '$shown', wall clock '$(clock_text "$t0")'" >&2 ;;
  esac
  # Samples fall at different points of the second.
  sleep 0.37
done
[ "$current" -ge 8 ] || fail "only $current of 10 samples showed the current second"

key Escape
expect_exit 0
echo "clock: ok"
