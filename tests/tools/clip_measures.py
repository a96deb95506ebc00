"""Measures of a clip against the take it was made from, where the take's
truth is known (take_maker.Take): the clip is first placed on the take by
cross-correlation and its gain found, and then each figure compares the two
at that gain. numpy and scipy do the measuring; ffmpeg's ebur128 meter gives
the loudness and true peak, pocketsphinx_continuous what a listener hears.
"""

import dataclasses
import os
import re
import subprocess
import tempfile
from math import gcd

import numpy as np
from scipy import linalg
from scipy import signal as dsp

import mod_layout  # noqa: F401  (puts tools/ on sys.path, for clips)
import take_maker
from clips import listening, meters  # the clip maker's, in tools/
from take_maker import amplitude, db, read_wav

CLIP_RATE = 44100
# The part of the line whose level sets the clip's gain: its middle, in 50 ms
# windows no more than GAIN_WINDOWS_DB under its loudest.
GAIN_WINDOW_SECONDS = 0.05
GAIN_WINDOWS_DB = 25.0
# The line's edges and the band they are compared in: above the rumble and
# hum a maker may filter, below what the resampling touches.
EDGE_SECONDS = 0.1
EDGE_BAND_HZ = (100.0, 8000.0)
EDGE_WINDOW_SECONDS = 0.01
EDGE_UNDER_PEAK_DB = 10.0
# The clip's fades: its first and last 50 ms are no pause to measure hum in.
FADE_SECONDS = 0.05
# A defect's level is that of its loudest 10 ms (or all of it, if shorter).
DEFECT_WINDOW_SECONDS = 0.01
POP_BAND_HZ = 100.0
# Distortion is measured in a band that no maker's filtering moves.
DISTORTION_BAND_HZ = (200.0, 4000.0)
DISTORTION_WINDOW_SECONDS = 0.005
DISTORTION_FILTER_TAPS = 513


