#!/usr/bin/env bash
# Checks a release zip as tools/demo.sh ships it: unpacks it into a folder
# demo/ beside it and has the build folder's modhost.exe load the unpacked
# release under Wine, printing the redirections and checking the clips' files,
# then holds the clips to the clip rules (tools/check_clips.py). When a
# check fails, the zip and its checksum file are deleted, and each file
# to fix is named as it lies under mod/.
#   tools/check-release.sh BUILD_DIR ZIP
set -euo pipefail
build=${1:?usage: tools/check-release.sh BUILD_DIR ZIP}
zip=${2:?usage: tools/check-release.sh BUILD_DIR ZIP}

demo="$(dirname "$zip")/demo"
rm -rf "$demo" && mkdir -p "$demo"
if ! (cd "$demo" && cmake -E tar xf "../$(basename "$zip")"); then
  rm -f "$zip" "$zip.sha256"
  echo "check-release.sh: $zip does not unpack, so it is not fit to ship and has been deleted" \
    "with its checksum file: run tools/demo.sh again" >&2
  exit 1
fi

# modhost gets Windows paths, as the loader would pass them.
folder=$(cd "$demo/MenuVoice" && pwd)
folder="Z:${folder//\//\\}"
echo
echo "modhost.exe loading the unpacked release from $folder:"
# shellcheck source=SCRIPTDIR/wine-env.sh
. "$(dirname "$0")/wine-env.sh" "$build"
status=0
output="$(wine "$build/modhost.exe" "$folder\\MenuVoice.dll" "$folder" --check)" || status=$?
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
  rm -f "$zip" "$zip.sha256"
  echo "check-release.sh: THE CHECK FAILED (modhost exit status $status), so the zip is not fit to ship" \
    "and has been deleted with its checksum file. Fix these files and run tools/demo.sh" \
    "again:" >&2
  printf '%s\n' "${to_fix:-  (see the lines above)}" >&2
  exit 1
fi
echo
echo "tools/check_clips.py on the unpacked release's clips:"
if ! "${PYTHON:-python3}" "$(dirname "$0")/check_clips.py" --mod "$demo/MenuVoice"; then
  rm -f "$zip" "$zip.sha256"
  echo "check-release.sh: the clips break the clip rules (above), so the zip is not fit to ship" \
    "and has been deleted with its checksum file. Make the clips again with" \
    "tools/make_clips.py and run tools/demo.sh again" >&2
  exit 1
fi
if [ -n "$to_fix" ]; then
  echo "check-release.sh: the check passed with warnings; these files under mod/ stand out:"
  printf '%s\n' "$to_fix"
fi
