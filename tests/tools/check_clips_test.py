"""tools/check_clips.py as a modder runs it on clips made elsewhere: the
shipped clips keep every rule; a clip that clipped (flat, rounded by a
resampler, in quiet or under hiss, or bent round by a soft clipper), a gated
clip with hiss beside its digital silence, a clip with mains hum, a clip too
long and a clip too loud each break the rule named, in one line, and the
exit status says so; a DC offset is no noise floor, and an echo ringing at a
multiple of the mains no hum; a clip under 0.4 s is measured; clips named
in capitals are found, and so are paths a Windows console cannot show; a
file it cannot read is one line too, and a wrong command line gets the
usage.

  check_clips_test.py
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy
from scipy import signal as dsp

from script_main import run_tests
from mod_layout import CLIP_FOLDER, CLIPS, ROOT
from clips import audio, meters  # lives beside the clip maker, in tools/

CHECK = os.path.join(ROOT, "tools", "check_clips.py")
SHIPPED = os.path.join(ROOT, "mod", *CLIP_FOLDER)


def check(*arguments, console="utf-8"):
    """The checker's run, printing on a console of the code page `console`."""
    return subprocess.run([sys.executable, CHECK] + list(arguments), capture_output=True,
                          text=True, encoding=console, errors="replace", timeout=120,
                          env=dict(os.environ, PYTHONIOENCODING=console))


def shipped(clip="0022"):
    return audio.read(os.path.join(SHIPPED, clip + ".wav")).samples[0]


def hissy_gated(x):
    """Digital silence around the words, and hiss under them."""
    hiss = numpy.random.default_rng(1).standard_normal(len(x)) * 10 ** (-40 / 20)
    sounding = numpy.abs(x) > 10 ** (-40 / 20)
    gate = numpy.zeros(len(x))
    first, last = numpy.flatnonzero(sounding)[[0, -1]]
    gate[first:last] = 1.0
    return (x + hiss) * gate


def clipped_then_resampled(x):
    """Clipped at 48 kHz, then resampled to the clips' rate: flat tops that
    the resampler rounds, so that no two samples of them are equal."""
    at_48k = dsp.resample_poly(x, 48000, audio.RATE)
    return dsp.resample_poly(numpy.clip(at_48k * 4, -0.5, 0.5), audio.RATE, 48000)[:len(x)]


def clipped_then_resampled_in_hiss(x):
    """As clipped_then_resampled, under white hiss at -52 dBFS: enough to
    break every level top up (none of them stands level as it is), under the
    noise floor's limit all the same."""
    hiss = numpy.random.default_rng(1).standard_normal(len(x)) * 10 ** (-52 / 20)
    return clipped_then_resampled(x) + hiss


def soft_clipped(x):
    """Through a soft clipper, tanh(1.3 x) with x the clip over its peak:
    tops bent round, none flat or level."""
    peak = numpy.max(numpy.abs(x))
    return numpy.tanh(1.3 * x / peak) * peak


def with_hum(x, dbfs=-55):
    """Mains hum at 60 Hz and two harmonics, at -55 dBFS: under the noise
    floor's limit, but only 38 dB under the clip's loudness."""
    t = numpy.arange(len(x)) / audio.RATE
    hum = sum(numpy.sin(2 * numpy.pi * 60 * k * t) / k for k in (1, 2, 3))
    return x + hum / numpy.sqrt(numpy.mean(hum ** 2)) * 10 ** (dbfs / 20)


def margins(x):
    """(first, last) sample of the words: the 10 ms within 30 dB of the
    loudest."""
    frame = int(meters.FRAME_SECONDS * audio.RATE)
    levels = meters.block_levels(x, audio.RATE)
    loud = numpy.flatnonzero(levels > numpy.max(levels) - 30)
    return loud[0] * frame, (loud[-1] + 1) * frame


def silent_lead(x):
    """The room before the words cut to digital silence, as an editor's."""
    first, _ = margins(x)
    return numpy.concatenate([numpy.zeros(first), x[first:]])


def margins_down(x):
    """The room before and after the words turned 20 dB down, as the maker's
    pauses are."""
    first, last = margins(x)
    return numpy.concatenate([x[:first] * 0.1, x[first:last], x[last:] * 0.1])


def echoing(x):
    """The last word's echo, as a room rings on after it: the voice's pitch
    (240 Hz, four times the mains) and its harmonics, from 26 dB under full
    scale, dying away as in a room of RT60 0.5 s."""
    _, end = margins(x)
    t = numpy.arange(len(x) - end) / audio.RATE
    ring = sum(numpy.sin(2 * numpy.pi * 240 * k * t) / k for k in range(1, 6))
    ring *= numpy.exp(-6.91 * t / 0.5) * 10 ** (-26 / 20) / numpy.max(numpy.abs(ring))
    return numpy.concatenate([x[:end], x[end:] + ring])


