#!/usr/bin/env bash
# The main job: builds MenuVoice.dll, modhost.exe and the release zip (the
# release preset: no tests, so none of their tools), unpacks the zip and shows
# modhost loading it under Wine, printing the six redirections and checking
# the clips. Installs what is missing first. When the check fails, the zip
# is deleted, and each file to fix is named as it lies under mod/.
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
zip=${zips[0]}
demo=build/release/demo
rm -rf "$demo" && mkdir -p "$demo"
(cd "$demo" && cmake -E tar xf "../$(basename "$zip")")

# modhost gets Windows paths, as the loader would pass them.
folder="Z:$(cd "$demo/MenuVoice" && pwd | tr / '\\')"
echo
echo "modhost.exe loading the unpacked release from $folder:"
. tools/wine-env.sh build/release
status=0
output="$(wine build/release/modhost.exe "$folder\\MenuVoice.dll" "$folder" --check)" || status=$?
printf '%s\n' "$output"

# Each failure and warning names a file of the unpacked folder; the zip
# took it from mod/, which is where it is fixed.
to_fix="$(printf '%s\n' "$output" | FOLDER="$folder\\" awk -F '\t' '
  BEGIN { folder = ENVIRON["FOLDER"] }  # as it is: -v would take its backslashes as escapes
  ($1 == "FAILED" || $1 == "warning") && index($2, folder) == 1 {
    file = substr($2, length(folder) + 1); gsub(/\\/, "/", file)
    printf "  mod/%s: %s\n", file, $3 }')"
echo
if [ "$status" -ne 0 ]; then
  rm -f "$zip"
  echo "demo.sh: THE CHECK FAILED (modhost exit status $status), so the zip is not fit to ship" \
    "and has been deleted. Fix these files and run tools/demo.sh again:" >&2
  printf '%s\n' "${to_fix:-  (see the lines above)}" >&2
  exit 1
fi
if [ -n "$to_fix" ]; then
  echo "demo.sh: the check passed with warnings; these files under mod/ stand out:"
  printf '%s\n' "$to_fix"
fi
echo "Release zip: $zip"
