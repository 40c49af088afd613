#!/usr/bin/env bash
# SIGTERM or SIGHUP to the browser while V unpacks an archive, in a real
# terminal (tmux, 80 x 25): the unpacking ends with the program, also what
# it started in a session of its own, the work folder is left empty, and the
# terminal is given back. The unpacker here is a slow stand-in in the
# catalogue folder, which takes the adapter's place: it writes on and on, as
# a large archive's unpacking does, and leaves a writer in a session of its
# own behind it. Then the same for the adapter that comes with the program,
# on an archive of a gigabyte.
#   unpack_end_test.sh BUILD_DIR SOURCE_DIR
session_name=unpack
source "$(dirname "$0")/tmux_session.sh"

# The stand-in and the writer it left, by their command lines.
ours() { pgrep -f -- "$work/disc/unzip|away-$work"; }

for sig in TERM HUP; do
  fresh_disc
  rm "$work/disc/unzip"
  cat >"$work/disc/unzip" <<SCRIPT
#!/bin/sh
setsid sh -c 'while :; do echo away >> AWAY.TXT; sleep 0.02; done' "away-$work" &
while :; do echo near >> NEAR.TXT; sleep 0.02; done
SCRIPT
  chmod +x "$work/disc/unzip"
  start
  expect "Enter selection:" "$sig: start"
  detail DISKMAP
  keys v
  answer "$work/disc/ARCHIVES"
  expect "Wait while file collection is UNZIPed." "$sig: unpacking"
  for i in $(seq 100); do [ -s "$work/disc/\$.TMP/AWAY.TXT" ] && break; sleep 0.1; done
  [ -s "$work/disc/\$.TMP/NEAR.TXT" ] && [ -s "$work/disc/\$.TMP/AWAY.TXT" ] ||
    fail "$sig: the stand-in is not writing"
  shell=$(tmux -L "$socket" list-panes -t t -F '#{pane_pid}')
  browser=$(pgrep -P "$shell" -x tobrix)
  [ -n "$browser" ] || fail "$sig: no browser running"
  kill -"$sig" "$browser"
  expect_ended $((128 + $(kill -l "$sig"))) "$sig during V"
  sleep 0.3
  left=$(ours)
  [ -z "$left" ] || { fail "$sig: processes left: $(ps -o pid,pgid,sid,args -p $(echo $left) | tail -n +2)"; kill -9 $left 2>/dev/null; }
  [ -d "$work/disc/\$.TMP" ] || fail "$sig: \$.TMP is gone"
  [ -z "$(ls -A "$work/disc/\$.TMP")" ] || fail "$sig: \$.TMP not empty: $(ls -A "$work/disc/\$.TMP")"
done

# A gigabyte of zeros in the place of DISKMAP.ZIP, killed a little way in.
fresh_disc
python3 -c "
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1)
w = z.open('BIG.DAT', 'w', force_zip64=True)
for _ in range(1024): w.write(bytes(1 << 20))
w.close(); z.close()" "$work/disc/ARCHIVES/DISKMAP.ZIP"
start
expect "Enter selection:" "large: start"
detail DISKMAP
keys v
answer "$work/disc/ARCHIVES"
for i in $(seq 300); do
  [ "$(du -sm "$work/disc/\$.TMP" 2>/dev/null | cut -f1)" -ge 20 ] 2>/dev/null && break
  sleep 0.1
done
shell=$(tmux -L "$socket" list-panes -t t -F '#{pane_pid}')
kill -TERM "$(pgrep -P "$shell" -x tobrix)"
expect_ended 143 "SIGTERM during the unpacking of a large archive"
sleep 0.5
left=$(pgrep -f -- "$work/disc/ARCHIVES/DISKMAP.ZIP")
[ -z "$left" ] || { fail "large: processes left: $(ps -o pid,args -p $(echo $left) | tail -n +2)"; kill -9 $left 2>/dev/null; }
[ -z "$(ls -A "$work/disc/\$.TMP")" ] || fail "large: \$.TMP not empty: $(du -sh "$work/disc/\$.TMP")"

finish
