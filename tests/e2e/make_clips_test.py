"""tools/make-clips.sh --from, as a modder uses it: recordings made from the
shipped clips as a microphone might give them (48 kHz stereo 24-bit, loud,
with silence around the voice; one as float WAV, one as FLAC) come out as six
clips that pass the clip test's limits; and its errors say what is wrong and
leave nothing behind.

  make_clips_test.py [--sox PROGRAM]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

from mod_layout import CLIPS, ROOT
from script_main import run_tests

ARGS = None
MAKE_CLIPS = os.path.join(ROOT, "tools", "make-clips.sh")
CLIPS_TEST = os.path.join(ROOT, "tests", "e2e", "clips_test.py")
SHIPPED = os.path.join(ROOT, "mod", "extra", "menu_maria")
# sox output options for each recording; the rest are 24-bit PCM, which sox
# writes as WAVE_FORMAT_EXTENSIBLE.
ENCODINGS = {"0019": ["-e", "floating-point", "-b", "32"], "0022": ["-t", "flac", "-b", "24"]}


def make_recording(folder, clip, **changes):
    """A recording of `clip` from the shipped one: 48 kHz stereo, peaking at
    full scale, with silence before and after. `gain` (dB) and `name`
    override those."""
    name = changes.get("name", clip + (".flac" if clip == "0022" else ".wav"))
    path = os.path.join(folder, name)
    encoding = ENCODINGS.get(clip, ["-b", "24"])
    subprocess.run([ARGS.sox, "-R", os.path.join(SHIPPED, clip + ".wav"), "-r", "48000", "-c", "2"]
                   + encoding + [path, "rate", "-h", "48000", "gain", "-n",
                                 str(changes.get("gain", 0)), "pad", "0.8", "1.2"], check=True)
    return path


def make_clips(*args):
    return subprocess.run([MAKE_CLIPS] + list(args), capture_output=True, text=True, timeout=300)


class FromRecordings(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.recordings = os.path.join(self.temp.name, "recordings")
        self.out = os.path.join(self.temp.name, "clips")
        os.makedirs(self.recordings)
        for clip in CLIPS:
            make_recording(self.recordings, clip)

    def tearDown(self):
        self.temp.cleanup()

    def test_clips_meet_the_limits_of_the_shipped_ones(self):
        result = make_clips("--from", self.recordings, "--out", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.out)), [clip + ".wav" for clip in CLIPS])
        limits = subprocess.run([sys.executable, CLIPS_TEST, "--folder", self.out],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(limits.returncode, 0, limits.stderr)

    def test_faulty_recordings_are_named_and_nothing_is_written(self):
        silent = os.path.join(self.recordings, "0030.wav")
        cases = {
            "missing": (lambda: os.remove(silent),
                        "no recording of 0030 (\"Options.\") in %s" % self.recordings),
            "silent": (lambda: make_recording(self.recordings, "0030", gain=-200),
                       "%s is silent" % silent),
            "two takes": (lambda: make_recording(self.recordings, "0030", name="0030.flac"),
                          "more than one recording of 0030"),
        }
        for name, (fault, message) in cases.items():
            with self.subTest(name):
                fault()
                result = make_clips("--from", self.recordings, "--out", self.out)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("make-clips.sh: " + message, result.stderr)
                self.assertFalse(os.path.exists(self.out))
                for leftover in ("0030.wav", "0030.flac"):
                    if os.path.exists(os.path.join(self.recordings, leftover)):
                        os.remove(os.path.join(self.recordings, leftover))
                make_recording(self.recordings, "0030")


class Usage(unittest.TestCase):
    def test_bad_arguments_give_the_usage_and_leave_nothing(self):
        with tempfile.TemporaryDirectory() as temp:
            out = os.path.join(temp, "clips")
            cases = {
                "no arguments": ([], "say where the clips go, with --out FOLDER"),
                "unknown option": (["--bogus", "--out", out], "unknown argument: --bogus"),
                "option without its value": (["--out"], "--out needs a value"),
                "unknown voice": (["--voice", "nobody", "--out", out], "unknown voice: nobody (hts or flite)"),
                "voice with recordings": (["--from", temp, "--voice", "hts", "--out", out],
                                          "--voice is for speech, not with --from"),
            }
            for name, (args, message) in cases.items():
                with self.subTest(name):
                    result = make_clips(*args)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn("make-clips.sh: " + message + "\n", result.stderr)
                    self.assertIn("usage: tools/make-clips.sh --from RECORDINGS --out FOLDER",
                                  result.stderr)
                    self.assertFalse(os.path.exists(out))

    def test_help_prints_the_usage(self):
        result = make_clips("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("usage: tools/make-clips.sh --from"), result.stdout)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sox", default="sox")
    run_tests(parser)


if __name__ == "__main__":
    main()
