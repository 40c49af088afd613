#!/usr/bin/env bash
# The command line: our own words begin with "--" (and -h), every other word
# is the DOS command line's and starts the browser. Run without a usable
# terminal (TERM=dumb), so a start of the browser shows as its refusal of
# the terminal.
#   command_line_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
program=$(cd "$1" && pwd)/tobrix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A catalogue table, so that a start gets as far as the terminal.
: >"$work/TOBRIX.DBF"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# words | exit status | stdout holds | stderr holds ("" for empty)
cases=(
  "--help|0|Usage: tobrix [/M]|"
  "-h|0|Usage: tobrix [/M]|"
  "--version|0|tobrix 0.1.0|"
  "--bogus|2||unknown option --bogus (tobrix --help"
  "--HELP|2||unknown option --HELP"
  "/M --bogus|2||unknown option --bogus"
  "/M|2||cannot use this terminal"
  "/mono|2||cannot use this terminal"
  "-x|2||cannot use this terminal"
)
for c in "${cases[@]}"; do
  IFS='|' read -r words status out err <<<"$c"
  # shellcheck disable=SC2086
  (cd "$work" && TERM=dumb "$program" $words >"$work/out" 2>"$work/err" </dev/null)
  got=$?
  [ "$got" = "$status" ] || fail "$words: exit status $got, expected $status"
  if [ -n "$out" ]; then
    grep -qF -- "$out" "$work/out" || fail "$words: stdout lacks '$out': $(head -c 200 "$work/out")"
  else
    [ -s "$work/out" ] && fail "$words: stdout not empty: $(head -c 200 "$work/out")"
  fi
  if [ -n "$err" ]; then
    grep -qF -- "$err" "$work/err" || fail "$words: stderr lacks '$err': $(cat "$work/err")"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$words: stderr is not one line: $(cat "$work/err")"
  else
    [ -s "$work/err" ] && fail "$words: stderr not empty: $(cat "$work/err")"
  fi
done

# The help fits an 80-column terminal.
"$program" --help >"$work/help"
long=$(awk 'length($0) > 80 { print length($0) ": " $0 }' "$work/help")
[ -z "$long" ] || fail "help lines longer than 80 columns: $long"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
