# Shared by the benchmark scripts: best-of-N timings (three unless the
# script sets `rounds`) and the figure line with its ratio to the peer.
rounds=${rounds:-3}

# Best wall-clock seconds of a command.
best() {
  local best="" t
  for _ in $(seq "$rounds"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    best=$(awk -v t="$t" -v b="${best:-1e99}" 'BEGIN { print (t < b) ? t : b }')
  done
  printf '%.4f' "$best"
}
# Best of a figure the engine prints itself (key=value).
best_of() {
  local key=$1 best="" t
  shift
  for _ in $(seq "$rounds"); do
    t=$("$@" | sed -n "s/^$key=\([0-9.]*\).*/\1/p")
    best=$(awk -v t="$t" -v b="${best:-1e99}" 'BEGIN { print (t < b) ? t : b }')
  done
  printf '%.4f' "$best"
}
figure() {  # name ours peer target-text verdict
  printf '%-34s %10s   peer %10s   ratio %5.2f   target %s\n' "$1" "$2" "$3" \
    "$(awk -v o="$2" -v p="$3" 'BEGIN { print o / p }')" "$4"
}
