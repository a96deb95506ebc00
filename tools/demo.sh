#!/usr/bin/env bash
# The main job: builds MenuVoice.dll, modhost.exe and the release zip (the
# release preset: no tests, so none of their tools), unpacks the zip and shows
# modhost loading it under Wine, printing the six redirections and checking
# the clips (tools/check-release.sh). Installs what is missing first. When the
# check fails, the zip and its checksum file are deleted, and each file to
# fix is named as it lies under mod/.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build
rm -f build/release/MenuVoice-*.zip  # so that the one found below is this build's
cmake --preset release >/dev/null
# Everything (modhost.exe too), then the zip: the package target needs only
# the DLL.
cmake --build --preset release --target all package
tools/wine-prefix.sh build/release

zips=(build/release/MenuVoice-*.zip)  # the one this build made
tools/check-release.sh build/release "${zips[0]}"
echo "Release zip: ${zips[0]}"
