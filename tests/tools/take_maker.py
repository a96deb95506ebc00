"""Takes for tools/make_clips.py --from, made the way a modder's recordings
come out, with their ground truth kept: the phrases of tools/menu_clips.tsv
spoken by five voices of three speech engines, each placed at a known level
between known lengths of room tone (48 kHz, 24-bit or 32-bit float, mono or
stereo), and then one defect: a click, a breath, hum, clipping, reverb, a
broken file and so on (DEFECTS).

  take_maker.py DEFECT FOLDER [--row N]   writes six takes of DEFECT into
                                          FOLDER and prints their truth

A Take records where the words lie in the take (from the clean speech's own
edges), the room's lengths and level, the defect's place and level, and the
signal the take holds with and without the defect, so that a clip made from
it can be measured against it. Speech is cached in a folder the caller
gives; numpy and scipy (Debian: python3-numpy, python3-scipy) do the rest,
ffmpeg the look-ahead limiter.
"""

import argparse
import dataclasses
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from math import gcd

import numpy as np
from scipy import fft
from scipy import signal as dsp
from scipy.io import wavfile

import mod_layout  # noqa: F401  (puts tools/ on sys.path)
from menu_clips import read_clips

RATE = 48000
# The speech's own edges: its first and last 5 ms within this much of its
# loudest 5 ms.
EDGE_FRAME_SECONDS = 0.005
EDGE_BELOW_LOUDEST_DB = 45.0
EDGE_GAP_SECONDS = 0.05
EDGE_STRETCH_BELOW_LOUDEST_DB = 25.0
# The joins of the trimmed speech fade over this long, so that a voice that
# starts at full level (espeak-ng's does) makes no click.
JOIN_FADE_SECONDS = 0.002
# Room before and after the line, drawn per take from this range.
ROOM_SECONDS = (0.6, 1.0)
VOICE_PEAK_DBFS = -8.0
ROOM_DBFS = -58.0
# The rumble's share of the room tone, as an amplitude.
ROOM_RUMBLE = 0.3
# A stereo take's second channel stands this far below its first.
SECOND_CHANNEL_DB = -1.0


@dataclasses.dataclass(frozen=True)
class Voice:
    name: str
    engine: str
    command: tuple  # the synthesizer's command; {out} and {text} are filled in
    stdin: bool = False  # the text goes to its standard input


VOICES = (
    Voice("festival-slt-hts", "festival",
          ("text2wave", "-eval", "(voice_cmu_us_slt_arctic_hts)", "-o", "{out}"), stdin=True),
    Voice("flite-rms", "flite", ("flite", "-voice", "rms", "-t", "{text}", "-o", "{out}")),
    Voice("flite-slt", "flite", ("flite", "-voice", "slt", "-t", "{text}", "-o", "{out}")),
    Voice("espeak-ng-en-us", "espeak-ng", ("espeak-ng", "-v", "en-us", "-w", "{out}", "{text}")),
    Voice("espeak-ng-en-us-f3", "espeak-ng",
          ("espeak-ng", "-v", "en-us+f3", "-w", "{out}", "{text}")),
)
ENGINES = ("festival", "flite", "espeak-ng")


def row_voices(row):
    """The three voices of row number `row`, one per engine, the engines'
    second voices taking turns from row to row."""
    chosen = []
    for engine in ENGINES:
        of_engine = [voice for voice in VOICES if voice.engine == engine]
        chosen.append(of_engine[row % len(of_engine)])
    return chosen


def clip_voices(row):
    """{clip number: voice} for the six takes of row `row`: each of its three
    voices speaks two clips, which turn with the row, so that over three rows
    every voice speaks every phrase."""
    voices = row_voices(row)
    return {clip.number: voices[(index + row) % len(voices)]
            for index, clip in enumerate(read_clips())}


# -- speech ------------------------------------------------------------------

class Speaker:
    """Speaks phrases in the VOICES, at RATE, trimmed to their own edges;
    each phrase is synthesized once and kept in `cache`."""

    def __init__(self, cache):
        self.cache = cache
        os.makedirs(cache, exist_ok=True)

    def speech(self, voice, text):
        name = "%s-%08x.wav" % (voice.name, zlib.crc32(text.encode()))
        path = os.path.join(self.cache, name)
        if not os.path.exists(path):
            raw = path + ".raw.wav"
            command = [part.format(out=raw, text=text) for part in voice.command]
            if not shutil.which(command[0]):
                raise RuntimeError("%s not found on PATH (Debian: festival festvox-us-slt-hts, "
                                   "flite, espeak-ng)" % command[0])
            subprocess.run(command, input=text + "\n" if voice.stdin else None, text=True,
                           check=True, capture_output=True)
            rate, samples = read_wav(raw)
            samples = samples.mean(axis=1) if samples.ndim > 1 else samples
            start, end = own_edges(samples, rate)
            trimmed = resample(samples[start:end], rate, RATE)
            trimmed = fade_ends(trimmed / np.max(np.abs(trimmed)), JOIN_FADE_SECONDS)
            write_wav(path, trimmed, "float")
            os.remove(raw)
        return read_wav(path)[1]


