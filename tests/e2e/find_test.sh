#!/usr/bin/env bash
# Finding and browsing as a user meets it: the lookups, searches, type
# picker, browse list and detail screen in a real terminal (tmux, 80 x 25)
# on a scratch copy of the sample disc.
#   find_test.sh BUILD_DIR SOURCE_DIR
session_name=find
source "$(dirname "$0")/tmux_session.sh"
# The picker's bell is heard through tmux's bell hook.
printf 'set -g monitor-bell on\nset -g bell-action any\n' >>"$work/tmux.conf"

# Waits until row r shows the text.
expect_row() {
  local i
  for i in $(seq 100); do
    row "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "$3: row $1 does not show '$2'"
  pane | sed 's/^/    | /'
}
at_menu() { expect_row 19 "Enter selection:" "$1"; }

fresh_disc
tmux -L "$socket" -f "$work/tmux.conf" new -d -s t -x 80 -y 25 \
  "cd '$work/disc' && PS1='$ ' exec bash --norc --noprofile"
wait_for '$' || fail "no shell prompt"
# Every bell the program rings adds a line to this file.
touch "$work/bells"
tmux -L "$socket" set-hook -g alert-bell "run-shell 'echo bell >> $work/bells'"
bells() { wc -l <"$work/bells"; }
keys "./tobrix ; echo \"EXIT-\$?\"" Enter
at_menu "start"

# --- choice 1: "win" in lower case finds WINDCHIME; paging goes on in name order ---
keys 1
expect_row 21 "Enter first few letters of the program's name:" "choice 1"
expect_row 22 "(Leave blank to browse programs starting from first)" "choice 1 hint"
keys win Enter
expect_row 2 "Name WINDCHIME" "win"
# The whole entry, as laid out.
framed() { printf '║%-78s║\n' "$1"; }
double_line() { printf '%s' "$1"; printf '═%.0s' $(seq "$2"); printf '%s' "$3"; printf '═%.0s' $(seq "$4"); printf '%s\n' "$5"; }
expected=$(
  double_line ╔ 12 " Tobrix Products Directory, Vantry Shareware Edition " 13 ╗
  framed ""
  framed "  Name WINDCHIME                      Filename WCHIME.zip   Released 03/18/96"
  framed "  Vendor  Okanagan Bytes                      Entry last updated 04/29/96"
  framed "  Address RR 2, Site 14, Comp 6               Vendor unknown to Post Office"
  framed "          Summerland Bench, BC  V0H 9Z9"
  framed "                                              Canada"
  framed "  Phone (250) 555-0104"
  framed "  Web"
  framed "  Type GAMES              Price \$8              File size    93184"
  framed "  A memory game with music: the chimes play, you play them back."
  for i in $(seq 12); do framed ""; done
  framed "N,PgDn,CR-Next P,PgUp-Previous M-More Info V-View Contents C-Copy X,Esc-Exit"
  double_line ╚ 39 "" 39 ╝
)
diff <(pane) <(printf '%s\n' "$expected") >"$work/entry.diff" ||
  { fail "detail screen layout differs"; sed 's/^/    | /' "$work/entry.diff"; }
for name in WinPlanner WinTidy WORDHOARD ZIPSCOUT; do
  keys n
  expect_row 2 "Name $name" "paging after win"
done
keys Escape
at_menu "Esc on the detail screen"

# --- texts that find nothing ---
keys 1 " win" Enter
expect_row 23 "Not found; Strike any key to continue..." '" win"'
keys z
at_menu '" win": a key returns'
keys 4 memwatch Enter
expect_row 23 "Not found; Strike any key to continue..." "lower-case library name"
keys z
at_menu "library name: a key returns"
keys 4 WCHI Enter
expect_row 2 "Name WINDCHIME" "library name WCHI"
keys x
at_menu "x on the detail screen"

