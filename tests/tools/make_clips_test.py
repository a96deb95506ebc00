"""tools/make_clips.py as a modder uses it, on takes made from the shipped
clips with what a real room and a cheap microphone add: room tone at two
levels, DC, clipping, no voice, stereo that cancels, has a dead channel or
one of hiss alone, takes too long or too short, 8-bit, MP3. Each take is a
row with what must come of it: a clean clip, or a refusal naming it.
Nothing is written unless all six clips are made.

  make_clips_test.py [--recognizer]

It and make_clips.py find sox, ffmpeg and pocketsphinx_continuous on PATH.
"""

import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import dataclasses
import tempfile
import unittest
from unittest import mock

from script_main import run_tests
from mod_layout import CLIP_FOLDER, ROOT, words
import numpy
from scipy import signal as dsp

# The clip tools' package lives beside the clip maker, in tools/.
from clips import audio, cleaning, landing, listening, making, meters, rulebook
from menu_clips import read_clips

ARGS = None
MAKE_CLIPS = os.path.join(ROOT, "tools", "make_clips.py")
CLIPS_TEST = os.path.join(ROOT, "tests", "content", "clips_test.py")
SHIPPED = os.path.join(ROOT, "mod", *CLIP_FOLDER)
CLIPS = [clip.number for clip in read_clips()]
RATE = "48000"
LEAD, TAIL = 0.8, 1.0
# Of the six phrases at -35 dBFS room tone, the recognizer hears at least
# this many in the clips (five, measured).
RECOGNIZER_FLOOR = 4


def sox(*args):
    subprocess.run([shutil.which("sox"), "-R", "-D", "-V1"] + [str(a) for a in args],
                   check=True)


def mono(path):
    """The file's samples, its channels mixed, at the clips' rate."""
    sound = audio.read(path)
    return cleaning.resampled(sound.samples.mean(axis=0), sound.rate)


def loudness(path):
    return meters.loudness(mono(path), audio.RATE)[0]


def voice(clip, work, *effects):
    """The shipped clip as a microphone's voice: 48 kHz, 24-bit, peaking near
    -3 dBFS, with the room's length before and after it."""
    path = os.path.join(work, "voice-%s.wav" % clip)
    sox(os.path.join(SHIPPED, clip + ".wav"), "-b", "24", "-r", RATE, path, "rate", "-h", RATE,
        "gain", "-n", "-3", "pad", LEAD, TAIL, *effects)
    return path


def room(seconds, rms_dbfs, work, name="room.wav"):
    """Room tone: brown rumble and pink hiss, scaled to an RMS of `rms_dbfs`."""
    path = os.path.join(work, name)
    raw = os.path.join(work, "raw-" + name)
    sox("-n", "-b", "24", "-r", RATE, raw, "synth", "%.4f" % seconds, "brownnoise", "synth",
        "%.4f" % seconds, "pinknoise", "mix")
    gain = rms_dbfs - meters.level(audio.read(raw).samples.mean(axis=0))
    sox(raw, path, "gain", "%.3f" % gain)
    return path


def take(folder, clip, work, noise=None, effects=(), channels=("1", "1"), name=None,
         output=()):
    """A take of `clip` in `folder`: the voice with room tone at `noise` dBFS
    RMS (or none), then `effects`, as `channels` (sox remix arguments)."""
    source = voice(clip, work)
    if noise is not None:
        mixed = os.path.join(work, "mixed-%s.wav" % clip)
        sox("-m", source, room(audio.read(source).seconds, noise, work), mixed)
        source = mixed
    path = os.path.join(folder, name or clip + ".wav")
    sox(source, *output, path, *effects, "remix", *channels)
    return path


def in_the_room(sound, under_peak_db, noise=-60):
    """A row whose takes hold `sound(seconds)` (samples at RATE, from 0 s to
    the take's end) in room tone at `noise` dBFS, its peak `under_peak_db`
    under the voice's."""
    def row(folder, clip, work):
        source = take(work, clip, work, noise=noise)
        voiced = audio.read(source).samples[0]
        audio.write(os.path.join(folder, clip + ".wav"),
                    voiced + under_peak(sound(len(voiced) / int(RATE))[:len(voiced)], voiced,
                                        under_peak_db), int(RATE))
    return row


def under_peak(extra, voiced, under_peak_db):
    """`extra` scaled to peak `under_peak_db` under the peak of `voiced`."""
    return extra * 10 ** ((meters.peak(voiced) - under_peak_db) / 20) / numpy.max(numpy.abs(extra))


def noise_reduced(folder, clip, work):
    """A take an editor's noise reduction went over hard: a room at -40 dBFS
    profiled from its first 0.4 s, then taken out at 0.5 (sox's noisered)."""
    source = take(work, clip, work, noise=-40, channels=("1",))
    profile = os.path.join(work, clip + ".prof")
    sox(source, "-n", "trim", "0", "0.4", "noiseprof", profile)
    sox(source, os.path.join(folder, clip + ".wav"), "noisered", profile, "0.5")


def stereo(second):
    """A row of stereo takes: channel 1 the take in room tone at -60 dBFS,
    channel 2 `second(voiced, clip, work)` from the voice alone (its samples)."""
    def row(folder, clip, work):
        voiced = audio.read(voice(clip, work)).samples[0]
        first = voiced + room_for(voiced, work, "room.wav")
        channels = [os.path.join(work, "%s-%d.wav" % (clip, n)) for n in (1, 2)]
        for path, samples in zip(channels, (first, second(voiced, clip, work))):
            audio.write(path, samples, int(RATE))
        sox("-M", *channels, os.path.join(folder, clip + ".wav"))
    return row


def unused_input(hiss_dbfs):
    """An interface's input with nothing plugged in: its white hiss alone."""
    return lambda voiced, clip, work: numpy.random.default_rng(int(clip)).standard_normal(
        len(voiced)) * 10 ** (hiss_dbfs / 20)


def second_microphone(under_db):
    """Another microphone in the same room, hearing the voice `under_db`
    quieter, and the room as loud as the first does: its room tone is the
    first's played backwards, which no longer goes with it."""
    return lambda voiced, clip, work: voiced * 10 ** (-under_db / 20) + room_for(
        voiced, work, "room.wav")[::-1]


def room_for(voiced, work, name):
    """Room tone at -60 dBFS RMS, as many samples as `voiced`."""
    return audio.read(room((len(voiced) + 100) / int(RATE), -60, work, name)).samples[0][
        :len(voiced)]


def tone(hertz):
    return lambda seconds: numpy.sin(2 * numpy.pi * hertz * numpy.arange(
        int(seconds * int(RATE))) / int(RATE))


def mains_hum(hertz):
    """Hum at `hertz` with its harmonics up to the eighth, each weaker."""
    def hum(seconds):
        times = numpy.arange(int(seconds * int(RATE))) / int(RATE)
        return sum(numpy.sin(2 * numpy.pi * hertz * k * times + k) / k for k in range(1, 9))
    return hum


def humming(row, under_peak_db):
    """`row`'s take with mains_hum(50.0) added, its peak `under_peak_db`
    under the take's."""
    def hummed(folder, clip, work):
        row(folder, clip, work)
        path = os.path.join(folder, clip + ".wav")
        said = audio.read(path).samples[0]
        hum = mains_hum(50.0)(len(said) / int(RATE))[:len(said)]
        audio.write(path, said + under_peak(hum, said, under_peak_db), int(RATE))
    return hummed


