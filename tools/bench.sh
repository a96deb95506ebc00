#!/usr/bin/env bash
# Builds and runs the loader benchmark: MB/s of loadFrom, inih and a bare
# fgets loop on the same generated files, with the ratios at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/config_load_benchmark "$@"
