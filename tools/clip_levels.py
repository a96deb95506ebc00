"""Levels of a 16-bit PCM WAV clip: sample peak, RMS, the peaks of its first
and last 5 ms, and its integrated loudness by EBU R128 (ITU-R BS.1770: K-weighted,
400 ms blocks every 100 ms, gated at -70 LUFS, then at 10 LU below the mean of
the blocks that pass that gate).

  python3 tools/clip_levels.py CLIP.wav...   prints one line of levels per clip

A file it cannot read or measure gets one line on stderr, and the exit status
is 1; with no clip named it prints this usage and exits 2.
"""

import array
import math
import sys
import wave

EDGE_SECONDS = 0.005
BLOCK_SECONDS = 0.4
HOP_SECONDS = 0.1
ABSOLUTE_GATE_LUFS = -70.0
RELATIVE_GATE_LU = -10.0


def decibels(ratio):
    return 20 * math.log10(ratio) if ratio > 0 else -math.inf


CONVERT = "make 16-bit PCM clips with tools/make-clips.sh --from RECORDINGS --out FOLDER"


def read_clip(path):
    """(samples scaled to -1..1 with channels interleaved, channels, rate);
    ValueError for a file that is not a 16-bit PCM WAV file."""
    try:
        w = wave.open(path)
    except (wave.Error, EOFError) as error:
        why = " (%s)" % error if str(error) else ""
        raise ValueError("not a 16-bit PCM WAV file%s: %s" % (why, CONVERT)) from None
    with w:
        if w.getsampwidth() != 2:
            raise ValueError("%d-bit samples, not 16-bit: %s" % (8 * w.getsampwidth(), CONVERT))
        samples = array.array("h", w.readframes(w.getnframes()))
        if sys.byteorder == "big":
            samples.byteswap()
        return [s / 32768.0 for s in samples], w.getnchannels(), w.getframerate()


def biquad(samples, b, a):
    """One second-order section, direct form I; a[0] is 1."""
    out = []
    x1 = x2 = y1 = y2 = 0.0
    b0, b1, b2 = b
    _, a1, a2 = a
    for x in samples:
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        out.append(y)
        x2, x1, y2, y1 = x1, x, y1, y
    return out


def k_weighting(rate):
    """The two K-weighting filters of BS.1770 (high shelf, then high pass),
    derived for any sample rate from their analogue prototypes."""
    k = math.tan(math.pi * 1681.974450955533 / rate)
    q = 0.7071752369554196
    vh = 10 ** (3.999843853973347 / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf = ([(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0],
             [1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0])
    k = math.tan(math.pi * 38.13547087602444 / rate)
    q = 0.5003270373238773
    a0 = 1 + k / q + k * k
    high_pass = ([1.0, -2.0, 1.0], [1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0])
    return shelf, high_pass


def integrated_loudness(channels_samples, rate):
    """LUFS of a list of per-channel sample lists; a clip shorter than one
    block is measured as a single block."""
    weighted = []
    for samples in channels_samples:
        for b, a in k_weighting(rate):
            samples = biquad(samples, b, a)
        weighted.append(samples)
    frames = len(weighted[0])
    block = int(round(BLOCK_SECONDS * rate))
    hop = int(round(HOP_SECONDS * rate))
    starts = range(0, frames - block + 1, hop) if frames >= block else [0]
    powers = []
    for start in starts:
        end = min(start + block, frames)
        powers.append(sum(sum(x * x for x in ch[start:end]) / (end - start) for ch in weighted))

    def loudness(power):
        return -0.691 + 10 * math.log10(power) if power > 0 else -math.inf

    gated = [p for p in powers if loudness(p) > ABSOLUTE_GATE_LUFS]
    if not gated:
        return -math.inf
    threshold = loudness(sum(gated) / len(gated)) + RELATIVE_GATE_LU
    gated = [p for p in gated if loudness(p) > threshold]
    return loudness(sum(gated) / len(gated))


class Levels:
    """Duration in seconds; levels in dBFS, loudness in LUFS."""

    def __init__(self, path):
        samples, channels, rate = read_clip(path)
        frames = len(samples) // channels
        edge = int(round(EDGE_SECONDS * rate)) * channels
        self.rate = rate
        self.seconds = frames / rate
        self.peak = decibels(max((abs(s) for s in samples), default=0.0))
        self.rms = decibels(math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0)
        self.first_peak = decibels(max((abs(s) for s in samples[:edge]), default=0.0))
        self.last_peak = decibels(max((abs(s) for s in samples[-edge:]), default=0.0))
        self.loudness = integrated_loudness(
            [samples[c::channels] for c in range(channels)], rate) if samples else -math.inf

    def __str__(self):
        return ("%.3f s, peak %.2f dBFS, RMS %.2f dBFS, loudness %.2f LUFS, "
                "first 5 ms %.1f dBFS, last 5 ms %.1f dBFS"
                % (self.seconds, self.peak, self.rms, self.loudness, self.first_peak,
                   self.last_peak))


def main(paths):
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    status = 0
    for clip in paths:
        try:
            print("%s: %s" % (clip, Levels(clip)))
        except (OSError, ValueError) as error:
            reason = error.strerror if isinstance(error, OSError) and error.strerror else error
            print("clip_levels.py: %s: %s" % (clip, reason), file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
