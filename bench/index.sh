#!/usr/bin/env bash
# The seven index files (`tobrix-db reindex`, as the browser builds them on
# its first start and for choice 9) against GNU sort of the same keys in
# byte order with its default threads (bench/sort_keys.sh), in turn, pair by
# pair, at each size asked for; prints the median of each, the median of the
# ratios pair by pair, and the peak memory of one run of each.
#   bench/index.sh [--runs N] [--keep] SIZE ...     (SIZE: 100000, 1000000, ...)
# Builds what it needs (Release, in build-bench) and generates each
# catalogue in a temporary folder (TMPDIR): at 10,000,000 products that is
# 11 GB, and the keys for sort 1.3 GB more.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
runs=5
keep=no
sizes=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --keep) keep=yes; shift ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || { sed -n '2,10p' "$0" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-bench.XXXXXX")
[ "$keep" = yes ] || trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target tobrix-db table-bench gencat >/dev/null

seconds() {  # wall seconds of one run of a command, its output dropped
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

for size in "${sizes[@]}"; do
  dir=$work/$size
  mkdir -p "$dir"
  "$build/gencat" "$dir" "$size" --seed 1 >/dev/null
  "$build/table-bench" keyfiles "$dir" >/dev/null
  ours=() peer=() ratio=()
  "$build/tobrix-db" reindex "$dir/TOBRIX"  # warm-up, both
  sh "$root/bench/sort_keys.sh" "$dir"
  for _ in $(seq "$runs"); do
    a=$(seconds "$build/tobrix-db" reindex "$dir/TOBRIX")
    b=$(seconds sh "$root/bench/sort_keys.sh" "$dir")
    ours+=("$a") peer+=("$b")
    ratio+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f\n", a / b }')")
  done
  printf '%-12s reindex %8s s   sort %8s s   ratio %6s   (medians of %s pairs)\n' "$size" \
    "$(printf '%s\n' "${ours[@]}" | median)" "$(printf '%s\n' "${peer[@]}" | median)" \
    "$(printf '%s\n' "${ratio[@]}" | median)" "$runs"
  printf '%-12s peak memory: reindex %s KB, sort %s KB\n' "$size" \
    "$(peak_kb "$build/tobrix-db" reindex "$dir/TOBRIX")" \
    "$(peak_kb sh -c "LC_ALL=C sort '$dir/keys_NAME.txt' -o '$dir/sorted_NAME.txt'")"
  [ "$keep" = yes ] || rm -rf "$dir"
done
