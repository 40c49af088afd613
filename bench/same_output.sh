#!/usr/bin/env bash
# Do two builds write the same files? Each build, over its own copy of the
# catalogue in DIR (TOBRIX.DBF/DBT and DBTYPES.DBF), writes the seven index
# files (with `tobrix-db reindex` where the build has it, else one `index`
# at a time), index files of a numeric and a date key, the listings TYPELIST.TXT
# and DISKLIST.TXT (all products and the library ones), the columnar and
# delimited exports of the reports menu, and tobrix-db's sdf and delimited
# exports (in record order and in index order); every file is compared
# with cmp. Prints one line a file and exits 1 when any differ.
#   bench/same_output.sh OLD_BUILD NEW_BUILD DIR [DIR ...]
# A build folder is one configured with -DCMAKE_BUILD_TYPE=Release and
# built with the targets tobrix-db and reports-bench.
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-same.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Writes every file into $2 with the build in $1.
write_all() {
  local build=$1 dir=$2
  local db=$build/tobrix-db reports=$build/reports-bench
  (
    cd "$dir"
    if "$db" 2>&1 | grep -q reindex; then
      "$db" reindex TOBRIX
    else
      "$db" index TOBRIX "uppe(type)" TYPE
      "$db" index TOBRIX "uppe(name)" NAME
      "$db" index TOBRIX "uppe(vendor)" VENDOR
      "$db" index TOBRIX catname LIBNAME
      "$db" index TOBRIX reldate RELDATE
      "$db" index TOBRIX adddate ADDDATE
      "$db" index DBTYPES "uppe(type)" DBTYPES
    fi
    "$db" index TOBRIX disknum DISKNUM
    "$db" index TOBRIX "dtos(reldate)+catname" DATENAME
    "$db" export TOBRIX sdf EXPORT.SDF
    "$db" export TOBRIX delimited EXPORT.DEL --index NAME
    "$db" export TOBRIX sdf LIBRARY.SDF --filter "disknum<>0" --index VENDOR
    "$reports" typelist . >/dev/null
    "$reports" disklist . >/dev/null && mv DISKLIST.TXT DISKALL.TXT
    "$reports" disklist . --library >/dev/null
    "$reports" columnar . --library >/dev/null
    "$reports" delimited . --library >/dev/null
  )
}

status=0
for catalogue in "$@"; do
  name=$(basename "$catalogue")
  for side in old new; do
    mkdir -p "$work/$name.$side"
    cp "$catalogue"/TOBRIX.DBF "$catalogue"/TOBRIX.DBT "$catalogue"/DBTYPES.DBF "$work/$name.$side/"
  done
  write_all "$old" "$work/$name.old"
  write_all "$new" "$work/$name.new"
  files=$(cd "$work/$name.old" && ls)
  [ "$files" = "$(cd "$work/$name.new" && ls)" ] || { echo "$name: the builds wrote other files"; status=1; }
  for f in $files; do
    if cmp -s "$work/$name.old/$f" "$work/$name.new/$f"; then
      printf '%-12s %-14s same (%s bytes)\n' "$name" "$f" "$(stat -c %s "$work/$name.old/$f")"
    else
      printf '%-12s %-14s DIFFERENT\n' "$name" "$f"
      status=1
    fi
  done
done
exit $status