def own_edges(samples, rate):
    """(first, last) sample of the speech: the first and last 5 ms frame
    within EDGE_BELOW_LOUDEST_DB of its loudest, of stretches of such frames
    (gaps under EDGE_GAP_SECONDS bridged) that reach within
    EDGE_STRETCH_BELOW_LOUDEST_DB of it; a synthesizer's faint murmur
    before or after the words is no word."""
    frame = int(round(EDGE_FRAME_SECONDS * rate))
    count = len(samples) // frame
    levels = db(np.sqrt(np.mean(samples[:count * frame].reshape(count, frame) ** 2, axis=1)))
    loud = levels > levels.max() - EDGE_BELOW_LOUDEST_DB
    stretches, gap = [], int(EDGE_GAP_SECONDS / EDGE_FRAME_SECONDS)
    for index in np.nonzero(loud)[0]:
        if stretches and index - stretches[-1][1] <= gap:
            stretches[-1][1] = index
        else:
            stretches.append([index, index])
    words = [(a, b) for a, b in stretches
             if levels[a:b + 1].max() > levels.max() - EDGE_STRETCH_BELOW_LOUDEST_DB]
    return words[0][0] * frame, (words[-1][1] + 1) * frame


def resample(samples, rate, to_rate):
    if rate == to_rate:
        return samples.astype(np.float64)
    common = gcd(rate, to_rate)
    return dsp.resample_poly(samples.astype(np.float64), to_rate // common, rate // common)


def fade_ends(samples, seconds, rate=RATE):
    n = min(int(seconds * rate), len(samples) // 2)
    ramp = 0.5 - 0.5 * np.cos(np.linspace(0, np.pi, n))
    out = samples.copy()
    out[:n] *= ramp
    out[len(out) - n:] *= ramp[::-1]
    return out


# -- levels and noises -------------------------------------------------------

def db(value):
    return 20 * np.log10(np.maximum(value, 1e-12))


def amplitude(dbfs):
    return 10 ** (dbfs / 20)


def rms(samples):
    return float(np.sqrt(np.mean(np.square(samples)))) if len(samples) else 0.0


def loudest_50ms(samples, rate=RATE):
    """RMS of the loudest 50 ms (in 10 ms steps), linear."""
    window = int(0.05 * rate)
    if len(samples) <= window:
        return rms(samples)
    power = np.convolve(np.square(samples), np.ones(window) / window, mode="valid")
    return float(np.sqrt(power[::int(0.01 * rate)].max()))


def coloured_noise(count, rng, exponent):
    """Noise whose power falls as 1/f**exponent (0 white, 1 pink, 2 brown),
    at unit RMS."""
    size = fft.next_fast_len(count)
    spectrum = fft.rfft(rng.standard_normal(size))
    frequencies = fft.rfftfreq(size, 1 / RATE)
    frequencies[0] = frequencies[1]
    noise = fft.irfft(spectrum / frequencies ** (exponent / 2), size)[:count]
    noise -= noise.mean()
    return noise / rms(noise)


def room_tone(count, rng, rms_dbfs):
    """A room: pink hiss over a softer rumble, both above a microphone's low
    cut at 30 Hz (below it nothing a clip keeps), at an RMS of `rms_dbfs`."""
    room = coloured_noise(count, rng, 1) + ROOM_RUMBLE * coloured_noise(count, rng, 2)
    room = dsp.sosfilt(dsp.butter(2, 30, "highpass", fs=RATE, output="sos"), room)
    return room / rms(room) * amplitude(rms_dbfs)


def band(samples, low, high, order=4):
    sos = dsp.butter(order, [low, high], "bandpass", fs=RATE, output="sos")
    return dsp.sosfiltfilt(sos, samples)


def sdr_db(distorted, clean):
    """Signal-to-distortion ratio of `distorted` against `clean`, at the gain
    that fits them best."""
    gain = np.dot(distorted, clean) / np.dot(clean, clean)
    distortion = np.sum((distorted - gain * clean) ** 2)
    return float(10 * np.log10(np.sum((gain * clean) ** 2) / distortion))


def drive_for_sdr(shape, clean, target_db):
    """The drive at which shape(clean, drive) has a signal-to-distortion ratio
    of `target_db` (bisection on a log scale; more drive, less ratio). The
    ratio is judged without the shape's mean, as the take is written: a
    lopsided shape's DC offset is no distortion a listener hears."""
    low, high = -4.0, 7.0  # log2 of the drive
    for _ in range(40):
        middle = (low + high) / 2
        distorted = shape(clean, 2 ** middle)
        if sdr_db(distorted - distorted.mean(), clean) > target_db:
            low = middle
        else:
            high = middle
    return 2 ** ((low + high) / 2)


# -- files -------------------------------------------------------------------

def write_wav(path, samples, kind, rate=RATE):
    """Writes samples (one column per channel, or a 1-d mono signal) at
    `rate`: kind "pcm16" or "pcm24" (clipped to full scale, as a recorder
    would) or "float" (32-bit IEEE float, unclipped)."""
    frames = samples.reshape(len(samples), -1)
    channels = frames.shape[1]
    if kind == "float":
        data = frames.astype("<f4").tobytes()
        tag, width = 3, 4
    else:
        width = {"pcm16": 2, "pcm24": 3}[kind]
        top = 2 ** (8 * width - 1)
        scaled = np.clip(np.round(frames * top), -top, top - 1).astype("<i4")
        data = scaled.view(np.uint8).reshape(-1, 4)[:, :width].tobytes()
        tag = 1
    block = channels * width
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, width * 8)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt
    if tag == 3:
        chunks += b"fact" + struct.pack("<II", 4, len(frames))
    chunks += b"data" + struct.pack("<I", len(data)) + data + b"\0" * (len(data) % 2)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)


