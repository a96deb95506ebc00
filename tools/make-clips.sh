#!/usr/bin/env bash
# Makes the mod's six voice clips, from a modder's own recordings or from the
# phrases of tools/menu_clips.tsv spoken by a speech synthesizer. Run with
# --help for the usage.
#
# Each clip, whatever its source, goes through the same sox steps: mono,
# 44,100 Hz, a 40 Hz high pass (against DC, which the fades would turn into
# a thump), peak at -1.1 dBFS (-1 would round a hair above -1 in 16 bits),
# the silence at both ends trimmed to 20 ms, with half-sine fades over those
# 20 ms so that neither end clicks; last, every clip is turned down to the
# EBU R128 loudness of the quietest (tools/clip_levels.py), so all six are
# equally loud, and written as 16-bit PCM WAV.
# Repeatable: sox runs without dither and with a fixed seed, so the same
# tools and sources give the same bytes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
me=make-clips.sh

usage() {
  cat <<EOF
usage: tools/make-clips.sh --from RECORDINGS --out FOLDER
       tools/make-clips.sh [--voice hts|flite] --out FOLDER
  --from RECORDINGS  make the clips from your own recordings: one file per clip
                     in the folder RECORDINGS, named by its number in
                     tools/menu_clips.tsv (0019.wav, 0019.flac, or any other
                     format sox reads: PCM or float WAV, any rate, mono or stereo)
  --voice hts|flite  without --from: speak the table's phrases with Festival's
                     HTS voice (the default) or flite's slt voice
  --out FOLDER       where the six clips go (mod/extra/menu_maria to ship them);
                     other files there are left alone
Writes nothing until all six clips are made.
EOF
}

bad_usage() {
  echo "$me: $1" >&2
  usage >&2
  exit 2
}

die() {
  echo "$me: $1" >&2
  exit 1
}

voice=hts
voice_given=
from=
out=
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --from | --out | --voice)
      [ $# -ge 2 ] || bad_usage "$1 needs a value"
      case "$1" in
        --from) from="$2" ;;
        --out) out="$2" ;;
        --voice) voice="$2"; voice_given=yes ;;
      esac
      shift 2
      ;;
    *) bad_usage "unknown argument: $1" ;;
  esac
done
[ -n "$out" ] || bad_usage "say where the clips go, with --out FOLDER"
case "$voice" in hts | flite) ;; *) bad_usage "unknown voice: $voice (hts or flite)" ;; esac
[ -z "$from" ] || [ -z "$voice_given" ] || bad_usage "--voice is for speech, not with --from"
[ -z "$from" ] || [ -d "$from" ] || die "no folder of recordings at $from"

"$root/tools/install-deps.sh" "$([ -n "$from" ] && echo recordings || echo clips)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

speak() {  # phrase, raw WAV to write
  case "$voice" in
    hts) printf '%s\n' "$1" | text2wave -eval '(voice_cmu_us_slt_arctic_hts)' -o "$2" ;;
    flite) flite -voice slt -t "$1" -o "$2" ;;
  esac
}

# The one recording of a clip in the --from folder.
recording() {  # clip, phrase
  local found
  shopt -s nullglob
  found=("$from/$1".*)
  shopt -u nullglob
  case ${#found[@]} in
    1) printf '%s\n' "${found[0]}" ;;
    0) die "no recording of $1 (\"$2\") in $from: expected $1.wav, $1.flac or the like" ;;
    *) die "more than one recording of $1 in $from: ${found[*]}" ;;
  esac
}

# Below this peak a source holds no voice to bring up.
silent_peak_dbfs=-60
peak_dbfs() { sox "$1" -n stats 2>&1 | awk '/^Pk lev dB/ { print $4; exit }'; }

# Below -50 dBFS, measured after normalising, is silence. The speech keeps
# 20 ms of the voice's own quiet on each side: trimmed to the first sound, a
# clip loses the start of its first consonant (the recognizer hears "Pick"
# as "take"). Fades over that margin keep the ends from clicking.
margin=0.02
trim=(silence 1 0.002 -50d)
seconds() { soxi -D "$1"; }

# A recording may come in at full scale, where the high pass and the
# resampler would clip its peaks: it is turned down first, and the
# normalising brings it back. The speech comes in softer, and as it is.
headroom=()
[ -z "$from" ] || headroom=(gain -n -6)

# One clip's source as a trimmed, faded 44.1 kHz mono clip at -1.1 dBFS.
shape() {  # source, clip
  local source=$1 clip=$2 peak start end
  peak="$(peak_dbfs "$source")" || die "sox cannot read $source"
  [ -n "$peak" ] || die "sox cannot read $source"
  if awk -v p="$peak" -v s="$silent_peak_dbfs" 'BEGIN { exit !(p == "-inf" || p + 0 < s) }'; then
    die "$source is silent (peak $peak dBFS): record the phrase again"
  fi
  sox -R -D "$source" -b 16 -e signed-integer "$work/$clip.norm.wav" \
    "${headroom[@]}" channels 1 rate -h 44100 highpass 40 norm -1.1
  sox -R -D "$work/$clip.norm.wav" "$work/$clip.lead.wav" "${trim[@]}"
  sox -R -D "$work/$clip.norm.wav" "$work/$clip.tail.wav" reverse "${trim[@]}"
  read -r start end < <(awk -v all="$(seconds "$work/$clip.norm.wav")" \
    -v lead="$(seconds "$work/$clip.lead.wav")" -v tail="$(seconds "$work/$clip.tail.wav")" \
    -v m="$margin" 'BEGIN {
      start = all - lead - m; end = tail + m
      printf "%.6f %.6f\n", (start > 0 ? start : 0), (end < all ? end : all) }')
  sox -R -D "$work/$clip.norm.wav" "$work/$clip.wav" trim "$start" "=$end" fade h "$margin" 0 "$margin"
}

clips=()
while IFS=$'\t' read -r clip phrase; do
  case "$clip" in '' | *[!0-9]*) continue ;; esac  # comments and settings
  if [ -n "$from" ]; then
    source="$(recording "$clip" "$phrase")"
  else
    source="$work/$clip.raw.wav"
    speak "$phrase" "$source"
  fi
  shape "$source" "$clip"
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
mkdir -p "$work/out"
for clip in "${clips[@]}"; do
  gain="$(python3 -c 'import sys; print("%.4f" % (float(sys.argv[1]) - float(sys.argv[2])))' \
    "$target" "${lufs[$clip]}")"
  sox -R -D "$work/$clip.wav" -b 16 "$work/out/$clip.wav" gain "$gain"
done

mkdir -p "$out"
for clip in "${clips[@]}"; do
  mv -f "$work/out/$clip.wav" "$out/$clip.wav"
  python3 "$root/tools/clip_levels.py" "$out/$clip.wav"
done
