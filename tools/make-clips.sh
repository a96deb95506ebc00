#!/usr/bin/env bash
# Makes the mod's placeholder voice clips from tools/menu_clips.tsv:
# espeak-ng speaks each phrase in a female voice, then sox makes it 16-bit
# mono PCM WAV at 44,100 Hz, trims the leading silence and normalises the
# peak to -1 dBFS. Repeatable: the same tools give the same bytes.
# Needs espeak-ng and sox (apt-get install espeak-ng sox).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/mod/extra/menu_maria"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

grep -v '^#' "$root/tools/menu_clips.tsv" | while IFS=$'\t' read -r clip phrase; do
  espeak-ng -v en+f3 -s 150 -w "$work/$clip.wav" "$phrase"
  # -R and -D: no random seed, no dither, so the output is byte-identical.
  sox -R "$work/$clip.wav" -D -r 44100 -b 16 -c 1 -e signed-integer "$out/$clip.wav" \
    silence 1 0.01 1% norm -1
  echo "$out/$clip.wav: $(soxi -D "$out/$clip.wav") s  \"$phrase\""
done
