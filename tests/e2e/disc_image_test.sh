#!/usr/bin/env bash
# The program started on a disc image of the sample disc (tobrix IMAGE), in
# a real terminal (tmux, 80 x 25), for the three forms of image: ISO 9660
# names with their ";1", Joliet and Rock Ridge. The image lies read-only in
# a read-only folder and is byte for byte the same afterwards; damaged
# images give a clear message and leave the terminal sane.
#   disc_image_test.sh BUILD_DIR SOURCE_DIR
session_name=image
source "$(dirname "$0")/tmux_session.sh"
command -v genisoimage >/dev/null || { echo "genisoimage is not installed"; exit 1; }

discs="$work/discs"
copies="$work/copies"
export HOME="$work/home"
unset XDG_DATA_HOME TOBRIX_HOME TOBRIX_DRIVES
mkdir -p "$discs" "$copies" "$HOME" "$work/run"
disc="$work/run"
program_command="$build/tobrix"

make_image() {  # NAME OPTIONS...
  local name=$1
  shift
  chmod u+w "$discs"
  genisoimage -quiet "$@" -o "$discs/$name" "$source_dir/sample" || fail "genisoimage $*"
  chmod 0444 "$discs/$name"
  chmod 0555 "$discs"
}

# The Rock Ridge run as a user who may write nowhere but a HOME of its own,
# when we are root.
as_user=""
user_home="$work/userhome"
mkdir -p "$user_home"
# (Only where that user can reach the build: a build below /root cannot.)
nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
  $nobody test -x "$build/tobrix" -a -x "$build/unzip" 2>/dev/null; then
  chown -R nobody "$user_home" "$copies"
  chmod 0755 "$work"  # the answers are upper-cased: their folders are matched by listing them
  as_user=$nobody
fi

for form in plain joliet rockridge; do
  case $form in
    plain) make_image SHARE1.ISO -iso-level 1; image=$discs/SHARE1.ISO ;;
    joliet) make_image SHAREJ.ISO -J; image=$discs/SHAREJ.ISO ;;
    rockridge) make_image SHARER.ISO -R; image=$discs/SHARER.ISO ;;
  esac
  sum_before=$(sha256sum <"$image")
  user="" home_dir=$HOME
  [ "$form" = rockridge ] && user=$as_user home_dir=$user_home
  program_env="env HOME='$home_dir' $user"
  home=$($user env HOME="$home_dir" "$build/tobrix" --where "$image")
  case "$home" in "$home_dir/.local/share/tobrix/"*) ;; *) fail "$form: program's directory $home" ;; esac
  rm -f "$copies/DISKMAP.ZIP"

  start "'$image'"
  expect "Enter selection:" "$form: start"
  # A product by name, its entry with the memo text.
  detail DISKMAP
  expect "Draws a map of your hard disk" "$form: the memo text"
  keys Escape
  expect "Enter selection:" "$form: back at the menu"
  # A word of a memo.
  keys 8
  expect "Enter characters, word, or phrase to search for:" "$form: choice 8"
  keys customs Enter
  expect "Name ORBIT" "$form: a word of a memo found"
  keys x
  expect "Enter selection:" "$form: after choice 8"
  # The archive copied out of the image, byte for byte.
  detail DISKMAP
  keys c
  expect "Where is DISKMAP.ZIP located?" "$form: copy prompt"
  answer 'D:\ARCHIVES'
  expect "Where should DISKMAP.ZIP be copied?" "$form: copy target"
  answer "$copies"
  expect "Press any key to continue." "$form: the copy's outcome"
  keys x
  expect "V-View Contents" "$form: after the copy"
  cmp -s "$copies/DISKMAP.ZIP" "$source_dir/sample/ARCHIVES/DISKMAP.ZIP" ||
    { fail "$form: the archive was not copied byte for byte"; ls -la "$copies"; pane | sed "s/^/    | /"; }
  # Its files listed and a document shown.
  keys v
  expect "Where is DISKMAP.ZIP located? D:\\ARCHIVES" "$form: view prompt"
  keys Enter
  expect "DISKMAP.DOC       572 04/02/96" "$form: the archive listed"
  keys Enter
  expect "DISKMAP 2.1 - Disk space map" "$form: a document shown"
  keys Escape
  expect "Filename    File Size     Date" "$form: back at the list"
  keys Escape
  expect "V-View Contents" "$form: after the view"
  [ -z "$(ls -A "$home/\$.TMP")" ] || fail "$form: \$.TMP not emptied: $(ls -A "$home/\$.TMP")"
  keys Escape
  expect "Enter selection:" "$form: menu again"
  # A listing, written to the program's directory.
  keys 0
  expect "Reports and Conversion Menu" "$form: choice 0"
  keys 1
  expect "Enter selection: R" "$form: the listing written"
  [ -s "$home/TYPELIST.TXT" ] || fail "$form: no TYPELIST.TXT in $home"
  keys R
  expect "1  Program name lookup" "$form: the main menu"
  keys R
  expect_ended 0 "$form: leaving"
  [ "$(sha256sum <"$image")" = "$sum_before" ] || fail "$form: the image changed"
  [ "$(ls -A "$discs" | wc -l)" -eq "$(ls "$discs" | wc -l)" ] || fail "$form: something was left beside the image"
