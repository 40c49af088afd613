#!/usr/bin/env bash
# tobrix-db's exports for other programs against their peers in the same
# run, at 100,000 and 1,000,000 products: the CSV export against pgdbf
# converting the same table with its memo file into a file, and against cat
# of the table and memo file into a file; the SQLite export against
# sqlite3's own .import of our CSV into an empty database (the import's time
# alone, the CSV made beforehand). Paired, interleaved runs, medians of five
# (rounds=N to change), wall-clock and CPU seconds, and the peak memory of
# each, which must not grow with the table. Builds what it needs (Release,
# in build-bench) and generates the catalogues in a temporary folder.
#   bench/exports.sh [--keep]      (--keep leaves the generated files)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-bench.XXXXXX")
[ "${1:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT
for tool in pgdbf sqlite3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
rounds=${rounds:-5}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target tobrix-db gencat >/dev/null
db=$build/tobrix-db

source "$root/bench/measure.sh"

generate_catalogues 100000 1000000
echo

line() {  # name result-of-paired peer-name target
  read -r _ ow pw rw _ oc pc rc <<<"$2"
  printf '%-22s ours %7s s  %-30s %7s s  ratio %5s  (cpu %6s / %6s = %5s)  target %s\n' \
    "$1" "$ow" "$3" "$pw" "$rw" "$oc" "$pc" "$rc" "$4"
}

for size in 100000 1000000; do
  dir=$work/$size
  csv="$db export $dir/TOBRIX csv $dir/OUT.CSV"
  sqlite="$db export $dir/TOBRIX sqlite $dir/OUT.SQLITE"
  $csv
  line "csv, $size" "$(paired "$csv" "pgdbf -m $dir/TOBRIX.DBT $dir/TOBRIX.DBF > $dir/PGDBF.SQL")" \
    "pgdbf -m into a file" "<= 0.5"
  line "" "$(paired "$csv" "cat $dir/TOBRIX.DBF $dir/TOBRIX.DBT > $dir/CAT.OUT")" \
    "cat table+memo > file" "<= 2"
  line "sqlite, $size" \
    "$(paired "$sqlite" "rm -f $dir/IMPORT.DB && sqlite3 $dir/IMPORT.DB '.import --csv $dir/OUT.CSV t'")" \
    "sqlite3 .import of our CSV" "<= 1"
  printf '%-22s max RSS csv %s KB, sqlite %s KB (pgdbf %s KB, .import %s KB)\n' "" \
    "$(peak_kb $csv)" "$(peak_kb $sqlite)" "$(peak_kb pgdbf -m "$dir/TOBRIX.DBT" "$dir/TOBRIX.DBF")" \
    "$(rm -f "$dir/IMPORT.DB" && peak_kb sqlite3 "$dir/IMPORT.DB" ".import --csv $dir/OUT.CSV t")"
  rm -f "$dir"/{PGDBF.SQL,CAT.OUT,OUT.CSV,OUT.SQLITE,IMPORT.DB}
done
