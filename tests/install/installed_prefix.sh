# Shared by the installation scripts, sourced after the end-to-end session:
# installs the build into a scratch prefix ($prefix), or ends the script.
cmake_command=$(sed -n 's/^CMAKE_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")
prefix=$work/prefix
"${cmake_command:-cmake}" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { fail "cmake --install failed"; sed 's/^/    | /' "$work/install.log"; finish; }
