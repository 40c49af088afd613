#!/usr/bin/env bash
# Starts the browser on a fresh scratch copy of the sample disc, with the
# archive location and the copy target already saved, so that copying and
# reading a product's archive work at once.
#   tools/start-sample.sh [program arguments, e.g. /M]
# The programs are taken from build/, or from the folder TOBRIX_BUILD names.
# The copy is scratch/sample/ (below the folder TOBRIX_SCRATCH names, else
# below the source tree). While a browser started so is still running, its
# copy stays as it is: another start takes scratch/sample-2/, -3/, ...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${TOBRIX_BUILD:-$root/build}" && pwd)
scratch_root=${TOBRIX_SCRATCH:-$root/scratch}
mkdir -p "$scratch_root/copies"
scratch_root=$(cd "$scratch_root" && pwd)

# The first copy no running browser uses. Its lock (descriptor 9) goes with
# the browser, which the script becomes, and is let go when it ends.
n=1
while :; do
  scratch=$scratch_root/sample
  [ "$n" -gt 1 ] && scratch=$scratch-$n
  exec 9>>"$scratch.lock"
  flock -n 9 && break
  exec 9>&-
  n=$((n + 1))
done
[ "$n" -gt 1 ] && echo "$scratch_root/sample is in use by another browser; starting on $scratch" >&2

rm -rf "$scratch"
mkdir -p "$scratch"
cp -R "$root/sample/." "$scratch/"
ln -s "$build/tobrix" "$scratch/tobrix"
ln -s "$build/unzip" "$scratch/unzip"

# The DOS form of a host folder: drive C: is the host's root.
dos_path() { printf 'C:%s' "$(printf '%s' "$1" | tr '/' '\\' | tr '[:lower:]' '[:upper:]')"; }

# One record of a memory file: a 32-byte header, then the value.
mem_header() {  # name type-byte size-low size-high
  local name=$1
  printf '%s' "$name"
  head -c $((11 - ${#name})) /dev/zero
  printf "\\x$2"
  head -c 4 /dev/zero
  printf "\\x$(printf '%02x' "$3")\\x$(printf '%02x' "$4")"
  head -c 14 /dev/zero
}
mem_character() {
  local size=$((${#2} + 1))
  mem_header "$1" c3 $((size % 256)) $((size / 256))
  printf '%s\0' "$2"
}
mem_false() { mem_header "$1" cc 1 0; printf '\0'; }

{
  mem_character DEFZIP "$(dos_path "$scratch/ARCHIVES")"
  mem_false DEFZIPDRIV
  mem_character DEFWORK "$(dos_path "$scratch_root/copies")"
  mem_false DEFZIPDIR
  printf '\x1a'
} >"$scratch/DEFAULT.MEM"

cd "$scratch"
exec ./tobrix "$@"