def read_wav(path):
    """(rate, samples as float64 in full-scale units, one column per channel)."""
    rate, data = wavfile.read(path)
    if data.dtype.kind == "f":
        return rate, data.astype(np.float64)
    if data.dtype == np.uint8:
        return rate, (data.astype(np.float64) - 128) / 128
    # scipy reads 24-bit samples into the top of 32-bit ones.
    return rate, data.astype(np.float64) / 2.0 ** (8 * data.dtype.itemsize - 1)


# -- takes -------------------------------------------------------------------

@dataclasses.dataclass
class Span:
    """A stretch of the take, in seconds, and its level: the defect's peak
    (or for a breath, the RMS of its loudest 50 ms) in dBFS."""
    kind: str
    start: float
    end: float
    dbfs: float = None


@dataclasses.dataclass
class Take:
    """A take and its truth. `signal` is what it holds as one channel (its
    first), `reference` the same without the defect: what a clip of it
    should hold; `defect` the defect alone where it was added."""
    clip: str
    phrase: str
    voice: str
    defect: str
    path: str
    kind: str  # "pcm24" or "float"
    channels: int
    lines: list  # [(start, end)] of the line, twice for two attempts
    room_dbfs: float  # RMS of the room tone (the hiss of a gated take), or None
    spans: list  # [Span] of what is not the line
    signal: np.ndarray = dataclasses.field(repr=False, default=None)
    reference: np.ndarray = dataclasses.field(repr=False, default=None)
    added: np.ndarray = dataclasses.field(repr=False, default=None)
    figures: dict = dataclasses.field(default_factory=dict)

    @property
    def start(self):
        return self.lines[0][0]

    @property
    def end(self):
        return self.lines[-1][1]

    @property
    def seconds(self):
        return len(self.signal) / RATE

    @property
    def lead(self):
        return self.start

    @property
    def tail(self):
        return self.seconds - self.end

    def truth(self):
        """What is known of the take, as plain data."""
        return {"clip": self.clip, "phrase": self.phrase, "voice": self.voice,
                "defect": self.defect, "path": self.path,
                "format": "%s, %d channel%s" % (self.kind, self.channels,
                                                "s" if self.channels > 1 else ""),
                "seconds": round(self.seconds, 4),
                "line": [[round(a, 4), round(b, 4)] for a, b in self.lines],
                "room before": round(self.lead, 4), "room after": round(self.tail, 4),
                "room dBFS": None if self.room_dbfs is None else round(self.room_dbfs, 2),
                "spans": [dataclasses.asdict(span) for span in self.spans],
                "figures": {key: round(value, 3) if isinstance(value, float) else value
                            for key, value in self.figures.items()}}


