#!/usr/bin/env bash
# Every test of both presets: the native build, then the 32-bit Windows build
# under Wine. Installs what is missing first. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

for preset in native win32; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = win32 ]; then
    tools/wine-prefix.sh build/win32
  fi
  ctest --preset "$preset"
done