def wandering_buzz(hertz):
    """A buzz (a sawtooth's harmonics up to 2 kHz) whose fundamental wanders
    6 % about `hertz`, once a second: no fitted line takes it out."""
    def buzz(seconds):
        times = numpy.arange(int(seconds * int(RATE))) / int(RATE)
        phase = 2 * numpy.pi * hertz * (times - 0.06 / (2 * numpy.pi) *
                                        numpy.cos(2 * numpy.pi * times))
        return sum(numpy.sin(k * phase) / k for k in range(1, int(2000 / hertz) + 1))
    return buzz


def music(seconds):
    """Notes of a plucked string, four a second, from A3 to A4."""
    times = numpy.arange(int(0.25 * int(RATE))) / int(RATE)
    notes = (220.0, 262.0, 330.0, 294.0, 392.0, 349.0, 440.0, 247.0)
    played = [sum(numpy.exp(-4 * times) * numpy.sin(2 * numpy.pi * note * k * times) / k
                  for k in range(1, 6)) for note in notes]
    return numpy.tile(numpy.concatenate(played), int(seconds / 2) + 1)


def talk(seconds):
    """Someone talking on in the next room: the shipped clips one after
    another, as through a wall (low-passed at 2 kHz)."""
    said = numpy.concatenate([audio.read(os.path.join(SHIPPED, clip + ".wav")).samples[0]
                              for clip in CLIPS])
    said = dsp.resample_poly(said, int(RATE) // 300, audio.RATE // 300)
    through = dsp.sosfilt(dsp.butter(4, 2000, fs=int(RATE), output="sos"), said)
    return numpy.tile(through, int(seconds * int(RATE) / len(through)) + 1)


def typing(seconds):
    """Fast typing all through the take: a key's 6 ms click of noise every
    0.12 s or so, from 30 ms after its start to 30 ms before its end."""
    rate = int(RATE)
    clicks = numpy.zeros(int(seconds * rate))
    key = numpy.random.default_rng(3).standard_normal(int(0.006 * rate)) * numpy.exp(
        -numpy.arange(int(0.006 * rate)) / (0.0015 * rate))
    first, last = int(0.03 * rate), len(clicks) - int(0.03 * rate)
    for at in numpy.linspace(first, last, max(2, round((last - first) / (0.12 * rate)) + 1)):
        clicks[int(at):int(at) + len(key)] += key
    return clicks


def deep_talk(seconds):
    """Talk in the room at a man's pitch, as from a television: the shipped
    clips one after another, a major sixth down (sox's pitch: about 110 Hz)."""
    with tempfile.TemporaryDirectory() as work:
        said, deep = os.path.join(work, "said.wav"), os.path.join(work, "deep.wav")
        audio.write(said, numpy.concatenate([audio.read(os.path.join(SHIPPED, clip + ".wav"))
                                             .samples[0] for clip in CLIPS]))
        sox(said, "-r", RATE, deep, "pitch", "-900", "rate", "-h", RATE)
        talked = audio.read(deep).samples[0]
    return numpy.tile(talked, int(seconds * int(RATE) / len(talked)) + 1)


def sox_reads(extension):
    """Whether this sox has a handler for files of `extension`."""
    listing = subprocess.run([shutil.which("sox"), "-h"], capture_output=True, text=True)
    formats = re.search(r"AUDIO FILE FORMATS: (.*)", listing.stdout)
    return bool(formats) and extension in formats.group(1).split()


def loudness_span(path):
    """Seconds from the first to the last 10 ms of a file within 40 dB of
    its loudest."""
    levels = meters.block_levels(mono(path), audio.RATE)
    loud = numpy.flatnonzero(levels >= numpy.max(levels) - 40)
    return (loud[-1] + 1 - loud[0]) * meters.FRAME_SECONDS


def make_clips(*args):
    return subprocess.run([sys.executable, MAKE_CLIPS] + list(args), capture_output=True,
                          text=True, timeout=300)


class Takes(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.work = os.path.join(self.temp.name, "work")
        self.takes = os.path.join(self.temp.name, "takes")
        self.out = os.path.join(self.temp.name, "clips")
        os.makedirs(self.work)
        os.makedirs(self.takes)

    def tearDown(self):
        self.temp.cleanup()

    def lay_out(self, rows):
        for clip, fault in rows.items():
            fault(self.takes, clip, self.work)

    def assert_clean(self, result):
        """Six clips in --out that meet the shipped clips' limits and the
        loudness target."""
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(sorted(os.listdir(self.out)), [clip + ".wav" for clip in CLIPS])
        limits = subprocess.run([sys.executable, CLIPS_TEST, "--folder", self.out],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(limits.returncode, 0, result.stdout + limits.stderr)


def clean_row(**changes):
    return lambda folder, clip, work: take(folder, clip, work, **changes)


class CleanTakes(Takes):
    def test_room_tone_is_trimmed_and_reduced_at_two_levels(self):
        for noise in (-45, -35):
            with self.subTest(room_tone_dbfs=noise):
                self.lay_out({clip: clean_row(noise=noise) for clip in CLIPS})
                result = make_clips("--from", self.takes, "--out", self.out)
                self.assert_clean(result)
                for clip in CLIPS:
                    with self.subTest(clip=clip):
                        self.assert_pauses_quieter(clip, noise, result.stdout)
                shutil.rmtree(self.out)

    def assert_pauses_quieter(self, clip, noise, report):
        """The clip's lead-in, against its voice, at least 10 dB quieter than
        the take's room tone against the same voice; and no more than about
        0.2 s of room kept at either end of the voice the report gives."""
        made = os.path.join(self.out, clip + ".wav")
        raw = os.path.join(self.takes, clip + ".wav")
        length, voice = re.search(r"^%s: ([\d.]+) s \(voice ([\d.]+) s\)" % clip, report,
                                  re.M).groups()
        self.assertLessEqual(float(length) - float(voice), 2 * 0.2, "room kept around the voice")
        pause = meters.level(mono(made)[int(0.06 * audio.RATE):int(0.10 * audio.RATE)])
        voice_now = loudness(made)
        voice_then = loudness(raw)
        self.assertLessEqual(pause - voice_now, noise - voice_then - 10)

    def test_faults_that_are_cleaned_leave_a_clip_at_the_target(self):
        # MP3 where sox has its handler; else the row is a quiet room's WAV.
        mp3 = ["-t", "mp3", "-C", "192"] if sox_reads("mp3") else []
        rows = {
            "0019": ("DC offset with its thump", clean_row(effects=["dcshift", "0.2"])),
            "0022": ("channels that cancel", clean_row(channels=("1", "1v-1"))),
            "0030": ("a dead channel", clean_row(noise=-50, channels=("1", "0"))),
            "0031": ("8-bit hiss", clean_row(output=["-b", "8"])),
            "0032": ("MP3", clean_row(noise=-55, name="0032.mp3" if mp3 else None, output=mp3)),
            "0033": ("a clean take", clean_row()),
        }
        self.lay_out({clip: fault for clip, (_, fault) in rows.items()})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assert_clean(result)
        for clip, (fault, _) in rows.items():
            with self.subTest(clip=clip, fault=fault):
                made = rulebook.measure(mono(os.path.join(self.out, clip + ".wav")), audio.RATE)
                self.assertEqual(rulebook.findings(made), [], str(made))
        self.assertIn("0022: its channels cancel in a mono mix", result.stdout)
        self.assertIn("0030: channel 2 is silent: took channel 1 alone", result.stdout)
        self.assertIn("0019: removed a DC offset of", result.stdout)
        # The offset is no pop: resampled, its ends must not ring as a thump.
        self.assertNotIn("pop", result.stdout)

    def test_a_second_channel_that_adds_only_noise_is_left_out(self):
        # An interface's unused input hisses: mixed in, it lifted the room
        # under the words until the take was refused as a loud room. A second
        # microphone as clear of the room is mixed in, as before.
        self.assert_said_of_every_other(
            stereo(unused_input(-30)), stereo(second_microphone(6)),
            lambda clip: r"%s: the mix of its channels stands [\d.]+ dB less clear of its room "
                         r"than channel 1 alone .*: took channel 1 alone" % clip)

    def assert_said_of_every_other(self, odd, even, said):
        """Lays out the row `odd` for every other clip (0022, 0031, 0033) and
        `even` for the rest; the clips are clean, and the output matches
        `said(clip)`, a regular expression, for just the odd ones."""
        self.lay_out({clip: odd if n % 2 else even for n, clip in enumerate(CLIPS)})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assert_clean(result)
        for n, clip in enumerate(CLIPS):
            with self.subTest(clip=clip, odd=bool(n % 2)):
                self.assertEqual(bool(re.search(said(clip), result.stdout, re.M)), bool(n % 2),
                                 result.stdout)

    def test_a_word_a_long_consonant_parts_from_the_line_is_kept(self):
        # "Sound tsss test.": more than the voiced frames' merge between the
        # words, all of it sound. The line's reach stopped in it, and "test"
        # was left out of the clip. A slow speaker's "See you sssoon.": the
        # room beside "you" was measured on "soon", and the two were
        # refused as two attempts.
        rows = {"0031": (0.54, 0.18), "0033": (0.66, 0.25)}
        self.lay_out({clip: parted(*rows[clip], hiss_dbfs=-30) if clip in rows
                      else clean_row(noise=-60) for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assert_clean(result)
        for clip, (_, seconds) in rows.items():
            with self.subTest(clip=clip):
                voiced = loudness_span(os.path.join(SHIPPED, clip + ".wav"))
                self.assertGreaterEqual(loudness_span(os.path.join(self.out, clip + ".wav")),
                                        voiced + seconds - 0.05)

    def test_a_word_muttered_right_after_the_line_is_left_out(self):
        # 0.1 s after it, 30 dB under it: the line reached into the mutter,
        # whose voiced frames were left out of the room that bars the reach.
        muttering = ("0019", "0030")
        self.lay_out({clip: muttered(0.1, 30) if clip in muttering else copy_shipped
                      for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assert_clean(result)
        for clip in muttering:
            with self.subTest(clip=clip):
                voiced = loudness_span(os.path.join(SHIPPED, clip + ".wav"))
                self.assertLessEqual(loudness_span(os.path.join(self.out, clip + ".wav")),
                                     voiced + 0.1)

    def test_a_tone_or_music_in_the_room_is_not_taken_for_hum(self):
        # Whatever repeats at its own period repeats at a mains period too, at
        # some multiple of it: a TV's whine or a radio is no ground loop.
        rows = {clip: in_the_room(sound, 45) for clip, sound in
                zip(CLIPS, (tone(1000.0), tone(3000.0), music) * 2)}
        self.lay_out(rows)
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertNotIn("hum", result.stdout + result.stderr)
        self.assert_clean(result)

    def test_talk_in_the_room_at_a_mans_pitch_is_not_taken_for_hum(self):
        # It repeats at a mains period, but rises and falls with its words:
        # no buzz that a ground loop makes.
        self.lay_out({clip: in_the_room(deep_talk, 20) for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertNotIn("hum", result.stdout + result.stderr)

    def test_typing_all_through_the_take_is_no_cut_inside_the_line(self):
        # A key at either end lifted that end's mean level to the line's.
        self.lay_out({clip: in_the_room(typing, 6) for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertNotIn("inside the line", result.stdout + result.stderr)

    def test_keys_as_loud_as_the_voice_leave_the_clip_at_its_target(self):
        # A key's click is sharp from its first sample: limited at its samples,
        # it still peaked over the ceiling between them, and the gain gave way
        # until a clip fell 1 LU short of the target and was refused.
        self.lay_out({clip: in_the_room(typing, 0) for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assert_clean(result)
        self.assertNotIn("below the target loudness", result.stdout)

    def test_hum_at_twice_the_mains_is_removed(self):
        # A transformer hums at twice the mains: a lone 100 or 120 Hz tone,
        # its peak 34, 20, 16 or 6 dB under the voice's, shows no line at the
        # mains itself, but repeats at its period all the same. The louder
        # ones leave the pauses too loud to measure hum in before its
        # removal, which once read as hum that stayed; at 16 dB it hides the
        # voice's quiet syllables, which the fit then took for the room; at
        # 6 dB nothing stands out of it, which read as a take with no voice.
        for under in (34, 20, 16, 6):
            rows = {clip: in_the_room(tone(hertz), under) for clip, hertz in
                    zip(CLIPS, (100.0, 120.0) * 3)}
            self.lay_out(rows)
            result = make_clips("--from", self.takes, "--out", self.out)
            self.assert_clean(result)
            for clip in CLIPS:
                with self.subTest(under_the_voice_db=under, clip=clip):
                    self.assertRegex(result.stdout, r"%s: removed hum at \d+\.\d\d Hz \(from "
                                     r"-[1-9]\d\.\d dBFS to " % clip)

    def test_hum_as_loud_as_the_voice_is_removed(self):
        # Hum with its harmonics, its peak 6 dB under the voice's, off the
        # mains by the little that the grid drifts: its fundamental found
        # only to the nearest few thousandths of a hertz left the upper
        # harmonics out of phase with the fit, and the take was refused. A
        # lone tone at the mains' third harmonic (0032, 0033) is found in
        # the whole take's quiet, but the room does not repeat at a mains
        # period: it was left in, and the take refused as cut. What taking
        # such a hum out leaves at the take's very ends, where the filters
        # settle, was turned down as a pop.
        hums = {"0019": 50.013, "0022": 59.987, "0030": 50.013, "0031": 59.987}
        self.lay_out({clip: in_the_room(mains_hum(hums[clip]) if clip in hums else
                                        tone({"0032": 150.0, "0033": 180.0}[clip]), 6)
                      for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assert_clean(result)
        for clip in CLIPS:
            with self.subTest(clip=clip):
                self.assertIn("%s: removed hum at %s" % (
                    clip, "%.2f Hz" % hums[clip] if clip in hums else ""), result.stdout)
                self.assertNotIn("%s: turned a pop" % clip, result.stdout)

    def test_loud_hum_in_a_take_cut_close_is_removed(self):
        # With only 0.06 s of room each side, the line found once the hum was
        # out left no room to fit it to again: the fit raised.
        def cut_close_humming(folder, clip, work):
            said = audio.read(os.path.join(SHIPPED, clip + ".wav")).samples[0]
            levels = meters.block_levels(said, audio.RATE)
            loud = numpy.flatnonzero(levels > numpy.max(levels) - 40)
            said = said[int((loud[0] * 0.01 - 0.06) * audio.RATE):
                        int(((loud[-1] + 1) * 0.01 + 0.06) * audio.RATE)]
            hum = numpy.sin(2 * numpy.pi * 120.0 * numpy.arange(len(said)) / audio.RATE)
            hiss = numpy.random.default_rng(1).standard_normal(len(said)) * 10 ** (-60 / 20)
            audio.write(os.path.join(folder, clip + ".wav"),
                        said + under_peak(hum, said, 16) + hiss, audio.RATE)
        self.lay_out({clip: cut_close_humming if clip == "0032" else copy_shipped
                      for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assert_clean(result)
        self.assertIn("0032: removed hum at 60.00 Hz", result.stdout)

    def test_a_voice_talking_on_in_the_next_room_is_not_kept_as_the_line(self):
        # Its loudest words stand 30 dB under the line's peak, so its voiced
        # frames stand out of the room, right up to the line: all of it was
        # kept as the line. Talk that runs on into the line without a pause
        # (0022's, here) is still kept, up to 0.25 s of it.
        voices = {}
        for room, row in (("quiet", clean_row(noise=-60)), ("talking", in_the_room(talk, 30))):
            self.lay_out({clip: row for clip in CLIPS})
            result = make_clips("--from", self.takes, "--out", self.out)
            self.assert_clean(result)
            voices[room] = dict(re.findall(r"^(\d+): [\d.]+ s \(voice ([\d.]+) s\)",
                                           result.stdout, re.M))
            shutil.rmtree(self.out)
        for clip in CLIPS:
            with self.subTest(clip=clip):
                self.assertAlmostEqual(float(voices["talking"][clip]),
                                       float(voices["quiet"][clip]), delta=0.3)

    def test_takes_through_heavy_noise_reduction_are_not_taken_for_clipped(self):
        # It leaves a vowel with little between its harmonics, where foretelling
        # a frame is unstable: a curve that barely changed it swung its error
        # by tens of dB, and passed for a bend undone.
        self.lay_out({clip: noise_reduced for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertNotIn("clipped", result.stderr)
        self.assert_clean(result)

    def test_a_room_only_guessed_is_reported_as_guessed(self):
        # Noise reduction leaves digital silence beside the line: the room's
        # level then comes from inside the words, and was printed as measured.
        self.assert_said_of_every_other(
            noise_reduced, clean_row(noise=-50),
            lambda clip: r"^%s: .* room tone -[\d.]+ dBFS, guessed from its quietest sound "
                         r"\(too little room beside the line is not digital silence\)" % clip)

    def test_companded_takes_with_a_dc_offset_are_not_taken_for_clipped(self):
        # 8 kHz A-law and mu-law, as a phone or an old recorder saves them: few
        # steps near the peak, where any smooth top is level by rounding
        # alone. A converter's small DC offset moves the two sides' steps
        # apart, and must not hide how coarse they are.
        rows = {clip: clean_row(output=["-r", "8000", "-e", law], effects=["dcshift", "0.0002"])
                for clip, law in zip(CLIPS, ("a-law", "mu-law") * 3)}
        self.lay_out(rows)
        self.assert_clean(make_clips("--from", self.takes, "--out", self.out))

    def test_8_bit_takes_peaking_under_full_scale_are_not_taken_for_clipped(self):
        # Below about -3.5 dBFS a step of 8 bits is wider than the 0.1 dB a
        # flat top is looked for in, so no two values lie there to show how
        # coarse the take is; a smooth peak spans equal samples all the same.
        rows = {clip: clean_row(output=["-b", "8"], effects=["gain", str(-gain)])
                for clip, gain in zip(CLIPS, (0, 1, 2, 3, 4, 6))}
        self.lay_out(rows)
        self.assert_clean(make_clips("--from", self.takes, "--out", self.out))


def soft_clipper(x):
    """tanh(1.3 x), x the voice over its peak: no top flat or level, and
    undoing the bend gains 2 to 4 times the clip rules' limit."""
    return numpy.tanh(1.3 * x)


def overdriven_stage(x):
    """A lopsided stage, tanh(2 x + 0.5) - tanh(0.5): its upper side bends
    flat well under the lower side's peak. Undoing that side against its
    own peak gains about 4 times the clip rules' limit, against the whole
    sound's peak under the limit."""
    return numpy.tanh(2 * x + 0.5) - numpy.tanh(0.5)


def bent_at(rate, curve=soft_clipper):
    """The shipped clip at `rate`, bent there by `curve` (of the voice over
    its peak), peaking at -3 dBFS."""
    def bend(folder, clip, work):
        sound = audio.read(os.path.join(SHIPPED, clip + ".wav"))
        common = math.gcd(sound.rate, rate)
        x = dsp.resample_poly(sound.samples[0], rate // common, sound.rate // common)
        bent = curve(x / numpy.max(numpy.abs(x)))
        bent -= numpy.mean(bent)
        audio.write(os.path.join(folder, clip + ".wav"),
                    bent / numpy.max(numpy.abs(bent)) * 0.7, rate)
    return bend


def no_voice(folder, clip, work):
    sox(room(2.5, -45, work), os.path.join(folder, clip + ".wav"))


def dc_only(folder, clip, work):
    sox("-n", "-b", "24", "-r", RATE, os.path.join(folder, clip + ".wav"), "trim", "0", "2",
        "dcshift", "0.3")


def parted(at, seconds, hiss_dbfs=None, noise=-60):
    """A row whose takes have the voice parted `at` seconds into the shipped
    clip by `seconds` of room (a pause) or of hiss at `hiss_dbfs` RMS (a long
    unvoiced consonant, a slow "t-s"), in room tone at `noise` dBFS."""
    def row(folder, clip, work):
        said = audio.read(voice(clip, work)).samples[0]
        in_room_tone(folder, clip, work, with_pause(said, LEAD + at, seconds, hiss_dbfs), noise)
    return row


def with_pause(said, at, seconds, hiss_dbfs=None):
    """`said` parted `at` seconds in by `seconds` of silence, or of hiss at
    `hiss_dbfs` RMS."""
    gap = numpy.zeros(int(seconds * int(RATE)))
    if hiss_dbfs is not None:
        hiss = band_noise(len(gap), 2500, 7000, seed=5)
        gap = hiss * 10 ** (hiss_dbfs / 20) / numpy.sqrt(numpy.mean(hiss ** 2))
    cut = int(at * int(RATE))
    return numpy.concatenate([said[:cut], gap, said[cut:]])


def band_noise(count, low, high, seed):
    """`count` samples of white noise band-passed from `low` to `high` Hz."""
    return dsp.sosfilt(dsp.butter(4, (low, high), "bandpass", fs=int(RATE), output="sos"),
                       numpy.random.default_rng(seed).standard_normal(count))


def words_in(said):
    """`said` cut to its words: from where it first rises within 40 dB of
    its peak to where it last does."""
    loud = numpy.flatnonzero(numpy.abs(said) > numpy.max(numpy.abs(said)) / 100)
    return said[loud[0]:loud[-1] + 1]


def in_room_tone(folder, clip, work, said, noise=-60):
    """Writes the take of `clip`: `said` (samples at RATE, with LEAD and TAIL
    of silence round it, or not), in room tone at `noise` dBFS."""
    source = os.path.join(work, "said-%s.wav" % clip)
    audio.write(source, said, int(RATE))
    sox("-m", source, room(audio.read(source).seconds, noise, work),
        os.path.join(folder, clip + ".wav"))


def laid_out(*parts):
    """Samples: LEAD of silence, then each of `parts` (samples, or seconds of
    silence), then TAIL."""
    return numpy.concatenate([numpy.zeros(int(LEAD * int(RATE)))] +
                             [numpy.zeros(int(part * int(RATE))) if numpy.isscalar(part) else part
                              for part in parts] + [numpy.zeros(int(TAIL * int(RATE)))])


# The shipped 0033, "See you soon.", said as "See you... soon.": 0.45 s of the
# room between "you" and "soon".
paused = parted(0.66, 0.45, noise=-55)


def false_start(seconds, pause, keys=False):
    """A row whose takes begin with the shipped clip's first `seconds`,
    broken off, and after a `pause` the whole line: "Sel- Select your story";
    with `keys`, typed all through, 6 dB under the voice's peak."""
    def row(folder, clip, work):
        said = audio.read(voice(clip, work)).samples[0]
        lead = int(LEAD * int(RATE))
        said = numpy.concatenate([said[:lead + int(seconds * int(RATE))],
                                  numpy.zeros(int(pause * int(RATE))), said[lead:]])
        if keys:
            said += under_peak(typing(len(said) / int(RATE))[:len(said)], said, 6)
        in_room_tone(folder, clip, work, said)
    return row


def said_twice(pause, breath_dbfs, slowly=None):
    """A row whose takes hold the shipped clip's words twice, `pause` seconds
    apart, the second 1 dB softer, and a breath peaking at `breath_dbfs`
    filling the pause up to 20 ms before the second; `slowly`, (at,
    seconds), parts each as `parted` does, with a long "sss"."""
    def row(folder, clip, work):
        said = audio.read(voice(clip, work)).samples[0]
        if slowly:
            said = with_pause(said, LEAD + slowly[0], slowly[1], hiss_dbfs=-30)
        words = words_in(said)
        edge = int(0.02 * int(RATE))
        breath = band_noise(int(pause * int(RATE)) - 2 * edge, 300, 5000, seed=7)
        breath *= numpy.sin(numpy.linspace(0, numpy.pi, len(breath))) ** 2
        breath *= 10 ** (breath_dbfs / 20) / numpy.max(numpy.abs(breath))
        in_room_tone(folder, clip, work, laid_out(words, numpy.zeros(edge), breath,
                                                  numpy.zeros(edge), words * 10 ** (-1 / 20)))
    return row


def muttered(gap, under_peak_db):
    """A row whose takes hold the shipped clip's words and, `gap` seconds
    after them, a word muttered `under_peak_db` under them (another
    clip's)."""
    def row(folder, clip, work):
        words = words_in(audio.read(voice(clip, work)).samples[0])
        other = "0031" if clip == "0032" else "0032"
        mutter = words_in(audio.read(voice(other, work)).samples[0])
        in_room_tone(folder, clip, work,
                     laid_out(words, gap, under_peak(mutter, words, under_peak_db)))
    return row


def too_long(folder, clip, work):
    source = os.path.join(SHIPPED, clip + ".wav")
    sox(*([source] * 5), "-b", "24", "-r", RATE, os.path.join(folder, clip + ".wav"), "rate",
        "-h", RATE, "pad", LEAD, TAIL)


def too_short(folder, clip, work):
    sox(os.path.join(SHIPPED, clip + ".wav"), "-b", "24", "-r", RATE,
        os.path.join(folder, clip + ".wav"), "rate", "-h", RATE, "trim", "0.2", "0.2",
        "pad", LEAD, TAIL)


def too_slow(folder, clip, work):
    """The shipped clip said at 0.4 times its pace, with room around it: a
    voice too long for a clip, said once."""
    sox(os.path.join(SHIPPED, clip + ".wav"), "-b", "24", "-r", RATE,
        os.path.join(folder, clip + ".wav"), "tempo", "-s", "0.4", "rate", "-h", RATE,
        "pad", LEAD, TAIL)


def whispered(folder, clip, work):
    """The shipped clip whispered: its spectrum's shape over each 4 ms,
    too short to hold its harmonics, given random phases: breath shaped by
    the mouth, with no voice's pitch in it."""
    said = audio.read(voice(clip, work)).samples[0]
    _, _, spectra = dsp.stft(said, nperseg=192)
    phases = numpy.random.default_rng(int(clip)).uniform(0, 2 * numpy.pi, spectra.shape)
    _, breath = dsp.istft(numpy.abs(spectra) * numpy.exp(1j * phases), nperseg=192)
    audio.write(os.path.join(folder, clip + ".wav"),
                breath[:len(said)] * numpy.max(numpy.abs(said)) / numpy.max(numpy.abs(breath)),
                int(RATE))


def gated_tight(folder, clip, work):
    """A take a noise gate closed tight round its words: hiss at -40 dBFS
    RMS under the voice, kept only from its first to its last 10 ms within
    30 dB of its loudest; digital silence elsewhere."""
    said = audio.read(voice(clip, work)).samples[0]
    levels = meters.block_levels(said, int(RATE))
    loud = numpy.flatnonzero(levels >= numpy.max(levels) - 30)
    frame = int(meters.FRAME_SECONDS * int(RATE))
    gate = numpy.zeros(len(said))
    gate[loud[0] * frame:(loud[-1] + 1) * frame] = 1.0
    hiss = numpy.random.default_rng(int(clip)).standard_normal(len(said)) * 10 ** (-40 / 20)
    audio.write(os.path.join(folder, clip + ".wav"), (said + hiss) * gate, int(RATE))


def trimmed_tight(below_dbfs):
    """The shipped clip as an editor's silence trimming leaves it: cut where
    it first and last rises over `below_dbfs` below full scale."""
    def trim(folder, clip, work):
        sox(os.path.join(SHIPPED, clip + ".wav"), os.path.join(folder, clip + ".wav"), "silence",
            "1", "0.01", "-%sd" % below_dbfs, "reverse", "silence", "1", "0.01",
            "-%sd" % below_dbfs, "reverse")
    return trim


def dropped_out(folder, clip, work):
    """A take whose sound stops dead to digital silence for 20 ms, three
    times inside the line, as a dropped USB or wireless connection leaves
    it."""
    source = take(work, clip, work, noise=-60)
    said = audio.read(source).samples[0].copy()
    for at in (0.3, 0.45, 0.6):
        first = int((LEAD + at) * int(RATE))
        said[first:first + int(0.02 * int(RATE))] = 0.0
    audio.write(os.path.join(folder, clip + ".wav"), said, int(RATE))


class RefusedTakes(Takes):
    def test_each_bad_take_is_refused_by_name_and_nothing_is_written(self):
        rows = {
            "0019": (no_voice, "holds no voice"),
            "0022": (clean_row(effects=["gain", "14", "gain", "-7"]),
                     "clipped: %s samples stand flat at its peak of -7.0 dBFS: record it again "
                     "with the input level lower"),
            "0030": (too_long, "attempts at the line ("),
            "0031": (too_short, "holds a voice of only "),
            "0032": (clean_row(noise=-20), "has room noise too loud to clean"),
            "0033": (dc_only, "holds no voice"),
        }
        self.lay_out({clip: fault for clip, (fault, _) in rows.items()})
        os.makedirs(self.out)
        kept = os.path.join(self.out, "0019.wav")
        shutil.copy(os.path.join(SHIPPED, "0019.wav"), kept)
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for clip, (_, message) in rows.items():
            with self.subTest(clip=clip):
                line = self.the_refusal(result, clip)
                before, _, after = message.partition("%s")
                self.assertIn(before, line)
                self.assertIn(after, line)
        self.assertIn("nothing written to %s" % self.out, result.stderr)
        self.assertEqual(os.listdir(self.out), ["0019.wav"])
        with open(kept, "rb") as now, open(os.path.join(SHIPPED, "0019.wav"), "rb") as then:
            self.assertEqual(now.read(), then.read())

    def the_refusal(self, result, clip):
        """The one line of `result` that refuses `clip`'s take."""
        lines = [text for text in result.stderr.splitlines()
                 if text.startswith("make_clips.py: refused %s: " % clip)]
        self.assertEqual(len(lines), 1, result.stderr)
        return lines[0]

    def test_a_buzz_as_loud_as_the_voice_is_refused_naming_it(self):
        # Nothing stands out of a buzz whose peak lies 6 dB under the
        # voice's: it was refused as a take with no voice, its microphone
        # off, where 50 or 60 Hz alone has no line to fit and take out. A
        # take of the buzz alone (0033) holds no voice indeed.
        def buzz_alone(folder, clip, work):
            buzz = wandering_buzz(60.0)(2.5)
            audio.write(os.path.join(folder, clip + ".wav"), 0.1 * buzz / numpy.max(buzz),
                        int(RATE))
        self.lay_out({clip: buzz_alone if clip == "0033" else in_the_room(wandering_buzz(hertz), 6)
                      for clip, hertz in zip(CLIPS, (50.0, 60.0) * 3)})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for clip, hertz in zip(CLIPS, (50, 60) * 3):
            with self.subTest(clip=clip):
                line = self.the_refusal(result, clip)
                self.assertRegex(line, r"hum at %d Hz(,| that) .*cannot be removed" % hertz)
                if clip == "0033":
                    self.assertIn("holds no voice", line)
                    self.assertIn("check that the microphone is on", line)

    def test_a_line_too_long_for_a_clip_is_refused_as_too_long(self):
        self.lay_out({clip: too_slow if clip == "0022" else clean_row() for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertRegex(result.stderr, r"refused 0022: .* gives a 3\.\d\d s clip \(a voice of "
                         r"2\.\d\d s and its margins\); a clip lasts 0\.3 to 3\.0 s: record the "
                         r"line again, quicker")
        self.assertEqual(len(re.findall(r"^make_clips.py: refused", result.stderr, re.M)), 1,
                         result.stderr)

    def assert_each_refused(self, fault, cause):
        """Runs the maker on `fault`'s take of every clip, and holds each
        clip's refusal to the regular expression `cause`; the run."""
        self.lay_out({clip: fault for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for clip in CLIPS:
            with self.subTest(clip=clip):
                self.assertRegex(result.stderr, r"refused %s: .* %s" % (clip, cause))
        return result

    def test_a_take_that_drops_out_is_refused_for_it(self):
        self.assert_each_refused(dropped_out, r"drops out: its sound stops dead, to digital "
                                 r"silence, for 20 ms in [1-3] places? inside the line")

    def test_a_whispered_line_is_refused_as_unvoiced_not_as_a_muted_microphone(self):
        # With a faint hum under it too: fitted to the whole take, the hum
        # took the whisper's sound for its own, and what was left buzzed.
        # Under a hum as loud as it, the hum comes out 30 dB and more: what
        # is left of it does not buzz.
        for fault in (whispered, humming(whispered, 40), humming(whispered, 6)):
            result = self.assert_each_refused(
                fault, r"holds no voice: it holds sound \d+ dB over its room, but hardly any of "
                       r"it voiced \(a whisper, or a noise\): say the line aloud")
            self.assertNotIn("microphone", result.stderr)

    def test_a_take_gated_tight_round_its_words_is_refused_for_too_little_room(self):
        # Only its words sound, so their quietest windows passed for the room,
        # and "room noise too loud" sent the modder to a quieter room.
        self.lay_out({clip: gated_tight for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        refusals = re.findall(r"^make_clips.py: refused .*$", result.stderr, re.M)
        self.assertTrue(refusals, result.stderr)
        for refusal in refusals:
            with self.subTest(refusal=refusal):
                self.assertIn("leaves too little room beside its line to measure its noise: "
                              "under 0.2 s of the room clear of the line is not digital "
                              "silence", refusal)

    def test_takes_trimmed_to_their_words_are_refused_for_their_cut(self):
        # With no room left, the room was guessed inside the voice: takes were
        # refused as holding no voice, or only a syllable of it.
        for below in ("30", "40"):
            with self.subTest(trimmed_at="-%s dBFS" % below):
                self.lay_out({clip: trimmed_tight(below) for clip in CLIPS})
                result = make_clips("--from", self.takes, "--out", self.out)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                refusals = re.findall(r"^make_clips.py: refused .*$", result.stderr, re.M)
                self.assertEqual(len(refusals), len(CLIPS), result.stderr)
                for refusal in refusals:
                    self.assertRegex(refusal, r"starts and ends inside the line: leave half a "
                                     r"second of room|leaves too little room beside its line.* "
                                     r"with half a second of room before and after the line")

    def test_a_take_cut_to_its_words_under_a_loud_tone_is_refused_for_its_cut(self):
        # A lone tone at a harmonic of the mains, as loud as the voice, is
        # found in the take's quiet; with no room beside the line, the tone
        # had none to be fitted to there, and the fit raised.
        def cut_humming(folder, clip, work):
            in_the_room(tone(150.0), 6)(folder, clip, work)
            path = os.path.join(folder, clip + ".wav")
            said = audio.read(path).samples[0]
            audio.write(path, said[int((LEAD + 0.1) * int(RATE)):int((LEAD + 0.6) * int(RATE))],
                        int(RATE))
        self.assert_each_refused(cut_humming, r"starts and ends inside the line: leave half a "
                                              r"second of room")

    def test_a_clip_left_breaking_a_rule_is_refused_without_sending_the_modder_back(self):
        # The clip rules' remedies ("make the clip again with make_clips.py")
        # are the cleaning's own. Where the cleaning leaves a rule broken (a
        # boosted bass's room read as hum), the refusal asks for another take.
        take(self.takes, "0019", self.work, noise=-45)
        written = cleaning.as_written

        def humming(cleaned):
            cleaned, measures = written(cleaned)
            return cleaned, dataclasses.replace(measures, hum=measures.loudness - 40,
                                                hum_hz=50.0)
        with mock.patch.object(cleaning, "as_written", humming):
            made = making.make(making.Job("0019", "Welcome back.",
                                          os.path.join(self.takes, "0019.wav")))
        self.assertIsInstance(made, making.Refused)
        self.assertRegex(made.message, r"makes a clip that breaks the clip rules, which the "
                         r"cleaning could not mend: hum: hum at 50 Hz, 40 dB under its loudness "
                         r"\(at least 45\): record it again$")

    def test_a_line_parted_by_a_long_pause_is_refused_naming_the_pause(self):
        # Its two pieces are as loud and about as long as two attempts would
        # be: the refusal gives both readings, and the pause.
        self.lay_out({clip: paused if clip == "0033" else copy_shipped for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertRegex(result.stderr, r"refused 0033: .* \(\d\.\d\d-\d\.\d\d s and "
                         r"\d\.\d\d-\d\.\d\d s, 0\.4\d s apart\), or one line parted by a "
                         r"pause that long: .* or say the line again without pausing")
        self.assertFalse(os.path.exists(self.out))

    def test_two_attempts_a_breath_runs_between_are_refused_as_two(self):
        # The breath joins their sounds, as a slow speaker's "sh" joins the
        # syllables of one word; they are told apart by sounding alike.
        # A slow speaker's "See you sssoon." said twice was written as one
        # clip: each stretch was asked only whether it was the one before it
        # said again. The times given ran over the breath: "0.04 s apart".
        rows = {"0022": (0.25, -20), "0032": (0.3, -26), "0019": (0.3, -20),
                "0033": (0.2, -20, (0.66, 0.25))}
        self.lay_out({clip: said_twice(*rows[clip]) if clip in rows else copy_shipped
                      for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for clip, (pause, *_) in rows.items():
            with self.subTest(clip=clip):
                apart = re.search(r"refused %s: .* holds 2 attempts at the line "
                                  r"\(\d\.\d\d-\d\.\d\d s and \d\.\d\d-\d\.\d\d s, (\d\.\d\d) s "
                                  r"apart\)" % clip, result.stderr)
                self.assertIsNotNone(apart, result.stderr)
                # The breath is neither attempt's.
                self.assertGreaterEqual(float(apart[1]), pause - 0.1)
        self.assertFalse(os.path.exists(self.out))

    def test_a_word_a_pause_parts_from_the_line_is_refused_naming_it(self):
        # Shorter than an attempt, the word was left out of the clip: "Welcome
        # ... back." became "back.". A false start reads the same; keys typed
        # in its pause are no sound that joins it to the line.
        rows = {"0019": parted(0.45, 0.25), "0031": parted(0.54, 0.22),
                "0022": false_start(0.55, 0.5), "0033": false_start(0.45, 0.4),
                "0030": false_start(0.4, 0.5, keys=True)}
        self.lay_out({clip: rows.get(clip, copy_shipped) for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for clip, where in (("0019", "before"), ("0031", "after"), ("0022", "before"),
                            ("0033", "before"), ("0030", "before")):
            with self.subTest(clip=clip):
                self.assertRegex(result.stderr, r"refused %s: .* holds a voiced sound at "
                                 r"\d\.\d\d-\d\.\d\d s, as loud as the line and 0\.\d\d s %s it: a "
                                 r"word of the line parted from the rest by a pause, or a false "
                                 r"start: say the line again without pausing, or cut what is not "
                                 r"the line" % (clip, where))
        self.assertFalse(os.path.exists(self.out))

    def test_a_take_bent_round_is_refused_as_clipped_at_its_own_rate(self):
        # Soft clipping leaves no top flat or level; it is undone, and told,
        # on the samples it bent, whatever rate the take was saved at.
        rates = dict(zip(CLIPS, (8000, 22050, 44100)))
        self.lay_out({clip: bent_at(rates[clip]) if clip in rates else copy_shipped
                      for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for clip in rates:
            with self.subTest(rate=rates[clip]):
                self.assertRegex(result.stderr, r"refused %s: .*clipped: its loud tops are bent "
                                 r"round" % clip)
        self.assertFalse(os.path.exists(self.out))

    def test_a_take_through_a_lopsided_stage_is_refused_as_clipped(self):
        self.lay_out({clip: bent_at(44100, overdriven_stage) if clip == "0030" else copy_shipped
                      for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertRegex(result.stderr, r"refused 0030: .*clipped: its loud tops are bent round")
        self.assertFalse(os.path.exists(self.out))


def copy_shipped(folder, clip, work):
    """The shipped clip itself, as a take: clean, at 44.1 kHz."""
    shutil.copy(os.path.join(SHIPPED, clip + ".wav"), os.path.join(folder, clip + ".wav"))


class Inputs(Takes):
    def lay_out_shipped(self):
        self.lay_out({clip: copy_shipped for clip in CLIPS})

    def test_only_audio_files_named_by_the_clip_are_takes(self):
        self.lay_out_shipped()
        strays = ["0019.wav.bak", "0022 take 2.wav", "0030.txt", "notes.txt"]
        for name in strays:
            with open(os.path.join(self.takes, name), "w") as stray:
                stray.write("not a take\n")
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assert_clean(result)
        for clip, name in zip(CLIPS, strays[:3]):
            with self.subTest(name=name):
                self.assertIn("note: %s: ignored %s: a take of %s is named %s.wav" % (
                    clip, name, clip, clip), result.stdout)
        self.assertNotIn("notes.txt", result.stdout)

    def test_takes_a_voice_recorder_saves_are_read(self):
        # Windows's Voice Recorder and an iPhone's save AAC in .m4a, many an
        # Android recorder Opus, Windows's older Sound Recorder WMA, a
        # browser's recorder WebM.
        saved = dict(zip(CLIPS, (("m4a", "aac"), ("opus", "libopus"), ("wma", "wmav2"),
                                 ("webm", "libopus"), ("m4a", "aac"), ("opus", "libopus"))))
        # A room's hiss, at a recorder's bit rate: takes of some 100 kB, an
        # MP4 one with its index after its audio.
        for clip, (extension, codec) in saved.items():
            recorded = take(self.work, clip, self.work, noise=-50)
            subprocess.run([shutil.which("ffmpeg"), "-v", "error", "-i", recorded, "-c:a", codec,
                            "-b:a", "256k", os.path.join(self.takes, "%s.%s" % (clip, extension))],
                           check=True)
        self.assert_clean(make_clips("--from", self.takes, "--out", self.out))

    def test_unreadable_doubled_or_cut_takes_are_refused_with_the_reason(self):
        self.lay_out_shipped()
        audio.write(os.path.join(self.takes, "0019.wav"), numpy.zeros(0))  # a header, no sound
        with open(os.path.join(self.takes, "0022.wav"), "w") as text:
            text.write("not a take\n")
        with open(os.path.join(self.takes, "0030.wav"), "wb"):
            pass
        copy_shipped(self.takes, "0031", self.work)
        shutil.copy(os.path.join(self.takes, "0031.wav"), os.path.join(self.takes, "0031.flac"))
        os.remove(os.path.join(self.takes, "0032.wav"))
        trimmed_tight("30")(self.takes, "0033", self.work)
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stderr)
        cases = {
            "0019": "ffmpeg finds no sound in %s: it holds none"
                    % os.path.join(self.takes, "0019.wav"),
            "0022": "ffmpeg cannot read %s: " % os.path.join(self.takes, "0022.wav"),
            "0030": "ffmpeg cannot read %s: " % os.path.join(self.takes, "0030.wav"),
            "0031": "more than one take in %s (0031.flac, 0031.wav): keep one" % self.takes,
            "0032": "no take of \"Here we go!\" in %s: expected 0032.wav, 0032.flac" % self.takes,
            "0033": "%s starts and ends inside the line: leave half a second of room before "
                    "and after it" % os.path.join(self.takes, "0033.wav"),
        }
        for clip, message in cases.items():
            with self.subTest(clip=clip):
                self.assertIn("make_clips.py: refused %s: %s" % (clip, message), result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        self.assertNotIn("Warning", result.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_a_take_of_a_few_samples_is_refused_as_too_short(self):
        # Shorter than the filters pad a sound's ends by; in stereo, shorter
        # than the 10 ms its channels are compared in.
        self.lay_out_shipped()
        few = os.path.join(self.work, "few.wav")
        audio.write(few, 0.3 * numpy.sin(numpy.arange(16)))
        shutil.copy(few, os.path.join(self.takes, "0032.wav"))
        sox("-M", few, few, os.path.join(self.takes, "0033.wav"))
        result = make_clips("--from", self.takes, "--out", self.out)
        self.assertEqual(result.returncode, 1, result.stderr)
        for clip in ("0032", "0033"):
            self.assertIn("refused %s: %s is too short to hold a line"
                          % (clip, os.path.join(self.takes, clip + ".wav")), result.stderr)
        self.assertNotIn("Traceback", result.stderr)

    def test_paths_that_look_like_options_or_hold_odd_characters(self):
        # Printed on a Windows console's code page (cp1252), which has no Ω:
        # the path comes out escaped, and the run that landed still succeeds.
        console = dict(os.environ, PYTHONIOENCODING="cp1252")
        for name in ("-takes", "take's $(touch x) `y` & z", "Stimme Ü Ω"):
            with self.subTest(name=name):
                takes = os.path.join(self.temp.name, name)
                os.makedirs(takes)
                for clip in CLIPS:
                    copy_shipped(takes, clip, self.work)
                out = "-" + name + "-clips"
                result = subprocess.run([sys.executable, MAKE_CLIPS, "--from", takes, "--out",
                                         "./" + out if name.startswith("-") else out],
                                        cwd=self.temp.name, capture_output=True, text=True,
                                        encoding="cp1252", errors="replace", env=console,
                                        timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                if "Ω" in name:
                    self.assertIn("Stimme Ü \\u03a9", result.stdout)
                self.assertEqual(sorted(os.listdir(os.path.join(self.temp.name, out))),
                                 [clip + ".wav" for clip in CLIPS])
                self.assertFalse(os.path.exists(os.path.join(self.temp.name, "x")))

    def test_a_report_that_nobody_reads_to_the_end_still_lands_the_clips(self):
        # As through `| head -1`: the pipe shuts after the first line.
        self.lay_out_shipped()
        run = subprocess.Popen([sys.executable, MAKE_CLIPS, "--from", self.takes, "--out",
                                self.out], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        run.stdout.readline()
        run.stdout.close()
        with run.stderr:
            errors = run.stderr.read().decode()
        self.assertEqual(run.wait(timeout=300), 0, errors)
        self.assertEqual(errors, "")
        self.assertEqual(sorted(os.listdir(self.out)), [clip + ".wav" for clip in CLIPS])


class Landing(unittest.TestCase):
    """The six clips land in --out together: a move that fails partway puts
    back what was there, and where even that fails, says where the old clips
    are and keeps them."""

    def land_failing(self, fails_from, restore_fails=False,
                     failure=OSError(28, "No space left on device")):
        """Runs land() with the new clips' renames failing from the
        `fails_from`th on (and, with `restore_fails`, every rename back);
        (what it raised, --out's files before, after)."""
        temp = tempfile.TemporaryDirectory()
        self.addCleanup(temp.cleanup)
        out = os.path.join(temp.name, "out")
        os.makedirs(out)
        for name in [clip + ".wav" for clip in CLIPS[:3]] + ["notes.txt"]:
            with open(os.path.join(out, name), "wb") as old:
                old.write(b"old " + name.encode())
        made = [(clip + ".wav", numpy.full(441, 0.01 * (n + 1))) for n, clip in enumerate(CLIPS)]
        before = folder_files(out)
        renames = []

        def failing_replace(source, target):
            into_out = os.path.dirname(target) == out
            if into_out and os.path.basename(os.path.dirname(source)) != "replaced":
                renames.append(target)
                if len(renames) >= fails_from:
                    raise failure
            elif into_out and restore_fails:
                raise OSError(13, "Permission denied")
            return original(source, target)

        original, landing.os.replace = landing.os.replace, failing_replace
        try:
            with self.assertRaises((type(failure), landing.LandingError)) as raised:
                landing.land(made, out)
        finally:
            landing.os.replace = original
        return raised.exception, before, folder_files(out), out

    def test_a_failed_move_leaves_the_folder_as_it_was(self):
        for fails_from in (1, 4, 6):
            with self.subTest(fails_from=fails_from):
                error, before, after, _ = self.land_failing(fails_from)
                self.assertIsInstance(error, OSError)
                self.assertEqual(after, before)

    def test_an_interrupted_landing_is_finished_by_the_next_run(self):
        # A run killed after its third rename, with no chance to put back.
        _, before, mixed, out = self.land_failing(3, failure=SystemExit(9))
        self.assertNotEqual(mixed, before)
        self.assertIn("finished moving in", landing.recover(out))
        self.assertEqual(sorted(os.listdir(out)), sorted([clip + ".wav" for clip in CLIPS]
                                                         + ["notes.txt"]))
        for n, clip in enumerate(CLIPS):
            self.assertAlmostEqual(float(mono(os.path.join(out, clip + ".wav"))[0]),
                                   0.01 * (n + 1), places=3)

    def test_a_failed_restore_keeps_the_old_clips_and_says_where(self):
        error, _, _, out = self.land_failing(4, restore_fails=True)
        self.assertIsInstance(error, landing.LandingError)
        kept = re.search(r"those are in (\S+)$", str(error)).group(1)
        self.assertEqual(os.path.dirname(os.path.dirname(kept)), out)
        self.assertEqual(sorted(os.listdir(kept)), [clip + ".wav" for clip in CLIPS[:3]])


def folder_files(folder):
    """{name: bytes} of the files directly in `folder`."""
    files = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as file:
                files[name] = file.read()
    return files


class Usage(unittest.TestCase):
    # What make_clips.py says to each command line it cannot serve: a row
    # each, its arguments (TEMP a scratch folder, OUT a clips folder not yet
    # in it), its exit status and its line. Status 2 is argparse's, whose
    # message follows "error: " and the usage.
    CASES = {
        "no arguments": ([], 2, "error: say where the clips go, with --out FOLDER"),
        "unknown option": (["--bogus", "--out", "OUT"], 2,
                           "error: unrecognized arguments: --bogus"),
        "option without its value": (["--out"], 2, "error: argument --out: expected one argument"),
        "unknown voice": (["--voice", "nobody", "--out", "OUT"], 2,
                          "error: argument --voice: invalid choice: 'nobody'"),
        "voice with recordings": (["--from", "TEMP", "--voice", "hts", "--out", "OUT"], 2,
                                  "error: --voice is for speech, not with --from"),
        "no folder of takes": (["--from", "TEMP/none", "--out", "TEMP"], 1,
                               "no folder of recordings at TEMP/none"),
        "takes and clips in one folder": (["--from", "TEMP", "--out", "TEMP/."], 1,
                                          "--from and --out are the same folder"),
        "--out a file": (["--from", "TEMP", "--out", "TEMP/notes.txt"], 1,
                         "--out TEMP/notes.txt is a file, not a folder"),
        "--from a take": (["--from", "TEMP/notes.txt", "--out", "OUT"], 1,
                          "--from TEMP/notes.txt is a file, not a folder: give the folder that "
                          "holds the takes"),
    }

    def test_command_lines_that_cannot_serve_are_refused_and_leave_nothing(self):
        for name, (args, status, message) in self.CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as temp:
                with open(os.path.join(temp, "notes.txt"), "w") as notes:
                    notes.write("not a folder\n")

                def placed(text):
                    return text.replace("OUT", os.path.join(temp, "clips")).replace("TEMP", temp)

                result = make_clips(*[placed(arg) for arg in args])
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn("make_clips.py: " + placed(message), result.stderr)
                self.assertEqual("usage: make_clips.py --from RECORDINGS --out FOLDER"
                                 in result.stderr, status == 2, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertEqual(os.listdir(temp), ["notes.txt"])

    def test_help_prints_the_usage(self):
        result = make_clips("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("usage: make_clips.py --from"), result.stdout)


class Recognizer(Takes):
    """On noisy takes the recognizer hears at least as many phrases in the
    clips as in the raw takes; --listen says what it heard."""

    def test_cleaning_costs_the_recognizer_no_phrase(self):
        table = {clip.number: clip.phrase for clip in read_clips()}
        self.lay_out({clip: clean_row(noise=-35) for clip in CLIPS})
        result = make_clips("--from", self.takes, "--out", self.out, "--listen")
        self.assert_clean(result)
        raw_right = made_right = 0
        for clip in CLIPS:
            raw = os.path.join(self.takes, clip + ".wav")
            made = os.path.join(self.out, clip + ".wav")
            raw_heard = listening.listen(mono(raw), loudness(raw), self.work)
            made_heard = listening.listen(mono(made), loudness(made), self.work)
            print("%s: raw take heard \"%s\", clip heard \"%s\"" % (clip, raw_heard, made_heard))
            raw_right += words(raw_heard) == ["heard"] + words(table[clip])
            made_right += words(made_heard) == ["heard"] + words(table[clip])
            self.assertIn("%s: %s (the phrase: \"%s\")" % (clip, made_heard, table[clip]),
                          result.stdout)
        self.assertGreaterEqual(made_right, raw_right)
        # The clean voice is heard: a floor, so that none heard of none passes.
        self.assertGreaterEqual(made_right, RECOGNIZER_FLOOR)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--recognizer", action="store_true",
                        help="run the recognizer's test instead of the others")
    run_tests(parser, lambda args: "Recognizer" if args.recognizer else
              ["CleanTakes", "RefusedTakes", "Inputs", "Landing", "Usage"])


if __name__ == "__main__":
    main()