def to_clip_rate(samples):
    common = gcd(take_maker.RATE, CLIP_RATE)
    return dsp.resample_poly(samples, CLIP_RATE // common, take_maker.RATE // common)


def filtered(samples, low=None, high=None, order=4):
    if low and high:
        sos = dsp.butter(order, [low, high], "bandpass", fs=CLIP_RATE, output="sos")
    elif low:
        sos = dsp.butter(order, low, "highpass", fs=CLIP_RATE, output="sos")
    else:
        sos = dsp.butter(order, high, "lowpass", fs=CLIP_RATE, output="sos")
    return dsp.sosfiltfilt(sos, samples)


@dataclasses.dataclass
class Placed:
    """A clip on its take: `offset` is the take's time (s) of the clip's first
    sample, `gain_db` what the clip adds to the take's reference; `reference`
    and `added` are the take's whole signals at CLIP_RATE and at the clip's
    gain, `lined_up` the reference over the clip's span sample by sample
    (zero where the clip reaches past the take)."""
    take: take_maker.Take
    clip: np.ndarray
    offset: float
    gain_db: float
    reference: np.ndarray
    added: np.ndarray

    def index(self, seconds):
        """The clip's sample at the take's time `seconds`."""
        return int(round((seconds - self.offset) * CLIP_RATE))

    def part(self, samples, start, end):
        """`samples` (the clip, or an array sample by sample with it) from
        `start` to `end` in the take's time, zeros where the clip does not
        reach."""
        first = self.index(start)
        return window(samples, first, self.index(end) - first)

    @staticmethod
    def take_part(samples, start, end):
        """`samples` (the take's reference or defect) from `start` to `end`."""
        first = int(round(start * CLIP_RATE))
        return window(samples, first, int(round(end * CLIP_RATE)) - first)

    @property
    def lined_up(self):
        return window(self.reference, int(round(self.offset * CLIP_RATE)), len(self.clip))

    @property
    def seconds(self):
        return len(self.clip) / CLIP_RATE


def place(clip, take):
    """The clip (samples at CLIP_RATE) placed on `take`."""
    reference = to_clip_rate(take.reference)
    band = (150.0, 4000.0)
    lag = correlation_lag(filtered(reference, *band), filtered(clip, *band))
    gain = gain_db(clip, reference, lag, take)
    scale = amplitude(gain)
    return Placed(take, clip, lag / CLIP_RATE, gain, reference * scale,
                  to_clip_rate(take.added) * scale)


def window(samples, first, count):
    """`count` samples of `samples` from `first` on (which may lie before
    its start or run past its end), zeros where it has none."""
    out = np.zeros(max(0, count))
    low, high = max(first, 0), min(first + count, len(samples))
    if high > low:
        out[low - first:high - first] = samples[low:high]
    return out


def correlation_lag(long, short):
    """The sample of `long` where `short` fits best (may be negative)."""
    correlation = dsp.correlate(long, short, mode="full", method="fft")
    return int(np.argmax(correlation)) - (len(short) - 1)


def window_levels(samples, seconds=GAIN_WINDOW_SECONDS):
    n = int(seconds * CLIP_RATE)
    count = len(samples) // n
    return db(np.sqrt(np.mean(samples[:count * n].reshape(count, n) ** 2, axis=1)))


def gain_db(clip, reference, lag, take):
    """The clip's gain over the take: the median difference of their 50 ms
    levels over the middle of the line (in EDGE_BAND_HZ), where the take is
    within GAIN_WINDOWS_DB of its loudest, so that a limited peak or a
    quieted pause does not count."""
    low, high = EDGE_BAND_HZ
    start = int((take.start + EDGE_SECONDS) * CLIP_RATE)
    end = int((take.end - EDGE_SECONDS) * CLIP_RATE)
    first, last = max(start, lag), min(end, lag + len(clip))
    if last - first < int(GAIN_WINDOW_SECONDS * CLIP_RATE):
        return 0.0
    ours = window_levels(filtered(reference, low, high)[first:last])
    theirs = window_levels(filtered(clip, low, high)[first - lag:last - lag])
    loud = ours > ours.max() - GAIN_WINDOWS_DB
    return float(np.median(theirs[loud] - ours[loud]))


# -- the figures ---------------------------------------------------------------

def edges_db(placed):
    """(first, last): the level of the line's first and last 100 ms in the
    clip against the take's at the clip's gain, in dB (in EDGE_BAND_HZ).
    Only the edge's 10 ms windows at least EDGE_UNDER_PEAK_DB under the
    line's loudest count, where there are any: what an expander or a cut
    takes is the soft start and end of the line, and a limiter, which may
    rightly turn a loud first syllable down, acts only on the loudest."""
    take = placed.take
    clip = filtered(placed.clip, *EDGE_BAND_HZ)
    reference = filtered(placed.reference, *EDGE_BAND_HZ)
    line = window_levels(placed.take_part(reference, take.start, take.end), EDGE_WINDOW_SECONDS)
    figures = []
    for start, end in ((take.start, take.start + EDGE_SECONDS), (take.end - EDGE_SECONDS,
                                                                 take.end)):
        theirs = window_levels(placed.part(clip, start, end), EDGE_WINDOW_SECONDS)
        ours = window_levels(placed.take_part(reference, start, end), EDGE_WINDOW_SECONDS)
        soft = ours < line.max() - EDGE_UNDER_PEAK_DB
        if not soft.any():
            soft[:] = True
        figures.append(power_mean_db(theirs[soft]) - power_mean_db(ours[soft]))
    return tuple(figures)


def power_mean_db(levels):
    return float(10 * np.log10(np.mean(10 ** (levels / 10))))


def margins(placed):
    """(before, after): seconds of the clip before the line's first word and
    after its last."""
    return (placed.take.start - placed.offset,
            placed.offset + placed.seconds - placed.take.end)


def loudest_window(samples, seconds=DEFECT_WINDOW_SECONDS):
    n = max(1, min(int(seconds * CLIP_RATE), len(samples)))
    if not len(samples):
        return 0.0
    power = np.convolve(np.square(samples), np.ones(n) / n, mode="valid")
    return float(np.sqrt(power.max()))


def defect_left_db(placed, span):
    """How far below the defect of `span` (its loudest 10 ms, at the clip's
    gain) the clip lies over that span, in dB; None when the clip leaves
    the span out."""
    first, last = placed.index(span.start), placed.index(span.end)
    if last <= 0 or first >= len(placed.clip):
        return None
    defect = loudest_window(placed.take_part(placed.added, span.start, span.end))
    left = loudest_window(placed.part(placed.clip, span.start, span.end))
    return float(db(left) - db(defect))


def sinusoid_levels(samples, times, hertz):
    """The RMS level (linear) of the sinusoids at each of `hertz` that best fit
    `samples` at `times` (a least-squares fit of all of them together)."""
    columns = []
    for f in hertz:
        columns += [np.sin(2 * np.pi * f * times), np.cos(2 * np.pi * f * times)]
    basis = np.stack(columns, axis=1)
    solution = np.linalg.lstsq(basis, samples, rcond=None)[0].reshape(-1, 2)
    return np.sqrt(np.sum(solution ** 2, axis=1) / 2)


def hum_db(placed, hertz, harmonics, twin=None):
    """(in the pauses, under the words): the RMS level in dBFS of what the
    clip holds at the hum's frequencies (fundamental and harmonics, fitted
    together), or None where the clip has no pause of 0.05 s. The voice, and
    in a pause this short the room too, have their own share of those
    frequencies, at or above what may be left of the hum; so the figures are
    taken from half the difference of the clip and its `twin` (the clip of
    the same take with the hum upside down), where voice and room cancel and
    only the hum left stays. Without a twin, from the clip itself: an upper
    bound."""
    take = placed.take
    times = np.arange(len(placed.clip)) / CLIP_RATE
    frequencies = [hertz * n for n in range(1, harmonics + 1)]
    fade = int(FADE_SECONDS * CLIP_RATE)
    pause = np.zeros(len(placed.clip), bool)
    pause[fade:len(pause) - fade] = True
    pause[max(0, placed.index(take.start - 0.02)):max(0, placed.index(take.end + 0.02))] = False
    words = np.zeros(len(placed.clip), bool)
    words[max(0, placed.index(take.start)):max(0, placed.index(take.end))] = True
    hum = placed.clip if twin is None else (placed.clip - matched(twin, placed.clip)) / 2
    figures = []
    for where in (pause, words):
        if np.count_nonzero(where) < int(0.05 * CLIP_RATE):
            figures.append(None)
            continue
        levels = sinusoid_levels(hum[where], times[where], frequencies)
        figures.append(float(db(np.sqrt(np.sum(levels ** 2)))))
    return tuple(figures)


def matched(other, clip):
    """`other` moved and scaled onto `clip` (cross-correlation, least squares),
    cut or padded to its length."""
    out = window(other, correlation_lag(other, clip), len(clip))
    return out * np.dot(out, clip) / max(np.dot(out, out), 1e-20)


def pop_over_voice_db(placed, span):
    """The pop's energy below 100 Hz in the clip (its loudest 50 ms in the
    pop's span) over the same voice's own below 100 Hz (the loudest 50 ms of
    the rest of the line), in dB."""
    low = filtered(placed.clip, high=POP_BAND_HZ)
    pop = loudest_window(placed.part(low, span.start, span.end), 0.05)
    voice = loudest_window(placed.part(low, span.end, placed.take.end), 0.05)
    return float(db(pop) - db(voice))


def distortion_db(placed):
    """The clip's signal-to-distortion ratio against the take over the line
    (in DISTORTION_BAND_HZ): what clipping would lose. The take is first
    given the short filter that fits the clip best (so that a maker's high
    pass, resampling or a fraction of a sample's shift is no distortion),
    then each 5 ms of it the gain that fits best (so that a limiter's slow
    change of gain is none either); what is left is the change of the
    waveform's shape."""
    take = placed.take
    clip = placed.part(filtered(placed.clip, *DISTORTION_BAND_HZ), take.start, take.end)
    reference = placed.part(filtered(placed.lined_up, *DISTORTION_BAND_HZ), take.start,
                            take.end)
    fitted = best_filter(reference, clip)
    n = int(DISTORTION_WINDOW_SECONDS * CLIP_RATE)
    count = len(clip) // n
    clip, fitted = clip[:count * n].reshape(count, n), fitted[:count * n].reshape(count, n)
    gains = np.sum(clip * fitted, axis=1) / np.maximum(np.sum(fitted ** 2, axis=1), 1e-20)
    fitted = fitted * gains[:, None]
    return float(10 * np.log10(np.sum(fitted ** 2) / max(np.sum((clip - fitted) ** 2), 1e-30)))


def best_filter(reference, clip, taps=DISTORTION_FILTER_TAPS):
    """`reference` through the filter of `taps` taps (centred, so that it may
    lead as well as lag) that brings it closest to `clip` (Wiener-Hopf)."""
    half = taps // 2
    n = len(reference)
    spectrum_r = np.fft.rfft(reference, 2 * n)
    auto = np.fft.irfft(spectrum_r * np.conj(spectrum_r))[:taps]
    cross = np.fft.irfft(np.fft.rfft(clip, 2 * n) * np.conj(spectrum_r))
    # cross[k] = sum clip[t] reference[t - k]; lags from -half to taps - half - 1.
    wanted = np.concatenate([cross[-half:], cross[:taps - half]]) if half else cross[:taps]
    weights = linalg.solve_toeplitz(auto, wanted)
    return np.convolve(reference, weights)[half:half + n]


# -- meters and listeners ------------------------------------------------------

def ebur128(path):
    """(integrated loudness in LUFS, true peak in dBTP) by ffmpeg's ebur128."""
    result = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-nostdin", "-i",
                             "file:" + os.path.abspath(path), "-af", "ebur128=peak=true",
                             "-f", "null", "-"], capture_output=True, text=True, check=True)
    summary = result.stderr[result.stderr.rfind("Summary:"):]
    loudness = re.search(r"I:\s+(-?[\d.]+|-inf) LUFS", summary)
    peak = re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary)
    return float(loudness.group(1)), float(peak.group(1))


