#!/usr/bin/env bash
# The browser on the terminals users have, in a real terminal (tmux): every
# screen at 80 x 24 with the texts of its bottom rows in view, the screen
# centred at 132 x 43, the whole terminal repainted by Ctrl-L and by D, Ctrl-C
# leaving from any screen, and the mouse wheel and clicks in the lists and
# the reader (tmux passes them on with mouse on), or no mouse at all with
# TOBRIX_MOUSE=0.
#   terminal_flows_test.sh BUILD_DIR SOURCE_DIR
session_name=flows
source "$(dirname "$0")/tmux_session.sh"
echo 'set -g mouse on' >>"$work/tmux.conf"

tmx() { tmux -L "$socket" "$@"; }
colour_pane() { tmx capture-pane -p -e -t t; }
# The line of the pane holding the highlight (black on white), without its
# colours: the first from row $bar_from on.
bar_from=0
bar() {
  colour_pane | sed -n "$((bar_from + 1)),\$p" | grep -m1 -E $'\e\\[(30;47|30m\e\\[47)m' |
    sed $'s/\e\\[[0-9;]*m//g'
}
# Waits until a command's output changes from what it was, or until it is
# what it should be, up to 5 seconds.
changes_from() {
  local before=$1 i
  shift
  for i in $(seq 50); do
    [ "$("$@")" != "$before" ] && return 0
    sleep 0.1
  done
  return 1
}
becomes() {
  local want=$1 i
  shift
  for i in $(seq 50); do
    [ "$("$@")" = "$want" ] && return 0
    sleep 0.1
  done
  return 1
}
# A mouse event as the terminal sends it (the X10 form tmux uses for the
# program's TERM): button code, then the pane's column and row from 0.
mouse() {
  local seq
  printf -v seq '\e[M%b%b%b' "\\$(printf '%03o' $((32 + $1)))" \
    "\\$(printf '%03o' $((33 + $2)))" "\\$(printf '%03o' $((33 + $3)))"
  keys -l "$seq"
}
wheel_down() { mouse 65 "$1" "$2"; }
click() {
  mouse 0 "$1" "$2"
  mouse 3 "$1" "$2"
}
last_row() { pane | tail -1; }

# --- 80 x 24: the frame's bottom line gives way, texts on row 24 stay ---
fresh_disc
pane_rows=24
start
expect "Enter selection:" "80 x 24: menu"
[ "$(pane | wc -l)" -eq 24 ] || fail "80 x 24: the pane is not 24 rows"
[ "$(row 0)" = "$(double_line ╔ ╗)" ] || fail "80 x 24: menu top $(row 0)"
[ "$(row 23)" = "$(framed "")" ] || fail "80 x 24: menu's last row $(row 23)"
row 19 | grep -qF "Enter selection: R" || fail "80 x 24: menu rows moved: $(row 19)"

keys 3
expect "Use arrow keys to highlight" "80 x 24: type picker"
row 23 | grep -qF " ║                  ║" || fail "80 x 24: picker's last list row $(row 23)"
keys Escape
expect "Enter selection:" "80 x 24: back from the picker"

keys 7
expect "Select with arrow keys" "80 x 24: browse list"
row 1 | grep -qF "Product Type" || fail "80 x 24: browse headings $(row 1)"
row 2 | grep -qF "BUSINESS" || fail "80 x 24: the headings' line still shown: $(row 2)"
row 22 | grep -qF "Select with arrow keys PgUp,PgDn" || fail "80 x 24: first help line $(row 22)"
row 23 | grep -qF "0 file size means the product" || fail "80 x 24: second help line $(row 23)"

# The wheel moves the list as three Down keys do; a click moves the bar.
start_bar=$(bar)
wheel_down 30 10
changes_from "$start_bar" bar || fail "wheel in the browse list: the bar did not move"
by_wheel=$(bar)
keys Up Up Up
becomes "$start_bar" bar || fail "wheel in the browse list: Up three times is not back: $(bar)"
keys Down Down Down
becomes "$by_wheel" bar || fail "wheel in the browse list: '$by_wheel', Down three times: '$(bar)'"
clicked=$(row 10)
click 25 10
becomes "$clicked" bar || fail "click in the browse list: bar on '$(bar)', not '$clicked'"

keys Enter
expect "V-View Contents" "80 x 24: entry"
last_row | grep -qF "N,PgDn,CR-Next P,PgUp-Previous" || fail "80 x 24: entry key line $(last_row)"
keys x
expect "Select with arrow keys" "back in the list"
keys Escape
expect "Enter selection:" "back at the menu"

# The README in the reader: its key line on the last row, the window a line
# shorter.
keys 0
expect "Return (to previous menu)" "reports menu"
keys 6
expect "Press <Esc> key to exit." "80 x 24: README reader"
last_row | grep -qF "Press <Esc> key to exit." || fail "80 x 24: README key line $(last_row)"
readme_line() { python3 -c 'import sys; print(open(sys.argv[1], encoding="cp437").read().splitlines()[int(sys.argv[2])][:80].rstrip())' "$work/disc/README" "$1"; }
[ "$(row 22 | sed 's/ *$//')" = "$(readme_line 22)" ] || fail "80 x 24: README's 23rd line $(row 22)"
keys Escape
expect "Return (to previous menu)" "back from the README"
keys r
expect "Enter selection:" "back at the menu from the reports"

