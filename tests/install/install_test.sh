#!/usr/bin/env bash
# cmake --install into a scratch prefix: every file where it belongs and
# nothing else; the installed programs run from there; and the installed
# browser, moved to another prefix and started through a link in a catalogue
# folder that holds no unzip, unpacks an archive with its own adapter (in a
# real terminal, tmux, 80 x 25).
#   install_test.sh BUILD_DIR SOURCE_DIR
session_name=install
source "$(dirname "$0")/../e2e/tmux_session.sh"

source "$(dirname "$0")/installed_prefix.sh"

# --- the files ---
expected=$(
  printf '%s\n' bin/tobrix bin/tobrix-db libexec/tobrix/unzip \
    share/man/man1/tobrix.1 share/man/man1/tobrix-db.1 share/doc/tobrix/README.md
  (cd "$source_dir" && find sample -type f | sed 's|^|share/doc/tobrix/|')
)
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$installed" = "$(sort <<<"$expected")" ] ||
  fail "installed files differ: $(diff <(sort <<<"$expected") <(echo "$installed") | grep '^[<>]' | tr '\n' ' ')"
for program in bin/tobrix bin/tobrix-db libexec/tobrix/unzip; do
  [ -x "$prefix/$program" ] || fail "$program not executable"
done
diff -r "$source_dir/sample" "$prefix/share/doc/tobrix/sample" >/dev/null || fail "the sample disc differs"
cmp -s "$source_dir/man/tobrix.1" "$prefix/share/man/man1/tobrix.1" || fail "tobrix.1 differs"
[ "$(MANPATH=$prefix/share/man man -w tobrix-db 2>/dev/null)" = "$prefix/share/man/man1/tobrix-db.1" ] ||
  fail "man does not find tobrix-db in the prefix"

# --- the programs run from there ---
help=$("$prefix/bin/tobrix" --help) || fail "tobrix --help: exit status $?"
grep -q '^Usage: tobrix' <<<"$help" || fail "tobrix --help: $help"
[ "$("$prefix/bin/tobrix" --version)" = "tobrix 0.1.0" ] || fail "tobrix --version"
"$prefix/bin/tobrix-db" >/dev/null 2>"$work/usage"
[ $? -eq 1 ] && grep -q '^usage: tobrix-db dump TABLE' "$work/usage" || fail "tobrix-db without a command"
first=$(cd "$prefix/share/doc/tobrix/sample" && "$prefix/bin/tobrix-db" dump TOBRIX | head -n 1)
grep -q '"NAME":"DISKMAP ' <<<"$first" || fail "tobrix-db dump of the installed sample: $first"

# --- moved, and started from a catalogue folder without an unzip ---
mv "$prefix" "$work/moved"
disc=$work/disc
cp -R "$work/moved/share/doc/tobrix/sample/." "$disc/"
ln -s "$work/moved/bin/tobrix" "$disc/tobrix"
start
expect "Enter selection:" "start"
keys 1
expect "Enter first few letters" "lookup"
keys DISKMAP Enter
expect "V-View Contents" "detail screen"
keys v
expect "Where is DISKMAP.ZIP located?" "view prompt"
keys C-y
keys -l "$disc/ARCHIVES"
keys Enter
expect "Filename    File Size     Date" "file list"
row 4 | grep -qF "DISKMAP.DOC       572 04/02/96" || fail "file list: $(row 4)"
keys Escape
expect "V-View Contents" "back from the list"
keys Escape
expect "Enter selection:" "back at the menu"
keys R
expect_ended 0 "leaving"

finish
