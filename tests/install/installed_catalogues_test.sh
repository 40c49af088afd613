#!/usr/bin/env bash
# The installed browser, started from PATH in a real terminal (tmux, 80 x 25)
# on one catalogue folder after another: each start builds and uses index
# files of its own (the second catalogue has a product the first lacks, so
# index files of the first would not find it), choice 1 and V work, and
# nothing is written into the prefix. Then the same with the catalogue
# folders read-only: the index files go under XDG_DATA_HOME, one folder per
# catalogue. And the manual pages read with man -l without a warning.
#   installed_catalogues_test.sh BUILD_DIR SOURCE_DIR
session_name=installed
source "$(dirname "$0")/../e2e/tmux_session.sh"

source "$(dirname "$0")/installed_prefix.sh"
snapshot() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | sort); }
before=$(snapshot)

export PATH=$prefix/bin:$PATH
export XDG_DATA_HOME=$work/xdg
unset TOBRIX_HOME TOBRIX_CODEPAGE
program_command=tobrix

# A copy of the sample disc; with a second argument, the first product's
# name (DISKMAP) is that name instead, its archive still DISKMAP.ZIP.
catalogue() {
  mkdir -p "$1"
  cp -R "$prefix/share/doc/tobrix/sample/." "$1/"
  if [ -n "${2:-}" ]; then
    python3 - "$1/TOBRIX.DBF" "$2" <<'PY'
import struct, sys
path, name = sys.argv[1], sys.argv[2].encode().ljust(30)
data = bytearray(open(path, "rb").read())
header, length = struct.unpack("<HH", data[8:12])
at = data.find(b"DISKMAP".ljust(30), header)
assert at > 0 and (at - header) % length == 1, "NAME field of DISKMAP"
data[at:at + 30] = name
open(path, "wb").write(data)
PY
  fi
}

# One run on the catalogue in $disc: lookup of $1, V on it, out again.
browse() {
  start
  expect "Enter selection:" "$disc: start"
  detail "$1"
  pane | grep -qF "$1" || fail "$disc: detail screen of $1"
  keys v
  expect "Where is DISKMAP.ZIP located?" "$disc: view prompt"
  answer "$disc/ARCHIVES"
  expect "Filename    File Size     Date" "$disc: file list"
  pane | grep -qF "DISKMAP.DOC       572 04/02/96" || fail "$disc: file list: $(row 4)"
  keys Escape
  expect "V-View Contents" "$disc: back from the list"
  keys Escape
  expect "Enter selection:" "$disc: back at the menu"
  keys R
  expect_ended 0 "$disc: leaving"
}

# Not found in a catalogue: the message, then out.
not_found() {
  start
  expect "Enter selection:" "$disc: start"
  keys 1
  expect "Enter first few letters" "$disc: lookup $1"
  keys "$1" Enter
  expect "Not found" "$disc: $1 is not in this catalogue"
  keys Enter
  expect "Enter selection:" "$disc: back at the menu"
  keys R
  expect_ended 0 "$disc: leaving"
}

# --- writable catalogue folders: the index files beside the tables ---
first=$work/first second=$work/second
catalogue "$first"
catalogue "$second" ZZTOPMAP
disc=$first browse DISKMAP
disc=$second browse ZZTOPMAP
disc=$first not_found ZZTOP
for folder in "$first" "$second"; do
  [ -f "$folder/NAME.NTX" ] || fail "no index files in $folder"
  [ "$(cd "$folder" && tobrix --where)" = "$folder" ] || fail "--where in $folder"
done
[ -e "$XDG_DATA_HOME" ] && fail "writable catalogues used XDG_DATA_HOME: $(ls -R "$XDG_DATA_HOME")"

# --- read-only catalogue folders: one folder each under XDG_DATA_HOME ---
third=$work/third fourth=$work/fourth
catalogue "$third"
catalogue "$fourth" ZZTOPMAP
chmod -R a-w "$third" "$fourth"
listing() { (cd "$1" && find . -printf '%p %s %T@\n' | sort); }
third_before=$(listing "$third") fourth_before=$(listing "$fourth")
disc=$third browse DISKMAP
disc=$fourth browse ZZTOPMAP
disc=$third not_found ZZTOP
# The disc's README, read from the catalogue folder.
disc=$third start
expect "Enter selection:" "$third: start for the README"
keys 0
expect "Reports and Conversion Menu" "$third: reports"
keys 6
expect "TOBRIX PRODUCTS DIRECTORY" "$third: the README in the viewer"
keys Escape
expect "Enter selection: R" "$third: back at the reports menu"
keys Escape
expect "1  Program name lookup" "$third: the main menu"
keys R
expect_ended 0 "$third: leaving"
[ "$(listing "$third")" = "$third_before" ] || fail "the read-only $third was written"
[ "$(listing "$fourth")" = "$fourth_before" ] || fail "the read-only $fourth was written"
third_home=$(cd "$third" && tobrix --where) fourth_home=$(cd "$fourth" && tobrix --where)
case $third_home in "$XDG_DATA_HOME/tobrix/"?*) ;; *) fail "--where in $third: $third_home" ;; esac
[ "$third_home" != "$fourth_home" ] || fail "two catalogues share $third_home"
for home in "$third_home" "$fourth_home"; do
  [ -f "$home/NAME.NTX" ] && [ -f "$home/DEFAULT.MEM" ] || fail "$home: $(ls "$home" | tr '\n' ' ')"
done
chmod -R u+w "$third" "$fourth"

[ "$(snapshot)" = "$before" ] ||
  fail "the prefix changed: $(diff <(echo "$before") <(snapshot) | grep '^[<>]' | tr '\n' ' ')"

# --- the manual pages, as man shows them ---
for page in tobrix.1 tobrix-db.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
done

finish
