#!/usr/bin/env bash
# Response times of the finding screens beside grep over the same files,
# measured in the same run. Builds what it needs (Release, in build-bench),
# generates catalogues of 100,000 and 1,000,000 products in a temporary
# folder, marks the records the searches are to find, and prints each
# figure with its ratio to the peer and the target.
#   bench/find.sh [--keep]      (--keep leaves the generated files)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-find-bench.XXXXXX")
[ "${1:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target find-bench gencat tobrix-db >/dev/null
bench=$build/find-bench

# Best of five of a figure the bench prints itself (key=value).
best_of() {
  local key=$1 best="" t
  shift
  for _ in 1 2 3 4 5; do
    t=$("$@" | sed -n "s/^$key=\([0-9.]*\).*/\1/p")
    best=$(awk -v t="$t" -v b="${best:-1e99}" 'BEGIN { print (t < b) ? t : b }')
  done
  printf '%.4f' "$best"
}
# Best of five wall-clock seconds of a command.
best() {
  local best="" t start end
  for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$@" >/dev/null || true
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    best=$(awk -v t="$t" -v b="${best:-1e99}" 'BEGIN { print (t < b) ? t : b }')
  done
  printf '%.4f' "$best"
}
figure() {  # name ours peer target-text
  printf '%-46s %9s   peer %9s   ratio %5.2f   %s\n' "$1" "$2" "$3" \
    "$(awk -v o="$2" -v p="$3" 'BEGIN { print o / p }')" "$4"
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

  grep_all=$(best grep -c -i -F QZXJWLAST "$dir/TOBRIX.DBF" "$dir/TOBRIX.DBT")
  ours=$(best_of seconds "$bench" freetext "$dir" qzxjwlast)
  figure "choice 8, Enter to the last record ($size, s)" "$ours" "$grep_all" "target <= 0.5"
  # The next match 50,000 records on, against grep's time for that share.
  share=$(awk -v g="$grep_all" -v n="$size" 'BEGIN { printf "%.4f", g * 50000 / n }')
  ours=$(best_of seconds "$bench" nextmatch "$dir" qzxjwpair)
  figure "choice 8, next match 50,000 on ($size, s)" "$ours" "$share" "target <= 0.5 (grep's share)"
  # Previous at the first match, halfway down: one pass back over the half
  # in front of it.
  half=$(awk -v g="$grep_all" 'BEGIN { printf "%.4f", g / 2 }')
  ours=$(best_of seconds "$bench" firstback "$dir" qzxjwpair)
  figure "choice 8, previous at the first ($size, s)" "$ours" "$half" "(grep over the half before it)"
done

echo
echo "browse list and detail screen at 1,000,000 products, slowest of 20 rounds (target < 10 ms):"
"$bench" browse "$work/1000000" 20 | sed 's/^/  /'
