#!/usr/bin/env bash
# The text viewer on a 100 MB text file: opening it, Ctrl-PgDn to its end and
# Ctrl-PgUp back to its start, each beside a peer measured in the same run
# (head and tail on the same file). Target: under 50 ms each.
#   bench/viewer.sh [--keep]      (--keep leaves the generated file)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-viewer-bench.XXXXXX")
[ "${1:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target viewer-bench >/dev/null

# 100 MB of numbered CR LF lines of 72 to 100 characters.
file=$work/BIG.TXT
echo "generating $file ..."
awk 'BEGIN { pad = "the quick brown fox jumps over the lazy dog and on along the river bank";
  for (i = 1; i <= 1040000; i++) printf "%08d %s%s\r\n", i, pad, substr(pad, 1, i % 29) }' \
  >"$file"
ls -l "$file" | awk '{ printf "%d bytes\n", $5 }'
echo

source "$root/bench/measure.sh"
# Best of three wall-clock milliseconds of a command.
best_ms() {
  local best="" t
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { print (b - a) / 1e6 }')
    best=$(awk -v t="$t" -v b="${best:-1e99}" 'BEGIN { print (t < b) ? t : b }')
  done
  printf '%.3f' "$best"
}
figure() {  # name ours peer target
  printf '%-30s %9s   peer %9s   ratio %6.2f   target %s\n' "$1" "$2" "$3" \
    "$(awk -v o="$2" -v p="$3" 'BEGIN { print o / p }')" "$4"
}

cat "$file" >/dev/null
bench=$build/viewer-bench
figure "open 100 MB (ms)" "$(best_of open_ms "$bench" "$file")" \
  "$(best_ms head -n 24 "$file")" "< 50 (peer: head -n 24)"
figure "Ctrl-PgDn, end of file (ms)" "$(best_of end_ms "$bench" "$file")" \
  "$(best_ms tail -n 24 "$file")" "< 50 (peer: tail -n 24)"
figure "Ctrl-PgUp, start of file (ms)" "$(best_of home_ms "$bench" "$file")" \
  "$(best_ms head -n 24 "$file")" "< 50 (peer: head -n 24)"
echo
echo "worst of 20 rounds, one run:"
"$bench" "$file" | sed 's/^/  /'
