#!/usr/bin/env bash
# Static checks of the project's own code: formatting (clang-format),
# clang-tidy with each file's own build flags, and cppcheck. Needs the
# native, fuzz and bench builds configured, for their compile_commands.json.
# Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "clang-tidy"
tidy() {
  local build=$1
  shift
  # The builds' commands are GCC's: clang does not know all of its warning
  # options (-Wno-restrict).
  git ls-files "$@" | xargs -r -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet \
    --extra-arg=-Wno-unknown-warning-option 2>&1 |
    { grep -v ' warnings\? generated\.$' || true; }
}
# low_memory_host.cpp is a Windows program, with no command in the native
# build to check it by.
tidy build/native 'config/*.cpp' 'entry/*.cpp' 'host/*.cpp' 'tests/*.cpp' 'tests/support/*.cpp' \
  'tests/e2e/modules/*.cpp' ':!:tests/e2e/low_memory_host.cpp'
tidy build/fuzz 'tests/fuzz/*.cpp'
tidy build/bench 'bench/*.cpp'

echo "cppcheck"
cppcheck --std=c++20 --enable=warning,performance,portability --library=tools/cppcheck-doctest.cfg \
  --error-exitcode=1 --inline-suppr --quiet -I api -I config -I entry -I build/native/entry -I host -I tests \
  --suppress=missingIncludeSystem api config entry host tests bench
