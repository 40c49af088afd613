#!/usr/bin/env bash
# The browser as a user meets it: started in a real terminal (tmux, 80 x 25)
# on a scratch copy of the sample disc, driven with keys, read off the pane.
#   app_shell_test.sh BUILD_DIR SOURCE_DIR
session_name=app
source "$(dirname "$0")/tmux_session.sh"

# --- first start: no index files yet; they are built before the menu ---
fresh_disc
start
expect "Enter selection:" "first start"
for f in NAME TYPE VENDOR LIBNAME RELDATE ADDDATE DBTYPES; do
  [ -f "$work/disc/$f.NTX" ] || fail "first start: $f.NTX not built"
done
# The menu as laid out, row by row.
expected_menu=$(
  double_line ╔ ╗
  framed "             Tobrix Products Directory, Vantry Shareware Edition"
  framed "               Telephone (503) 555-0100   Fax (503) 555-0101"
  double_line ╠ ╣
  framed ""
  for line in "1  Program name lookup" "2  Vendor lookup" "3  File type lookup" \
    "4  Library file name lookup" "5  Products produced after a date" "6  Recent changes" \
    "7  Browse entire directory by type of product" "8  Free text search" \
    "9  Create index files by vendor, name, library name, and type" \
    "0  Reports, documentation, and data conversion" ""; do
    framed "${line:+          $line}"
  done
  framed "          H  About this program, Vantry, and distributors"
  framed "          R  Return (exit this program)"
  framed ""
  framed "    Enter selection: R"
  for i in 1 2 3 4; do framed ""; done
  double_line ╚ ╝
)
diff <(pane) <(printf '%s\n' "$expected_menu") >"$work/menu.diff" ||
  { fail "menu layout differs"; sed 's/^/    | /' "$work/menu.diff"; }

# x stays in the field and nothing happens.
keys x
sleep 0.3
row 19 | grep -qF 'Enter selection: X' || fail "x: the field does not show X"
row 5 | grep -qF "1  Program name lookup" || fail "x: the menu went away"
# D and character 200 draw the menu again.
keys D
sleep 0.3
row 19 | grep -qF 'Enter selection: R' || fail "D: menu not drawn again"
keys x
sleep 0.2
keys '╚'
sleep 0.3
row 19 | grep -qF 'Enter selection: R' || fail "character 200: menu not drawn again"
# H: the about screen; any key returns.
keys h
expect "Press any key to continue..." "about screen"
row 0 | grep -qF ' Tobrix Products Directory ' || fail "about screen: title not on row 0"
keys z
expect "Enter selection:" "about screen: back to the menu"
# 9 rebuilds every index file.
touch -d '2001-01-01' "$work/disc/"*.NTX
keys 9
expect "Enter selection:" "choice 9"
sleep 0.3
for f in NAME TYPE VENDOR LIBNAME RELDATE ADDDATE DBTYPES; do
  [ "$work/disc/$f.NTX" -nt "$work/disc/TOBRIX.DBF" ] || fail "choice 9: $f.NTX not rebuilt"
done
# Enter alone leaves (the field holds R).
keys Enter
expect_ended 0 "Enter"

# --- R, r and Esc leave the same way ---
for key in R r Escape; do
  start
  expect "Enter selection:" "start for $key"
  keys "$key"
  expect_ended 0 "$key"
done

# --- a refused selection, then r: the r is taken and the program ends ---
start
expect "Enter selection:" "start for x r"
keys x
expect "Enter selection: X" "x refused, the field holding it"
keys r
expect_ended 0 "x then r"

# --- one row too few (a tmux pane with its status line, 80 x 23): the
# request says how to leave, and Ctrl-C or Esc leaves with the terminal as it
# was; a resize still shows the menu ---
pane_rows=23
for key in C-c Escape; do
  start
  expect "at least 80 x 24" "80 x 23, $key"
  expect "Esc or Ctrl-C to leave" "80 x 23, $key: the way out"
  keys "$key"
  expect_ended 1 "80 x 23, $key"
done
start
expect "at least 80 x 24" "80 x 23, resized"
tmux -L "$socket" resize-window -t t -x 80 -y 24
expect "Enter selection:" "80 x 23, resized to 80 x 24"
keys Escape
expect "EXIT-0" "80 x 23, resized: exit status"  # (stty differs: the rows changed)
pane_rows=25