done
program_env=""

# The catalogue tool reads an image's tables by a drive, and writes nothing there.
image=$discs/SHARER.ISO
sum_before=$(sha256sum <"$image")
folder_records=$("$build/tobrix-db" dump "$source_dir/sample/TOBRIX.DBF" | wc -l)
image_records=$(TOBRIX_DRIVES="D=$image" "$build/tobrix-db" dump 'D:\TOBRIX.DBF' | wc -l)
[ "$image_records" -eq "$folder_records" ] || fail "tobrix-db: $image_records records in the image, $folder_records in the folder"
TOBRIX_DRIVES="D=$image" "$build/tobrix-db" reindex 'D:\TOBRIX.DBF' 2>/dev/null && fail "tobrix-db: reindex into an image"
[ "$(sha256sum <"$image")" = "$sum_before" ] || fail "tobrix-db: the image changed"

# --- damaged images ---
chmod u+w "$discs"
cp "$discs/SHARE1.ISO" "$work/cut.iso"
chmod u+w "$work/cut.iso"
# Cut inside the volume descriptors: not an image the program can start on.
truncate -s 33000 "$work/cut.iso"
start ../cut.iso
expect_ended 2 "truncated image"
expect "tobrix: ../cut.iso is not a readable disc image (truncated image)" "truncated image: message"

# The memo file's extent runs past the end of the image.
cp "$discs/SHARE1.ISO" "$work/short.iso"
chmod u+w "$work/short.iso"
memo_sector=$(isoinfo -l -i "$work/short.iso" | sed -n 's/.*\[ *\([0-9]*\) 00\]  TOBRIX.DBT;1 *$/\1/p')
truncate -s $((memo_sector * 2048 + 4096)) "$work/short.iso"
start "'$work/short.iso'"
expect "open error TOBRIX.DBT (5)" "extent past the end"
expect "Retry? (Y/N)" "extent past the end: retry"
keys n
expect_ended 1 "extent past the end"

# A folder that is its own parent: its archives are not found, no hang.
cp "$discs/SHARE1.ISO" "$work/loop.iso"
chmod u+w "$work/loop.iso"
python3 - "$work/loop.iso" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
root = struct.unpack_from("<I", data, 16 * 2048 + 156 + 2)[0]
at = root * 2048
while data[at]:
    length, name_length = data[at], data[at + 32]
    if bytes(data[at + 33:at + 33 + name_length]) == b"ARCHIVES":
        struct.pack_into("<I", data, at + 2, root)
        struct.pack_into(">I", data, at + 6, root)
    at += length
open(sys.argv[1], "wb").write(data)
PY
start "'$work/loop.iso'"
expect "Enter selection:" "loop: start"
detail DISKMAP
keys v
answer 'D:\ARCHIVES'
expect "could not be found. Press any key." "loop: the archive is not found"
keys x
expect "V-View Contents" "loop: back on the detail screen"
keys Escape
expect "Enter selection:" "loop: menu"
keys R
expect_ended 0 "loop: leaving"

finish
