#!/usr/bin/env bash
# Static checks of the project's own code and scripts: formatting
# (clang-format), clang-tidy with each file's own build flags (code that only
# Windows builds compile with the win32 build's too), cppcheck, flake8 on the
# Python and shellcheck on the shell scripts. Needs the native, win32, fuzz and
# bench builds configured, for their compile_commands.json. Runs every check
# and exits non-zero when any of them found something.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in native win32 fuzz bench; do
  if [ ! -f "build/$preset/compile_commands.json" ]; then
    echo "static-checks.sh: build/$preset is not configured: cmake --preset $preset" >&2
    exit 1
  fi
done

# As many checkers at once as a build's compilers (CMAKE_BUILD_PARALLEL_LEVEL,
# as tools/test-all.sh sets it), or as there are cores.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
failed=()
check() {  # name, command...: runs it, noting a failure
  echo "== $1"
  if ! "${@:2}"; then
    failed+=("$1")
  fi
}

clang_format() {
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
}

# The project's C++ sources that a build folder's commands compile.
compiled_sources() {  # build folder
  python3 - "$1/compile_commands.json" <<'EOF'
import json
import os
import sys
for entry in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(entry["directory"], entry["file"])))
EOF
}
# The compiler of a build folder's commands.
build_compiler() {  # build folder
  python3 - "$1/compile_commands.json" <<'EOF'
import json
import shlex
import sys
entry = json.load(open(sys.argv[1]))[0]
print(entry["arguments"][0] if "arguments" in entry else shlex.split(entry["command"])[0])
EOF
}

# The folders a compiler searches for <headers>, one a line.
include_folders() {  # compiler
  echo | "$1" -x c++ -E -v - 2>&1 | sed -n '/#include <...> search starts here:/,/End of search list/p' |
    sed -n 's/^ //p'
}

# One line per file to tidy: the build folder whose command it is checked by,
# any arguments that build needs, and the file. Each file of the project goes
# with the first of the native builds that compiles it; code that Windows
# builds compile differently (a file of no native build, or one that tests
# _WIN32) with the win32 build's command as well.
tidy_jobs() {
  local -A tidied
  local build file
  while read -r file; do tidied[$file]=""; done < <(git ls-files '*.cpp')
  for build in build/native build/fuzz build/bench; do
    while read -r file; do
      if [ "${tidied[$file]-x}" = "" ]; then
        tidied[$file]=$build
        echo "$build $file"
      fi
    done < <(compiled_sources "$build")
  done
  # Clang finds no C++ library of the cross compiler's on its own: the
  # compiler names its target and its include folders.
  local compiler windows_args
  compiler=$(build_compiler build/win32)
  windows_args="--extra-arg=--target=$("$compiler" -dumpmachine)"
  while read -r file; do
    windows_args+=" --extra-arg=-isystem$file"
  done < <(include_folders "$compiler")
  local -A windows
  while read -r file; do
    if [ "${tidied[$file]-x}" != x ] && [ -z "${windows[$file]-}" ] &&
      { [ -z "${tidied[$file]}" ] || grep -q _WIN32 "$file"; }; then
      windows[$file]=yes
      echo "build/win32 $windows_args $file"
    fi
  done < <(compiled_sources build/win32)
}

# Everything clang-tidy's verdict depends on: the tool, how this script runs
# it and its checks, the files it tidies with their build commands, every
# C++ file of the tree it may read (tracked or not, and the headers the
# builds generate), and the builds' compilers with the system headers they
# find (each file's name, size and time: a package installed or upgraded
# changes them).
tidy_inputs() {
  clang-tidy --version
  declare -f clang_tidy tidy_jobs include_folders
  tidy_jobs
  local build compiler folder file
  for build in build/native build/win32 build/fuzz build/bench; do
    cat "$build/compile_commands.json"
    compiler=$(build_compiler "$build")
    "$compiler" --version
    while read -r folder; do
      find "$folder" -type f -printf '%p %s %T@\n' | sort
    done < <(include_folders "$compiler")
  done
  { git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.clang-tidy'
    find build/native build/win32 build/fuzz build/bench -name '*.h' -not -path '*/CMakeFiles/*'
  } | sort -u | while read -r file; do
    echo "== $file"
    cat "$file" 2>/dev/null || echo "(gone)"
  done
}

# A run that found nothing leaves the hash of its inputs behind (where they
# did not change while it ran); while they are the same, clang-tidy (minutes
# of CPU) is not run again.
tidy_clean=build/static-checks/clang-tidy-clean
clang_tidy() {
  local inputs
  inputs=$(tidy_inputs | sha256sum | cut -d' ' -f1)
  if [ "$(cat "$tidy_clean" 2>/dev/null)" = "$inputs" ]; then
    echo "clang-tidy: nothing it reads has changed since it last found nothing ($tidy_clean)"
    return 0
  fi
  rm -f "$tidy_clean"
  # The builds' commands are GCC's: clang does not know all of its warning
  # options (-Wno-restrict). Every file at once, as many as there are jobs.
  local findings status=0
  findings=$(tidy_jobs | xargs -L 1 -P "$jobs" clang-tidy --quiet --extra-arg=-Wno-unknown-warning-option -p 2>&1 |
    { grep -v ' warnings\? generated\.$' || true; }) || status=$?
  if [ -n "$findings" ]; then
    echo "$findings"
  elif [ $status -eq 0 ] && [ "$(tidy_inputs | sha256sum | cut -d' ' -f1)" = "$inputs" ]; then
    mkdir -p "$(dirname "$tidy_clean")"
    echo "$inputs" >"$tidy_clean"
  fi
  return $status
}

cppcheck_all() {
  cppcheck --std=c++20 --enable=warning,performance,portability --library=tools/cppcheck-doctest.cfg \
    --error-exitcode=1 --inline-suppr --quiet -I api -I config -I entry -I build/native/entry -I host \
    -I tests --suppress=missingIncludeSystem -j "$jobs" api config entry host tests bench
}

# Debian's flake8, with the settings in .flake8.
flake8_all() {
  git ls-files '*.py' | xargs flake8
}

shellcheck_all() {
  git ls-files '*.sh' .ci/run | xargs shellcheck -x
}

check clang-format clang_format
check clang-tidy clang_tidy
check cppcheck cppcheck_all
check flake8 flake8_all
check shellcheck shellcheck_all

if [ ${#failed[@]} -gt 0 ]; then
  echo "static-checks.sh: findings of ${failed[*]} (see above)" >&2
  exit 1
fi
echo "static-checks.sh: no findings"
