#!/usr/bin/env bash
# Starts that must answer at once in a real terminal (tmux, 80 x 25): a named
# pipe in place of a catalogue file gives the open error and its Retry
# prompt, and a terminal that cannot place the cursor is refused before
# anything is opened. The catalogue files stay as they were.
#   hostile_start_test.sh BUILD_DIR SOURCE_DIR
session_name=hostile
source "$(dirname "$0")/tmux_session.sh"

# The catalogue tables with their checksums (index files built before a
# failure stay, as they should).
catalogue_sums() {
  (cd "$work/disc" && find . -maxdepth 1 -type f \( -name '*.DBF' -o -name '*.DBT' \) -print0 |
    sort -z | xargs -0 md5sum)
}

# --- a named pipe in place of each file the start opens ---
for name in TOBRIX.DBF TOBRIX.DBT DBTYPES.DBF NAME.NTX MORERECS.DBT; do
  fresh_disc
  if [ "$name" = MORERECS.DBT ]; then
    /usr/bin/python3 "$source_dir/tools/make_sample_disc.py" --supplement "$work/disc" >/dev/null ||
      fail "could not make the supplement"
  fi
  rm -f "$work/disc/$name"
  mkfifo "$work/disc/$name"
  before=$(catalogue_sums)
  start
  expect "Retry? (Y/N)" "pipe as $name"
  row 0 | grep -qF "open error $name" || fail "pipe as $name: row 0 is '$(row 0)'"
  keys N
  wait_for "EXIT-" || fail "pipe as $name: N did not end the program"
  pane | grep -q "EXIT-0" && fail "pipe as $name: exit status 0 after an error"
  [ -p "$work/disc/$name" ] || fail "pipe as $name: the pipe was replaced"
  [ "$(catalogue_sums)" = "$before" ] || fail "pipe as $name: catalogue files changed"
done

# --- a terminal that cannot place the cursor: refused before anything opens ---
fresh_disc
before=$(catalogue_sums)
program_env="TERM=dumb" start
expect "EXIT-2" "TERM=dumb"
pane | grep -qF "tobrix: cannot use this terminal" || fail "TERM=dumb: no refusal shown"
[ "$(catalogue_sums)" = "$before" ] || fail "TERM=dumb: files were made or changed"

finish
