#!/usr/bin/env bash
# A catalogue written in code page 866 (language byte 65h) in a real terminal
# (tmux, 80 x 25): its Cyrillic names show as Cyrillic beside the frame's
# lines, a name typed in lower case in UTF-8 finds it, an export keeps
# the catalogue's own bytes, and the free-text search matches it without regard
# to its case. TOBRIX_CODEPAGE=852 shows the same bytes as
# code page 852's letters.
#   code_page_test.sh BUILD_DIR SOURCE_DIR
session_name=codepage
source "$(dirname "$0")/tmux_session.sh"

fresh_disc
# ДИСКМАП for DISKMAP, its vendor in small letters, and the table marked as
# Russian DOS.
python3 - "$work/disc/TOBRIX.DBF" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
at = data.find(b"DISKMAP".ljust(30))
assert at > 0
data[at:at + 30] = "ДИСКМАП".encode("cp866").ljust(30)
vendor = at - 1 + 47  # VENDOR, 35 bytes from offset 47 of the record
data[vendor:vendor + 35] = "картограф и сын".encode("cp866").ljust(35)
data[29] = 0x65
open(path, "wb").write(data)
PY

start
expect "Enter selection:" "start"
keys 1
expect "Enter first few letters" "lookup"
keys -l "дискм"
keys Enter
expect "ДИСКМАП" "the Cyrillic name on the detail screen"
pane | grep -q "^╚═*╝$" || fail "the frame's bottom line: $(row 24)"
keys Escape
expect "Enter selection:" "back at the menu"
keys 8
expect "Enter characters, word, or phrase to search for:" "free-text search"
keys -l "КАРТОГРАФ"
keys Enter
expect "картограф и сын" "the free-text search finds the vendor typed in capitals"
keys Escape
expect "1  Program name lookup" "back at the menu after the search"
keys 0
expect "Reports and Conversion Menu" "reports"
keys 3
expect "Include only products in Library" "library question"
keys A
expect "Enter selection: R" "export written"
keys Escape
expect "1  Program name lookup" "the main menu"
keys R
expect_ended 0 "leaving"
LC_ALL=C grep -qF "$(printf 'ДИСКМАП' | iconv -f UTF-8 -t CP866)" "$work/disc/DATABASE.COL" ||
  fail "DATABASE.COL does not hold the catalogue's own bytes"

program_env="TOBRIX_CODEPAGE=852"
start
expect "Enter selection:" "start in 852"
detail ""
keys End
expect "äłĹŐîÇĆ" "the same bytes as code page 852's letters, the last entry"
keys Escape
expect "Enter selection:" "back at the menu in 852"
keys R
expect_ended 0 "leaving 852"

program_env="TOBRIX_CODEPAGE=1251"
start
expect "EXIT-2" "an unknown code page"
pane | grep -qF "TOBRIX_CODEPAGE=1251 is not a code page of ours" || fail "the message: $(pane | head -3)"

finish
