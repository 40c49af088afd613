# Shared by the benchmark scripts: paired, interleaved runs reported as
# medians (five rounds unless the script sets `rounds`; never fewer), and
# the figure line with its ratio to the peer.
rounds=${rounds:-5}
[ "$rounds" -ge 5 ] || rounds=5

# Wall-clock seconds of one run of a command, what it prints thrown away.
wall() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'
}
# The same with what it prints kept in a file of the script's $work, for a
# command that does less when it writes to /dev/null (GNU grep then stops at
# its first match, even when asked to count).
wall_to_file() {
  local start=$EPOCHREALTIME
  "$@" >"${work:?}/measure.out" || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'
}
# One run's figure that the engine prints itself (key=value).
own() {
  local key=$1
  shift
  "$@" | sed -n "s/^$key=\([0-9.]*\).*/\1/p"
}
# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the measurements given (each a command line for eval that prints one
# number, such as "own seconds $bench scan $dir" or "wall grep ..."), one
# after another, round after round: one warm-up round, then `rounds`
# counted ones, a line of figures each, into the file $1.
interleaved() {
  local file=$1 m row
  shift
  for m in "$@"; do eval "$m" >/dev/null; done
  : >"$file"
  for _ in $(seq "$rounds"); do
    row=""
    for m in "$@"; do row+="$(eval "$m") "; done
    echo "$row" >>"$file"
  done
}
# The median of column $2 of the rounds in file $1.
column_median() { awk -v c="$2" '{ print $c }' "$1" | median; }
# The median of the rounds' ratios of column $2 to column $3 (times $4, a
# share of the peer, 1 unless given).
ratio_median() { awk -v a="$2" -v b="$3" -v s="${4:-1}" '{ print $a / ($b * s) }' "$1" | median; }

# One figure against its peer, paired and interleaved: OURS and PEER are
# measurements as `interleaved` takes them; prints the name, the medians of
# ours and the peer, the median of the rounds' ratios and the target.
paired_figure() {  # name target ours peer
  local rows=${work:?}/rounds
  interleaved "$rows" "$3" "$4"
  printf '%-34s %10.4f   peer %10.4f   ratio %5.2f   target %s\n' "$1" \
    "$(column_median "$rows" 1)" "$(column_median "$rows" 2)" "$(ratio_median "$rows" 1 2)" "$2"
}

# Best of N, left for the scripts that have not moved to paired runs yet
# (bench/viewer.sh takes best_of).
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

# Peak resident memory (KB) of a command.
peak_kb() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

# Catalogues of each size given, in $work/SIZE, made with $build/gencat and
# put on the disk before the measurements start.
generate_catalogues() {
  local size
  echo "generating catalogues in $work ..."
  for size in "$@"; do
    mkdir -p "$work/$size"
    "$build/gencat" "$work/$size" "$size" --seed 3
  done
  sync
}
