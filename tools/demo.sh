#!/usr/bin/env bash
# The main job: builds MenuVoice.dll, modhost.exe and the release zip (the
# release preset: no tests, so none of their tools), unpacks the zip and shows
# modhost loading it under Wine, printing the six redirections and checking
# the clips. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build
rm -f build/release/MenuVoice-*.zip  # so that the one found below is this build's
cmake --preset release >/dev/null
cmake --build --preset release --target package
tools/wine-prefix.sh build/release

zips=(build/release/MenuVoice-*.zip)  # the one this build made
zip=${zips[0]}
demo=build/release/demo
rm -rf "$demo" && mkdir -p "$demo"
(cd "$demo" && cmake -E tar xf "../$(basename "$zip")")

# modhost gets Windows paths, as the loader would pass them.
folder="Z:$(cd "$demo/MenuVoice" && pwd | tr / '\\')"
echo
echo "modhost.exe loading the unpacked release from $folder:"
. tools/wine-env.sh build/release
wine build/release/modhost.exe "$folder\\MenuVoice.dll" "$folder" --check
echo
echo "Release zip: $zip"