class Recipe:
    """One take being made: the speech laid between two lengths of room.
    A defect changes it through its fields; `finish` writes it."""

    def __init__(self, speech, rng, index, lead=None, tail=None, voice_peak=VOICE_PEAK_DBFS,
                 room_dbfs=ROOM_DBFS):
        self.rng, self.index = rng, index
        self.speech = speech * amplitude(voice_peak)
        self.voice_peak = voice_peak
        self.lead = lead if lead is not None else rng.uniform(*ROOM_SECONDS)
        self.tail = tail if tail is not None else rng.uniform(*ROOM_SECONDS)
        self.room_dbfs = room_dbfs
        self.spans, self.figures = [], {}
        self.lay_out([self.speech])

    def lay_out(self, parts, gaps=()):
        """The voice: `parts` one after another, `gaps` seconds apart, with the
        lead and tail around them; the room tone under it all."""
        pieces, lines, at = [np.zeros(self.at(self.lead))], [], self.lead
        for number, part in enumerate(parts):
            if number:
                pieces.append(np.zeros(self.at(gaps[number - 1])))
                at += gaps[number - 1]
            pieces.append(part)
            lines.append((at, at + len(part) / RATE))
            at += len(part) / RATE
        pieces.append(np.zeros(self.at(self.tail)))
        self.voice = np.concatenate(pieces)
        self.lines = lines
        self.room = (room_tone(len(self.voice), self.rng, self.room_dbfs)
                     if self.room_dbfs is not None else np.zeros(len(self.voice)))
        self.added = np.zeros(len(self.voice))

    @staticmethod
    def at(seconds):
        """The sample at `seconds`."""
        return int(round(seconds * RATE))

    def add(self, kind, start, sound, dbfs=None):
        """Adds `sound` from `start` seconds, as a defect span."""
        first = self.at(start)
        sound = sound[:len(self.added) - first]
        self.added[first:first + len(sound)] += sound
        self.spans.append(Span(kind, start, start + len(sound) / RATE,
                               dbfs if dbfs is not None else float(db(np.max(np.abs(sound))))))

    def finish(self, take_path, clip, voice, defect, kind="pcm24", channels=1,
               transform=None, twin=False):
        """Writes the take: voice + room + what was added (or, for its `twin`,
        minus it), then `transform` (a function of the whole signal: a
        limiter, say), in `kind` and `channels`; returns its Take."""
        reference = self.voice + self.room
        if twin:
            self.added = -self.added
        take = reference + self.added
        if transform:
            take = transform(take)
            reference = take
        if kind != "float" and np.max(np.abs(take)) >= 1.0:
            raise ValueError("%s: a %s take would clip, and its truth be wrong" % (defect, kind))
        frames = take if channels == 1 else np.stack(
            [take] + [take * amplitude(SECOND_CHANNEL_DB)] * (channels - 1), axis=1)
        write_wav(take_path, frames, kind)
        return Take(clip.number, clip.phrase, voice.name, defect, take_path, kind, channels,
                    self.lines, self.room_dbfs, self.spans, take, reference, self.added,
                    self.figures)


def formats(index):
    """The file format of take `index` of a row: 24-bit or float, mono or stereo."""
    return [("pcm24", 2), ("pcm24", 1), ("float", 1), ("pcm24", 1), ("pcm24", 2),
            ("float", 2)][index % 6]


# -- the defects ---------------------------------------------------------------
# Each is a function (recipe, context) -> what finish() needs beyond the path:
# it changes the recipe, and returns keyword arguments for finish().

def clean(recipe, context):
    """The voice peaking at -8 dBFS in a room at -58 dBFS RMS, nothing else."""
    return {}


def before_or_after(recipe, length, where=None):
    """A time in the room for a sound of `length` seconds: in the lead for
    even takes, in the tail for odd ones (or as `where` says), clear of the
    line by at least 0.2 s and of the take's ends by 0.1 s."""
    where = where or ("before" if recipe.index % 2 == 0 else "after")
    if where == "before":
        return recipe.rng.uniform(0.1, recipe.lead - 0.2 - length)
    end = recipe.lines[-1][1]
    return end + recipe.rng.uniform(0.2, recipe.tail - 0.1 - length)


def click_sound(rng, peak_dbfs, seconds=0.002, hertz=2500.0):
    t = np.arange(int(seconds * RATE)) / RATE
    sound = np.exp(-t / (seconds / 5)) * np.sin(2 * np.pi * hertz * t + rng.uniform(0.5, 1.0))
    return sound / np.max(np.abs(sound)) * amplitude(peak_dbfs)


def click(recipe, context):
    """A -20 dBFS click in the room, before or after the line."""
    recipe.add("click", before_or_after(recipe, 0.002), click_sound(recipe.rng, -20.0))
    return {}


def keystroke_sound(rng, peak_dbfs):
    """A key going down and, 80 to 130 ms later, up: a burst of hiss over a
    small thump each, the release 6 dB softer."""
    def strike(level):
        n = int(0.012 * RATE)
        t = np.arange(n) / RATE
        hiss = band(rng.standard_normal(n), 1500, 7000, 2) * np.exp(-t / 0.0015)
        thump = np.sin(2 * np.pi * 180 * t) * np.exp(-t / 0.004) * 0.5
        sound = hiss / np.max(np.abs(hiss)) + thump
        return sound / np.max(np.abs(sound)) * level
    gap = int(rng.uniform(0.08, 0.13) * RATE)
    sound = np.zeros(gap + int(0.012 * RATE))
    sound[:int(0.012 * RATE)] += strike(1.0)
    sound[gap:] += strike(0.5)
    return sound / np.max(np.abs(sound)) * amplitude(peak_dbfs)


