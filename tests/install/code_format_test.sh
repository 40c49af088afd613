#!/usr/bin/env bash
# Every C++ file of the project is as clang-format lays it out with the
# project's .clang-format.
#   code_format_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source_dir=$(cd "$2" && pwd)
command -v clang-format >/dev/null || { echo "FAIL: clang-format is needed (Debian: clang-format)"; exit 1; }
cd "$source_dir" || exit 1
files=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'bench/*.cpp' \
  2>/dev/null) || files=$(find src tests tools bench -name '*.cpp' -o -name '*.h')
drifted=()
for f in $files; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || drifted+=("$f")
done
if ((${#drifted[@]})); then
  echo "FAIL: not laid out as clang-format lays them out (clang-format -i FILE):"
  printf '  %s\n' "${drifted[@]}"
  exit 1
fi
echo "all formatted"
