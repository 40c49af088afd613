#!/usr/bin/env bash
# Response times of the finding screens beside grep over the same files,
# measured in the same run. Builds what it needs (Release, in build-bench),
# generates catalogues of 100,000 and 1,000,000 products in a temporary
# folder, marks the records the searches are to find, and prints each
# figure with its ratio to the peer and the target. grep and the searches
# run in turn, round after round (paired and interleaved, after a warm-up
# round); each figure is the median of the rounds, each ratio the median of
# the rounds' ratios.
#   bench/find.sh [--keep]      (--keep leaves the generated files)
#   rounds=N bench/find.sh      (N rounds, 5 unless given; never fewer)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-find-bench.XXXXXX")
[ "${1:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target find-bench gencat tobrix-db >/dev/null
bench=$build/find-bench

source "$root/bench/measure.sh"

figure() {  # name ours peer ratio target-text
  printf '%-46s %9.4f   peer %9.4f   ratio %5.2f   %s\n' "$1" "$2" "$3" "$4" "$5"
}

for size in 100000 1000000; do
  dir=$work/$size
  mkdir -p "$dir"
  echo "generating $size products in $dir ..."
  "$build/gencat" "$dir" "$size" --seed 7 >/dev/null
  "$build/tobrix-db" index "$dir/TOBRIX" "uppe(type)" "$dir/TYPE" >/dev/null
  # One text only the last record holds; another held by two records
  # 50,000 apart.
  "$bench" mark "$dir" "$size" QZXJWLAST
  first=$((size / 2))
  "$bench" mark "$dir" "$first" QZXJWPAIR
  "$bench" mark "$dir" $((first + 50000)) QZXJWPAIR
  cat "$dir/TOBRIX.DBF" "$dir/TOBRIX.DBT" >/dev/null

  # Each round: grep over the whole catalogue, then the three searches,
  # each set against that round's grep.
  rows=$work/rounds
  interleaved "$rows" "wall_to_file grep -c -i -F QZXJWLAST $dir/TOBRIX.DBF $dir/TOBRIX.DBT" \
    "own seconds $bench freetext $dir qzxjwlast" \
    "own seconds $bench nextmatch $dir qzxjwpair" \
    "own seconds $bench firstback $dir qzxjwpair"
  grep_all=$(column_median "$rows" 1)
  figure "choice 8, Enter to the last record ($size, s)" "$(column_median "$rows" 2)" \
    "$grep_all" "$(ratio_median "$rows" 2 1)" "target <= 0.5"
  # The next match 50,000 records on, against grep's time for that share.
  share=$(awk -v n="$size" 'BEGIN { print 50000 / n }')
  figure "choice 8, next match 50,000 on ($size, s)" "$(column_median "$rows" 3)" \
    "$(awk -v g="$grep_all" -v s="$share" 'BEGIN { print g * s }')" \
    "$(ratio_median "$rows" 3 1 "$share")" "target <= 0.5 (grep's share)"
  # Previous at the first match, halfway down: one pass back over the half
  # in front of it.
  figure "choice 8, previous at the first ($size, s)" "$(column_median "$rows" 4)" \
    "$(awk -v g="$grep_all" 'BEGIN { print g / 2 }')" \
    "$(ratio_median "$rows" 4 1 0.5)" "(grep over the half before it)"
done

echo
echo "browse list and detail screen at 1,000,000 products, slowest of 20 rounds (target < 10 ms):"
"$bench" browse "$work/1000000" 20 | sed 's/^/  /'