# --- the document list and the reader: a click, the wheel, 80 x 24 ---
detail DISKMAP
keys v
expect "Where is DISKMAP.ZIP located?" "view prompt"
answer "$work/disc/ARCHIVES"
expect "Filename    File Size     Date" "document list"
bar_from=4
bar | grep -qF "DISKMAP.DOC" || fail "document list: bar not on the first file: $(bar)"
click 10 6  # the third file, after the mouse was handed back from unzip
becomes README.TXT eval 'bar | grep -oF README.TXT' || fail "click in the document list: bar on '$(bar)'"
[ "$(last_row)" = "$(framed "")" ] || fail "80 x 24: document list's last row $(last_row)"
keys Enter
expect "Press <Esc> to quit reading, <PgUp><PgDn> to move." "80 x 24: reader"
last_row | grep -qF "Press <Esc> to quit reading" || fail "80 x 24: reader's key line $(last_row)"
opened=$(colour_pane)
wheel_down 10 5
changes_from "$opened" colour_pane || fail "wheel in the reader: nothing moved"
by_wheel=$(colour_pane)
keys Up Up Up
becomes "$opened" colour_pane || fail "wheel in the reader: Up three times is not back"
keys Down Down Down
becomes "$by_wheel" colour_pane || fail "wheel in the reader: not as three Down keys"
[ -n "$(ls -A "$work/disc/\$.TMP")" ] || fail "reader: nothing unpacked"

# Ctrl-C in the reader: the program ends, the terminal and $.TMP cleared.
keys C-c
expect_ended 130 "Ctrl-C in the reader"
[ -d "$work/disc/\$.TMP" ] && [ -z "$(ls -A "$work/disc/\$.TMP")" ] ||
  fail "Ctrl-C in the reader: \$.TMP not emptied"
[ "$(tmx display -p -t t '#{mouse_any_flag}')" = 0 ] || fail "Ctrl-C in the reader: mouse left on"

# --- Ctrl-C in the entry and in the browse list ---
start
expect "Enter selection:" "Ctrl-C: menu"
detail DISKMAP
keys C-c
expect_ended 130 "Ctrl-C in the entry"
start
expect "Enter selection:" "Ctrl-C: menu again"
keys 7
expect "Select with arrow keys" "Ctrl-C: browse list"
keys PageDown
sleep 0.3
keys C-c
expect_ended 130 "Ctrl-C in the browse list"

# --- 80 x 23 (a tmux pane with its status line) keeps the request ---
pane_rows=23
start
expect "at least 80 x 24" "80 x 23"
keys Escape
expect_ended 1 "80 x 23"

# --- 132 x 43: the screen centred; Ctrl-L and D repaint it all ---
pane_rows=43 pane_cols=132
start
expect "Enter selection:" "132 x 43"
margin=$(printf '%26s' '')
[ "$(row 9)" = "$margin$(double_line ╔ ╗)" ] || fail "132 x 43: top of the screen $(row 9)"
[ "$(row 33)" = "$margin$(double_line ╚ ╝)" ] || fail "132 x 43: bottom of the screen $(row 33)"
[ -z "$(pane | sed -n '1,9p;35,43p' | tr -d ' \n')" ] || fail "132 x 43: text around the screen"
tty=$(tmx display -p -t t '#{pane_tty}')
echo "Broadcast message from root: going down" >"$tty"
expect "Broadcast message" "written from outside"
keys C-l
for i in $(seq 50); do pane | grep -qF "Broadcast" || break; sleep 0.1; done
pane | grep -qF "Broadcast" && fail "Ctrl-L: the outside text stays"
[ "$(row 9)" = "$margin$(double_line ╔ ╗)" ] || fail "Ctrl-L: top of the screen $(row 9)"
printf 'job output\r\n' >"$tty"
expect "job output" "written from outside again"
keys D
for i in $(seq 50); do pane | grep -qF "job output" || break; sleep 0.1; done
pane | grep -qF "job output" && fail "D: the outside text stays"
row 28 | grep -qF "Enter selection: R" || fail "D: the menu is not back whole: $(row 28)"
keys r
expect_ended 0 "132 x 43"
pane_rows=25 pane_cols=80

# --- the bytes asked of the terminal: button events only, or nothing with
# TOBRIX_MOUSE=0 ---
for setting in on 0; do
  rm -f "$work/piping" "$work/bytes.$setting"
  [ "$setting" = 0 ] && env=TOBRIX_MOUSE=0 || env=""
  program_command="until [ -f '$work/piping' ]; do sleep 0.1; done; $env ./tobrix"
  start
  tmx pipe-pane -t t -o "cat >> '$work/bytes.$setting'"
  touch "$work/piping"
  expect "Enter selection:" "TOBRIX_MOUSE $setting"
  flags=$(tmx display -p -t t '#{mouse_any_flag} #{mouse_button_flag} #{mouse_all_flag}')
  keys r
  expect "EXIT-0" "TOBRIX_MOUSE $setting: exit"
  tmx pipe-pane -t t
  if [ "$setting" = 0 ]; then
    [ "$flags" = "0 0 0" ] || fail "TOBRIX_MOUSE=0: the pane's mouse flags are $flags"
    grep -qaE $'\e\\[\\?(1000|1002|1003|1006)[;0-9]*h' "$work/bytes.0" &&
      fail "TOBRIX_MOUSE=0: a mouse mode was asked of the terminal"
  else
    [ "$flags" = "1 0 0" ] || fail "mouse: the pane's mouse flags are $flags (no motion wanted)"
    grep -qaF $'\e[?1000h' "$work/bytes.on" || fail "mouse: button events were not asked for"
    grep -qaE $'\e\\[\\?100[23]h' "$work/bytes.on" && fail "mouse: motion was asked for"
  fi
done
program_command=./tobrix

finish
