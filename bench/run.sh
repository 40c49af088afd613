#!/usr/bin/env bash
# The table engine's benchmarks, each beside its peer measured in the same
# run. Builds what it needs (Release, in build-bench), generates a catalogue
# of 100,000 products and one of 1,000,000 in a temporary folder, and prints
# every figure with its ratio to the peer and the target. Ours and the peer
# run in turn, round after round (paired and interleaved, after a warm-up
# round); each figure is the median of the rounds, each ratio the median of
# the rounds' ratios.
#   bench/run.sh [--keep]      (--keep leaves the generated files)
#   rounds=N bench/run.sh      (N rounds, 5 unless given; never fewer)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-bench.XXXXXX")
[ "${1:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target table-bench gencat tobrix-db >/dev/null
bench=$build/table-bench

source "$root/bench/measure.sh"

small=$work/100k
large=$work/1m
mkdir -p "$small" "$large"
echo "generating catalogues in $work ..."
"$build/gencat" "$small" 100000 --seed 1
"$build/gencat" "$large" 1000000 --seed 2
echo

# Free-text search with no match vs grep over the same bytes.
cat "$small/TOBRIX.DBF" "$small/TOBRIX.DBT" >/dev/null
paired_figure "free-text filter, 100k (s)" "ratio <= 2 (grep -c -i -F)" \
  "own seconds $bench scan $small" "wall_to_file grep -c -i -F QZXJW $small/TOBRIX.DBF $small/TOBRIX.DBT"

# The seven index files vs GNU sort of the same keys (byte order, as ours).
"$bench" keyfiles "$small" >/dev/null
sort_all() {
  for k in TYPE NAME VENDOR LIBNAME RELDATE ADDDATE DBTYPES; do
    LC_ALL=C sort "$small/keys_$k.txt" -o "$small/sorted_$k.txt"
  done
}
paired_figure "seven index files, 100k (s)" "ratio <= 3 (LC_ALL=C sort)" \
  "own seconds $bench index $small" "wall sort_all"

# COPY TO delimited vs pgdbf converting the same table.
paired_figure "COPY TO delimited, 100k (s)" "ratio < 1 (pgdbf)" \
  "own seconds $bench export $small $small/DATABASE.DEL" "wall pgdbf -m $small/TOBRIX.DBT $small/TOBRIX.DBF"

# SEEK at a million records.
"$build/tobrix-db" index "$large/TOBRIX" "uppe(name)" "$large/NAME" >/dev/null
# No peer: the median of the rounds.
interleaved "$work/rounds" "own microseconds_per_seek $bench seek $large 200000"
printf '%-34s %10s   target < 20\n' "SEEK, 1M records (us)" "$(column_median "$work/rounds" 1)"

# Peak memory of the scan and the export, at both sizes.
for dir in "$small" "$large"; do
  size=$(basename "$dir")
  scan_kb=$("$bench" scan "$dir" | sed -n 's/^maxrss_kb=//p')
  export_kb=$("$bench" export "$dir" "$dir/DATABASE.DEL" | sed -n 's/^maxrss_kb=//p')
  printf '%-34s %10s   target < 16384\n' "max RSS scan, $size (KB)" "$scan_kb"
  printf '%-34s %10s   target < 16384\n' "max RSS export, $size (KB)" "$export_kb"
done
