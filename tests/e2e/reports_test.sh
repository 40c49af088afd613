#!/usr/bin/env bash
# The reports menu as a user meets it: the listings and exports written in
# the disc folder, the progress dots, the library question and README
# printed through a stand-in printer that records what it was given.
#   reports_test.sh BUILD_DIR SOURCE_DIR
session_name=reports
source "$(dirname "$0")/tmux_session.sh"

# The stand-in printer: its arguments and the bytes it was sent.
cat >"$work/printer" <<EOF2
#!/bin/sh
printf '%s\n' "\$@" >'$work/printer.args'
cat >'$work/printed'
EOF2
chmod +x "$work/printer"
program_env="TOBRIX_PRINTER='$work/printer --job readme'"

# Everything the program sent to the terminal, escape sequences included.
record() { tmux -L "$socket" pipe-pane -t t -o "cat >>'$work/raw'"; }
ends_with_one_eof_byte() {
  [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 1a ] &&
    [ "$(tr -cd '\032' <"$1" | wc -c)" -eq 1 ]
}

fresh_disc
# The catalogue as the exports should show it, read before the program
# holds it.
catalogue_dump=$("$build/tobrix-db" dump "$work/disc/TOBRIX.DBF")
start
expect "Enter selection:" "start"
keys 0
expect "Reports and Conversion Menu" "choice 0"
expected_menu=$(
  double_line ╔ ╗
  framed "            Tobrix Products Directory Reports and Conversion Menu"
  double_line ╠ ╣
  framed ""
  framed ""
  framed ""
  for line in "1  Files, dates, disk#s, and descriptions by type" "2  Files by disk number" \
    "3  Convert to columnar, flat file ASCII form of database" \
    "4  Convert to delimited ASCII form of database" \
    '5  Print "README" file for instructions on this directory' \
    '6  Read "README" file for instructions on this directory' "" \
    "R  Return (to previous menu)" ""; do
    framed "${line:+          $line}"
  done
  framed "    Enter selection: R"
  for i in $(seq 8); do framed ""; done
  double_line ╚ ╝
)
diff <(pane) <(printf '%s\n' "$expected_menu") >"$work/menu.diff" ||
  { fail "reports menu layout differs"; sed 's/^/    | /' "$work/menu.diff"; }

# 1: the listing by type, with one progress dot per type group right after
# the message on row 5.
record
keys 1
sleep 0.5
expect "Enter selection: R" "choice 1: back at the menu"
tmux -L "$socket" pipe-pane -t t
groups=$(grep -c '^\*\{25\}  ' "$work/disc/TYPELIST.TXT")
[ "$groups" -gt 1 ] || fail "choice 1: TYPELIST.TXT has $groups type groups"
ends_with_one_eof_byte "$work/disc/TYPELIST.TXT" || fail "choice 1: TYPELIST.TXT does not end in one 1Ah"
[ -f "$work/disc/TEMP.NTX" ] || fail "choice 1: TEMP.NTX not left on disc"
grep -qF 'Writing report to file "Typelist.txt"' "$work/raw" || fail "choice 1: no message shown"
dots=$(sed 's/\x1b\[[0-9;]*m//g; s/\x0f//g' "$work/raw" | grep -ao $'\e\\[6;43H\\.*' | tail -1)
dots=${dots#*H}
[ "${#dots}" -eq "$groups" ] ||
  fail "choice 1: $groups dots expected after the message, got '$dots'"

# 3 right after 1: the library question over the entry line; Esc answers L,
# the lines come in type order.
keys 3
expect "Include only products in Library (L), or all products (A)? L" "choice 3: library question"
row 15 | grep -qF '║    Include only products in Library (L), or all products (A)? L' ||
  fail "choice 3: the question is not at row 15, column 5"
keys Escape
expect "Enter selection: R" "choice 3: back at the menu"
[ -s "$work/disc/DATABASE.COL" ] || fail "choice 3: DATABASE.COL empty"
ends_with_one_eof_byte "$work/disc/DATABASE.COL" || fail "choice 3: DATABASE.COL does not end in one 1Ah"

# 2 with A: the listing by disk number; it leaves no index, so 4 with A
# exports in record order.
keys 2
expect "Include only products in Library" "choice 2: library question"
keys A
expect "Enter selection: R" "choice 2: back at the menu"
[ "$(head -c 2 "$work/disc/DISKLIST.TXT" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
  fail "choice 2: DISKLIST.TXT does not start with a line break"
ends_with_one_eof_byte "$work/disc/DISKLIST.TXT" || fail "choice 2: DISKLIST.TXT does not end in one 1Ah"
keys 4
expect "Include only products in Library" "choice 4: library question"
keys a
expect "Enter selection: R" "choice 4: back at the menu"
records=$(printf '%s\n' "$catalogue_dump" | wc -l)
lines=$(tr -cd '\n' <"$work/disc/DATABASE.DEL" | wc -c)
[ "$lines" -eq "$records" ] || fail "choice 4: $records lines expected in DATABASE.DEL, $lines found"
first=$(printf '%s\n' "$catalogue_dump" | head -1 | sed 's/.*"NAME":"\([^"]*\)".*/\1/')
head -1 "$work/disc/DATABASE.DEL" | grep -qF "\"${first%"${first##*[! ]}"}\"" ||
  fail "choice 4: the first line is not record 1"

# 5: README goes to the printer as text the print command takes.
keys 5
expect "Enter selection: R" "choice 5: back at the menu"
for i in $(seq 50); do [ -f "$work/printed" ] && break; sleep 0.1; done
cmp -s "$work/printed" <(as_printed <"$work/disc/README") ||
  fail "choice 5: the printer did not get README"
grep -qxF -- "--job" "$work/printer.args" || fail "choice 5: printer arguments not passed"

# 6: README in the viewer, the prompt on row 24; Esc comes back.
keys 6
expect "Press <Esc> key to exit." "choice 6: prompt"
expect "TOBRIX PRODUCTS DIRECTORY" "choice 6: README in the viewer"
row 24 | grep -qF "                            Press <Esc> key to exit." ||
  fail "choice 6: the prompt is not at row 24, column 28"
keys Escape
expect "Enter selection: R" "choice 6: back at the menu"

# Without README both choices say so and wait for one key.
rm "$work/disc/README"
for choice in 5 6; do
  keys "$choice"
  expect "Sorry, can't find the README file. Press any key to continue." "choice $choice: no README"
  row 5 | grep -qF "     Sorry, can't" || fail "choice $choice: message not at row 5, column 5"
  keys z
  expect "Enter selection: R" "choice $choice: back at the menu"
done

# Esc and R both lead back to the main menu; R there ends the program.
keys Escape
expect "1  Program name lookup" "Esc: main menu"
keys 0
expect "Reports and Conversion Menu" "choice 0 again"
keys r
expect "1  Program name lookup" "R: main menu"
keys R
expect_ended 0 "leaving"

finish
