"""The measures of a sound, on its samples (numpy) and, for loudness and true
peak, on ffmpeg's EBU R128 meter. A level is in dB against full scale; a
mono signal is a 1-D array of floats at its rate."""

import dataclasses
import math
import re

import numpy
from scipy import ndimage
from scipy import signal as dsp

from clips import programs

# Levels are taken over 10 ms frames (the line's edges) and 50 ms windows
# (the room, the noise floor).
FRAME_SECONDS = 0.01
WINDOW_SECONDS = 0.05
# Below this a level is silence, not a figure (-inf dB in words).
SILENCE_DB = -200.0
# What 16-bit PCM cannot tell from zero: half its last step.
DIGITAL_SILENCE = 0.5 / 32768


def decibels(power):
    """Power (mean square) as dB, SILENCE_DB for none."""
    return 10 * numpy.log10(numpy.maximum(power, 10 ** (SILENCE_DB / 10)))


def level(x):
    """The RMS level of `x`."""
    return float(decibels(numpy.mean(numpy.square(x)))) if len(x) else SILENCE_DB


def peak(x):
    return float(20 * math.log10(max(float(numpy.max(numpy.abs(x))), 1e-10))) if len(x) else \
        SILENCE_DB


def blocks(x, rate, seconds):
    """`x` cut into whole blocks of `seconds`, one a row (the rest dropped)."""
    size = max(1, int(round(seconds * rate)))
    count = len(x) // size
    return x[:count * size].reshape(count, size)


def runs(mask):
    """[(start, end)] of each run of True in the boolean array `mask`."""
    edges = numpy.diff(numpy.concatenate(([0], numpy.asarray(mask, numpy.int8), [0])))
    return list(zip(numpy.flatnonzero(edges == 1), numpy.flatnonzero(edges == -1)))


def block_levels(x, rate, seconds=FRAME_SECONDS):
    """The RMS level of each whole block of `seconds`, in order."""
    return decibels(numpy.mean(numpy.square(blocks(x, rate, seconds)), axis=1))


# The meter gates blocks this long, and finds none in a shorter sound (it
# gives its floor, -70 LUFS): such a sound is measured repeated until it
# fills one, which keeps its mean square.
LOUDNESS_BLOCK_SECONDS = 0.4


