#!/usr/bin/env bash
# What copying and printing leave on the screen and in the shell, in a real
# terminal (tmux, 80 x 25): the copy's outcome shown on the program's screen
# and nothing left for the shell; a target that is a pipe refused at once;
# library names that are no file name copying nothing and never reaching the
# terminal raw; a long location shortened inside the frame; the print command
# run as a shell command line and given UTF-8 (or the bytes as they are), and
# a missing one explained on the screen until a key, the program going on.
#   copy_outcome_test.sh BUILD_DIR SOURCE_DIR
session_name=copy
source "$(dirname "$0")/tmux_session.sh"
unset TOBRIX_PRINTER

adrive="$work/floppy"
copies="$work/copies"
export TOBRIX_DRIVES="A=$adrive"

# The shell's pane once the program has ended: the command line, the exit
# status and the next prompt, and nothing else.
expect_clean_shell() {
  expect "EXIT-$1" "$2: exit status"
  # The next prompt may come late on a loaded machine.
  local shown i
  for i in $(seq 100); do
    shown=$(pane | grep -v '^ *$')
    [ "$(printf '%s\n' "$shown" | tail -n 1)" = '$' ] && break
    sleep 0.1
  done
  sleep 0.2
  shown=$(pane | grep -v '^ *$')
  [ "$(printf '%s\n' "$shown" | wc -l)" -eq 3 ] && [ "$(printf '%s\n' "$shown" | sed -n 2p)" = "EXIT-$1" ] ||
    { fail "$2: the shell shows more than the program's end"; printf '%s\n' "$shown" | sed 's/^/    | /'; }
}
# Every file below the work folder with its checksum, DEFAULT.MEM aside.
all_files() {
  (cd "$work" && find . -path ./disc/DEFAULT.MEM -prune -o \( -type f -o -type l \) -print0 |
    sort -z | xargs -0 md5sum)
}
# A supplement of products whose library names climb out of the folders
# typed, end in a NUL, or hold a terminal's escape sequence.
write_supplement() {
  python3 - "$1" <<'PY'
import struct, sys
fields = [("NAME", 30), ("CATNAME", 8)]
records = [("ZCLIMB", b"..\\..\\EV"), ("ZNUL", b"NOEXT\0"), ("ZCHAIN", b"..\\.rc\0"),
           ("ZTITLE", b"\x1b]2;PWN\x07")]
length = 1 + sum(n for _, n in fields)
out = bytearray(struct.pack("<B3BIHH20x", 3, 96, 1, 1, len(records), 32 + 32 * len(fields) + 1, length))
for name, n in fields:
    out += struct.pack("<11sc4xBB14x", name.encode(), b"C", n, 0)
out += b"\r"
for name, catname in records:
    out += b" " + name.encode().ljust(30) + catname.ljust(8)
open(sys.argv[1], "wb").write(bytes(out + b"\x1a"))
PY
}

# --- the copy's outcome stays on the program's screen; the shell gets nothing ---
fresh_disc
mkdir -p "$copies"
start
expect "Enter selection:" "start"
detail DISKMAP
keys c
answer "$work/disc/ARCHIVES"
answer "$copies"
expect "Press any key to continue." "copy outcome"
row 8 | grep -qF "1 file(s) copied" || fail "copy: row 8 is '$(row 8)'"
row 6 | grep -qF "DISKMAP.ZIP" || fail "copy: where it went is not shown: '$(row 6)'"
cmp -s "$copies/DISKMAP.ZIP" "$work/disc/ARCHIVES/DISKMAP.ZIP" || fail "copy: not copied"
sleep 0.5
row 8 | grep -qF "1 file(s) copied" || fail "copy: the outcome went before a key"
keys x
expect "V-View Contents" "copy: back on the detail screen"
# A failure is shown the same way.
keys c
answer "$work/disc/NOWHERE"
keys Enter
expect "File not found - " "missing archive"
row 9 | grep -qF "0 file(s) copied" || fail "missing archive: row 9 is '$(row 9)'"
keys x
expect "V-View Contents" "missing archive: back"
# A pipe in place of the target is refused at once, not waited on.
mkdir -p "$copies/PIPE"
mkfifo "$copies/PIPE/DISKMAP.ZIP"
keys c
answer "$work/disc/ARCHIVES"
answer "$copies/PIPE"
expect "File creation error - " "pipe as the target"
[ -p "$copies/PIPE/DISKMAP.ZIP" ] || fail "pipe as the target: the pipe was replaced"
keys x
expect "V-View Contents" "pipe as the target: back"
keys Escape
expect "Enter selection:" "menu"
keys Escape
expect_clean_shell 0 "after the copies"