def keystroke(recipe, context):
    """A keystroke in the room, before or after the line, peaking at -24 dBFS."""
    sound = keystroke_sound(recipe.rng, -24.0)
    recipe.add("keystroke", before_or_after(recipe, len(sound) / RATE), sound)
    return {}


def stop_click(recipe, context):
    """The recorder's stop click: a sharp -14 dBFS snap 40 to 60 ms before the
    take ends."""
    t = np.arange(int(0.004 * RATE)) / RATE
    snap = -np.sin(np.pi * np.minimum(t / 0.0006, 1.0)) * (t < 0.0006) + \
        0.4 * np.exp(-t / 0.0008) * np.sin(2 * np.pi * 900 * t)
    snap = snap / np.max(np.abs(snap)) * amplitude(-14.0)
    recipe.add("stop click", recipe.lines[-1][1] + recipe.tail - recipe.rng.uniform(0.04, 0.06),
               snap)
    return {}


MUTTER_WORD = "okay"
MUTTER_BELOW_LINE_DB = 24.0


def mutter(recipe, context):
    """A quiet word in the same voice after the line, 24 dB under it."""
    word = context.speaker.speech(context.voice, MUTTER_WORD)
    word = word * amplitude(recipe.voice_peak - MUTTER_BELOW_LINE_DB)
    gap = recipe.rng.uniform(0.3, 0.4)
    recipe.tail = max(recipe.tail, gap + len(word) / RATE + 0.25)
    recipe.lay_out([recipe.speech])
    recipe.add("mutter", recipe.lines[-1][1] + gap, word)
    return {}


def fan_swell(recipe, context, loudest_at=None):
    """A fan's swing: pink noise rising from -62 to -42 dBFS and falling
    again, over 2 to 3 s, all through the take."""
    n = len(recipe.voice)
    t = np.arange(n) / RATE
    period, phase = recipe.rng.uniform(2.0, 3.0), recipe.rng.uniform(0, 2 * np.pi)
    if loudest_at is not None:
        phase = np.pi - 2 * np.pi * loudest_at / period
    level = -62.0 + 20.0 * (0.5 - 0.5 * np.cos(2 * np.pi * t / period + phase))
    swell = coloured_noise(n, recipe.rng, 1) * amplitude(level)
    recipe.added += swell
    recipe.spans.append(Span("fan swell", 0.0, n / RATE, -42.0))
    return {}


def fan_after_the_line(recipe, context):
    """A fan's swing as in "fan swell", at its loudest 0.3 s after the line:
    the room rising as the line ends, which no echo is."""
    return fan_swell(recipe, context, loudest_at=recipe.lines[-1][1] + 0.3)


BREATH_DBFS = -22.0


def breath(recipe, context):
    """A breath centred 0.5 s before the line: 0.35 s of hiss between 300 Hz
    and 5 kHz under a rise and fall, its loudest 50 ms at -22 dBFS RMS."""
    recipe.lead = max(recipe.lead, 0.9)
    recipe.lay_out([recipe.speech])
    length = 0.35
    n = int(length * RATE)
    hiss = band(recipe.rng.standard_normal(n), 300, 5000) * np.sin(np.linspace(0, np.pi, n)) ** 2
    hiss = hiss / loudest_50ms(hiss) * amplitude(BREATH_DBFS)
    recipe.add("breath", recipe.lines[0][0] - 0.5 - length / 2, hiss, BREATH_DBFS)
    return {}


def two_attempts(recipe, context):
    """The phrase said twice, 0.6 to 0.9 s apart, the second 1 dB softer."""
    gap = recipe.rng.uniform(0.6, 0.9)
    recipe.lay_out([recipe.speech, recipe.speech * amplitude(-1.0)], [gap])
    return {}


HUM_DBFS = -40.0
HUM_HARMONICS = (1.0, 0.6, 0.5, 0.3, 0.25, 0.15, 0.12, 0.08)


def hum_at(hertz, harmonics=HUM_HARMONICS):
    def hum(recipe, context):
        t = np.arange(len(recipe.voice)) / RATE
        tone = sum(weight * np.sin(2 * np.pi * hertz * (n + 1) * t + recipe.rng.uniform(0, 6.3))
                   for n, weight in enumerate(harmonics))
        recipe.added += tone / rms(tone) * amplitude(HUM_DBFS)
        recipe.spans.append(Span("hum", 0.0, len(t) / RATE, HUM_DBFS))
        recipe.figures["hum Hz"] = hertz
        recipe.figures["hum harmonics"] = len(harmonics)
        return {}
    hum.__doc__ = "%d Hz mains hum %s, -40 dBFS RMS, under a voice peaking at -8 dBFS, all " \
        "through the take" % (hertz, "with its harmonics" if len(harmonics) > 1 else
                              "as a lone tone, with no harmonics")
    return hum


POP_DBFS = -6.0
POP_SECONDS = 0.1


