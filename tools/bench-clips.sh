#!/usr/bin/env bash
# Times the clip maker on six takes of a room's recordings against what the
# same six files cost two well-kept tools: a two-pass ffmpeg loudness
# normalisation, and one sox chain per take. Installs what it needs first.
#   tools/bench-clips.sh [--maker PATH]   (another tools/make_clips.py, to compare)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
exec /usr/bin/python3 bench/make_clips_bench.py "$@"
