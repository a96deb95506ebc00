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

build() {  # preset, then any cache settings
  echo "== $1"
  cmake --preset "$@" >/dev/null
  cmake --build --preset "$1"
}

# The tests of scripts and of the clips in mod/ run in the native preset only
# (the others switch them off). The recognizer's clip tests there skip
# themselves where pocketsphinx, sox or ffmpeg is missing, or where a modder
# switched them off; here they run, or the whole run fails.
recognizer_tests() {  # preset
  local log
  log="$(mktemp)"
  ctest --preset "$1" | tee "$log"
  if grep -E '_recognizer \.+' "$log" | grep -vqE ' Passed ' ||
    ! grep -qE '_recognizer \.+ +Passed ' "$log"; then
    rm -f "$log"
    echo "test-all.sh: the recognizer tests did not run in $1 (see above)" >&2
    exit 1
  fi
  rm -f "$log"
}

build native -DMENUVOICE_RECOGNIZER_TEST=ON
recognizer_tests native
build win32
tools/wine-prefix.sh build/win32
ctest --preset win32
build native-asan
ctest --preset native-asan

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
# Throw branches are left out: the code throws nothing of its own, and the
# paths of a failed allocation are the allocation tests' (each allocation of
# a load, and of Init, failing in turn).
gcovr --root . --filter 'entry/' --filter 'config/' --exclude-throw-branches \
  --exclude-unreachable-branches --branches --print-summary --fail-under-branch 95 build/coverage

echo "== test-all.sh: everything passed (native, win32 under Wine, native-asan, fuzz, the" \
  "benchmark builds, static checks, branch coverage of entry/ and config/ at least 95 %)"
