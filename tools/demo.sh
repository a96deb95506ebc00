#!/usr/bin/env bash
# The main job: builds MenuVoice.dll and the release zip, unpacks the zip and
# shows modhost loading it under Wine, printing the six redirections and
# checking the clips. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target package
tools/wine-prefix.sh build/win32

zip=$(ls build/win32/MenuVoice-*.zip)
demo=build/win32/demo
rm -rf "$demo" && mkdir -p "$demo"
(cd "$demo" && cmake -E tar xf "../$(basename "$zip")")

# modhost gets Windows paths, as the loader would pass them.
folder="Z:$(cd "$demo/MenuVoice" && pwd | tr / '\\')"
echo
echo "modhost.exe loading the unpacked release from $folder:"
. tools/wine-env.sh build/win32
wine build/win32/modhost.exe "$folder\\MenuVoice.dll" "$folder" --check
echo
echo "Release zip: $zip"
