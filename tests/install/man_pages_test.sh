#!/usr/bin/env bash
# The manual pages render without a single warning, and name every
# environment variable and catalogue-tool command the README names.
#   man_pages_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$2" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v groff >/dev/null || { echo "FAIL: groff is needed (Debian: groff-base)"; exit 1; }
for page in tobrix.1 tobrix-db.1; do
  file=$source_dir/man/$page
  [ -f "$file" ] || { fail "$page missing"; continue; }
  warnings=$(LC_ALL=C.UTF-8 groff -ww -z -man -Tutf8 "$file" 2>&1) || fail "$page: groff failed"
  [ -z "$warnings" ] || fail "$page: $warnings"
  if command -v mandoc >/dev/null; then
    lint=$(mandoc -Tlint -Wwarning "$file" 2>&1) || fail "$page: mandoc: $lint"
  fi
done

# The pages as a reader sees them.
rendered() { LC_ALL=C.UTF-8 MANWIDTH=200 groff -man -Tutf8 -P-cbou "$source_dir/man/$1" 2>/dev/null; }
section() { rendered "$1" | sed -n "/^$2/,/^[A-Z]/p"; }

environment=$(section tobrix.1 ENVIRONMENT)
for variable in $(sed -n 's/^| `\([A-Z_]*\)` |.*/\1/p' "$source_dir/README.md"); do
  grep -qw -- "$variable" <<<"$environment" || fail "tobrix.1: $variable of the README not under ENVIRONMENT"
done
synopsis=$(section tobrix-db.1 SYNOPSIS)
for command in $(sed -n 's/^    build\/tobrix-db \([a-z]*\) .*/\1/p' "$source_dir/README.md"); do
  grep -q -- "tobrix-db $command" <<<"$synopsis" || fail "tobrix-db.1: $command of the README not in the synopsis"
done

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
