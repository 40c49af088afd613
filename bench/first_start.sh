#!/usr/bin/env bash
# The browser's first start on a catalogue without index files: the time
# from the command to the main menu on the screen, which includes building
# the seven index files. The browser runs in a real terminal (tmux, 80 x 25)
# in DIR, a catalogue folder (TOBRIX.DBF/DBT, DBTYPES.DBF) such as gencat
# writes, started through a link there as a user sets a disc up; its index
# files are removed before each start and rebuilt by it.
# Prints each start's seconds and their median.
#   bench/first_start.sh BUILD DIR [RUNS]      (RUNS: 5)
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,8p' "$0" >&2; exit 2; }
build=$(cd "$1" && pwd)
dir=$(cd "$2" && pwd)
runs=${3:-5}
socket="tobrix-first-start-$$-0"
trap 'tmux -L "$socket" kill-server 2>/dev/null' EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8

ln -sfn "$build/tobrix" "$dir/tobrix"
ln -sfn "$build/unzip" "$dir/unzip"
times=()
for run in $(seq "$runs"); do
  rm -f "$dir"/*.NTX "$dir"/*.ntx
  # A new server for each start: one still going away must not answer.
  tmux -L "$socket" kill-server 2>/dev/null || true
  socket="tobrix-first-start-$$-$run"
  start=$(date +%s.%N)
  tmux -L "$socket" new -d -s t -x 80 -y 25 "cd '$dir' && exec ./tobrix"
  until tmux -L "$socket" capture-pane -p -t t 2>/dev/null | grep -qF "Enter selection:"; do
    sleep 0.02
  done
  end=$(date +%s.%N)
  tmux -L "$socket" kill-server 2>/dev/null || true
  t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  echo "first start: $t s"
  times+=("$t")
done
printf '%s\n' "${times[@]}" | sort -g |
  awk '{ v[NR] = $1 } END { printf "median of %d: %.3f s\n", NR, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