# --- choice 3: the picker, its letter jump, End, a type with no product ---
keys 3
expect_row 0 "File Types" "picker"
expect_row 2 "BUSINESS" "picker opens on the first type"
keys n
expect_row 2 "NETWORK" "letter jump n"
keys Enter
expect_row 23 "Not found; Strike any key to continue..." "type with no product"
keys z
expect_row 2 "NETWORK" "picker again on the type picked last"
# z: no type at or after Z, so the bell, and the highlight stays.
before=$(bells)
keys z
sleep 0.5
[ "$(bells)" -gt "$before" ] || fail "z in the picker: no bell"
row 2 | grep -qF "NETWORK" || fail "z in the picker: the list moved"
keys End
expect_row 15 "WINDOWS" "End with fewer than 22 types"
expect_row 2 "BUSINESS" "End shows every type from row 2"
keys u Enter
expect_row 2 "Name DISKMAP" "UTIL begins UTILITIES"
keys Escape
expect_row 2 "UTIL" "picker reopens on UTIL"
keys Escape
at_menu "Esc in the picker"

# --- choice 5: blank date = latest release; the last-entry message; 1905 ---
keys 5
expect_row 21 "Enter date to start search:" "choice 5"
keys C-y Enter
expect_row 2 "Name RECIPE RACK" "blank date starts at the latest release"
keys n
expect_row 23 "Last matching entry. Strike any key to continue..." "next at the latest"
keys Escape
expect_row 23 "N,PgDn,CR-Next" "Esc only dismisses the message"
row 2 | grep -qF "Name RECIPE RACK" || fail "after the message: not on the latest release"
keys p
expect_row 2 "Name WinTidy" "previous: an older release"
keys x
at_menu "after choice 5"
keys 5 010105
expect_row 2 "Name BRASS KEEP" "01/01/05 means 1905"
keys Escape
at_menu "after 01/01/05"

# --- choice 8: across two fields, in table order, and a blank text ---
keys 8
expect_row 21 "Enter characters, word, or phrase to search for:" "choice 8"
keys rollsdunmore Enter
expect_row 2 "Name CHURCH & CLUB MEMBERSHIP ROLLS" "match across name and vendor"
keys n
expect_row 23 "Last matching entry. Strike any key to continue..." "only one match"
keys z
# Keys typed while the entry is drawn again are dropped: wait for it.
expect_row 23 "N,PgDn,CR-Next" "message dismissed"
keys x
at_menu "after choice 8"
keys 8 Enter
expect_row 22 "Not found; Strike any key to continue..." "blank text"
keys z
at_menu "blank text: a key returns"
# No filter is left: a name lookup from the first product.
keys 1 Enter
expect_row 2 "Name BATCHSMITH" "name lookup after choice 8"
keys Escape
at_menu "after the name lookup"

# --- choice 7: the list, the detail screen, and the list again ---
keys 7
expect_row 1 "Product Type" "browse list"
expect_row 3 "TALLYHO INVOICE" "browse list in type order"
keys Down Enter
expect_row 2 "Name LEDGERLINE" "Enter on the second row"
keys n
expect_row 2 "Name Payroll Clerk" "next in type order"
keys Escape
expect_row 3 "Payroll Clerk" "list reopens on the product last shown"
keys Escape
at_menu "Esc in the list"

keys R
expect "EXIT-0" "exit"

# --- Ctrl-PgDn and Ctrl-PgUp under TERM=screen and TERM=linux, which do not
# list them: the list goes to its last and first products, never leaves ---
for term in screen linux; do
  program_env="TERM=$term"
  start
  expect "Enter selection:" "TERM=$term: start"
  keys 7
  expect_row 3 "TALLYHO INVOICE" "TERM=$term: browse list"
  keys C-NPage
  sleep 0.5
  keys C-PPage
  sleep 0.5
  row 1 | grep -qF "Product Type" || fail "TERM=$term: Ctrl-PgDn/PgUp left the list: $(row 1)"
  keys Escape
  at_menu "TERM=$term: Esc in the list"
  keys R
  expect "EXIT-0" "TERM=$term: exit"
done
program_env=""

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
