#!/usr/bin/env bash
# Builds and runs both benchmarks. First the loader's: MB/s of loadFrom, a
# bare fgets loop, inih and INIReader on the same generated files, with the
# ratios and the peak memory at the end (arguments go to it, e.g.
# --benchmark_filter=distinct). Then the cost a player pays: Init of the
# Windows MenuVoice.dll on the shipped config.ini against a bare read of the
# same file, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/config_load_benchmark --benchmark_repetitions=3 "$@"

cmake --preset win32-bench >/dev/null
cmake --build --preset win32-bench
tools/wine-prefix.sh build/win32-bench
. tools/wine-env.sh build/win32-bench
echo
wine build/win32-bench/init_benchmark_host.exe build/win32-bench/MenuVoice.dll mod