class Checker(unittest.TestCase):
    def test_the_shipped_clips_keep_every_rule(self):
        result = check(SHIPPED)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("check_clips.py: 6 of 6 clips keep the clip rules", result.stdout)
        figures = [text for text in result.stdout.splitlines() if " LUFS" in text]
        self.assertEqual(len(figures), len(CLIPS), result.stdout)

    def test_each_fault_breaks_its_rule(self):
        # Each fault, the rule it breaks and what the words must show.
        rows = {
            "clipped": (lambda x: numpy.clip(x * 4, -0.5, 0.5), "clipping", "stand flat"),
            "clipped, then resampled": (clipped_then_resampled, "clipping", "stand level"),
            "clipped, then resampled, in hiss": (clipped_then_resampled_in_hiss, "clipping",
                                                 "stand level"),
            "soft-clipped": (soft_clipped, "clipping", "bent round"),
            "hissy-gated": (hissy_gated, "noise floor", "noise floor"),
            "hum": (with_hum, "hum", "hum at 60 Hz"),
            # Hum is told from an echo by the pause before the words: one
            # silenced, or turned down with the pause after, tells nothing.
            "hum, after a silent lead": (lambda x: silent_lead(with_hum(x)), "hum",
                                         "hum at 60 Hz"),
            "hum, its room turned down": (lambda x: margins_down(with_hum(x, -45)), "hum",
                                          "hum at 60 Hz"),
            "too long": (lambda x: numpy.concatenate([x] * 3), "length", "s long"),
            # Shorter than a filter pads its ends by.
            "a few samples": (lambda x: x[20000:20005], "length", "0.00 s long"),
            "too loud": (lambda x: x * 1.6, "loudness", "LUFS"),
        }
        with tempfile.TemporaryDirectory() as temp:
            for name, (fault, rule, words) in rows.items():
                with self.subTest(fault=name):
                    path = os.path.join(temp, name + ".wav")
                    audio.write(path, numpy.clip(fault(shipped()), -1, 1))
                    result = check(path)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    broken = [text for text in result.stdout.splitlines()
                              if text.startswith("broken: ")]
                    ours = [text for text in broken
                            if text.startswith("broken: %s: %s: " % (path, rule))]
                    self.assertEqual(len(ours), 1, result.stdout)
                    self.assertIn(words, ours[0])

    def test_an_echo_ringing_at_a_mains_multiple_is_no_hum(self):
        # Fitted to the clip's pauses, the ring read as hum at 60 Hz; mains
        # hum is in the pause before the words too, and an echo never is.
        with tempfile.TemporaryDirectory() as temp:
            path = os.path.join(temp, "0019.wav")
            audio.write(path, echoing(shipped("0019")))
            result = check(path)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_dc_offset_is_no_noise_floor(self):
        # Counted as noise too, it sent the modder to quiet a quiet room. A
        # clip clipped harder on one side has a mean off zero with no offset
        # in its quiet: its noise floor is its quiet's all the same. A gate's
        # silence moved off zero is still no floor: the hiss beside it is.
        rows = {"offset": (lambda x: x + 0.02, ["DC offset"]),
                "clipped lopsided": (lambda x: numpy.clip(x * 4, -0.5, 0.5),
                                     ["loudness", "clipping", "DC offset"]),
                "hissy-gated, offset": (lambda x: hissy_gated(x) + 0.02,
                                        ["noise floor", "DC offset"])}
        with tempfile.TemporaryDirectory() as temp:
            for name, (fault, rules) in rows.items():
                with self.subTest(fault=name):
                    path = os.path.join(temp, name + ".wav")
                    audio.write(path, fault(shipped()))
                    result = check(path)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    broken = [text.split(": ")[2] for text in result.stdout.splitlines()
                              if text.startswith("broken: ")]
                    self.assertEqual(broken, rules, result.stdout)

    def test_a_clip_shorter_than_a_loudness_block_is_measured(self):
        # The meter gates 0.4 s blocks; a shorter clip read as its floor,
        # -70 LUFS. A 1 kHz tone at 0.1 of full scale is -23.0 LUFS.
        with tempfile.TemporaryDirectory() as temp:
            path = os.path.join(temp, "tone.wav")
            audio.write(path, 0.1 * numpy.sin(2 * numpy.pi * 1000 * numpy.arange(
                int(0.35 * audio.RATE)) / audio.RATE))
            result = check(path)
            self.assertIn("loudness -23.0 LUFS", result.stdout)

    def test_a_folder_of_clips_named_in_capitals_is_read(self):
        # Windows, where the game runs, finds 0019.WAV as 0019.wav.
        with tempfile.TemporaryDirectory() as temp:
            for clip in CLIPS:
                shutil.copy(os.path.join(SHIPPED, clip + ".wav"), os.path.join(temp, clip + ".WAV"))
            result = check(temp)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("check_clips.py: 6 of 6 clips keep the clip rules", result.stdout)

    def test_a_folder_named_outside_the_console_s_code_page_is_checked(self):
        # A Windows console's cp1252 has no Ω: printing the path raised.
        with tempfile.TemporaryDirectory() as temp:
            folder = os.path.join(temp, "Stimme Ü Ω")
            shutil.copytree(SHIPPED, folder)
            result = check(folder, console="cp1252")
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("Stimme Ü \\u03a9", result.stdout)
            self.assertIn("check_clips.py: 6 of 6 clips keep the clip rules", result.stdout)

    def test_an_unreadable_file_is_one_line(self):
        with tempfile.TemporaryDirectory() as temp:
            text = os.path.join(temp, "0019.wav")
            with open(text, "w") as file:
                file.write("not a sound\n")
            result = check(text)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
            self.assertIn("ffmpeg cannot read %s" % text, result.stderr)

    def test_a_wrong_command_line_prints_the_usage(self):
        for arguments in ((), ("--mod",), ("--bogus",), (SHIPPED, SHIPPED)):
            with self.subTest(arguments=arguments):
                result = check(*arguments)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertIn("usage: check_clips.py", result.stderr)


def main():
    run_tests(argparse.ArgumentParser())


if __name__ == "__main__":
    main()
