#!/usr/bin/env bash
# Two browsers on one catalogue, each in a terminal of its own (tmux, 80 x
# 25): the first holds the tables for its whole run, merge and index builds
# included; the second meets the open error 32 with its Retry prompt and gets
# in once the first has ended. The catalogue comes out as one clean merge.
# tobrix-db on the catalogue in use says so; tools/start-sample.sh started
# twice leaves the first one's copy alone.
#   two_programs_test.sh BUILD_DIR SOURCE_DIR
session_name=two
source "$(dirname "$0")/tmux_session.sh"
# Waits longer than wait_for: the first start builds the index files over
# 60,000 records.
wait_long() {
  for _ in $(seq 600); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# --- a supplement of 60,000 records waiting beside the sample catalogue ---
fresh_disc
mkdir "$work/generated"
"$build/gencat" "$work/generated" 60000 >/dev/null || fail "gencat failed"
mv "$work/generated/TOBRIX.DBF" "$work/disc/MORERECS.DBF"
mv "$work/generated/TOBRIX.DBT" "$work/disc/MORERECS.DBT"
# What one merge on its own makes of it.
cp -R "$work/disc" "$work/alone"
"$build/merge_probe" "$work/alone" || fail "the merge on its own failed"
sample_records=$("$build/tobrix-db" dump "$work/alone/TOBRIX.DBF" | wc -l)
[ "$sample_records" -eq $((41 + 60000)) ] || fail "the merge on its own made $sample_records records"

second_shell "$work/disc"
start
wait_long "Wait while the full database is assembled" || fail "first: no merge screen"
second_keys "./tobrix ; echo \"EXIT-\$?\"" Enter
second_wait_for "Retry? (Y/N)" || fail "second: no Retry prompt"
second_pane | sed -n 1p | grep -qF "open error TOBRIX.DBF (32)" ||
  fail "second: row 0 is '$(second_pane | sed -n 1p)'"

wait_long "Enter selection:" || fail "first: the menu did not come"
"$build/tobrix-db" dump "$work/disc/TOBRIX.DBF" >"$work/dump.out" 2>"$work/dump.err"
status=$?
[ "$status" -eq 1 ] || fail "tobrix-db on the catalogue in use: status $status"
grep -qF "TOBRIX.DBF is in use by another program" "$work/dump.err" ||
  fail "tobrix-db on the catalogue in use said '$(cat "$work/dump.err")'"
[ -s "$work/dump.out" ] && fail "tobrix-db on the catalogue in use wrote records"

# Y while the first still runs: the catalogue is still in use.
second_keys Y
sleep 0.5
second_wait_for "Retry? (Y/N)" || fail "second: no Retry prompt after Y"
second_pane | grep -qF "Enter selection:" && fail "second: got in while the first runs"

keys R
expect_ended 0 "first"
second_keys Y
second_wait_for "Enter selection:" || fail "second: not in after the first ended"
second_keys R
second_wait_for "EXIT-0" || fail "second: did not end with status 0"

for left in MORERECS.DBF MORERECS.DBT TOBRIX.MRG; do
  [ -e "$work/disc/$left" ] && fail "$left left behind"
done
cmp -s "$work/disc/TOBRIX.DBT" "$work/alone/TOBRIX.DBT" || fail "TOBRIX.DBT is not one clean merge's"
"$build/tobrix-db" dump "$work/disc/TOBRIX.DBF" >"$work/both.json" || fail "the catalogue cannot be read"
"$build/tobrix-db" dump "$work/alone/TOBRIX.DBF" >"$work/alone.json"
cmp -s "$work/both.json" "$work/alone.json" || fail "the catalogue is not one clean merge's"

# --- tools/start-sample.sh in a second terminal while the first runs ---
export TOBRIX_SCRATCH="$work/scratch" TOBRIX_BUILD="$build"
tmux -L "$socket" kill-server 2>/dev/null
runs=$((runs + 1))
socket="tobrix-$session_name-$$-$runs"
tmux -L "$socket" -f "$work/tmux.conf" new -d -s t -x 80 -y 25 \
  "cd '$work' && PS1='$ ' exec bash --norc --noprofile"
wait_for '$' || fail "no shell prompt"
keys "'$source_dir/tools/start-sample.sh' ; echo \"EXIT-\$?\"" Enter
expect "Enter selection:" "start-sample, first"
touch "$work/scratch/sample/MINE"
second_shell "$work"
second_keys "'$source_dir/tools/start-sample.sh' ; echo \"EXIT-\$?\"" Enter
second_wait_for "Enter selection:" || fail "start-sample, second: no menu"
[ -e "$work/scratch/sample/MINE" ] || fail "start-sample, second: the first one's copy was wiped"
[ -f "$work/scratch/sample/NAME.NTX" ] || fail "start-sample, second: the first one's index files are gone"
[ -f "$work/scratch/sample-2/TOBRIX.DBF" ] || fail "start-sample, second: no copy of its own"
keys R
expect "EXIT-0" "start-sample, first: exit status"
second_keys R
second_wait_for "EXIT-0" || fail "start-sample, second: did not end with status 0"
# Both ended: the next start takes scratch/sample again, fresh.
keys "clear; '$source_dir/tools/start-sample.sh' ; echo \"EXIT-\$?\"" Enter
expect "Enter selection:" "start-sample, again"
[ -e "$work/scratch/sample/MINE" ] && fail "start-sample, again: scratch/sample is not a fresh copy"
keys R
expect "EXIT-0" "start-sample, again: exit status"

finish