# --- library names that are no file name: nothing copied, the title kept ---
fresh_disc
write_supplement "$work/disc/MORERECS.DBF"
mkdir -p "$adrive/Z/Y" "$copies/IN/DEEP"
cp "$work/disc/ARCHIVES/DISKMAP.ZIP" "$adrive/EV.ZIP"
printf 'cut short\n' >"$adrive/Z/Y/NOEXT"
printf "the disc's rc\n" >"$adrive/Z/.rc"
printf "the user's rc\n" >"$copies/IN/.rc"
title_before=$(tmux -L "$socket" display -p -t t '#{pane_title}' 2>/dev/null)
start
expect "Enter selection:" "start with the supplement"
title_before=$(tmux -L "$socket" display -p -t t '#{pane_title}')
before=$(all_files)
detail ZCLIMB
keys c
answer "$adrive/Z/Y"
answer "$copies/IN/DEEP"
expect 'File not found - ' "..\\..\\EV"
row 8 | grep -qF 'Z/Y\..\..\EV.ZIP' || fail "..\\..\\EV: row 8 is '$(row 8)'"
keys x
for product in ZNUL ZCHAIN ZTITLE; do
  expect "V-View Contents" "back before $product"
  keys Escape
  expect "Enter selection:" "menu before $product"
  detail "$product"
  keys c
  keys Enter
  keys Enter
  expect 'File not found - ' "$product: copy"
  keys x
  expect "V-View Contents" "$product: back"
  keys v
  keys Enter
  expect "could not be found. Press any key." "$product: view"
  keys x
done
expect "V-View Contents" "hostile names done"
row 8 | grep -qF 'PWN' && fail "the escape sequence reached the screen as text unmarked"
[ "$(all_files)" = "$before" ] || fail "hostile names: files changed: $(diff <(echo "$before") <(all_files))"
[ "$(tmux -L "$socket" display -p -t t '#{pane_title}')" = "$title_before" ] ||
  fail "hostile names: the terminal's title changed to '$(tmux -L "$socket" display -p -t t '#{pane_title}')'"
keys Escape
expect "Enter selection:" "menu"
keys Escape
expect_clean_shell 0 "after the hostile names"

# --- a long location: the message is shortened inside the frame ---
fresh_disc
start
expect "Enter selection:" "start"
detail DISKMAP
keys v
answer "$work/a folder with a rather long name/and another below it/ARCHIVES"
expect "could not be found. Press any key." "long location"
[ "$(row 6)" = "$(framed '    Sorry, /TMP/.../ARCHIVES\DISKMAP.ZIP could not be found. Press any key.')" ] ||
  fail "long location: row 6 is '$(row 6)'"
keys x
expect "V-View Contents" "long location: back"
keys Escape
expect "Enter selection:" "menu"
keys Escape
expect "EXIT-0" "leaving"

# --- printing through a shell command line, in the folder started from ---
# The text as lp takes it, then with TOBRIX_PRINT_RAW=1 the bytes as they are.
for raw in 0 1; do
  fresh_disc
  if [ "$raw" = 1 ]; then
    program_env="TOBRIX_PRINTER='cat>out.txt' TOBRIX_PRINT_RAW=1" start
    unzip -p "$work/disc/ARCHIVES/DISKMAP.ZIP" DISKMAP.DOC >"$work/wanted"
  else
    program_env="TOBRIX_PRINTER='sh -c \"cat > out.txt\"'" start
    unzip -p "$work/disc/ARCHIVES/DISKMAP.ZIP" DISKMAP.DOC | as_printed >"$work/wanted"
  fi
  expect "Enter selection:" "start with a print command line"
  detail DISKMAP
  keys v
  answer "$work/disc/ARCHIVES"
  expect "Filename    File Size     Date" "file list"
  row 4 | grep -qF "DISKMAP.DOC" || fail "print: the first file is not DISKMAP.DOC"
  keys p
  for i in $(seq 300); do cmp -s "$work/disc/out.txt" "$work/wanted" && break; sleep 0.1; done
  cmp -s "$work/disc/out.txt" "$work/wanted" || fail "print (raw $raw): out.txt does not hold DISKMAP.DOC"
  pane | grep -qF "Nothing was printed" && fail "print (raw $raw): said it failed"
  keys Escape
  expect "V-View Contents" "print: back"
  keys Escape
  expect "Enter selection:" "menu"
  keys Escape
  expect_clean_shell 0 "after printing"
done

# --- no print command: why, until a key, and back in the list ---
fresh_disc
mkdir -p "$work/no-lp"
program_env="PATH='$work/no-lp'" start
expect "Enter selection:" "start without lp"
detail DISKMAP
keys v
answer "$work/disc/ARCHIVES"
expect "Filename    File Size     Date" "file list"
list_before=$(pane)
keys p
expect "Nothing was printed: the print command lp was not found." "no lp: which command"
expect "Set TOBRIX_PRINTER" "no lp: how to set it"
expect "Press any key to continue." "no lp: a key to go on"
row 0 | grep -qF "Retry?" && fail "no lp: a retry is offered"
sleep 0.3
pane | grep -qF "Press any key to continue." || fail "no lp: the message did not stay"
keys z
for i in $(seq 50); do [ "$(pane)" = "$list_before" ] && break; sleep 0.1; done
[ "$(pane)" = "$list_before" ] || fail "no lp: the list is not as it was"
keys Escape
expect "V-View Contents" "no lp: back from the list"
[ -z "$(ls -A "$work/disc/\$.TMP")" ] || fail "no lp: \$.TMP not emptied"
keys Escape
expect "Enter selection:" "no lp: the program goes on"
keys Escape
expect_clean_shell 0 "after a failed print"

finish