def loudness(x, rate):
    """(integrated loudness in LUFS, true peak in dBTP) of mono `x` by EBU
    R128, from ffmpeg's meter; -inf or -70 LUFS for a sound too quiet to
    gate."""
    block = math.ceil(LOUDNESS_BLOCK_SECONDS * rate)
    if 0 < len(x) < block:
        x = numpy.tile(x, -(-block // len(x)))
    data = numpy.asarray(x, "<f4").tobytes()
    _, err = programs.run(["ffmpeg", "-hide_banner", "-nostats", "-f", "f32le", "-ar", str(rate),
                           "-ac", "1", "-i", "pipe:0", "-af",
                           "ebur128=peak=true:framelog=verbose", "-f", "null", "-"],
                          "a sound", data=data)
    summary = err[err.rfind("Summary:"):]
    integrated = re.search(r"I:\s+(-?[\d.]+|-inf) LUFS", summary)
    true_peak = re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary)
    if not integrated or not true_peak:
        raise programs.ToolError("ffmpeg gave no loudness for a sound")
    return float(integrated.group(1)), float(true_peak.group(1))


# Long sounds are measured a block at a time, so that a take left recording
# for minutes costs no more memory at once than a line's few seconds.
BLOCK_FRAMES = 256
BLOCK_SAMPLES = 1 << 16

# Rumble goes before anything is measured: a 4th-order high pass, run
# forwards and backwards so that it shifts nothing in time.
RUMBLE_HZ = 60.0


def without_rumble(x, rate):
    """`x` high-passed above RUMBLE_HZ."""
    return forwards_and_back(dsp.butter(4, RUMBLE_HZ, "highpass", fs=rate, output="sos"), x)


def forwards_and_back(sections, x):
    """`x` through the filter `sections`, forwards and backwards; padded at
    its ends by no more than it holds, as a file of a few samples is."""
    if len(x) > 3 * (2 * len(sections) + 1):
        return dsp.sosfiltfilt(sections, x)
    return dsp.sosfiltfilt(sections, x, padlen=len(x) - 1) if len(x) else x


# -- the room and the noise floor ---------------------------------------------

def noise_floor(x, rate):
    """The RMS level of the quietest 10 ms that is not digital silence (a
    gate's zeros are no floor: the hiss beside them is), the first and last
    50 ms left out (where a clip fades in and out); SILENCE_DB when the sound
    is digital silence throughout. Each 10 ms is taken about its own mean:
    a DC offset is no noise, and its own rule's to judge (the whole sound's
    mean would not do: a lopsided loud part, a clipped one's, moves it with
    no offset in the quiet)."""
    edge = int(round(WINDOW_SECONDS / FRAME_SECONDS))
    frames = blocks(x, rate, FRAME_SECONDS)[edge:-edge or None]
    # A 10 ms that stands still at an offset is digital silence too.
    centred = frames - numpy.mean(frames, axis=1, keepdims=True)
    sounding = numpy.max(numpy.abs(centred), axis=1) >= DIGITAL_SILENCE
    if not sounding.any():
        return SILENCE_DB
    return float(numpy.min(decibels(numpy.mean(numpy.square(centred[sounding]), axis=1))))


# A run of equal samples at the peak this long is a flat top; in a take
# of few bits (8 or 12), a smooth peak spans equal samples by itself, so
# there a flat top is a longer run.
FLAT_RUN = 3
COARSE_FLAT_RUN = 16
COARSE_STEP = 2.0 ** -13


def flat_samples(x):
    """How many samples of `x` stand in runs of equal values at its own peak
    (within 0.1 dB): a clipped recording's flat tops, at whatever level it
    was turned down to after."""
    magnitude = numpy.abs(x)
    top = float(numpy.max(magnitude)) if len(x) else 0.0
    if top <= DIGITAL_SILENCE:
        return 0
    at_top = magnitude >= top * 10 ** (-0.1 / 20)
    same = numpy.concatenate(([False], x[1:] == x[:-1]))
    # Samples equal to a neighbour, both at the top.
    flat = at_top & (same | numpy.concatenate((same[1:], [False])))
    # How coarse the take is shows in its values from LEVEL_FROM of the peak
    # up: within 0.1 dB of it, a step of 8 bits leaves no two to compare.
    finest = min(finest_step(x, top), finest_step(-x, top))
    shortest = FLAT_RUN if finest < COARSE_STEP else COARSE_FLAT_RUN
    return int(sum(end - start for start, end in runs(flat) if end - start >= shortest))


# Clipping that a later step rounded (a resampler, a gentle filter) leaves
# tops that are no longer equal but still level: stretches this long whose
# samples stay within this share of the peak of each other, from this share
# of the peak up, at one height (heights taken to this share of the peak, a
# height and its two neighbours together). A voice's own tops are curved
# and stand at many heights; a limiter holds their height but not their
# shape, so it levels few.
LEVEL_SECONDS = 0.00025
LEVEL_WITHIN = 0.004
LEVEL_FROM = 0.8
LEVEL_HEIGHT = 0.01
# Where the samples near the peak lie in steps coarser than this share of
# the tolerance (8-bit, mu-law, a quiet 16-bit take), every smooth top is
# level by rounding alone: flat_samples judges those.
LEVEL_STEPS = 4
# A room's hiss breaks a level top up. Low-passed here, the sound keeps a
# flat top that lasted long enough level and loses most of the hiss (a
# voice's own tops stay curved), so the places are counted on the sound as
# it is and low-passed, and the more kept.
LEVEL_SMOOTH_HZ = 8000.0
# The rates converters record at. A take at one of them may have clipped at
# the other and been resampled: its tops then stand level only between the
# samples of that rate, so it is judged on that rate's samples too, drawn
# at GRID_PHASES offsets within one of them (an editor's cut puts the
# take's first sample anywhere between two of the recording's).
CONVERTER_RATES = (44100, 48000)
GRID_PHASES = 8
GRID_MARGIN_SECONDS = 0.01


def level_tops(x, rate):
    """(how many separate places `x` stands level at one height, that height
    in dBFS), on whichever side of zero holds more: the tops clipping left
    after a later step rounded them."""
    top = float(numpy.max(numpy.abs(x))) if len(x) else 0.0
    best = (0, SILENCE_DB)
    if top <= DIGITAL_SILENCE:
        return best
    sides = [sign for sign in (1, -1)
             if finest_step(sign * x, top) <= LEVEL_WITHIN * top / LEVEL_STEPS]
    versions = [x]
    if LEVEL_SMOOTH_HZ < 0.45 * rate:
        low_pass = dsp.butter(6, LEVEL_SMOOTH_HZ, fs=rate, output="sos")
        versions.append(forwards_and_back(low_pass, x))
    for version in versions:
        for samples, its_rate in [(version, rate), *on_converter_grids(version, rate)]:
            its_top = float(numpy.max(numpy.abs(samples)))
            for sign in sides:
                found = level_places(sign * samples, its_top, its_rate)
                if found[0] > best[0]:
                    best = found
    return best


def on_converter_grids(x, rate):
    """[(samples, rate)]: `x`, at one of CONVERTER_RATES, as the other one's
    samples at each of GRID_PHASES offsets; none at any other rate. Only
    the stretch from its first to its last sample that could stand level
    (and GRID_MARGIN_SECONDS round it) is taken, from a sample where the two
    rates' grids meet as they do at its start: a take left recording for
    minutes costs no more than its line."""
    grids = []
    for other in CONVERTER_RATES:
        if rate in CONVERTER_RATES and other != rate:
            tops = numpy.flatnonzero(numpy.abs(x) >= LEVEL_FROM * numpy.max(numpy.abs(x)))
            margin = int(GRID_MARGIN_SECONDS * rate)
            repeat = rate // math.gcd(rate, other)
            first = max(0, tops[0] - margin) // repeat * repeat
            stretch = x[first:tops[-1] + margin].astype(numpy.float32)
            # In single precision: level is judged to a few tenths of a percent.
            common = math.gcd(other * GRID_PHASES, rate)
            fine = dsp.resample_poly(stretch, other * GRID_PHASES // common, rate // common,
                                     padtype="edge")
            grids += [(fine[phase::GRID_PHASES], other) for phase in range(GRID_PHASES)]
    return grids


def finest_step(side, top):
    """The finest step between the values of `side` from LEVEL_FROM of `top`
    up, on its own: a DC offset moves one side of zero's values apart from
    the other's, but keeps the steps of each. Infinite where fewer than two
    values lie there."""
    high = numpy.unique(side[side >= LEVEL_FROM * top])
    return float(numpy.min(numpy.diff(high))) if len(high) > 1 else math.inf


def level_places(side, top, rate):
    """(how many separate places `side` stands level at one height from
    LEVEL_FROM of `top` up, that height in dBFS)."""
    width = max(2, int(round(LEVEL_SECONDS * rate)))
    # The highest and lowest sample of the `width` samples from each that
    # could start a level stretch (the last sample standing in past the end).
    candidates = numpy.flatnonzero(side >= LEVEL_FROM * top)
    windows = side[numpy.minimum(candidates[:, None] + numpy.arange(width), len(side) - 1)]
    highest, lowest = numpy.max(windows, axis=1), numpy.min(windows, axis=1)
    level = (highest - lowest <= LEVEL_WITHIN * top) & (lowest >= LEVEL_FROM * top)
    starts = candidates[level]
    if not len(starts):
        return (0, SILENCE_DB)
    # Windows that touch are one place; its height is their mean.
    place = numpy.concatenate(([0], numpy.cumsum(numpy.diff(starts) > width)))
    middles = (highest[level] + lowest[level]) / 2
    heights = ndimage.mean(middles, place, numpy.arange(place[-1] + 1))
    steps = numpy.round(numpy.asarray(heights) / (LEVEL_HEIGHT * top)).astype(int)
    near = numpy.convolve(numpy.bincount(steps), numpy.ones(3, dtype=int))[1:-1]
    step = int(numpy.argmax(near))
    return (int(near[step]), float(decibels((step * LEVEL_HEIGHT * top) ** 2)))


# Soft clipping bends a sound's loud samples down along a smooth curve (a
# saturating preamp, a converter's soft limit): no top stands flat or level.
# A voice is well foretold from its last few samples (linear prediction) and
# the bend adds what cannot be, so expanding the samples back along the curve
# that undoes it makes a bent voice's loud frames easier to foretell.
# Expanding a voice that was never bent only adds distortion of its own, and
# a limiter turns a stretch down without bending its samples. The curves only
# ever expand: one that squashed a side would make any voice easier to
# foretell by blunting its glottal pulses. Each side of zero is expanded by
# its own arctanh(c y) / c (y the sound over that side's own peak, as a
# lopsided, overdriven stage flattens one side well under the other's; c 0
# leaves a side as it is, c near 1 undoes a hard bend), and judged where a
# voice's energy lies: without rumble first, as the clip will be, so that a
# lopsided bend's rumble does not move zero, then low-passed and taken at
# UNBEND_RATE_HZ, in the loud frames.
UNBEND = (0.0, 0.3, 0.5, 0.65, 0.75, 0.85, 0.9, 0.95, 0.98)
UNBEND_TOP_HZ = 7000.0
UNBEND_RATE_HZ = 16000
UNBEND_FRAME_SECONDS = 0.02
# The loud frames: within this many dB of the loudest, at most this many of
# the loudest (a long take's cost stays that of a line's).
UNBEND_LOUD_DB = 12.0
UNBEND_MOST_FRAMES = 300
PREDICTION_ORDER = 16
# The low pass's length, in taps for each sample it keeps one of.
TAPS_PER_STEP = 16
# A frame foretold better than this is foretold perfectly (a steady tone):
# rounding error below it must not pass for a gain. White noise this far
# under each frame is added to its autocorrelation too: a frame with gaps in
# its spectrum (a vowel after heavy noise reduction, with nothing left
# between its harmonics) otherwise makes the recursion unstable, so that a
# curve that barely changes it swings its error by tens of dB.
PREDICTION_FLOOR_DB = -60.0


def rounded_tops(x, rate):
    """How many dB easier to foretell the loud frames of `x` become once the
    best of the UNBEND curves undoes a bend: near 0 for a clean sound, from
    a few tenths of a dB up for a softly clipped one. The curve is climbed
    from c = 0 up while it helps, both sides alike, then each side alone.
    Judged on the sound's own samples, where the bend was made: one bent
    under 16 kHz and resampled up after cannot be undone."""
    # Judged at a whole multiple of UNBEND_RATE_HZ (a 44.1 kHz sound at 48),
    # where every `step`-th sample of the low-passed sound is taken; a sound
    # at UNBEND_RATE_HZ or less is taken as it is.
    step = math.ceil(rate / UNBEND_RATE_HZ)
    if step > 1 and rate % UNBEND_RATE_HZ:
        x = dsp.resample_poly(x, step * UNBEND_RATE_HZ, rate)
        rate = step * UNBEND_RATE_HZ
    size = int(UNBEND_FRAME_SECONDS * rate / step)
    taps = TAPS_PER_STEP * step + 1
    span = (size - 1) * step + taps
    if len(x) < span or size <= PREDICTION_ORDER:
        return 0.0
    centred = without_rumble(x, rate)
    top = float(numpy.max(numpy.abs(centred)))
    if top <= DIGITAL_SILENCE:
        return 0.0
    low_pass = dsp.firwin(taps, min(UNBEND_TOP_HZ, 0.45 * rate / step), fs=rate)

    def band(frames):  # each frame low-passed and taken every `step` samples
        windows = numpy.lib.stride_tricks.sliding_window_view(frames, taps, axis=-1)
        return windows[..., ::step, :] @ low_pass

    # The loud frames, half a frame apart, chosen once on the sound as it is.
    banded = band(centred)
    hop = size // 2
    energy = numpy.sum(numpy.square(
        numpy.lib.stride_tricks.sliding_window_view(banded, size)[::hop]), axis=1)
    loud = numpy.flatnonzero(energy >= numpy.max(energy) * 10 ** (-UNBEND_LOUD_DB / 10))
    loud = loud[numpy.argsort(energy[loud])[::-1][:UNBEND_MOST_FRAMES]]
    frames = numpy.lib.stride_tricks.sliding_window_view(centred, span)[loud * hop * step] / top
    positive = frames >= 0
    sides = (max(float(numpy.max(centred)) / top, DIGITAL_SILENCE),
             max(float(-numpy.min(centred)) / top, DIGITAL_SILENCE))
    window = numpy.hanning(size)
    as_is = prediction_error(band(frames), window)
    gains = {(0.0, 0.0): 0.0}

    def gain(up, down):
        if (up, down) not in gains:
            def undone(c, side):
                return frames if c == 0 else numpy.arctanh(
                    c * numpy.clip(frames / side, -1, 1)) * side / c
            unbent = numpy.where(positive, undone(up, sides[0]), undone(down, sides[1]))
            gains[(up, down)] = as_is - prediction_error(band(unbent), window)
        return gains[(up, down)]

    def climb(curve):  # the best c from 0 up, stopping where it stops helping
        best = 0.0
        for c in UNBEND[1:]:
            if gain(*curve(c)) <= gain(*curve(best)):
                break
            best = c
        return best

    both = climb(lambda c: (c, c))
    up = climb(lambda c: (c, both))
    climb(lambda c: (up, c))
    return float(max(gains.values()))


def prediction_error(frames, window):
    """The mean over `frames` of each one's PREDICTION_ORDER linear
    prediction error against its power, in dB, at most PREDICTION_FLOOR_DB
    down (Levinson's recursion on its windowed autocorrelation, with white
    noise PREDICTION_FLOOR_DB down added)."""
    centred = (frames - numpy.mean(frames, axis=1, keepdims=True)) * window
    spectra = numpy.fft.rfft(centred, 2 * centred.shape[1], axis=1)
    lags = numpy.fft.irfft(numpy.abs(spectra) ** 2, 2 * centred.shape[1],
                           axis=1)[:, :PREDICTION_ORDER + 1]
    floor_share = 10 ** (PREDICTION_FLOOR_DB / 10)
    lags[:, 0] *= 1 + floor_share
    power = numpy.maximum(lags[:, 0], 1e-30)
    floor = power * floor_share
    error = power.copy()
    filters = numpy.zeros((len(lags), PREDICTION_ORDER + 1))
    filters[:, 0] = 1.0
    for order in range(1, PREDICTION_ORDER + 1):
        reflection = (-numpy.sum(filters[:, :order] * lags[:, order:0:-1], axis=1)
                      / numpy.maximum(error, floor))
        filters[:, 1:order + 1] += reflection[:, None] * filters[:, order - 1::-1]
        error *= 1 - reflection ** 2
    return float(numpy.mean(decibels(numpy.maximum(error, floor) / power)))


# -- voicing -------------------------------------------------------------------

# A voice's pitch lies between these; its periodicity is measured over 40 ms,
# two periods of the lowest.
LOWEST_PITCH_HZ = 70.0
HIGHEST_PITCH_HZ = 400.0
PERIODICITY_SECONDS = 0.04


def periodicity(x, rate):
    """For each 10 ms frame of `x`, how periodic the 40 ms around it is: the
    highest peak of its normalized autocorrelation at a pitch's lag (1 for a
    steady vowel, near 0 for a click, a breath or hiss)."""
    _, [(peaks, _)] = correlation_peaks(x, rate, FRAME_SECONDS, PERIODICITY_SECONDS,
                                        (LOWEST_PITCH_HZ, HIGHEST_PITCH_HZ))
    return peaks


def correlation_peaks(x, rate, hop_seconds, seconds, *bands):
    """For each `hop_seconds` frame of `x`: the level of the `seconds` around
    it (their windowed RMS, in dBFS), and for each (lowest_hz, highest_hz)
    of `bands`, the highest peak of their normalized autocorrelation at a
    period in that band and the frequency of that peak (0 where there is
    none). Returns (levels, [(peaks, hertz) for each band])."""
    hop = int(round(hop_seconds * rate))
    size = int(round(seconds * rate))
    count = len(x) // hop
    padded = numpy.concatenate((numpy.zeros(size // 2), x, numpy.zeros(size)))
    frames = numpy.lib.stride_tricks.sliding_window_view(padded, size)[::hop][:count]
    window = numpy.hanning(size)
    fft_size = 1 << (2 * size - 1).bit_length()
    own = numpy.fft.irfft(numpy.abs(numpy.fft.rfft(window, fft_size)) ** 2, fft_size)[:size]
    spans = [(int(rate / highest), int(rate / lowest)) for lowest, highest in bands]
    levels, found = [], [([], []) for _ in bands]
    for first in range(0, count, BLOCK_FRAMES):
        spectra = numpy.fft.rfft(frames[first:first + BLOCK_FRAMES] * window, fft_size)
        correlation = numpy.fft.irfft(numpy.abs(spectra) ** 2, fft_size)[:, :size]
        levels.append(decibels(correlation[:, 0] / numpy.sum(numpy.square(window))))
        # Each lag's correlation against the window's own at that lag, so
        # that a steady tone scores 1 at every period.
        energy = numpy.maximum(correlation[:, :1], 1e-30)
        for (low, high), (band_peaks, band_hertz) in zip(spans, found):
            lags = correlation[:, low - 1:high + 2] / energy / (own[low - 1:high + 2] / own[0])
            # A period is a peak of the correlation, not the slope of a rumble.
            is_peak = (lags[:, 1:-1] > lags[:, :-2]) & (lags[:, 1:-1] >= lags[:, 2:])
            peaks = numpy.where(is_peak, lags[:, 1:-1], 0.0)
            band_peaks.append(numpy.max(peaks, axis=1))
            band_hertz.append(numpy.where(peaks.any(axis=1),
                                          rate / (low + numpy.argmax(peaks, axis=1)), 0.0))

    def joined(parts):
        return numpy.concatenate(parts) if parts else numpy.zeros(0)
    return joined(levels), [(joined(peaks), joined(hertz)) for peaks, hertz in found]


# -- spectral shape ------------------------------------------------------------

# A sound's shape: its level in third-octave bands over the voice's range.
SHAPE_BANDS_HZ = 100.0 * 2.0 ** (numpy.arange(19) / 3)  # 100 Hz to 6.4 kHz
SHAPE_FFT = 2048


def band_shape(x, rate):
    """The level (dB) of `x` in each third-octave band of SHAPE_BANDS_HZ
    (Welch's average over its stretches)."""
    size = min(len(x), SHAPE_FFT)
    frequencies, power = dsp.welch(x, rate, nperseg=size, nfft=SHAPE_FFT)
    return band_levels(frequencies, power, SHAPE_BANDS_HZ)


def band_levels(frequencies, power, edges):
    """The level (dB) of `power`, by `frequencies` along its first axis, in
    each band between successive `edges` (Hz)."""
    return decibels(numpy.array([numpy.mean(power[(frequencies >= low) & (frequencies < high)],
                                            axis=0)
                                 for low, high in zip(edges, edges[1:])]))


def likeness(shape, other):
    """How alike two band shapes are, whatever their levels: the correlation
    of their band levels, 1 for the same shape."""
    a, b = shape - numpy.mean(shape), other - numpy.mean(other)
    norm = math.sqrt(float(numpy.dot(a, a) * numpy.dot(b, b)))
    return float(numpy.dot(a, b)) / norm if norm else 0.0


def unlikeness(x, rate, span, other):
    """How far apart two stretches of `x` ((start, end) in seconds) sound:
    (dB, share). dB is the mean difference of their third-octave shapes,
    10 ms at a time, over the best alignment of the shorter with any part of
    the longer (the same words said again differ in pace, pitch and level);
    share is that over the mean difference of any frame of one from any of
    the other, which an echo, blurring every frame alike, leaves high. A
    line said twice, at another pace and pitch: 1 to 3 dB and under half;
    two parts of one line: mostly 4 to 14 dB."""
    shorter, longer = sorted((frame_shapes(x[int(start * rate):int(end * rate)], rate)
                              for start, end in (span, other)), key=len)
    if not len(shorter):
        return math.inf, 1.0
    # Band by band, which keeps it to a frames-by-frames array.
    cost = sum(numpy.abs(shorter[:, None, band] - longer[None, :, band])
               for band in range(shorter.shape[1])) / shorter.shape[1]
    # Each step of the shorter takes one, two or half a step of the longer:
    # a pace up to twice or half the other's.
    total = cost[0].copy()
    earlier = numpy.full(len(longer), numpy.inf)
    for row in range(1, len(shorter)):
        best = numpy.full(len(longer), numpy.inf)
        best[1:] = total[:-1]
        best[2:] = numpy.minimum(best[2:], total[:-2])
        best[1:] = numpy.minimum(best[1:], earlier[:-1] + cost[row - 1, 1:])
        earlier, total = total, cost[row] + best
    aligned = float(numpy.min(total)) / len(shorter)
    return aligned, aligned / float(numpy.mean(cost))


# Frames of a stretch this far under its loudest are its pauses, left out of
# its shapes. The shapes start at 500 Hz: under it a third of an octave holds
# one harmonic of a voice or none, and a line said again at another pitch
# moves them from band to band.
SHAPE_FLOOR_DB = 40.0
FRAME_SHAPE_BANDS_HZ = SHAPE_BANDS_HZ[7:]


def frame_shapes(x, rate):
    """The third-octave shape (dB about its mean) of each sounding 10 ms
    frame of `x`, over 20 ms; an array of frames by bands."""
    size = int(round(2 * FRAME_SECONDS * rate))
    if len(x) < size:
        return numpy.zeros((0, len(FRAME_SHAPE_BANDS_HZ) - 1))
    frequencies, _, spectra = dsp.stft(x, rate, nperseg=size, noverlap=size // 2,
                                       boundary=None, padded=False)
    bands = band_levels(frequencies, numpy.abs(spectra) ** 2, FRAME_SHAPE_BANDS_HZ)
    sounding = bands.max(axis=0) > bands.max() - SHAPE_FLOOR_DB
    bands = bands[:, sounding]
    return (bands - bands.mean(axis=0)).T


# -- hum -----------------------------------------------------------------------

# Mains hum: a line at 50 or 60 Hz and its harmonics, up to HUM_TOP_HZ. A
# harmonic counts where it stands HUM_PROMINENCE_DB over the spectrum beside
# it (HUM_SIDE_HZ beyond the line's own width either way); hum is there when
# at least HUM_MIN_HARMONICS of the first four do.
MAINS_HZ = (50.0, 60.0)
HUM_TOP_HZ = 1000.0
HUM_PROMINENCE_DB = 10.0
HUM_SIDE_HZ = 10.0
HUM_MIN_HARMONICS = 2
# The spectrum's resolution: 0.67 Hz bins, fine enough to find the mains'
# frequency to a few hundredths of a hertz.
HUM_FFT_SECONDS = 1.5


@dataclasses.dataclass
class Hum:
    """Mains hum found in a sound: its fundamental (Hz, refined), the
    harmonics that stand out (their numbers), and its level (the power of
    those lines over the spectrum beside them)."""
    fundamental: float
    harmonics: list
    level: float


def spectrum(x, rate):
    """(frequencies, power per bin, the half width in Hz of a steady line) of
    `x`, averaged over its 1.5 s stretches (Welch), so that a steady line
    stands out of a changing voice. A shorter sound is padded to 1.5 s: it
    keeps the bins' spacing, though its lines are wider."""
    size = min(len(x), int(HUM_FFT_SECONDS * rate))
    if size < rate // 4:
        return numpy.zeros(1), numpy.zeros(1), 0.0
    frequencies, power = dsp.welch(x, rate, window="hann", nperseg=size, noverlap=size // 2,
                                   nfft=int(HUM_FFT_SECONDS * rate), scaling="spectrum",
                                   detrend=False)
    # A Hann window's main lobe: two of the unpadded bins either way.
    return frequencies, power, max(2.0 * rate / size, 1.5 * frequencies[1])


def hum(x, rate):
    """The mains Hum in `x`, or None."""
    frequencies, power, width = spectrum(x, rate)
    if len(frequencies) < 2:
        return None
    found = None
    for mains in MAINS_HZ:
        lines = []
        for harmonic in range(1, int(HUM_TOP_HZ // mains) + 1):
            prominence, line_power = line_over_sides(frequencies, power, harmonic * mains, width)
            if prominence >= HUM_PROMINENCE_DB:
                lines.append((harmonic, line_power))
        if sum(1 for harmonic, _ in lines if harmonic <= 4) >= HUM_MIN_HARMONICS:
            total = sum(line_power for _, line_power in lines)
            candidate = Hum(refine(frequencies, power, mains, [h for h, _ in lines]),
                            [h for h, _ in lines], float(decibels(total)))
            if found is None or candidate.level > found.level:
                found = candidate
    return found


# A buzz: sound that repeats at a mains period, give or take BUZZ_WANDER
# (hum whose pitch wanders, which no fitted line takes out), in most of
# the BUZZ_SECONDS frames of a room.
BUZZ_WANDER = 0.12
BUZZ_SECONDS = 0.1
BUZZ_PERIODICITY = 0.5
# Whatever repeats at a shorter period repeats at a mains one too, at some
# multiple of its own (a tone, a note of music, a voice in the next room):
# a frame buzzes only where it repeats at no period from under half a mains
# period (a transformer's hum, or a rectifier's buzz, is at twice the
# mains) up to BUZZ_SHORTER_HZ within BUZZ_SHORTER_MARGIN of as well.
BUZZ_SHORTER_HZ = 400.0
BUZZ_SHORTER_MARGIN = 0.1
# A buzz is as steady in level as the mains that feed it: its frames' levels
# lie within this of each other (from the quietest tenth to the loudest).
# Talk in the room (a television, the next room) with a man's pitch repeats
# at a mains period too, but rises and falls with its syllables: 8 to 9 dB
# against the table's hum and wandering buzz, at most 1. What a fitted hum
# leaves of a buzz that wanders beats, so once hum is taken out any level
# counts.
BUZZ_STEADY_DB = 4.0


def buzz(x, rate, quietest, steady=True):
    """The mains frequency (50 or 60 Hz) that `x` repeats at, give or take
    BUZZ_WANDER, and at no shorter period, in most of its frames (at a
    steady level, where `steady`); None where it does not. Frames under
    `quietest` dBFS count as silence (a filter's ringing dies away in ever
    smaller repeats)."""
    lowest, highest = min(MAINS_HZ) * (1 - BUZZ_WANDER), max(MAINS_HZ) * (1 + BUZZ_WANDER)
    levels, [(peaks, hertz), (shorter, _)] = correlation_peaks(
        x, rate, BUZZ_SECONDS / 2, BUZZ_SECONDS, (lowest, highest),
        (2 * highest, BUZZ_SHORTER_HZ))
    peaks = numpy.where((levels >= quietest) & (shorter < peaks - BUZZ_SHORTER_MARGIN), peaks,
                        0.0)
    if not len(peaks) or numpy.median(peaks) < BUZZ_PERIODICITY:
        return None
    buzzing = levels[peaks >= BUZZ_PERIODICITY]
    if steady and numpy.percentile(buzzing, 90) - numpy.percentile(buzzing, 10) > BUZZ_STEADY_DB:
        return None
    heard = float(numpy.median(hertz[peaks >= BUZZ_PERIODICITY]))
    return min(MAINS_HZ, key=lambda mains: abs(mains - heard))


# In a clip's pauses, which are short and scattered, hum is measured by
# fitting its harmonics to the samples where they lie, against the same fit
# at frequencies beside the mains' (which hum does not have).
PAUSE_HARMONICS = 5
BESIDE_MAINS = (0.71, 0.83, 1.17, 1.29)


def pause_hum(x, rate, below_db, steady=False):
    """(level of mains hum in the 10 ms frames of `x` at least `below_db`
    under its loudest, its fundamental): the power of 50 or 60 Hz and their
    harmonics fitted to those samples, over the same fit beside the mains;
    (SILENCE_DB, 0) where it stands no higher than that. With `steady`, also
    where the quiet before the first loud frame holds HUM_LEAD_BELOW_DB less
    of those harmonics than the quiet after the last, HUM_MIN_PAUSE_SECONDS
    or more of each that is not digital silence: mains hum lies in every
    pause, but a voice's echo, ringing at its pitch (a multiple of 50 Hz as
    often as not), only in those after it. (Where a gate or an edit silenced
    the first, it tells nothing; the maker turns both down alike.)"""
    hop = int(round(FRAME_SECONDS * rate))
    frames = blocks(x, rate, FRAME_SECONDS)
    if not len(frames):
        return SILENCE_DB, 0.0
    levels = decibels(numpy.mean(numpy.square(frames), axis=1))
    quiet = levels <= numpy.max(levels) - below_db
    if numpy.count_nonzero(quiet) * FRAME_SECONDS < HUM_MIN_PAUSE_SECONDS:
        return SILENCE_DB, 0.0

    def fitted(chosen, fundamental):
        times = ((chosen[:, None] * hop + numpy.arange(hop)[None, :]).reshape(-1)) / rate
        return fitted_power(frames[chosen].reshape(-1), times, fundamental)

    chosen = numpy.flatnonzero(quiet)
    best = (SILENCE_DB, 0.0)
    for mains in MAINS_HZ:
        power = fitted(chosen, mains)
        beside = numpy.median([fitted(chosen, mains * f) for f in BESIDE_MAINS])
        if power > beside * 10 ** (HUM_PROMINENCE_DB / 10):
            level = float(decibels(power - beside))
            if level > best[0]:
                best = (level, mains)
    if steady and best[1]:
        loud = numpy.flatnonzero(~quiet)
        sounding = quiet & (levels > decibels(DIGITAL_SILENCE ** 2))
        lead = numpy.flatnonzero(sounding[:loud[0]])
        tail = numpy.flatnonzero(sounding[loud[-1] + 1:]) + loud[-1] + 1
        if min(len(lead), len(tail)) * FRAME_SECONDS >= HUM_MIN_PAUSE_SECONDS and \
                decibels(fitted(lead, best[1])) < decibels(fitted(tail, best[1])) - \
                HUM_LEAD_BELOW_DB:
            return SILENCE_DB, 0.0
    return best


HUM_MIN_PAUSE_SECONDS = 0.1
HUM_LEAD_BELOW_DB = 6.0


def harmonics_basis(times, fundamental, harmonics):
    """Cosines and sines of the `harmonics` (numbers) of `fundamental` at `times`."""
    phases = 2 * numpy.pi * fundamental * numpy.outer(times, numpy.asarray(harmonics))
    return numpy.hstack((numpy.cos(phases), numpy.sin(phases)))


def fit_harmonics(samples, times, fundamental, harmonics):
    """The least-squares weights of harmonics_basis() for `samples` at `times`
    (by the normal equations: the few columns of sines and cosines are far
    from each other over a tenth of a second or more)."""
    columns = 2 * len(harmonics)
    gram, projection = numpy.zeros((columns, columns)), numpy.zeros(columns)
    for first in range(0, len(samples), BLOCK_SAMPLES):
        basis = harmonics_basis(times[first:first + BLOCK_SAMPLES], fundamental, harmonics)
        gram += basis.T @ basis
        projection += basis.T @ samples[first:first + BLOCK_SAMPLES]
    return numpy.linalg.solve(gram, projection)


def harmonics_sum(times, fundamental, harmonics, weights):
    """The sound of harmonics_basis() with `weights`, at `times`."""
    return numpy.concatenate([
        harmonics_basis(times[first:first + BLOCK_SAMPLES], fundamental, harmonics) @ weights
        for first in range(0, len(times), BLOCK_SAMPLES)] or [numpy.zeros(0)])


def fitted_power(samples, times, fundamental):
    """The mean power of the least-squares fit of PAUSE_HARMONICS harmonics
    of `fundamental` to `samples` taken at `times`."""
    weights = fit_harmonics(samples, times, fundamental, range(1, PAUSE_HARMONICS + 1))
    return float(numpy.sum(numpy.square(weights)) / 2)


def line_over_sides(frequencies, power, centre, width):
    """(dB by which the spectrum's line at `centre`, `width` Hz either way,
    stands over the median of the bins beside it, the line's power over
    theirs)."""
    near = numpy.abs(frequencies - centre)
    line = near <= width
    sides = (near > width + 1.0) & (near <= width + 1.0 + HUM_SIDE_HZ)
    if not line.any() or not sides.any():
        return 0.0, 0.0
    floor = float(numpy.median(power[sides]))
    line_power = float(numpy.sum(power[line]))
    extra = max(line_power - floor * numpy.count_nonzero(line), 0.0)
    return float(decibels(line_power / max(floor * numpy.count_nonzero(line), 1e-30))), extra


def refine(frequencies, power, mains, harmonics):
    """The fundamental, from the power-weighted centres of its strongest
    harmonics' lines: the mains wander a little from 50 or 60 Hz."""
    estimates, weights = [], []
    for harmonic in harmonics:
        near = numpy.abs(frequencies - harmonic * mains) <= 1.0
        if numpy.sum(power[near]) > 0:
            estimates.append(numpy.sum(frequencies[near] * power[near]) / numpy.sum(power[near])
                             / harmonic)
            weights.append(numpy.sum(power[near]))
    return float(numpy.average(estimates, weights=weights)) if estimates else mains


# How far ffmpeg's limiter may delay the sound (its look-ahead), at most.
LIMITER_LOOKAHEAD_MS = 2
# Its gain comes back within a pitch period or two: a peak is held down
# alone, not the syllable around it.
LIMITER_RELEASE_MS = 10
LIMITER_MAX_DELAY_SECONDS = 0.005


def limited(x, ceiling_dbfs, rate):
    """`x` through ffmpeg's look-ahead limiter, its sample peaks held at
    `ceiling_dbfs` (no make-up gain), and put back in time: the limiter
    delays the sound by its look-ahead."""
    tail = numpy.zeros(int(LIMITER_MAX_DELAY_SECONDS * rate))
    out, _ = programs.run(["ffmpeg", "-hide_banner", "-nostats", "-v", "error", "-f", "f32le",
                           "-ar", str(rate), "-ac", "1", "-i", "pipe:0", "-af",
                           "alimiter=limit=%.6f:attack=%d:release=%d:level=disabled"
                           % (10 ** (ceiling_dbfs / 20), LIMITER_LOOKAHEAD_MS, LIMITER_RELEASE_MS),
                           "-f", "f32le", "-"], "a sound",
                          data=numpy.asarray(numpy.concatenate((x, tail)), "<f4").tobytes())
    y = numpy.frombuffer(out, "<f4").astype(numpy.float64)
    y = numpy.concatenate((y, numpy.zeros(max(0, len(x) + len(tail) - len(y)))))
    delay = max(range(len(tail)), key=lambda lag: float(numpy.dot(x, y[lag:lag + len(x)])))
    return y[delay:delay + len(x)]
