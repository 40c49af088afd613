#!/usr/bin/env bash
# The reports menu's listings and exports against their peers in the same
# run, at 100,000 and 1,000,000 products: pgdbf converting the same table
# with its memo file into a file, and cat of the bytes a report reads into
# a file (the table for the exports; table and memo file for the
# listings), and for reference the same with the copy put on the disk
# (sync): the reports, like cat and pgdbf, leave theirs in the page cache
# (written whole under a temporary name and renamed into place). Paired,
# interleaved runs, medians of five (rounds=N to change), wall-clock and
# CPU seconds, and the peak memory of each. Builds what it needs (Release,
# in build-bench) and generates the catalogues in a temporary folder.
#   bench/reports.sh [--keep]      (--keep leaves the generated files)
# only="columnar delimited" bench/reports.sh measures just those reports.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-bench.XXXXXX")
[ "${1:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT
command -v pgdbf >/dev/null || { echo "pgdbf is not installed" >&2; exit 1; }
rounds=${rounds:-5}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target reports-bench gencat >/dev/null
bench=$build/reports-bench

source "$root/bench/measure.sh"

generate_catalogues 100000 1000000
echo

line() {  # name result-of-paired peer-name target
  read -r _ ow pw rw _ oc pc rc <<<"$2"
  printf '%-28s ours %7s s  %-22s %7s s  ratio %5s  (cpu %6s / %6s = %5s)  target %s\n' \
    "$1" "$ow" "$3" "$pw" "$rw" "$oc" "$pc" "$rc" "$4"
}

# typelist has no library question; the others run with the default answer L.
reports=(typelist "disklist --library" "columnar --library" "delimited --library")
for size in 100000 1000000; do
  dir=$work/$size
  pgdbf="pgdbf -m $dir/TOBRIX.DBT $dir/TOBRIX.DBF > $dir/PGDBF.SQL"
  cat_table="cat $dir/TOBRIX.DBF > $dir/CAT.OUT"
  cat_both="cat $dir/TOBRIX.DBF $dir/TOBRIX.DBT > $dir/CAT.OUT"
  # The same with the copy put on the disk.
  cat_table_sync="$cat_table && sync $dir/CAT.OUT"
  cat_both_sync="$cat_both && sync $dir/CAT.OUT"
  peer_kb=$(peak_kb pgdbf -m "$dir/TOBRIX.DBT" "$dir/TOBRIX.DBF")
  for report in "${reports[@]}"; do
    read -r name option <<<"$report"
    [ -z "${only:-}" ] || [[ " $only " == *" $name "* ]] || continue
    ours="$bench $name $dir $option"
    ours_kb=$($ours | sed -n 's/^maxrss_kb=//p')
    line "$name, $size" "$(paired "$ours" "$pgdbf")" "pgdbf -m into a file" "$( [ "$name" = typelist ] && echo '<= 0.5' || echo '< 1')"
    case $name in
      typelist)
        line "" "$(paired "$ours" "$cat_both")" "cat table+memo > file" "<= 1.3"
        line "" "$(paired "$ours" "$cat_both_sync")" "the same, and sync" "-"
        ;;
      columnar | delimited)
        line "" "$(paired "$ours" "$cat_table")" "cat table > file" "<= 2"
        line "" "$(paired "$ours" "$cat_table_sync")" "the same, and sync" "-"
        ;;
    esac
    printf '%-28s max RSS %s KB (pgdbf %s KB)\n' "" "$ours_kb" "$peer_kb"
    rm -f "$dir/PGDBF.SQL" "$dir/CAT.OUT"
  done
done
