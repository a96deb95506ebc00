"""Levels of a sound file, as sox and ffmpeg measure them: length, sample
peak, RMS, the RMS of the loudest 50 ms and the noise floor (the quietest),
DC offset, the samples that stand flat at the peak, the peaks of the first and last 5 ms, and the
integrated loudness and true peak of EBU R128 (ffmpeg's loudnorm meter).
Every level the clip tools and tests use is measured here.

  python3 tools/clip_levels.py CLIP.wav...   prints one line of levels per clip

A file it cannot read or measure gets one line on stderr, and the exit status
is 1; with no clip named it prints this usage and exits 2.
"""

import json
import math
import os
import re
import shutil
import subprocess
import sys

# What the shipped clips are held to, and what tools/make_clips.py makes:
# their integrated loudness, with true peaks at most -1 dBTP and lengths of
# 0.3 to 3 s.
TARGET_LUFS = -17.3
TRUE_PEAK_CEILING_DBTP = -1.0
MIN_SECONDS = 0.3
MAX_SECONDS = 3.0
EDGE_SECONDS = 0.005

# The packages that bring each tool on Debian, for the message of a missing one.
PACKAGES = {"sox": "sox", "ffmpeg": "ffmpeg", "pocketsphinx_continuous":
            "pocketsphinx pocketsphinx-en-us"}


class ToolError(Exception):
    """A tool is missing, or could not read a file: the message says which,
    sox's or ffmpeg's own reason, and what to install where that helps."""


def tool(name):
    """The path of a program on PATH; ToolError naming its package if absent."""
    found = shutil.which(name)
    if not found:
        raise ToolError("%s not found on PATH: install it (Debian: apt-get install %s)"
                        % (name, PACKAGES.get(name, name)))
    return found


def run(command, path):
    """Runs `command` on `path`; (its stdout, its stderr), or ToolError with
    the tool's reason."""
    result = subprocess.run(command, capture_output=True, text=True, errors="replace")
    if result.returncode != 0:
        raise ToolError(reason(os.path.basename(command[0]), path, result.stderr))
    return result.stdout, result.stderr


def reason(program, path, stderr):
    """The tool's own words for why it failed on `path`, and for a format
    sox has no handler for, the package that brings it."""
    lines = [line.strip() for line in stderr.splitlines() if line.strip()]
    why = lines[-1] if lines else "failed with no message"
    why = re.sub(r"^.*?sox(\.exe)? FAIL \w+: ", "", why, flags=re.I)
    message = "%s cannot read %s: %s" % (program.split(".")[0], path, why)
    handler = re.search(r"no handler for (?:file extension|detected file format) [`']?(\w+)", why)
    if handler:
        package = "libsox-fmt-mp3" if handler.group(1).lower() == "mp3" else "libsox-fmt-all"
        message += ("; install sox's %s handler (Debian: apt-get install %s) or convert the "
                    "file to WAV or FLAC" % (handler.group(1), package))
    return message


def number(text):
    """A figure of sox's stats: '-inf' and sox's 'k' and 'M' suffixes understood."""
    text = text.strip()
    scale = {"k": 1e3, "M": 1e6}.get(text[-1:], 1)
    return float(text[:-1] if scale != 1 else text) * scale


def stats(path, effects=()):
    """sox's stats of `path` after `effects`: {name: [overall, channel 1, ...]}
    for each figure, with a single column for a mono signal."""
    _, err = run([tool("sox"), "-R", os.path.abspath(path), "-n"] + list(effects) + ["stats"],
                 path)
    table = {}
    for line in err.splitlines():
        match = re.match(r"^([A-Za-z][A-Za-z .-]*?[a-zA-Z])\s+(-?[\d.]+[kM]?|-?inf)(\s.*)?$",
                         line)
        if match:
            fields = [match.group(2)] + (match.group(3) or "").split()
            try:
                table[match.group(1)] = [number(field) for field in fields]
            except ValueError:
                continue
    if "Pk lev dB" not in table:
        raise ToolError("sox cannot measure %s: no levels in its stats" % path)
    return table


def ffmpeg_input(path):
    """`path` as ffmpeg's input: an absolute file name behind "file:", so that
    neither a leading '-' nor a ':' in it is read as an option or a protocol."""
    return "file:" + os.path.abspath(path)


def loudness(path):
    """(integrated loudness in LUFS, true peak in dBTP) by EBU R128; -inf
    for a file too quiet or too short to gate."""
    _, err = run([tool("ffmpeg"), "-hide_banner", "-nostats", "-nostdin", "-i", ffmpeg_input(path),
                  "-af", "loudnorm=print_format=json", "-f", "null", "-"], path)
    found = re.search(r"\{[^{}]*\"input_i\"[^{}]*\}", err)
    if not found:
        raise ToolError("ffmpeg cannot measure %s: no loudness in its output" % path)
    figures = json.loads(found.group(0))
    return tuple(float(figures[key]) for key in ("input_i", "input_tp"))


