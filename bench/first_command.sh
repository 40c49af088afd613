#!/usr/bin/env bash
# The README's first command as a new user runs it: configure and build what
# it starts, from a build folder of its own made for the run, on two cores.
# Target: under a minute. Time it beside an older checkout to compare:
#   bench/first_command.sh [SOURCE_DIR]     (default: this checkout)
set -euo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/..}" && pwd)
build=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-first-command.XXXXXX")
trap 'rm -rf "$build"' EXIT

line=$(sed -n 's/^    \(cmake -S \. -B build .*start-sample.*\)$/\1/p' "$source_dir/README.md" | head -n 1)
[ -n "$line" ] || { echo "no first command in $source_dir/README.md" >&2; exit 1; }
configure=${line%% && *}
rest=${line#* && }
build_step=${rest%% && *}
cd "$source_dir"
start=$(date +%s.%N)
taskset -c "${cores:-0,1}" bash -c "${configure/-B build/-B $build} >/dev/null && ${build_step/--build build/--build $build} >/dev/null"
end=$(date +%s.%N)
echo "first command: $(echo "$end - $start" | bc) s" >&2
