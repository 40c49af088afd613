# Shared by the end-to-end scripts: the program started in a real terminal
# (tmux, 80 x 25) on a scratch copy of the sample disc, driven with keys and
# read off the pane. Source it with the build and source folders as $1 and
# $2 and a short name for the tmux sockets in $session_name.
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
socket="tobrix-$session_name-$$-0"
runs=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset NO_COLOR COMSPEC
failures=0
second="tobrix-$session_name-$$-second-0"
second_runs=0
trap 'tmux -L "$socket" kill-server 2>/dev/null; tmux -L "$second" kill-server 2>/dev/null
  rm -rf "$work"' EXIT

cat >"$work/tmux.conf" <<'CONF'
set -g status off
set -g default-terminal tmux-256color
set -s escape-time 0
CONF

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pane() { tmux -L "$socket" capture-pane -p -t t; }
keys() { tmux -L "$socket" send-keys -t t "$@"; }
row() { pane | sed -n "$(($1 + 1))p"; }

# Waits until the pane shows the text (fixed string), up to 30 seconds: a
# loaded machine may take long, and only a failure waits that long.
wait_for() {
  local i
  for i in $(seq 300); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
expect() { wait_for "$1" || { fail "$2: '$1' not shown"; pane | sed 's/^/    | /'; }; }

# A fresh catalogue folder with a link to the program, as a user sets one up.
fresh_disc() {
  rm -rf "$work/disc"
  mkdir -p "$work/disc"
  cp -R "$source_dir/sample/." "$work/disc/"
  ln -s "$build/tobrix" "$work/disc/tobrix"
  ln -s "$build/unzip" "$work/disc/unzip"
}

# Starts a shell in an 80 x 25 pane ($pane_cols x $pane_rows when set) in the disc
# folder ($disc, when a script keeps its disc elsewhere), then the program
# with the arguments given; $program_env goes in front of the command, and
# $program_command names it (./tobrix, the link in the disc folder, by default).
program_env=""
program_command=./tobrix
start() {
  tmux -L "$socket" kill-server 2>/dev/null
  # A new server for each run: a server that is still going away must not
  # take the next run with it.
  runs=$((runs + 1))
  socket="tobrix-$session_name-$$-$runs"
  tmux -L "$socket" -f "$work/tmux.conf" new -d -s t -x "${pane_cols:-80}" -y "${pane_rows:-25}" \
    "cd '${disc:-$work/disc}' && PS1='$ ' exec bash --norc --noprofile"
  wait_for '$' || fail "no shell prompt"
  take_terminal_settings before
  keys clear Enter
  # The command goes in at a clean prompt: typed ahead of it, the terminal
  # would echo it once more before the shell's own line.
  local i
  for i in $(seq 300); do
    [ "$(pane | grep -v '^ *$')" = '$' ] && break
    sleep 0.1
  done
  keys "$program_env $program_command $* ; echo \"EXIT-\$?\"" Enter
}

# The shell's terminal settings into $work/stty.NAME, waited for: it is
# there only once written whole, and a loaded machine may take its time.
take_terminal_settings() {
  rm -f "$work/stty.$1"
  keys "stty -a > '$work/stty.now' && mv '$work/stty.now' '$work/stty.$1'" Enter
  local i
  for i in $(seq 300); do
    [ -f "$work/stty.$1" ] && return 0
    sleep 0.1
  done
  fail "the shell did not take the terminal settings"
}

# A second terminal, for a second program beside the first: a shell in the
# folder given, in a server of its own, a new one each time as start() does.
second_shell() {
  tmux -L "$second" kill-server 2>/dev/null
  second_runs=$((second_runs + 1))
  second="tobrix-$session_name-$$-second-$second_runs"
  tmux -L "$second" -f "$work/tmux.conf" new -d -s t -x 80 -y 25 \
    "cd '$1' && PS1='$ ' exec bash --norc --noprofile"
  for _ in $(seq 100); do
    second_pane | grep -qF '$' && return 0
    sleep 0.1
  done
  fail "second terminal: no shell prompt"
}
second_pane() { tmux -L "$second" capture-pane -p -t t; }
second_keys() { tmux -L "$second" send-keys -t t "$@"; }
second_wait_for() {
  for _ in $(seq "${2:-100}"); do
    second_pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# After the program ended: the shell is back, the status shown, the
# terminal settings as before.
expect_ended() {
  expect "EXIT-$1" "$2: exit status"
  expect_terminal_restored "$2"
}

# The terminal settings, taken again in the shell, as before the start.
expect_terminal_restored() {
  take_terminal_settings after
  cmp -s "$work/stty.before" "$work/stty.after" || fail "$1: terminal settings not restored"
}

# Row r of a framed screen: the inside padded to 78 columns (ASCII only).
framed() { printf '║%-78s║\n' "$1"; }
double_line() { printf '%s' "$1"; printf '═%.0s' $(seq 78); printf '%s\n' "$2"; }

# A DOS text on its standard input as the print command gets it: UTF-8 from
# code page 437, line feeds for CR LF, nothing from a Ctrl-Z on.
as_printed() {
  python3 -c 'import sys; t = sys.stdin.buffer.read().split(b"\x1a")[0].replace(b"\r\n", b"\n")
sys.stdout.buffer.write(t.decode("cp437").encode())'
}

finish() {
  [ "$failures" -eq 0 ] && echo "all passed"
  exit $((failures > 0))
}

# Program name lookup of NAME, on to the detail screen.
detail() {
  keys 1
  expect "Enter first few letters" "lookup $1"
  keys "$1" Enter
  expect "V-View Contents" "detail screen of $1"
}

# Types an answer over the location field (Ctrl-Y empties it first).
answer() {
  keys C-y
  keys -l "$1"
  keys Enter
}
