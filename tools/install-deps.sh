#!/usr/bin/env bash
# Installs the Debian packages that a job needs, when any is missing.
#   tools/install-deps.sh build   what building and running under Wine needs
#   tools/install-deps.sh test    that, and every test's and check's tools too
#   tools/install-deps.sh bench   that build list, the native compiler and the
#                                 benchmark's libraries (tools/bench.sh)
#   tools/install-deps.sh recordings  what tools/make_clips.py --from needs
#   tools/install-deps.sh clips   that, and the speech synthesizers that
#                                 tools/make_clips.py speaks the phrases with
# Runs apt as root, through sudo for an ordinary user.
set -euo pipefail

# build: the release (the cross compiler, CMake with Ninja, Python to read the
# clip table and pack the zip), Wine to run it, and what tools/check_clips.py
# holds its clips to the clip rules with (numpy, scipy, ffmpeg).
# test: the native compiler and doctest, Python for the end-to-end tests,
# clang 14 with its sanitizer and fuzzer runtimes, llvm-readobj (llvm-14),
# the static checkers (flake8 for the Python, shellcheck for the shell
# scripts), gcovr, the benchmark's libraries, and git for the file lists of
# the static checks; the clip tools' (numpy, scipy and ffmpeg; sox with its
# MP3 handler makes the tests' takes) and pocketsphinx with its US English
# model for the clip tests' recognizer; Festival with its HTS voice, flite and
# espeak-ng, whose voices speak the defect table's takes; unzip, which
# unpacks the release as a player's tool does.
build=(cmake ninja-build g++-mingw-w64-i686 wine wine32:i386 python3 python3-numpy python3-scipy
  ffmpeg)
bench=("${build[@]}" g++ libbenchmark-dev libinih-dev)
test=("${build[@]}" g++ doctest-dev clang-14 libclang-rt-14-dev llvm-14 clang-tidy
  clang-format cppcheck flake8 shellcheck gcovr libbenchmark-dev libinih-dev git pocketsphinx
  pocketsphinx-en-us sox libsox-fmt-mp3 ffmpeg python3-numpy python3-scipy festival
  festvox-us-slt-hts flite espeak-ng unzip)
# recordings: Python with numpy and scipy runs the clip maker, ffmpeg decodes
# the takes and meters their loudness.
# clips: Festival with its female HTS voice, and flite.
recordings=(python3 python3-numpy python3-scipy ffmpeg)
clips=("${recordings[@]}" festival festvox-us-slt-hts flite)

case "${1:-}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  recordings) wanted=("${recordings[@]}") ;;
  clips) wanted=("${clips[@]}") ;;
  *) echo "usage: $0 build|test|bench|recordings|clips" >&2; exit 2 ;;
esac

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
# wine32 is a 32-bit package: Wine runs the 32-bit DLL and programs with it.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
