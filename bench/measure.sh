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

# Paired, interleaved runs of two shell commands, ours then the peer, after
# one warm-up pair: prints the medians of ours and the peer's wall-clock
# seconds, of the ratio taken pair by pair, and the same three for CPU
# seconds (user + system), as "wall OURS PEER RATIO cpu OURS PEER RATIO".
paired() {
  local ours=$1 peer=$2 out rows="" ow ou os pw pu ps
  out=$(mktemp)
  sh -c "$ours" >/dev/null 2>&1
  sh -c "$peer" >/dev/null 2>&1
  local TIMEFORMAT='%3R %3U %3S'
  for _ in $(seq "${rounds:-5}"); do
    { time sh -c "$ours" >/dev/null 2>&1; } 2>"$out"
    read -r ow ou os <"$out"
    { time sh -c "$peer" >/dev/null 2>&1; } 2>"$out"
    read -r pw pu ps <"$out"
    rows+="$ow $pw $ou $os $pu $ps"$'\n'
  done
  rm -f "$out"
  printf '%s' "$rows" | awk '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { n++; ow[n] = $1; pw[n] = $2; rw[n] = $1 / $2
      oc[n] = $3 + $4; pc[n] = $5 + $6; rc[n] = ($5 + $6 > 0) ? ($3 + $4) / ($5 + $6) : 0 }
    END { printf "wall %.3f %.3f %.2f cpu %.3f %.3f %.2f\n",
            median(ow, n), median(pw, n), median(rw, n), median(oc, n), median(pc, n), median(rc, n) }'
}