def pop(recipe, context):
    """A plosive's pop at the first word: a 25 to 45 Hz thump peaking at
    -6 dBFS, dying away within 0.1 s, under a voice peaking at -10 dBFS."""
    recipe.speech = recipe.speech * amplitude(-10.0 - recipe.voice_peak)
    recipe.voice_peak = -10.0
    recipe.lay_out([recipe.speech])
    t = np.arange(int(POP_SECONDS * RATE)) / RATE
    hertz = recipe.rng.uniform(25, 45)
    thump = np.sin(2 * np.pi * hertz * t) * np.exp(-t / 0.025)
    thump = thump / np.max(np.abs(thump)) * amplitude(POP_DBFS)
    recipe.add("pop", recipe.lines[0][0], thump)
    recipe.figures["pop Hz"] = hertz
    return {}


LIMITER_DRIVE_DB = 9.0


def limiter(recipe, context):
    """A clean look-ahead limiter (ffmpeg's alimiter, 5 ms attack, 50 ms
    release) holding a voice driven to +1 dBFS under -3 dBFS."""
    recipe.speech = recipe.speech * amplitude(LIMITER_DRIVE_DB)
    recipe.lay_out([recipe.speech])

    def limit(take):
        limited = ffmpeg_filter(take, "alimiter=limit=%.4f:attack=5:release=50:level=0:latency=1"
                                % amplitude(-3.0))
        recipe.figures["signal to distortion dB"] = sdr_db(limited, take)
        recipe.figures["peak before dBFS"] = float(db(np.max(np.abs(take))))
        return limited
    return {"transform": limit}


def ffmpeg_filter(samples, graph, rate=RATE):
    """`samples` through an ffmpeg audio filter graph, as 32-bit float."""
    with tempfile.TemporaryDirectory() as work:
        source, result = os.path.join(work, "in.wav"), os.path.join(work, "out.wav")
        write_wav(source, samples, "float", rate)
        subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i", source,
                        "-af", graph, "-c:a", "pcm_f32le", result], check=True)
        out = read_wav(result)[1]
    return fit(out, len(samples))


def float_over_full_scale(recipe, context):
    """A 32-bit float take whose voice peaks at +6 dBFS, nothing clipped."""
    recipe.speech = recipe.speech * amplitude(6.0 - recipe.voice_peak)
    recipe.voice_peak = 6.0
    recipe.room_dbfs += 14.0
    recipe.lay_out([recipe.speech])
    return {"kind": "float"}


GATED_HISS_DBFS = -50.0


def gated(recipe, context):
    """A noise gate's take: white hiss at -50 dBFS while the gate is open,
    from 0.08 s before the line to 0.08 s after it, digital silence
    elsewhere."""
    recipe.room_dbfs = None
    recipe.lay_out([recipe.speech])
    n = len(recipe.voice)
    hiss = recipe.rng.standard_normal(n) * amplitude(GATED_HISS_DBFS)
    gate = np.zeros(n)
    opened, closed = recipe.at(recipe.lines[0][0] - 0.08), recipe.at(recipe.lines[-1][1] + 0.08)
    gate[opened:closed] = 1.0
    gate = np.convolve(gate, np.ones(int(0.005 * RATE)) / int(0.005 * RATE), mode="same")
    recipe.room = hiss

    def close(take):
        return take * gate
    recipe.figures["gate open"] = (opened / RATE, closed / RATE)
    recipe.room_dbfs = GATED_HISS_DBFS
    return {"transform": close}


# The signal-to-distortion ratios of a row's six clipped takes, in dB: the
# range a cheap interface's overload gives.
CLIPPED_SDR_DB = (12.0, 14.0, 16.0, 18.0, 19.5, 11.0)
CLIPPED_PEAK_DBFS = -1.0


def clipped_to_ratio(distort, clean, recipe):
    """`distort(drive)` at the drive that leaves `clean` the row's
    signal-to-distortion ratio, about its mean and peaking at
    CLIPPED_PEAK_DBFS; the ratio and the drive go into the recipe's
    figures."""
    drive = drive_for_sdr(lambda _, drive: distort(drive), clean,
                          CLIPPED_SDR_DB[recipe.index % len(CLIPPED_SDR_DB)])
    distorted = distort(drive)
    distorted -= distorted.mean()
    distorted = distorted / np.max(np.abs(distorted)) * amplitude(CLIPPED_PEAK_DBFS)
    recipe.figures["signal to distortion dB"] = sdr_db(distorted, clean)
    recipe.figures["drive dB"] = float(db(drive))
    return distorted


def clipped(shape_name):
    def clipping(recipe, context):
        speech = recipe.speech / np.max(np.abs(recipe.speech))
        recipe.speech = clipped_to_ratio(lambda drive: SHAPES[shape_name](speech, drive), speech,
                                         recipe)
        recipe.voice_peak = CLIPPED_PEAK_DBFS
        recipe.lay_out([recipe.speech])
        return {}
    clipping.__doc__ = {
        "soft": "Soft clipping (tanh) at 11 to 20 dB signal-to-distortion, peaking at -1 dBFS.",
        "overdrive": "An overdriven, lopsided stage (tanh of a biased signal), 11 to 20 dB "
                     "signal-to-distortion, peaking at -1 dBFS."}[shape_name]
    return clipping


