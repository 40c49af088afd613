#!/usr/bin/env bash
# The program's directory in a real terminal (tmux, 80 x 25): one program
# at a time in it, a second one refused with the Retry prompt and, after N,
# told which directory is in use and by what, the first one's index files,
# memory file and work folder untouched; tobrix-db refused there too. A disc
# swapped in one read-only folder is another catalogue, each way. A
# TOBRIX_HOME that is another catalogue's folder is refused, and a folder
# without a catalogue is said so before the screen starts. A supplement in a
# TOBRIX_HOME apart from the catalogue is merged into the catalogue.
#   program_directory_test.sh BUILD_DIR SOURCE_DIR
session_name=home
source "$(dirname "$0")/tmux_session.sh"
# The read-only folders made writable again, so that they can be removed.
trap 'chmod -R u+w "$work" 2>/dev/null; tmux -L "$socket" kill-server 2>/dev/null
  tmux -L "$second" kill-server 2>/dev/null; rm -rf "$work"' EXIT

# The installed way of starting: no link in the catalogue folder, so the
# program's directory is TOBRIX_HOME, the catalogue folder or one of the
# user's.
program_command="'$build/tobrix'"

# Everything in a folder, with sizes, times, inodes and sums: what must stay
# as it was while another program runs.
state_of() {
  (cd "$1" && find . -printf '%p %y %s %T@ %i\n' | sort &&
    find . -type f -print0 | sort -z | xargs -0 -r md5sum)
}

# A second program started in the second terminal; its standard error goes
# to $work/second.err, where a long path is not wrapped by the pane.
second_start() {  # folder environment
  second_shell "$1"
  second_keys "$2 '$build/tobrix' 2>'$work/second.err'; echo \"EXIT-\$?\"" Enter
}

