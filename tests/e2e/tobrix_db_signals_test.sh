#!/usr/bin/env bash
# tobrix-db ended by a signal while it writes an export or an index: the
# temporary it was writing goes with it and the file it was to replace stays
# as it was.
#   tobrix_db_signals_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$build/gencat" "$work/disc" 200000 >/dev/null || { echo "gencat failed"; exit 1; }
cd "$work/disc" || exit 1

# Starts the command, waits until a temporary of TARGET shows, sends the
# signal and waits for the end. Says whether the signal met it while writing.
interrupt() {  # SIGNAL TARGET COMMAND...
  local sig=$1 target=$2 i
  shift 2
  "$@" >/dev/null 2>&1 &
  local pid=$!
  for i in $(seq 4000); do
    compgen -G "$target.??????" >/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  kill "-$sig" "$pid" 2>/dev/null
  wait "$pid"
  return $?
}

met=0
for sig in TERM HUP INT; do
  for case in "OUT.CSV export TOBRIX csv OUT.CSV" "OUT.SDF export TOBRIX sdf OUT.SDF" \
              "OUT.SQLITE export TOBRIX sqlite OUT.SQLITE" "NAME.NTX index TOBRIX UPPER(NAME) NAME.NTX"; do
    read -r target words <<<"$case"
    echo "old $target" >"$target"
    # shellcheck disable=SC2086
    interrupt "$sig" "$target" "$build/tobrix-db" $words
    status=$?
    [ -n "${VERBOSE:-}" ] && echo "SIG$sig $target: $status"
    left=$(compgen -G "$target.??????")
    [ -z "$left" ] || fail "SIG$sig during '$words' left $left"
    if [ "$status" -gt 128 ]; then
      met=$((met + 1))
      [ "$(cat "$target")" = "old $target" ] || fail "SIG$sig during '$words' changed $target"
    fi
    rm -f "$target" "$target".??????
  done
done

# A run that ended before its signal came shows nothing: most must be met.
[ "$met" -ge 6 ] || fail "only $met of the 12 runs were still writing when their signal came"
[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