# The rate the interface of the resampled row records at, and how many of
# the take's samples one offset between its grid and the take's repeats in.
INTERFACE_RATE = 44100
GRID_REPEAT = RATE // gcd(RATE, INTERFACE_RATE)


def clipped_and_resampled(recipe, context):
    """Hard clipping by an interface recording at 44.1 kHz (the room with
    the voice, the whole take), resampled to 48 kHz in one piece, cut in an
    editor at any sample and turned down to -1 dBFS: flat tops that ring, at
    11 to 20 dB signal-to-distortion."""
    recipe.speech = recipe.speech / np.max(np.abs(recipe.speech))
    recipe.lay_out([recipe.speech])
    # The editor's cut: the recording ran on before the take's first sample,
    # which may fall anywhere between two of the interface's.
    cut = int(recipe.rng.integers(GRID_REPEAT))
    before = room_tone(cut, recipe.rng, recipe.room_dbfs)

    def record(take):
        voice, room = take - recipe.room, recipe.room

        def through_interface(drive, clip=True):
            # The voice reaches the interface `drive` times as loud, the room as it is.
            recorded = resample(np.concatenate((before, voice * drive + room)), RATE,
                                INTERFACE_RATE)
            if clip:
                recorded = np.clip(recorded, -1, 1)
            return fit(resample(recorded, INTERFACE_RATE, RATE)[cut:], len(take))
        distorted = clipped_to_ratio(through_interface, through_interface(1.0, clip=False), recipe)
        recipe.figures["cut samples"] = cut
        return distorted
    recipe.voice_peak = CLIPPED_PEAK_DBFS
    return {"transform": record}


def fit(samples, count):
    """`samples` cut or padded with silence to `count`."""
    return np.pad(samples[:count], (0, max(0, count - len(samples))))


SHAPES = {
    "soft": lambda x, drive: np.tanh(drive * x),
    "overdrive": lambda x, drive: np.tanh(drive * x + 0.5) - np.tanh(0.5),
}


QUIET_VOICE_DBFS = -40.0


def quiet_voice(recipe, context):
    """A voice peaking at -40 dBFS in a quiet room (-85 dBFS RMS)."""
    recipe.speech = recipe.speech * amplitude(QUIET_VOICE_DBFS - recipe.voice_peak)
    recipe.voice_peak = QUIET_VOICE_DBFS
    recipe.room_dbfs = -85.0
    recipe.lay_out([recipe.speech])
    recipe.figures["voice peak dBFS"] = QUIET_VOICE_DBFS
    return {}


def reverb(recipe, context):
    """Heavy reverb: the voice through a room whose diffuse tail (exponentially
    decaying noise, RT60 1.2 to 1.8 s) carries 6 dB more energy than the
    direct sound; the tail runs on into the room after the line."""
    rt60 = recipe.rng.uniform(1.2, 1.8)
    n = int(2.0 * RATE)
    t = np.arange(n) / RATE
    tail = band(recipe.rng.standard_normal(n), 100, 8000) * np.exp(-6.91 * t / rt60)
    tail[:int(0.005 * RATE)] = 0.0
    tail *= np.sqrt(amplitude(6.0) ** 2 / np.sum(tail ** 2))
    response = tail
    response[0] = 1.0
    wet = dsp.fftconvolve(recipe.speech, response)
    wet = wet / np.max(np.abs(wet)) * amplitude(recipe.voice_peak)
    recipe.speech = wet[:len(recipe.speech)]
    recipe.lay_out([recipe.speech])
    after = wet[len(recipe.speech):][:recipe.at(recipe.tail)]
    recipe.add("reverb tail", recipe.lines[-1][1], after)
    recipe.figures["RT60 s"] = rt60
    return {}


BUZZ_DBFS = -40.0


def wandering_buzz(recipe, context):
    """A buzz (a sawtooth's harmonics up to 3 kHz) whose fundamental wanders
    by up to 8 % around 50 or 60 Hz, twice a second and slower, -40 dBFS RMS:
    no fixed notch takes it out."""
    hertz = (50.0, 60.0)[recipe.index % 2]
    n = len(recipe.voice)
    t = np.arange(n) / RATE
    wander = 1 + 0.05 * np.sin(2 * np.pi * 0.7 * t + recipe.rng.uniform(0, 6.3)) + \
        0.03 * np.sin(2 * np.pi * 2.1 * t + recipe.rng.uniform(0, 6.3))
    phase = 2 * np.pi * np.cumsum(hertz * wander) / RATE
    buzz = sum(np.sin(k * phase) / k for k in range(1, int(3000 / hertz) + 1))
    recipe.added += buzz / rms(buzz) * amplitude(BUZZ_DBFS)
    recipe.spans.append(Span("buzz", 0.0, n / RATE, BUZZ_DBFS))
    recipe.figures["hum Hz"] = hertz
    return {}


