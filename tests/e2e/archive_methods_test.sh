#!/usr/bin/env bash
# V on products whose archives use every method the unpacker reads (stored,
# shrink, reduce with each factor, implode with both windows, deflate64,
# bzip2): the list shows the archive's files and Enter shows a document;
# then an archive read in place from a disc image.
#   archive_methods_test.sh BUILD_DIR SOURCE_DIR
session_name=methods
source "$(dirname "$0")/tmux_session.sh"

fresh_disc
start
expect "Enter selection:" "start"
while IFS='|' read -r prefix catname; do
  detail "$prefix"
  keys v
  expect "Where is $catname.ZIP located?" "$catname: view prompt"
  answer "$work/disc/ARCHIVES"
  expect "Filename    File Size     Date" "$catname: file list"
  # Every member listed with its size, the first one read in the viewer.
  while read -r size name; do
    expect "$(printf '%-12s %8s' "$name" "$size")" "$catname: $name listed"
  done < <(python3 - "$work/disc/ARCHIVES/$catname.ZIP" <<'PY'
import sys, zipfile
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    print(info.file_size, info.filename)
PY
)
  first=$(row 4 | cut -c3-14 | sed 's/ *$//')
  line=$("$build/unzip" -p "$work/disc/ARCHIVES/$catname.ZIP" "$first" | head -n 1 | tr -d '\r')
  keys Enter
  expect "Press <Esc> to quit reading" "$catname: the viewer"
  expect "$line" "$catname: $first shown"
  keys Escape
  expect "Filename    File Size     Date" "$catname: back in the list"
  keys Escape
  expect "V-View Contents" "$catname: back on the detail screen"
  [ -z "$(ls -A "$work/disc/\$.TMP")" ] || fail "$catname: \$.TMP not emptied"
  keys Escape
  expect "Enter selection:" "$catname: back at the menu"
done <<'LIST'
BATCHSMITH|BATSMITH
BRASS KEEP|BRASSKP
CAPITALS Q|CAPQUIZ
CHURCH &|CLUBROLL
FILEWARDEN|FILEWARD
GARDEN PLA|GARDEN
GLYPHDRAW|GLYPHDRW
HEARTH|HEARTH
HEXWRIGHT|HEXWRITE
KEYWISE|KEYWISE
LIST
keys Escape
expect_ended 0 "leaving"

# The disc as an image, a drive of its own.
genisoimage -quiet -R -J -o "$work/DISC.ISO" "$source_dir/sample"
program_env="TOBRIX_DRIVES='D=$work/DISC.ISO'"
start
expect "Enter selection:" "start with the image"
detail "GARDEN PLA"
keys v
expect "Where is GARDEN.ZIP located?" "image: view prompt"
answer 'D:\ARCHIVES'
expect "GARDEN.TXT        303" "image: GARDEN.TXT listed"
keys Escape
expect "V-View Contents" "image: back on the detail screen"
keys Escape
expect "Enter selection:" "image: back at the menu"
keys Escape
expect_ended 0 "leaving the image"
finish