def read_clip(path):
    """A clip's samples at CLIP_RATE, as one channel; ValueError if it is
    not one 44.1 kHz channel."""
    rate, samples = read_wav(path)
    if rate != CLIP_RATE or samples.ndim != 1:
        raise ValueError("%s: %d Hz, %s channels: not one channel at %d Hz"
                         % (path, rate, samples.shape[1] if samples.ndim > 1 else 1, CLIP_RATE))
    return samples


def heard(samples, rate):
    """The words pocketsphinx_continuous hears in `samples` (one channel), as
    the clip maker's --listen hears a clip: the take and the clip alike."""
    with tempfile.TemporaryDirectory() as work:
        return listening.heard(samples, meters.loudness(samples, rate)[0], rate, work)


def words(text):
    return re.findall(r"[a-z']+", text.lower())


def words_right(heard_text, phrase):
    """How many of the phrase's words were heard, in order (the longest
    common subsequence of the two)."""
    said, got = words(phrase), words(heard_text)
    table = np.zeros((len(said) + 1, len(got) + 1), int)
    for i, a in enumerate(said):
        for j, b in enumerate(got):
            table[i + 1, j + 1] = table[i, j] + 1 if a == b else max(table[i, j + 1],
                                                                     table[i + 1, j])
    return int(table[-1, -1])
