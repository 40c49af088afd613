#!/usr/bin/env bash
# The browser on a faulty machine, in a real terminal (tmux, 80 x 25), on a
# catalogue of 100,000 products: a program killed during a listing leaves
# no temporary past the next start and the old files as they were, and a
# temporary another running program holds is left alone; SIGTERM takes the
# program's temporaries with it. Under strace: no thread to be had, the
# first start and a listing do their work in line; EIO at a spread of reads
# of the first start's build shows the read error, and N leaves no index
# file, Y gives the files a clean start makes.
#   faults_test.sh BUILD_DIR SOURCE_DIR
session_name=faults
source "$(dirname "$0")/tmux_session.sh"
trap 'tmux -L "$socket" kill-server 2>/dev/null; [ -n "${holder:-}" ] && kill "$holder" 2>/dev/null
  rm -rf "$work"' EXIT

wait_long() {
  local i
  for i in $(seq 1200); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
expect_long() { wait_long "$1" || { fail "$2: '$1' not shown"; pane | sed 's/^/    | /'; }; }
# The program running in the pane (the shell's child), by its pid.
program_pid() { pgrep -P "$(tmux -L "$socket" display -p -t t '#{pane_pid}')" -x tobrix; }
temporaries() { find "$work/disc" -maxdepth 1 -type f -name '*.??????' | sort; }
# Waits until a temporary of the file named shows, looking all the time:
# the listing is written in well under a second.
wait_temporary() {
  local until=$((SECONDS + 30))
  while ((SECONDS < until)); do
    compgen -G "$work/disc/$1.??????" >/dev/null && return 0
  done
  return 1
}
# The catalogue's index files (not a listing's TEMP.NTX), one line each:
# name and checksum.
indexes() { (cd "$work/disc" && md5sum -- *.NTX 2>/dev/null | grep -v ' TEMP\.NTX$'); }
# Waits until the listing by type is written: in place, ending in its 1Ah,
# and the menu back.
wait_listing() {
  local i
  for i in $(seq 1200); do
    if [ "$(tail -c 1 "$work/disc/TYPELIST.TXT" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 1a ] &&
      ! compgen -G "$work/disc/TYPELIST.TXT.??????" >/dev/null && pane | grep -qF "Enter selection: R"; then
      return 0
    fi
    sleep 0.1
  done
  fail "$1: the listing was not written"
}

fresh_disc
mkdir "$work/generated"
"$build/gencat" "$work/generated" 100000 >/dev/null || fail "gencat failed"
mv "$work/generated/TOBRIX.DBF" "$work/generated/TOBRIX.DBT" "$work/disc/"
rm -f "$work/disc/"*.NTX

# --- a clean first start and listing, for comparison ---
start
expect_long "Enter selection:" "first start"
clean_indexes=$(indexes)
keys 0
expect "Reports and Conversion Menu" "choice 0"
keys 1
wait_listing "clean listing"
cp "$work/disc/TYPELIST.TXT" "$work/clean.txt"
keys R
expect "Program name lookup" "back at the main menu"
keys Escape
expect_ended 0 "clean run"

# --- kill -9 during the listing, then a start ---
printf 'the old listing' >"$work/disc/TYPELIST.TXT"
start
expect "Enter selection:" "start before the kill"
keys 0
expect "Reports and Conversion Menu" "choice 0 before the kill"
pid=$(program_pid)
keys 1
if wait_temporary TYPELIST.TXT; then
  kill -9 "$pid"
  expect "EXIT-137" "kill -9 during the listing"
  [ -n "$(temporaries)" ] || fail "kill -9: no temporary to clear (the listing ended first)"
else
  fail "kill -9: the listing's temporary never showed"
fi
# Another program's temporary, held as a running writer holds one.
python3 - "$work/disc/TYPELIST.TXT.Hld123" "$work/held" <<'PY' &
import fcntl, sys, time
f = open(sys.argv[1], "w")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(120)
PY
holder=$!
for _ in $(seq 100); do [ -f "$work/held" ] && break; sleep 0.1; done
start
expect "Enter selection:" "start after the kill"
[ "$(temporaries)" = "$work/disc/TYPELIST.TXT.Hld123" ] ||
  fail "after the next start: temporaries left: $(temporaries)"
[ "$(cat "$work/disc/TYPELIST.TXT")" = "the old listing" ] || fail "kill -9: the old listing changed"
[ "$(indexes)" = "$clean_indexes" ] || fail "kill -9: the index files changed"
kill "$holder"
wait "$holder" 2>/dev/null
holder=""
rm -f "$work/disc/TYPELIST.TXT.Hld123"

# --- SIGTERM during the listing: the program takes its temporary with it ---
keys 0
expect "Reports and Conversion Menu" "choice 0 before SIGTERM"
pid=$(program_pid)
keys 1
if wait_temporary TYPELIST.TXT; then
  kill -TERM "$pid"
  expect "EXIT-143" "SIGTERM during the listing"
  expect_terminal_restored "SIGTERM"
  [ -z "$(temporaries)" ] || fail "SIGTERM: temporaries left: $(temporaries)"
  [ "$(cat "$work/disc/TYPELIST.TXT")" = "the old listing" ] ||
    fail "SIGTERM: the old listing changed ($(stat -c %s "$work/disc/TYPELIST.TXT") bytes, whole $(stat -c %s "$work/clean.txt"))"
else
  fail "SIGTERM: the listing's temporary never showed"
fi

# --- under strace: no threads, and read errors ---
if ! strace -f -o /dev/null true 2>/dev/null; then
  echo "no strace here (or no ptrace): the faults under strace are not run"
  finish
fi
# No thread to be had (a pids limit): the first start and the listing work
# in line, with the same files.
rm -f "$work/disc/"*.NTX
program_command="strace -f -o /dev/null -e trace=clone3,clone -e inject=clone3,clone:error=EAGAIN ./tobrix"
start
expect_long "Enter selection:" "first start without threads"
[ "$(indexes)" = "$clean_indexes" ] || fail "without threads: other index files"
keys 0
expect "Reports and Conversion Menu" "choice 0 without threads"
printf 'the old listing' >"$work/disc/TYPELIST.TXT"
keys 1
wait_listing "listing without threads"
cmp -s "$work/disc/TYPELIST.TXT" "$work/clean.txt" || fail "without threads: another listing"
keys R
expect "Program name lookup" "back at the main menu without threads"
keys Escape
expect_ended 0 "without threads"

# EIO at a spread of the reads of the catalogue in the first start (its
# header, the pass of the index build): the read error and its prompt; N
# ends the program with no index file made, Y after a passing failure goes
# on to the files of a clean start.
for nth in 1 3 20; do
  for answer in N Y; do
    what="EIO at read $nth, $answer"
    rm -f "$work/disc/"*.NTX
    inject="-P '$work/disc/TOBRIX.DBF' -e trace=pread64 -e inject=pread64:error=EIO:when=$nth"
    program_command="strace -f -o /dev/null $inject ./tobrix"
    start
    expect_long "Retry? (Y/N)" "$what"
    row 0 | grep -qF 'read error TOBRIX.DBF (5)' || fail "$what: row 0 is '$(row 0)'"
    keys "$answer"
    if [ "$answer" = N ]; then
      expect_ended 1 "$what"
      [ -z "$(indexes)" ] || fail "$what: index files made: $(indexes)"
    else
      expect_long "Enter selection:" "$what"
      [ "$(indexes)" = "$clean_indexes" ] || fail "$what: other index files"
      keys Escape
      expect_ended 0 "$what"
    fi
    [ -z "$(temporaries)" ] || fail "$what: temporaries left: $(temporaries)"
  done
done
finish