NOISE_WINDOW_SECONDS = 0.05


def window_levels(path):
    """The RMS level in dBFS of each whole 50 ms of the file, in order
    (ffmpeg's astats, reset every window)."""
    rate, samples = info(path)
    window = int(round(NOISE_WINDOW_SECONDS * rate))
    out, _ = run([tool("ffmpeg"), "-hide_banner", "-nostats", "-nostdin", "-i", ffmpeg_input(path),
                  "-af", "asetnsamples=n=%d:p=0,astats=metadata=1:reset=1,ametadata=print:"
                  "key=lavfi.astats.Overall.RMS_level:file=-" % window, "-f", "null", "-"], path)
    levels = [float(line.split("=", 1)[1]) for line in out.splitlines()
              if line.startswith("lavfi.astats.Overall.RMS_level=")]
    return levels[:samples // window]


def noise_floor(path):
    """The clip's noise floor: the RMS of its quietest 50 ms, its first and
    last 50 ms left out (where a clip fades in and out)."""
    inner = window_levels(path)[1:-1]
    return min(inner) if inner else -math.inf


def info(path):
    """(sample rate, samples per channel) of the file, as sox reads them."""
    out, _ = run([tool("sox"), "--i", os.path.abspath(path)], path)
    rate = re.search(r"^Sample Rate\s*:\s*(\d+)", out, re.M)
    samples = re.search(r"^Duration\s*:.*?=\s*(\d+) samples", out, re.M)
    if not rate or not samples or int(rate.group(1)) == 0:
        raise ToolError("sox cannot read %s: it gives no rate or length" % path)
    return int(rate.group(1)), int(samples.group(1))


def seconds(path):
    rate, samples = info(path)
    return samples / rate


class Levels:
    """Duration in seconds; levels in dBFS (loudest: the RMS of the loudest
    50 ms), loudness in LUFS, true peak in dBTP. flat_samples counts the
    samples at the peak, and flat_factor (sox's) grows with the runs of equal
    samples there: a clip that clipped has many of both, a tone many samples
    at its peak but no runs."""

    def __init__(self, path):
        self.seconds = seconds(path)
        figures = stats(path)
        self.peak = figures["Pk lev dB"][0]
        self.rms = figures["RMS lev dB"][0]
        self.dc = figures["DC offset"][0]
        self.loudest = figures["RMS Pk dB"][0]
        self.flat_samples = int(figures["Pk count"][0])
        self.flat_factor = figures["Flat factor"][0]
        edge = "%.3f" % EDGE_SECONDS
        self.first_peak = stats(path, ["trim", "0", edge])["Pk lev dB"][0]
        self.last_peak = stats(path, ["reverse", "trim", "0", edge])["Pk lev dB"][0]
        self.loudness, self.true_peak = loudness(path)
        self.noise_floor = noise_floor(path)

    def __str__(self):
        return ("%.3f s, peak %.2f dBFS, true peak %.2f dBTP, RMS %.2f dBFS, loudness %.2f LUFS, "
                "noise floor %.1f dBFS, first 5 ms %.1f dBFS, last 5 ms %.1f dBFS"
                % (self.seconds, self.peak, self.true_peak, self.rms, self.loudness,
                   self.noise_floor, self.first_peak, self.last_peak))


# pocketsphinx mishears clean speech that comes in loud ("Options." at -17
# LUFS is heard as "a chance") and loses the first consonant of a clip that
# starts at once. So it hears each clip as from a quiet room: at -31 LUFS, in
# the middle of the range where it hears all six (-36 to -27 LUFS), with half
# a second of silence on either side, resampled to its model's 16 kHz.
LISTENING_LUFS = -31.0
LISTENING_PAD_SECONDS = "0.5"


def heard(path, clip_loudness, work):
    """The words pocketsphinx hears in the clip at `path`, whose integrated
    loudness is `clip_loudness`; `work` is a folder for its scratch file."""
    listening = os.path.join(work, "heard.wav")
    run([tool("sox"), "-R", "-D", path, "-r", "16000", "-c", "1", "-b", "16", "-e",
         "signed-integer", listening, "gain", "%.2f" % (LISTENING_LUFS - clip_loudness), "pad",
         LISTENING_PAD_SECONDS, LISTENING_PAD_SECONDS], path)
    out, _ = run([tool("pocketsphinx_continuous"), "-infile", listening, "-logfn", os.devnull],
                 path)
    return " ".join(out.split())


def main(paths):
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    status = 0
    for clip in paths:
        try:
            print("%s: %s" % (clip, Levels(clip)))
        except ToolError as error:
            print("clip_levels.py: %s" % error, file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
