#!/usr/bin/env bash
# The unzip beside the program against Info-ZIP alone, on archives of many
# tiny members (10,000 and 70,000), each unpacked into an emptied folder in
# the same run; medians of five rounds. Target: within 2 x Info-ZIP alone.
#   bench/unzip.sh [--keep]      (--keep leaves the generated archives)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-unzip-bench.XXXXXX")
[ "${1:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT
rounds=${rounds:-5}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target tobrix-unzip >/dev/null
ours=$build/unzip
infozip=/usr/bin/unzip

# An archive of N members of a few bytes each, in a handful of folders.
make_archive() {
  python3 - "$1" "$2" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(int(sys.argv[2])):
        z.writestr("docs%d/FILE%06d.TXT" % (i % 7, i), "member %d\r\n" % i)
PY
}

# Median wall-clock seconds of unpacking with a command, into an empty folder.
median_unpack() {
  local times=() t start end
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(date +%s.%N)
    (cd "$work/out" && "$@" >/dev/null 2>&1) || true
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'
}

for n in 10000 70000; do
  archive=$work/M$n.ZIP
  echo "generating $n members ..."
  make_archive "$archive" "$n"
  mine=$(median_unpack "$ours" -q "$archive" -o)
  [ "$(ls "$work/out" | wc -l)" -eq "$n" ] || echo "  (ours left $(ls "$work/out" | wc -l) files of $n)"
  peer=$(median_unpack "$infozip" -qq -o -j "$archive")
  printf '%-28s %8s s   Info-ZIP alone %8s s   ratio %5.2f   target <= 2\n' \
    "unpack $n members" "$mine" "$peer" "$(awk -v o="$mine" -v p="$peer" 'BEGIN { print o / p }')"
done