# The second one, refused while the first runs: the Retry prompt, again
# after Y, and after N the directory named on the terminal. The first one's
# directory is as it was.
expect_second_refused() {  # what home-folder
  local before name
  before=$(state_of "$2")
  # Row 0 names the folder by its own name, cut short to keep off the prompt.
  name=$(basename "$2")
  [ ${#name} -gt 12 ] && name="${name:0:11}~"
  second_wait_for "Retry? (Y/N)" || fail "$1: the second one got no Retry prompt"
  second_pane | sed -n 1p | grep -qF "open error $name\\ (32)" ||
    fail "$1: the second one's row 0 is '$(second_pane | sed -n 1p)'"
  second_keys Y
  sleep 0.5
  second_wait_for "Retry? (Y/N)" || fail "$1: no Retry prompt after Y"
  second_pane | grep -qF "Enter selection:" && fail "$1: the second one got in"
  second_keys N
  second_wait_for "EXIT-1" || fail "$1: N did not end the second one with status 1"
  grep -qxF "tobrix: the program's directory $2 is in use by another program: tobrix, the browser" \
    "$work/second.err" || fail "$1: the second one said '$(cat "$work/second.err")'"
  [ "$(state_of "$2")" = "$before" ] || fail "$1: the first one's directory was touched"
}

# The catalogues: the sample disc, and a generated one of 1,000 products.
fresh_disc
rm "$work/disc/tobrix"
mkdir "$work/big"
"$build/gencat" "$work/big" 1000 >/dev/null || fail "gencat failed"

# --- two catalogues on one TOBRIX_HOME ---
home=$work/home
program_env="TOBRIX_HOME='$home'" start
expect "Enter selection:" "first catalogue"
# What the first one keeps there besides its index files.
printf 'saved' >"$home/DEFAULT.MEM"
mkdir "$home/\$.TMP" && printf 'unpacked' >"$home/\$.TMP/READ.ME"
second_start "$work/big" "TOBRIX_HOME='$home'"
expect_second_refused "another catalogue on TOBRIX_HOME" "$home"

# tobrix-db does not write index files into it either.
before=$(state_of "$home")
"$build/tobrix-db" index "$work/big/TOBRIX" 'uppe(name)' "$home/NAME" 2>"$work/db.err"
status=$?
[ "$status" -eq 1 ] || fail "tobrix-db index into the directory in use: status $status"
grep -qF "$home is in use by another program: tobrix, the browser" "$work/db.err" ||
  fail "tobrix-db index into the directory in use said '$(cat "$work/db.err")'"
[ "$(state_of "$home")" = "$before" ] || fail "tobrix-db index touched the directory in use"

# The first one still finds its own products, and ends well.
detail "MATH"
expect "MATH MEADOW" "first catalogue, its own product"
pane | grep -qF "index file corrupted" && fail "first catalogue: index file corrupted"
keys Escape
expect "Enter selection:" "first catalogue, back at the menu"
keys R
expect_ended 0 "first catalogue"

# Now alone, the second catalogue gets in, with index files of its own.
program_env="TOBRIX_HOME='$home'" disc="$work/big" start
expect "Enter selection:" "second catalogue, alone"
detail "MAGIC"
expect "MagicDeluxe" "second catalogue, its own product"
keys Escape
expect "Enter selection:" "second catalogue, back at the menu"
keys R
expect_ended 0 "second catalogue"

# --- tobrix-db reindex into a program's directory in use ---
ln -s "$build/tobrix" "$work/disc/tobrix"
program_command=./tobrix program_env="" start
expect "Enter selection:" "started through the link"
before=$(state_of "$work/disc")
"$build/tobrix-db" reindex "$work/disc/TOBRIX.DBF" 2>"$work/db.err"
status=$?
[ "$status" -eq 1 ] || fail "tobrix-db reindex in the directory in use: status $status"
grep -qF "$work/disc is in use by another program: tobrix, the browser" "$work/db.err" ||
  fail "tobrix-db reindex in the directory in use said '$(cat "$work/db.err")'"
[ "$(state_of "$work/disc")" = "$before" ] || fail "tobrix-db reindex touched the directory in use"
keys R
expect_ended 0 "started through the link"
rm "$work/disc/tobrix"

# --- two programs on one read-only catalogue: the tables are shared there ---
cp -R "$source_dir/sample" "$work/ro"
chmod -R a-w "$work/ro"
data="XDG_DATA_HOME='$work/data'"
ro_home=$(cd "$work/ro" && XDG_DATA_HOME="$work/data" "$build/tobrix" --where)
program_env=$data disc="$work/ro" start
expect "Enter selection:" "read-only catalogue"
printf 'saved' >"$ro_home/DEFAULT.MEM"
mkdir "$ro_home/\$.TMP" && printf 'unpacked' >"$ro_home/\$.TMP/READ.ME"
second_start "$work/ro" "$data"
expect_second_refused "a second program on a read-only catalogue" "$ro_home"
keys R
expect_ended 0 "read-only catalogue"

# --- another disc in the same read-only folder, and back ---
drive=$work/cdrom
put_disc() {
  [ -d "$drive" ] && chmod -R u+w "$drive" && rm -rf "$drive"
  cp -R "$1" "$drive"
  chmod -R a-w "$drive"
}
for round in sample big sample; do
  if [ "$round" = big ]; then
    put_disc "$work/big"
    expected=MagicDeluxe
  else
    put_disc "$source_dir/sample"
    expected="MATH MEADOW"
  fi
  program_env=$data disc=$drive start
  expect "Enter selection:" "disc $round"
  detail "M"
  expect "$expected" "disc $round, the first product under M"
  pane | grep -qF "index file corrupted" && fail "disc $round: index file corrupted"
  keys Escape
  expect "Enter selection:" "disc $round, back at the menu"
  # The index files built again for this disc, as a user would: the next
  # disc must not take them for its own.
  keys 9
  sleep 1
  expect "Enter selection:" "disc $round, the menu after choice 9"
  keys R
  expect_ended 0 "disc $round"
done

# --- TOBRIX_HOME naming another catalogue's folder ---
"$build/tobrix-db" reindex "$work/big/TOBRIX.DBF" || fail "reindex of the second catalogue failed"
before=$(state_of "$work/big")
for words in "" "--where"; do
  (cd "$work/disc" && TOBRIX_HOME="$work/big" "$build/tobrix" $words >"$work/out" 2>"$work/err" </dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "TOBRIX_HOME another catalogue's, '$words': status $status"
  grep -qF "TOBRIX_HOME names $work/big, which holds a catalogue of its own" "$work/err" ||
    fail "TOBRIX_HOME another catalogue's, '$words': said '$(cat "$work/err")'"
  [ -s "$work/out" ] && fail "TOBRIX_HOME another catalogue's, '$words': printed '$(cat "$work/out")'"
done
[ "$(state_of "$work/big")" = "$before" ] || fail "TOBRIX_HOME another catalogue's: its folder changed"

# --- CATALOG.ID is data: whatever is in its place, the start neither
# writes through it, nor aborts, nor waits, nor reads gigabytes ---
note_home=$work/note-home
for kind in link huge folder pipe; do
  rm -rf "$note_home" && mkdir "$note_home"
  printf "the user's own" >"$work/outside.txt"
  note=$note_home/CATALOG.ID
  case $kind in
    link) ln -s "$work/outside.txt" "$note" ;;
    huge) truncate -s 3G "$note" ;;
    folder) mkdir "$note" ;;
    pipe) mkfifo "$note" ;;
  esac
  program_env="TOBRIX_HOME='$note_home'" start
  if [ "$kind" = link ] || [ "$kind" = huge ]; then
    # Not a note: the index files are built anew and the note written in
    # place of what was there.
    expect "Enter selection:" "CATALOG.ID as a $kind"
    keys R
    expect_ended 0 "CATALOG.ID as a $kind"
    [ -f "$note" ] && [ ! -L "$note" ] && [ "$(stat -c %s "$note")" -lt 4096 ] ||
      fail "CATALOG.ID as a $kind: not replaced by a note"
  else
    # Not to be replaced: said so, and the program ends.
    expect "EXIT-2" "CATALOG.ID as a $kind"
    pane | grep -qF "tobrix: cannot write the note $note" ||
      { fail "CATALOG.ID as a $kind: not said so"; pane | sed 's/^/    | /'; }
    expect_terminal_restored "CATALOG.ID as a $kind"
    [ -e "$note_home/NAME.NTX" ] && fail "CATALOG.ID as a $kind: index files were built"
  fi
  [ "$(cat "$work/outside.txt")" = "the user's own" ] || fail "CATALOG.ID as a $kind: written through"