# --- /m: the monochrome scheme (no blue anywhere) ---
start /m
expect "Enter selection:" "/m"
tmux -L "$socket" capture-pane -p -e -t t | grep -q $'\e\\[[0-9;]*44m' && fail "/m: blue background shown"
keys Escape
expect_ended 0 "/m"
start
expect "Enter selection:" "colour"
tmux -L "$socket" capture-pane -p -e -t t | grep -q $'\e\\[[0-9;]*44m' || fail "colour scheme: no blue background"
keys Escape
expect_ended 0 "colour"

# --- a supplement is merged and its files are gone ---
fresh_disc
/usr/bin/python3 "$source_dir/tools/make_sample_disc.py" --supplement "$work/disc" >/dev/null ||
  fail "could not make the supplement"
before=$("$build/tobrix-db" dump "$work/disc/TOBRIX.DBF" | wc -l)
extra=$("$build/tobrix-db" dump "$work/disc/MORERECS.DBF" | wc -l)
start
expect "Enter selection:" "merge"
[ -e "$work/disc/MORERECS.DBF" ] && fail "merge: MORERECS.DBF still there"
[ -e "$work/disc/MORERECS.DBT" ] && fail "merge: MORERECS.DBT still there"
keys Escape
expect_ended 0 "merge"
# The program holds the catalogue while it runs: it is read once it ended.
after=$("$build/tobrix-db" dump "$work/disc/TOBRIX.DBF" | wc -l)
[ "$after" -eq $((before + extra)) ] || fail "merge: $before + $extra records expected, $after found"
"$build/tobrix-db" keys "$work/disc/TOBRIX.DBF" "$work/disc/NAME.NTX" | grep -q TIDEWATCH ||
  fail "merge: the merged records are not in the new index"

# --- a damaged supplement: asked once on row 0; N leaves the catalogue as it was ---
fresh_disc
/usr/bin/python3 "$source_dir/tools/make_sample_disc.py" --supplement "$work/disc" >/dev/null ||
  fail "could not make the supplement"
# Only the memo file's header is left: every memo pointer lies past its end.
head -c 512 "$work/disc/MORERECS.DBT" >"$work/header.dbt"
mv "$work/header.dbt" "$work/disc/MORERECS.DBT"
cp "$work/disc/TOBRIX.DBF" "$work/disc/TOBRIX.DBT" "$work/"
start
expect "Retry? (Y/N)" "damaged supplement"
row 0 | grep -qF "open error MORERECS.DBT" || fail "damaged supplement: row 0 is '$(row 0)'"
keys N
wait_for "EXIT-" || fail "damaged supplement: N did not end the program"
pane | grep -q "EXIT-0" && fail "damaged supplement: exit status 0"
cmp -s "$work/TOBRIX.DBF" "$work/disc/TOBRIX.DBF" || fail "damaged supplement: TOBRIX.DBF changed"
cmp -s "$work/TOBRIX.DBT" "$work/disc/TOBRIX.DBT" || fail "damaged supplement: TOBRIX.DBT changed"
[ -e "$work/disc/TOBRIX.MRG" ] && fail "damaged supplement: a merge marker was left"

# --- a missing type table: the open-error prompt; N ends the program ---
# (A folder without TOBRIX.DBF at all is no catalogue, said before the
# screen starts: program_directory_test.sh.)
fresh_disc
rm "$work/disc/DBTYPES.DBF"
start
expect "Retry? (Y/N)" "missing DBTYPES.DBF"
row 0 | grep -qF "open error" || fail "missing DBTYPES.DBF: no open error on row 0"
row 0 | grep -qiF "DBTYPES.DBF" || fail "missing DBTYPES.DBF: file not named"
keys N
wait_for "EXIT-" || fail "N: the program did not end"
pane | grep -q "EXIT-0" && fail "N: exit status 0 after an error"
# The shell is back and the terminal says what was missing where.
expect "tobrix: DBTYPES.DBF was not found in $(cd "$work/disc" && pwd -P)" "N: the missing file named"
expect_terminal_restored "N"

finish
