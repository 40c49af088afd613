#!/usr/bin/env bash
# The browser in a real terminal (tmux, 80 x 25) with its standard streams
# elsewhere, ended by a signal, and its messages after the screen: the
# output piped or in a file still draws on the terminal at its size and
# takes Esc; input that is not a terminal is refused before anything is
# drawn; SIGTERM and SIGHUP in the middle of reading an archive empty the
# work folder; a folder's name is shown with its control characters visible.
#   streams_and_signals_test.sh BUILD_DIR SOURCE_DIR
session_name=streams
source "$(dirname "$0")/tmux_session.sh"

# The browser started by the pane's shell, found in /proc.
program_pid() {
  local shell_pid p parent
  shell_pid=$(tmux -L "$socket" display -p -t t '#{pane_pid}')
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = tobrix ] || continue
    read -r _ _ _ parent _ <"$p/stat" 2>/dev/null || continue
    [ "$parent" = "$shell_pid" ] && echo "${p#/proc/}" && return
  done
}
title() { tmux -L "$socket" display -p -t t '#{pane_title}'; }

# --- the output elsewhere: the screen goes to the terminal, Esc ends it ---
for redirect in "| tee '$work/log'" "> '$work/log'"; do
  fresh_disc
  rm -f "$work/log"
  start "$redirect; echo \"RC-\${PIPESTATUS[0]}\""
  expect "Enter selection" "output $redirect"
  [ "$(row 0)" = "$(double_line ╔ ╗)" ] || fail "output $redirect: top row is '$(row 0)'"
  [ "$(row 24)" = "$(double_line ╚ ╝)" ] || fail "output $redirect: bottom row is '$(row 24)'"
  keys Escape
  expect "RC-0" "output $redirect: Esc at the menu"
  expect_terminal_restored "output $redirect"
  [ -s "$work/log" ] && fail "output $redirect: the screen went into the log: $(head -c 100 "$work/log" | cat -v)"
done

# --- the input not a terminal: said at once, nothing drawn ---
fresh_disc
start "< /dev/null"
expect "EXIT-2" "input from /dev/null"
pane | grep -qF "tobrix: the standard input is not a terminal" || fail "input: no message shown"
pane | grep -qF "Enter selection" && fail "input: the menu was drawn"
[ -e "$work/disc/NAME.NTX" ] && fail "input: the start went on to build the index files"
expect_terminal_restored "input from /dev/null"

# --- SIGTERM and SIGHUP while an archive's files are listed ---
for sig in TERM HUP; do
  fresh_disc
  start
  expect "Enter selection" "SIG$sig: menu"
  detail DISKMAP
  keys v
  expect "Where is DISKMAP.ZIP located?" "SIG$sig: view prompt"
  answer "$work/disc/ARCHIVES"
  expect "README.TXT" "SIG$sig: file list"
  [ "$(ls "$work/disc/\$.TMP" | wc -l)" -eq 3 ] || fail "SIG$sig: three files expected in \$.TMP"
  kill "-$sig" "$(program_pid)"
  expect "EXIT-$((128 + $(kill -l "$sig")))" "SIG$sig: exit status"
  [ -d "$work/disc/\$.TMP" ] || fail "SIG$sig: the work folder itself went"
  [ -z "$(ls -A "$work/disc/\$.TMP")" ] || fail "SIG$sig: \$.TMP holds $(ls -A "$work/disc/\$.TMP")"
  expect_terminal_restored "SIG$sig"
done

# --- a folder whose name would retitle the terminal ---
disc="$work/x "$'\e]2;owned\a'
mkdir -p "$disc"
program_command="$build/tobrix"
start
title_before=$(title)
# Said before the screen starts, with the folder's name shown.
expect "EXIT-1" "folder without a catalogue"
pane | grep -qF "tobrix: no catalogue (TOBRIX.DBF) in $work/x ^[]2;owned^G" ||
  { fail "folder without a catalogue: the message is not shown visibly"; pane | sed "s/^/    | /"; }
[ "$(title)" = "$title_before" ] || fail "the terminal's title changed to '$(title)'"
[ "$(title)" != owned ] || fail "the terminal was retitled"

finish
