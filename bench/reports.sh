#!/usr/bin/env bash
# The reports menu's listings and exports against pgdbf converting the same
# tables (TOBRIX.DBF with its memo file) in the same run, at 100,000 and
# 1,000,000 products, with the peak memory of each at both sizes: memory
# must not grow with the catalogue. Builds what it needs (Release, in
# build-bench) and generates the catalogues in a temporary folder.
#   bench/reports.sh [--keep]      (--keep leaves the generated files)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-bench.XXXXXX")
[ "${1:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT
command -v pgdbf >/dev/null || { echo "pgdbf is not installed" >&2; exit 1; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target reports-bench gencat >/dev/null
bench=$build/reports-bench

source "$root/bench/measure.sh"

pgdbf_to_file() { pgdbf -m "$1/TOBRIX.DBT" "$1/TOBRIX.DBF" >"$1/PGDBF.SQL"; }

# Peak resident memory (KB) of a command.
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

echo "generating catalogues in $work ..."
for size in 100000 1000000; do
  mkdir -p "$work/$size"
  "$build/gencat" "$work/$size" "$size" --seed 3
done
echo

# typelist has no library question; the others run with the default answer L.
reports=(typelist "disklist --library" "columnar --library" "delimited --library")
for size in 100000 1000000; do
  dir=$work/$size
  cat "$dir/TOBRIX.DBF" "$dir/TOBRIX.DBT" >/dev/null
  # pgdbf's conversion written to a file beside the tables, as the listings
  # and exports are; its time with the output thrown away is shown as well.
  peer=$(best pgdbf_to_file "$dir")
  peer_null=$(best pgdbf -m "$dir/TOBRIX.DBT" "$dir/TOBRIX.DBF")
  rm -f "$dir/PGDBF.SQL"
  peer_kb=$(peak_kb pgdbf -m "$dir/TOBRIX.DBT" "$dir/TOBRIX.DBF")
  printf 'pgdbf -m, %s: %s s into a file, %s s into /dev/null\n' "$size" "$peer" "$peer_null"
  for report in "${reports[@]}"; do
    read -r name option <<<"$report"
    # shellcheck disable=SC2086
    ours=$(best "$bench" "$name" "$dir" $option)
    # shellcheck disable=SC2086
    ours_kb=$("$bench" "$name" "$dir" $option | sed -n 's/^maxrss_kb=//p')
    figure "$name, $size (s)" "$ours" "$peer" "ratio <= 1 (pgdbf -m into a file)"
    printf '%-34s %10s   peer %10s\n' "  max RSS (KB)" "$ours_kb" "$peer_kb"
  done
done
