#!/usr/bin/env bash
# Builds and runs both benchmarks, installing what they need first. First
# the config reader's: MB/s of loadFrom, a bare fgets loop, inih and
# INIReader on the same generated files, the ratios, the peak memory, and
# the bounds the reader is held to (arguments go to it, e.g.
# --benchmark_filter=distinct). On a terminal it shows Google Benchmark's
# own lines as they come; in a log, only its tables. Then the cost a player
# pays: Init of the Windows MenuVoice.dll on the shipped config.ini against
# a bare read of the same file, under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
build/bench/config_load_benchmark --benchmark_repetitions=3 "$@"

cmake --preset win32-bench >/dev/null
cmake --build --preset win32-bench >/dev/null
tools/wine-prefix.sh build/win32-bench
. tools/wine-env.sh build/win32-bench
echo
wine build/win32-bench/init_benchmark_host.exe build/win32-bench/MenuVoice.dll mod
