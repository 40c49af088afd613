#!/usr/bin/env bash
# The browser on a disc image beside the same catalogue in a folder: the
# first start (to the main menu, the seven index files built on the way)
# and choice 8's whole pass (a text no record holds, to "Not found"), each
# in a real terminal (tmux, 80 x 25), to the program's end; the program's
# peak memory is printed. One run a call, so that a timer of
# the whole process can pair the two kinds of catalogue and interleave them:
#   bench/disc_image.sh make SIZE DIR        gencat's SIZE products in DIR/folder
#                                            and the same as DIR/folder.iso
#                                            (Rock Ridge); builds in build-bench
#   bench/disc_image.sh start DIR/folder     one first start (index files removed)
#   bench/disc_image.sh start DIR/folder.iso
#   bench/disc_image.sh search DIR/folder    one free-text pass (index files kept)
#   bench/disc_image.sh search DIR/folder.iso
# Each catalogue gets a program's directory of its own beside it
# (TOBRIX_HOME=PATH.home), so neither writes into the other's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset NO_COLOR COMSPEC TOBRIX_DRIVES

case ${1:-} in
  make)
    [ $# -eq 3 ] || { sed -n '2,16p' "$0" >&2; exit 2; }
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
    cmake --build "$build" -j3 --target tobrix tobrix-unzip gencat >/dev/null
    mkdir -p "$3/folder"
    "$build/gencat" "$3/folder" "$2" --seed 7 >/dev/null
    genisoimage -quiet -R -o "$3/folder.iso" "$3/folder"
    sync  # on the disk now, not during the measurements
    exit 0
    ;;
  start | search)
    [ $# -eq 2 ] || { sed -n '2,16p' "$0" >&2; exit 2; }
    ;;
  *)
    sed -n '2,16p' "$0" >&2
    exit 2
    ;;
esac

what=$1
target=$2
home="$target.home"
mkdir -p "$home"
socket="tobrix-image-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null' EXIT
[ "$what" = start ] && rm -f "$home"/*.NTX

pane() { tmux -L "$socket" capture-pane -p -t t 2>/dev/null; }
wait_for() { until pane | grep -qF -- "$1"; do sleep 0.02; done; }
rm -f "$home/peak"
tmux -L "$socket" new -d -s t -x 80 -y 25 \
  "TOBRIX_HOME='$home' /usr/bin/time -f '%M' -o '$home/peak' '$build/tobrix' '$target'; echo ENDED; sleep 60"
wait_for "Enter selection:"
if [ "$what" = search ]; then
  tmux -L "$socket" send-keys -t t 8
  wait_for "Enter characters, word, or phrase to search for:"
  tmux -L "$socket" send-keys -t t QZXJW Enter
  wait_for "Not found; Strike any key to continue..."
  tmux -L "$socket" send-keys -t t x
  wait_for "Enter selection:"
fi
# Left with R: the run ends when the program has finished its work (a first
# start's index files included). Its peak memory goes to the output.
tmux -L "$socket" send-keys -t t R
wait_for ENDED
echo "peak $(cat "$home/peak") KB"
