#!/usr/bin/env bash
# Every test: the native and the 32-bit Windows builds (the latter under
# Wine), the native suite under ASan and UBSan, a bounded fuzzing run, the
# static checks, and last the coverage of entry/ and config/. Installs what
# is missing first. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test
# CTest runs the tests of a preset side by side, as many as the machine has
# cores, unless the caller says otherwise.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

build() {
  echo "== $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

for preset in native win32 native-asan; do
  build "$preset"
  if [ "$preset" = win32 ]; then
    tools/wine-prefix.sh build/win32
  fi
  ctest --preset "$preset"
done

build fuzz
ctest --preset fuzz

# Built so that they keep building; tools/bench.sh runs them.
build bench
build win32-bench

echo "== static checks"
tools/static-checks.sh

build coverage
ctest --preset coverage
echo "== coverage of entry/ and config/"
# Throw branches are left out: the code handles no exception by design, and
# an allocation failure cannot be made to happen by a test.
gcovr --root . --filter 'entry/' --filter 'config/' --exclude-throw-branches \
  --exclude-unreachable-branches --branches --print-summary --fail-under-branch 95 build/coverage
