#!/usr/bin/env bash
# Makes the mod's voice clips from the phrases of tools/menu_clips.tsv.
#   tools/make-clips.sh [--voice hts|flite] [FOLDER]
# Speaks each phrase with Festival's female HTS voice (the default) or
# flite's slt voice, then with sox: 44,100 Hz mono, peak at -1.1 dBFS (-1
# would round a hair above -1 in 16 bits), the silence at both ends trimmed
# to 20 ms, with fades over those 20 ms so that neither end clicks; last,
# every clip is turned down to the EBU R128 loudness of the quietest
# (tools/clip_levels.py), so all six are equally loud, and written as 16-bit
# PCM WAV into FOLDER (mod/extra/menu_maria by default).
# Repeatable: sox runs without dither and with a fixed seed, so the same
# tools give the same bytes.
# Needs: apt-get install festival festvox-us-slt-hts flite sox python3
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
voice=hts
if [ "${1:-}" = --voice ]; then
  voice="$2"
  shift 2
fi
out="${1:-$root/mod/extra/menu_maria}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

speak() {  # phrase, raw WAV to write
  case "$voice" in
    hts) printf '%s\n' "$1" | text2wave -eval '(voice_cmu_us_slt_arctic_hts)' -o "$2" ;;
    flite) flite -voice slt -t "$1" -o "$2" ;;
    *) echo "unknown voice $voice (hts or flite)" >&2; exit 2 ;;
  esac
}

# Below -50 dBFS, measured after normalising, is silence. The speech keeps
# 20 ms of the voice's own quiet on each side: trimmed to the first sound, a
# clip loses the start of its first consonant (the recognizer hears "Pick"
# as "take"). Fades over that margin keep the ends from clicking.
margin=0.02
trim='silence 1 0.002 -50d'
seconds() { soxi -D "$1"; }
clips=()
while IFS=$'\t' read -r clip phrase; do
  case "$clip" in '#'* | '') continue ;; esac
  speak "$phrase" "$work/$clip.raw.wav"
  # The high pass takes out the voice's DC offset, which the fades would
  # turn into a thump.
  sox -R -D "$work/$clip.raw.wav" -b 16 -e signed-integer "$work/$clip.norm.wav" \
    channels 1 rate -h 44100 highpass 40 norm -1.1
  sox -R -D "$work/$clip.norm.wav" "$work/$clip.lead.wav" $trim
  sox -R -D "$work/$clip.norm.wav" "$work/$clip.tail.wav" reverse $trim
  read -r start end < <(awk -v all="$(seconds "$work/$clip.norm.wav")" \
    -v lead="$(seconds "$work/$clip.lead.wav")" -v tail="$(seconds "$work/$clip.tail.wav")" \
    -v m="$margin" 'BEGIN {
      start = all - lead - m; end = tail + m
      printf "%.6f %.6f\n", (start > 0 ? start : 0), (end < all ? end : all) }')
  sox -R -D "$work/$clip.norm.wav" "$work/$clip.wav" trim "$start" "=$end" fade h "$margin" 0 "$margin"
  clips+=("$clip")
done <"$root/tools/menu_clips.tsv"

# The quietest clip sets the loudness; the others are turned down to it, so
# no peak rises above the -1.1 dBFS of the normalising.
loudness() { python3 -c 'import sys; sys.path.insert(0, sys.argv[1])
from clip_levels import Levels; print("%.4f" % Levels(sys.argv[2]).loudness)' "$root/tools" "$1"; }
declare -A lufs
target=0
for clip in "${clips[@]}"; do
  lufs[$clip]="$(loudness "$work/$clip.wav")"
  target="$(python3 -c 'import sys; print(min(float(sys.argv[1]), float(sys.argv[2])))' \
    "$target" "${lufs[$clip]}")"
done
for clip in "${clips[@]}"; do
  gain="$(python3 -c 'import sys; print("%.4f" % (float(sys.argv[1]) - float(sys.argv[2])))' \
    "$target" "${lufs[$clip]}")"
  sox -R -D "$work/$clip.wav" -b 16 "$out/$clip.wav" gain "$gain"
  python3 "$root/tools/clip_levels.py" "$out/$clip.wav"
done
