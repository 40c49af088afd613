#!/usr/bin/env bash
# Starts that must answer at once in a real terminal (tmux, 80 x 25): a named
# pipe in place of a catalogue file gives the open error and its Retry
# prompt, and a terminal that cannot place the cursor is refused before
# anything is opened. The catalogue files stay as they were.
#   hostile_start_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
socket="tobrix-hostile-$$-0"
runs=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset NO_COLOR COMSPEC
failures=0
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

cat >"$work/tmux.conf" <<'CONF'
set -g status off
set -g default-terminal tmux-256color
set -s escape-time 0
CONF

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pane() { tmux -L "$socket" capture-pane -p -t t; }
keys() { tmux -L "$socket" send-keys -t t "$@"; }
row() { pane | sed -n "$(($1 + 1))p"; }

# Waits until the pane shows the text (fixed string), up to 10 seconds: a
# start that blocks fails here instead of hanging the test.
wait_for() {
  for _ in $(seq 100); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
expect() { wait_for "$1" || { fail "$2: '$1' not shown"; pane | sed 's/^/    | /'; }; }

fresh_disc() {
  rm -rf "$work/disc"
  mkdir -p "$work/disc"
  cp -R "$source_dir/sample/." "$work/disc/"
  ln -s "$build/tobrix" "$work/disc/tobrix"
}

# The catalogue tables with their checksums (index files built before a
# failure stay, as they should).
catalogue_sums() {
  (cd "$work/disc" && find . -maxdepth 1 -type f \( -name '*.DBF' -o -name '*.DBT' \) -print0 |
    sort -z | xargs -0 md5sum)
}

# A new tmux server with a shell in the disc folder, then the program with
# the given environment words in front.
start() {
  tmux -L "$socket" kill-server 2>/dev/null
  runs=$((runs + 1))
  socket="tobrix-hostile-$$-$runs"
  tmux -L "$socket" -f "$work/tmux.conf" new -d -s t -x 80 -y 25 \
    "cd '$work/disc' && PS1='$ ' exec bash --norc --noprofile"
  wait_for '$' || fail "no shell prompt"
  keys "clear; $* ./tobrix; echo \"EXIT-\$?\"" Enter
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
start TERM=dumb
expect "EXIT-2" "TERM=dumb"
pane | grep -qF "tobrix: cannot use this terminal" || fail "TERM=dumb: no refusal shown"
[ "$(catalogue_sums)" = "$before" ] || fail "TERM=dumb: files were made or changed"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
