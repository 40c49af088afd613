#!/usr/bin/env bash
# Copying a product's archive (C) and reading its files (V) from the detail
# screen, in a real terminal (tmux, 80 x 25) on a scratch copy of the sample
# disc kept in a deep folder, so every command line is longer than DOS took.
#   files_test.sh BUILD_DIR SOURCE_DIR
session_name=files
source "$(dirname "$0")/tmux_session.sh"

# Waits until a command succeeds, up to 5 seconds.
settles() {
  local i
  for i in $(seq 50); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
row_is() { [ "$(row "$1")" = "$2" ]; }
row_has() { row "$1" | grep -qF -- "$2"; }
same_pane() { [ "$(pane)" = "$1" ]; }

disc="$work/a folder with a long name for the catalogue disc/and another one below it/disc"
adrive="$work/floppy"
copies="$work/Copies Of The Shareware Archives/kept for later"
export TOBRIX_DRIVES="A=$adrive"
export TOBRIX_PRINTER="$work/printer"
printf '#!/bin/sh\ncat >> "%s"\n' "$work/printed" >"$work/printer"
chmod +x "$work/printer"

# A supplement of two products whose library names hold blanks, a quote and
# the characters that redirect, pipe or chain commands.
hostile_one='A B;C&D'
hostile_two='E"F|G>H'
write_supplement() {
  python3 - "$1" "$hostile_one" "$hostile_two" <<'PY'
import struct, sys
fields = [("NAME", 30), ("CATNAME", 8)]
records = [("ZHOSTILE ONE", sys.argv[2]), ("ZHOSTILE TWO", sys.argv[3])]
length = 1 + sum(n for _, n in fields)
out = bytearray(struct.pack("<B3BIHH20x", 3, 96, 1, 1, len(records), 32 + 32 * len(fields) + 1, length))
for name, n in fields:
    out += struct.pack("<11sc4xBB14x", name.encode(), b"C", n, 0)
out += b"\r"
for record in records:
    out += b" " + b"".join(v.encode().ljust(n) for v, (_, n) in zip(record, fields))
open(sys.argv[1], "wb").write(bytes(out + b"\x1a"))
PY
}

# A document of 60 lines of 120 characters: "L01 ..." to "L60 ...".
write_document() {
  python3 - "$1" <<'PY'
import sys
line = "".join(chr(ord("a") + i % 26) for i in range(116))
with open(sys.argv[1], "wb") as f:
    for n in range(1, 61):
        f.write(("L%02d " % n + line + "\r\n").encode())
PY
}

fresh_disc() {
  rm -rf "$work/a folder with a long name for the catalogue disc" "$adrive" "$work/Copies Of The Shareware Archives" "$work/printed"
  mkdir -p "$disc" "$adrive" "$copies"
  cp -R "$source_dir/sample/." "$disc/"
  ln -s "$build/tobrix" "$disc/tobrix"
  ln -s "$build/unzip" "$disc/unzip"
  cp "$disc/ARCHIVES/DISKMAP.ZIP" "$adrive/DISKMAP.ZIP"
  mkdir -p "$work/pack"
  write_document "$work/pack/WIDE.TXT"
  (cd "$work/pack" && printf 'Order form\r\n' >ORDER.FRM &&
    zip -q "$disc/ARCHIVES/$hostile_one.ZIP" WIDE.TXT ORDER.FRM)
  cp "$disc/ARCHIVES/CLOCKLIB.ZIP" "$disc/ARCHIVES/$hostile_two.ZIP"
  # An encrypted member: unpacking must not ask the terminal for a password.
  (cd "$work/pack" && printf 'secret\r\n' >SECRET.TXT &&
    zip -q -P pw "$disc/ARCHIVES/$hostile_two.ZIP" SECRET.TXT)
  write_supplement "$disc/MORERECS.DBF"
}

# The program in the deep disc folder, at its menu.
open_menu() {
  start
  expect "Enter selection:" "start"
}

# The copy's outcome, shown until a key.
outcome() {
  expect "Press any key to continue." "$1: the copy's outcome"
  keys x
}

# A character variable of DEFAULT.MEM, or "(logical)".
mem_value() {
  python3 - "$disc/DEFAULT.MEM" "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
at = 0
while at + 32 <= len(data) and data[at] != 0x1A:
    name = data[at:at + 11].split(b"\0")[0].decode()
    kind = data[at + 11]
    size = data[at + 16] | data[at + 17] << 8 if kind == 0xC3 else (8 if kind in (0xCE, 0xC4) else 1)
    value = data[at + 32:at + 32 + size]
    if name == sys.argv[2]:
        print(value[:-1].decode() if kind == 0xC3 else "(logical)")
    at += 32 + size
PY
}

# --- C: a:\ becomes A:, a long Linux path is copied to and kept whole ---
fresh_disc
open_menu
detail DISKMAP
keys c
expect "Where is DISKMAP.ZIP located? A:" "first copy prompt"
answer 'a:\'
expect "Where should DISKMAP.ZIP be copied? A:" "second copy prompt"
answer "$copies\\\\"
outcome "first copy"
expect "V-View Contents" "back on the detail screen"
cmp -s "$copies/DISKMAP.ZIP" "$disc/ARCHIVES/DISKMAP.ZIP" || fail "C: archive not copied to $copies"
[ "$(mem_value DEFZIP)" = "A:" ] || fail "C: DEFZIP saved as '$(mem_value DEFZIP)'"
upper_copies=${copies^^}
[ "$(mem_value DEFWORK)" = "$upper_copies" ] || fail "C: DEFWORK saved as '$(mem_value DEFWORK)'"
[ "$(mem_value DEFZIPDRIV)" = "(logical)" ] || fail "C: DEFZIPDRIV not logical"
[ "$(mem_value DEFZIPDIR)" = "(logical)" ] || fail "C: DEFZIPDIR not logical"
keys Escape
expect "Enter selection:" "back at the menu"
keys Escape
expect "EXIT-0" "leaving"

# Next start: both answers offered; Esc at both prompts still copies, to the
# whole remembered location.
rm -f "$copies/DISKMAP.ZIP"
open_menu
detail DISKMAP
keys c
expect "Where is DISKMAP.ZIP located? A:" "remembered source"
keys Escape
expect "Where should DISKMAP.ZIP be copied? ${upper_copies:0:28}" "remembered target, 30 columns"
row 5 | grep -qF "${upper_copies:0:31}" && fail "target field wider than 30 columns"
keys Escape
outcome "Esc at both prompts"
expect "V-View Contents" "Esc at both prompts"
[ -f "$copies/DISKMAP.ZIP" ] || fail "Esc: the copy did not run"

# Blanks become the empty string: the root of the current drive.
keys c
expect "Where is DISKMAP.ZIP located?" "blank source"
answer "    "
expect "be copied?" "blank source, second prompt"
keys Enter
outcome "blank source"
expect "V-View Contents" "blank source copied"
[ "$(mem_value DEFZIP)" = "" ] || fail "blanks: DEFZIP saved as '$(mem_value DEFZIP)'"

# --- V: the list, the viewer, printing, and the work directory emptied ---
keys v
expect "Where is DISKMAP.ZIP located?" "view prompt"
answer "$disc/ARCHIVES"
expect "Filename    File Size     Date" "file list"
expect "README.TXT" "file list"
row 4 | grep -qF "DISKMAP.DOC       572 04/02/96" || fail "V: list line layout: $(row 4)"
[ "$(ls "$disc/\$.TMP" | wc -l)" -eq 3 ] || fail "V: three files expected in \$.TMP"
keys Escape
expect "V-View Contents" "Esc from the list"
[ -z "$(ls -A "$disc/\$.TMP")" ] || fail "V: \$.TMP not emptied"
# The program's directory is current again: the next save lands there.
rm -f "$disc/DEFAULT.MEM"
keys c
answer 'a:'
keys Enter
outcome "copy after a view"
expect "V-View Contents" "copy after a view"
[ -f "$disc/DEFAULT.MEM" ] || fail "V: program directory not current afterwards"
[ "$(mem_value DEFZIP)" = "A:" ] || fail "a: saved as '$(mem_value DEFZIP)'"
[ -e "$disc/\$.TMP/DEFAULT.MEM" ] && fail "V: DEFAULT.MEM written in \$.TMP"

# A missing archive.
keys v
expect "Where is DISKMAP.ZIP located?" "view prompt"
answer 'a:\nowhere'
expect "could not be found. Press any key." "missing archive"
row 6 | grep -qF "Sorry, " || fail "missing archive: message not on row 6"
keys z
expect "V-View Contents" "missing archive: back"
keys Escape
expect "Enter selection:" "menu"

# --- hostile names: copied and unpacked as they are, nothing else made ---
detail ZHOSTILE
expect "ZHOSTILE ONE" "first hostile product"
before=$(cd "$disc" && ls -A | sort)
keys c
answer "$disc/ARCHIVES"
answer "$copies"
outcome "hostile copy"
expect "V-View Contents" "hostile copy"
cmp -s "$copies/$hostile_one.ZIP" "$disc/ARCHIVES/$hostile_one.ZIP" || fail "hostile: '$hostile_one.ZIP' not copied"
keys v
expect "Where is $hostile_one.ZIP located?" "hostile view prompt"
keys Enter
expect "WIDE.TXT" "hostile archive listed"
row 4 | grep -qF "ORDER.FRM" || fail "hostile: ORDER.FRM not first"
keys Down
list_before=$(pane)
keys Enter
expect "Press <Esc> to quit reading, <PgUp><PgDn> to move." "viewer"
letters=$(python3 -c 'print("".join(chr(ord("a") + i % 26) for i in range(116)))')
[ "$(row 0)" = "L01 ${letters:0:76}" ] || fail "viewer: first line: $(row 0)"
# The bar (bright white on blue) on row 0, the text below in plain white.
colours() { tmux -L "$socket" capture-pane -p -e -t t | sed -n "$(($1 + 1))p" | grep -o $'^\e[^a-z]*m'; }
[ "$(colours 0)" != "$(colours 1)" ] || fail "viewer: no bar on row 0"
# Lines of 122 bytes: the first page crosses two buffer edges (after lines
# 33 and 42), each costing one line of the page.
keys NPage
settles row_has 0 "L23 " || fail "PgDn: row 0 shows $(row 0)"
keys C-NPage
settles row_has 23 "L60 " || fail "Ctrl-PgDn: row 23 shows $(row 23)"
line="L60 $letters"
keys Right
settles row_is 23 "${line:5:80}" || fail "Right: $(row 23)"
keys Right Right
# The second Right reaches column 10 already; the third must leave it there.
{ settles row_is 23 "${line:9:80}" && sleep 0.3 && row_is 23 "${line:9:80}"; } ||
  fail "Right to column 10: $(row 23)"
keys Escape
settles same_pane "$list_before" || fail "Esc: the list is not as it was"
keys p
as_printed <"$work/pack/WIDE.TXT" >"$work/WIDE.printed"
settles cmp -s "$work/printed" "$work/WIDE.printed" || fail "P: the file was not printed"
keys Escape
expect "V-View Contents" "hostile view done"
after=$(cd "$disc" && ls -A | sort)
[ "$before" = "$after" ] || fail "hostile: the disc folder changed: $(diff <(echo "$before") <(echo "$after"))"
[ "$(ls -A "$copies" | sort)" = "$(printf '%s\n' "$hostile_one.ZIP" DISKMAP.ZIP | sort)" ] ||
  fail "hostile: the copies folder holds $(ls -A "$copies")"

# The second hostile product, viewed right after: only its own files.
keys n
expect "ZHOSTILE TWO" "second hostile product"
keys v
expect "Where is $hostile_two.ZIP located?" "second hostile view prompt"
keys Enter
expect "CLOCKLIB.DOC" "second archive listed"
pane | grep -qF "WIDE.TXT" && fail "two views: the first archive's files are still listed"
row 6 | grep -qF "Not in the list:" || fail "encrypted member: no notes beside the list: $(row 6)"
row 7 | grep -qF "encrypted, skipped: SECRET.TXT" || fail "encrypted member not named: $(row 7)"
pane | sed -n '5,25p' | cut -c1-34 | grep -qF "SECRET.TXT" && fail "encrypted member listed"
keys Escape
expect "V-View Contents" "second view done"
[ -z "$(ls -A "$disc/\$.TMP")" ] || fail "second view: \$.TMP not emptied"
keys Escape
expect "Enter selection:" "menu"
keys Escape
expect "EXIT-0" "leaving"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