def non_finite(recipe, context):
    """A float take with one NaN and one +Inf sample inside the line."""
    def spoil(take):
        take = take.copy()
        start, end = recipe.lines[0]
        take[recipe.at(start + (end - start) / 3)] = np.nan
        take[recipe.at(start + 2 * (end - start) / 3)] = np.inf
        return take
    return {"kind": "float", "transform": spoil}


DEFECTS = {
    "clean": clean,
    "click": click,
    "keystroke": keystroke,
    "stop click": stop_click,
    "mutter": mutter,
    "fan swell": fan_swell,
    "fan after the line": fan_after_the_line,
    "breath": breath,
    "two attempts": two_attempts,
    "hum 50 Hz": hum_at(50.0),
    "hum 60 Hz": hum_at(60.0),
    "mains tone": hum_at(50.0, harmonics=(1.0,)),
    "pop": pop,
    "soft clipping": clipped("soft"),
    "clipped and resampled": clipped_and_resampled,
    "overdrive": clipped("overdrive"),
    "limiter": limiter,
    "float over full scale": float_over_full_scale,
    "quiet voice": quiet_voice,
    "reverb": reverb,
    "wandering buzz": wandering_buzz,
    "gated": gated,
    "not finite": non_finite,
}


# Broken files: made from a clean take, or instead of one.

def truncated(path):
    """The take cut short as by an interrupted copy: its header still
    promises all of its data, the file holds 55 % of it."""
    size = os.path.getsize(path)
    with open(path, "r+b") as take:
        take.truncate(44 + int((size - 44) * 0.55) // 6 * 6)


def link_to_dev_zero(path):
    """The take a symbolic link to /dev/zero: endless silence."""
    os.remove(path)
    os.symlink("/dev/zero", path)


def fifo(path):
    """The take a FIFO that nothing writes to: reading it never ends."""
    os.remove(path)
    os.mkfifo(path)


BROKEN = {"truncated": truncated, "link to /dev/zero": link_to_dev_zero, "FIFO": fifo}


@dataclasses.dataclass
class Context:
    speaker: Speaker
    voice: Voice


def make_take(defect, clip, voice, index, folder, speaker, twin=False, seconds=None):
    """Take `index` of a row (0 to 5) of `defect`, of `clip` in `voice`,
    written as FOLDER/NNNN.wav; its Take. A `twin` is the same take with
    what the defect added turned upside down: a maker that treats both
    alike leaves in the difference of their clips only what it left of
    the defect. With `seconds`, the take lasts that long, its line in the
    middle."""
    seed = zlib.crc32(("%s/%s/%s/%d" % (defect, clip.number, voice.name, index)).encode())
    rng = np.random.default_rng(seed)
    speech = speaker.speech(voice, clip.phrase)
    room = None if seconds is None else max(0.0, (seconds - len(speech) / RATE) / 2)
    recipe = Recipe(speech, rng, index, lead=room, tail=room)
    broken = BROKEN.get(defect)
    options = DEFECTS[defect if not broken else "clean"](recipe, Context(speaker, voice))
    kind, channels = formats(index)
    options.setdefault("kind", kind)
    options.setdefault("channels", channels)
    path = os.path.join(folder, clip.number + ".wav")
    if os.path.lexists(path):
        os.remove(path)  # a FIFO left there would block the writing
    take = recipe.finish(path, clip, voice, defect, twin=twin, **options)
    if broken:
        broken(path)
    return take


def make_row(defect, folder, speaker, row=0, twin=False, voice=None, seconds=None):
    """The six takes of `defect` in FOLDER, one per clip, spoken by row `row`'s
    voices (or all by `voice`; or their twins), each `seconds` long if given:
    {clip number: Take}."""
    os.makedirs(folder, exist_ok=True)
    voices = clip_voices(row)
    return {clip.number: make_take(defect, clip, voice or voices[clip.number], index, folder,
                                   speaker, twin, seconds)
            for index, clip in enumerate(read_clips())}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("defect", choices=sorted(list(DEFECTS) + list(BROKEN)))
    parser.add_argument("folder")
    parser.add_argument("--row", type=int, default=0, help="turns the voices, as in the table")
    parser.add_argument("--cache", help="where speech is kept (default: a folder in TMPDIR)")
    args = parser.parse_args()
    cache = args.cache or os.path.join(tempfile.gettempdir(), "take_maker-speech")
    takes = make_row(args.defect, args.folder, Speaker(cache), args.row)
    json.dump([take.truth() for take in takes.values()], sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
