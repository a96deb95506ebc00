#!/usr/bin/env bash
# Every test and check, in lanes that run side by side once every preset is
# configured: the native build's tests, the 32-bit Windows build's under
# Wine, the native tests under ASan and UBSan, the fuzz tests, the benchmark
# builds, the static checks, and the branch coverage of entry/, config/ and
# the WAV reader. Each lane's output goes to build/test-all/LANE.log, and a
# table of each lane's time and result ends the run; a failed lane's log is
# printed before it. Installs what is missing first. Exits non-zero when any
# lane failed, as its commands' exit codes say.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh test

logs=build/test-all
mkdir -p "$logs"
rm -f "$logs"/*.log
# Each lane runs as many compiles, tests or checks at once as half the cores
# (two at least; the variables can say otherwise). The lanes are busy at
# different times, one compiling while another waits for Wine or the fuzzer's
# clock, so together they keep every core busy; every lane at full width
# would ask for more memory than the machine has while they all compile.
jobs=$((($(nproc) + 1) / 2))
[ "$jobs" -ge 2 ] || jobs=2
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$jobs}"
# A test that would skip itself for want of a tool fails instead.
export MENUVOICE_REQUIRE_ALL_TESTS=1

build() {  # presets
  local preset
  for preset in "$@"; do
    echo "== build $preset"
    cmake --build --preset "$preset"
  done
}

lane_native() {
  build native
  ctest --preset native
}

lane_win32() {
  build win32
  # Stopped however the lane ends.
  trap 'tools/wine-server.sh build/win32 stop' EXIT
  trap 'exit 130' INT TERM
  tools/wine-server.sh build/win32 start
  ctest --preset win32
}

lane_native_asan() {
  build native-asan
  ctest --preset native-asan
}

lane_fuzz() {
  build fuzz
  ctest --preset fuzz
}

lane_bench() {  # built so that they keep building; tools/bench.sh runs them
  build bench win32-bench
}

lane_static() {
  tools/static-checks.sh
}

# Branch coverage of the given files, failing below the given percentage.
# Throw branches are left out: the code throws nothing of its own, and the
# paths of a failed allocation are the allocation tests' (each allocation of a
# load, and of Init, failing in turn).
branch_coverage() {  # percentage, gcovr filters...
  local least=$1
  shift
  gcovr --root . "${@/#/--filter=}" --exclude-throw-branches --exclude-unreachable-branches \
    --branches --print-summary --fail-under-branch "$least" build/coverage
}

lane_coverage() {
  build coverage
  ctest --preset coverage
  local status=0
  echo "== coverage of entry/ and config/"
  branch_coverage 95 'entry/' 'config/' || status=1
  echo "== coverage of the WAV reader"
  branch_coverage 90 'host/wave_check\.cpp' || status=1
  return $status
}

presets=(native win32 native-asan fuzz bench win32-bench coverage)
lanes=(native win32 native-asan fuzz bench static coverage)

declare -A lane_of started seconds result
running=0
# Each job in a process group of its own, all of which an interrupt ends.
set -m
trap 'for pid in "${!lane_of[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done; exit 130' INT TERM
# Runs a job in the background, its output to its log.
start_job() {  # name, command...
  local name=$1
  shift
  ("$@") </dev/null >"$logs/$name.log" 2>&1 &
  lane_of[$!]=$name
  started[$name]=$SECONDS
  running=$((running + 1))
}
# Waits for the next job to end and records its time and exit code; its
# name is left in $finished.
finish_job() {
  local pid status=0
  wait -n -p pid || status=$?
  running=$((running - 1))
  finished=${lane_of[$pid]}
  seconds[$finished]=$((SECONDS - ${started[$finished]}))
  result[$finished]=$status
}

# The configures first, all at once: the static checks read what each of
# theirs writes (compile_commands.json, the generated headers).
configure_start=$SECONDS
for preset in "${presets[@]}"; do
  start_job "configure-$preset" cmake --preset "$preset"
done
while [ $running -gt 0 ]; do finish_job; done
seconds[configure]=$((SECONDS - configure_start))
unconfigured=()
for preset in "${presets[@]}"; do
  [ "${result[configure-$preset]}" -eq 0 ] || unconfigured+=("$preset")
done
echo "configured in ${seconds[configure]} s; the lanes run, their logs in $logs/"

for lane in "${lanes[@]}"; do
  case $lane in
    static) needs=(native win32 fuzz bench) ;;
    bench) needs=(bench win32-bench) ;;
    *) needs=("$lane") ;;
  esac
  missing=""
  for preset in "${needs[@]}"; do
    [ "${result[configure-$preset]}" -eq 0 ] || missing+=" $preset"
  done
  if [ -z "$missing" ]; then
    start_job "$lane" "lane_${lane//-/_}"
  else
    seconds[$lane]=0
    result[$lane]="not run, for want of the configure of$missing"
  fi
done
while [ $running -gt 0 ]; do
  finish_job
  printf '  %-12s exit code %s after %d s\n' "$finished" "${result[$finished]}" "${seconds[$finished]}"
done

# The logs of what failed, then the table.
for name in "${unconfigured[@]/#/configure-}" "${lanes[@]}"; do
  if [ "${result[$name]}" != 0 ]; then
    echo
    echo "==== $logs/$name.log"
    cat "$logs/$name.log" 2>/dev/null || true
  fi
done
echo
printf '%-12s %7s  %s\n' lane seconds result
verdict() {  # the exit code, or why there is none
  case $1 in
    0) echo passed ;;
    [0-9]*) echo "failed (exit code $1)" ;;
    *) echo "$1" ;;
  esac
}
if [ ${#unconfigured[@]} -eq 0 ]; then
  configured=passed
else
  configured="failed: ${unconfigured[*]}"
fi
printf '%-12s %7d  %s\n' configure "${seconds[configure]}" "$configured"
passed=0
for lane in "${lanes[@]}"; do
  printf '%-12s %7d  %s\n' "$lane" "${seconds[$lane]}" "$(verdict "${result[$lane]}")"
  [ "${result[$lane]}" != 0 ] || passed=$((passed + 1))
done
echo "test-all.sh: ${SECONDS} s in all, the logs in $logs/"
echo "lanes: $passed passed, $((${#lanes[@]} - passed)) failed"
[ $passed -eq ${#lanes[@]} ] && [ ${#unconfigured[@]} -eq 0 ]