done
rm -rf "$note_home"

# --- a supplement in a TOBRIX_HOME apart from the catalogue: merged into
# the catalogue where it is, memo texts and all, started in the catalogue
# folder and as tobrix PATH from elsewhere ---
mkdir "$work/elsewhere"
for how in "in the folder" "tobrix PATH"; do
  fresh_disc
  rm "$work/disc/tobrix"
  merge_home=$work/merge-home
  rm -rf "$merge_home" && mkdir "$merge_home"
  /usr/bin/python3 "$source_dir/tools/make_sample_disc.py" --supplement "$merge_home" >/dev/null ||
    fail "could not make the supplement"
  before=$("$build/tobrix-db" dump "$work/disc/TOBRIX.DBF" | wc -l)
  if [ "$how" = "tobrix PATH" ]; then
    program_env="TOBRIX_HOME='$merge_home'" disc="$work/elsewhere" start "'$work/disc'"
  else
    program_env="TOBRIX_HOME='$merge_home'" start
  fi
  expect "Enter selection:" "merge $how"
  row 0 | grep -qF "error" && fail "merge $how: row 0 is '$(row 0)'"
  detail TIDEWATCH
  expect "Tide tables for 400 ports" "merge $how: the merged memo text"
  keys Escape
  expect "Enter selection:" "merge $how: back at the menu"
  keys R
  expect_ended 0 "merge $how"
  after=$("$build/tobrix-db" dump "$work/disc/TOBRIX.DBF" | wc -l)
  [ "$after" -gt "$before" ] || fail "merge $how: the catalogue has $after records, $before before"
  for left in "$merge_home/MORERECS.DBF" "$merge_home/MORERECS.DBT" "$merge_home/TOBRIX.MRG" \
    "$work/disc/TOBRIX.MRG" "$merge_home/TOBRIX.DBT"; do
    [ -e "$left" ] && fail "merge $how: $left is there"
  done
  [ -n "$(ls -A "$work/elsewhere")" ] && fail "merge $how: files made where it was started"
done
rm -rf "$merge_home"

# --- a folder without a catalogue: said so before the screen starts ---
mkdir "$work/empty"
program_env="" disc="$work/empty" start
expect "EXIT-1" "no catalogue: exit status"
pane | grep -qF "tobrix: no catalogue (TOBRIX.DBF) in $work/empty" ||
  fail "no catalogue: not said so"
pane | grep -qF "tobrix PATH" || fail "no catalogue: not told how to start"
pane | grep -qF "Retry? (Y/N)" && fail "no catalogue: the Retry prompt came"
expect_terminal_restored "no catalogue"
(cd "$work/empty" && "$build/tobrix" --where >"$work/out" 2>"$work/err")
status=$?
[ "$status" -eq 1 ] || fail "no catalogue, --where: status $status"
[ -s "$work/out" ] && fail "no catalogue, --where: printed a folder: $(cat "$work/out")"
grep -qF "no catalogue (TOBRIX.DBF) in $work/empty" "$work/err" || fail "no catalogue, --where: said '$(cat "$work/err")'"
(cd "$work/empty" && "$build/tobrix" --help >"$work/out" 2>"$work/err")
grep -qF "There is no catalogue here: $work/empty holds no TOBRIX.DBF." "$work/out" ||
  fail "no catalogue, --help: $(tail -2 "$work/out")"
grep -qF "The program's directory here" "$work/out" && fail "no catalogue, --help names a directory"
[ -z "$(ls -A "$work/empty")" ] || fail "no catalogue: files were made: $(ls -A "$work/empty")"

finish
