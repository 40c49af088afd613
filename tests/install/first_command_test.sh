#!/usr/bin/env bash
# The README's first command, which builds the browser to try it, needs no
# GoogleTest: its configure step passes with GoogleTest out of reach, and its
# build step builds named programs only, not everything.
#   first_command_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

line=$(sed -n 's/^    \(cmake -S \. -B build .*start-sample.*\)$/\1/p' "$source_dir/README.md" | head -n 1)
[ -n "$line" ] || { echo "FAIL: no first command in README.md"; exit 1; }
configure=${line%% && *}
rest=${line#* && }
build_step=${rest%% && *}
case $build_step in
  "cmake --build build "*--target*) ;;
  *) echo "FAIL: the build step builds everything: $build_step"; exit 1 ;;
esac

cmake_command=$(sed -n 's/^CMAKE_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")
read -ra words <<<"${configure#cmake }"
for i in "${!words[@]}"; do [ "${words[$i]}" = build ] && words[$i]=$scratch/build; done
if ! (cd "$source_dir" && "${cmake_command:-cmake}" "${words[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      >"$scratch/log" 2>&1); then
  echo "FAIL: without GoogleTest, '$configure' fails:"
  sed 's/^/    | /' "$scratch/log"
  exit 1
fi
echo "all passed"
