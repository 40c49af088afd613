#!/usr/bin/env bash
# The table engine's benchmarks, each beside its peer measured in the same
# run. Builds what it needs (Release, in build-bench), generates a catalogue
# of 100,000 products and one of 1,000,000 in a temporary folder, and prints
# every figure with its ratio to the peer and the target.
#   bench/run.sh [--keep]      (--keep leaves the generated files)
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
ours=$(best_of seconds "$bench" scan "$small")
peer=$(best grep -c -i -F QZXJW "$small/TOBRIX.DBF" "$small/TOBRIX.DBT")
figure "free-text filter, 100k (s)" "$ours" "$peer" "ratio <= 2 (grep -c -i -F)"

# The seven index files vs GNU sort of the same keys (byte order, as ours).
"$bench" keyfiles "$small" >/dev/null
ours=$(best_of seconds "$bench" index "$small")
sort_all() {
  for k in TYPE NAME VENDOR LIBNAME RELDATE ADDDATE DBTYPES; do
    LC_ALL=C sort "$small/keys_$k.txt" -o "$small/sorted_$k.txt"
  done
}
peer=$(best sort_all)
figure "seven index files, 100k (s)" "$ours" "$peer" "ratio <= 3 (LC_ALL=C sort)"

# COPY TO delimited vs pgdbf converting the same table.
ours=$(best_of seconds "$bench" export "$small" "$small/DATABASE.DEL")
peer=$(best pgdbf -m "$small/TOBRIX.DBT" "$small/TOBRIX.DBF")
figure "COPY TO delimited, 100k (s)" "$ours" "$peer" "ratio < 1 (pgdbf)"

# SEEK at a million records.
"$build/tobrix-db" index "$large/TOBRIX" "uppe(name)" "$large/NAME" >/dev/null
us=$(best_of microseconds_per_seek "$bench" seek "$large" 200000)
printf '%-34s %10s   target < 20\n' "SEEK, 1M records (us)" "$us"

# Peak memory of the scan and the export, at both sizes.
for dir in "$small" "$large"; do
  size=$(basename "$dir")
  scan_kb=$("$bench" scan "$dir" | sed -n 's/^maxrss_kb=//p')
  export_kb=$("$bench" export "$dir" "$dir/DATABASE.DEL" | sed -n 's/^maxrss_kb=//p')
  printf '%-34s %10s   target < 16384\n' "max RSS scan, $size (KB)" "$scan_kb"
  printf '%-34s %10s   target < 16384\n' "max RSS export, $size (KB)" "$export_kb"
done
