#!/usr/bin/env bash
# The free-text search's whole pass over the catalogue (choice 8's filter,
# every record in table order) beside its peers, in the same run, at
# 100,000 and 1,000,000 products:
#   grep   grep -c -i -F TEXT over the same bytes with a line break after
#          each record (each record as stored, then its memo blocks as
#          stored), a file made once beforehand;
#   cat    cat of TOBRIX.DBF and TOBRIX.DBT to /dev/null, the cost of
#          reading the bytes at all.
# The three run in turn, round after round (paired and interleaved); each
# figure is the median of the rounds, each ratio the median of the rounds'
# ratios. Peak memory of the pass comes from /usr/bin/time. Builds what it
# needs (Release, in build-bench).
#   bench/freetext.sh [ROUNDS] [--keep]     (ROUNDS defaults to 7)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
rounds=${1:-7}
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-freetext.XXXXXX")
[ "${2:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target freetext-bench gencat >/dev/null
bench=$build/freetext-bench

# Wall-clock seconds of a command. Its output goes to a file: GNU grep
# writing to /dev/null stops at the first match.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >"$work/output" || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
cat_tables() { cat "$1/TOBRIX.DBF" "$1/TOBRIX.DBT" >/dev/null; }

for size in 100000 1000000; do
  dir=$work/$size
  mkdir -p "$dir"
  echo "generating $size products in $dir ..."
  "$build/gencat" "$dir" "$size" --seed 7 >/dev/null
  "$bench" lines "$dir" "$dir/GREP.TXT"
  sync  # what was generated goes to the disk now, not during the measurements
  for text in QZXJW DISK; do
    : >"$work/rounds"
    cat_tables "$dir"
    for _ in $(seq "$rounds"); do
      ours=$(seconds "$bench" pass "$dir" "$text")
      grep=$(seconds grep -c -i -F "$text" "$dir/GREP.TXT")
      cat=$(seconds cat_tables "$dir")
      echo "$ours $grep $cat" >>"$work/rounds"
    done
    column() { awk -v c="$1" '{ print $c }' "$work/rounds" | median; }
    ratio() { awk -v c="$1" '{ print $1 / $c }' "$work/rounds" | median; }
    peak=$(/usr/bin/time -f '%M' "$bench" pass "$dir" "$text" 2>&1 >/dev/null | tail -1)
    printf '%7d %-6s pass %7.3f s  grep %7.3f s  cat %7.3f s  | x grep %5.2f (goal <= 0.35)  x cat %5.2f (goal <= 2.5)  | peak %5.1f MB\n' \
      "$size" "$text" "$(column 1)" "$(column 2)" "$(column 3)" "$(ratio 2)" "$(ratio 3)" \
      "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  done
done
