"""tools/clip_levels.py on what a modder may hand it: its usage without
arguments, and one line naming the file for each it cannot measure, while
the good ones are still measured."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest
import wave

from mod_layout import ROOT
from script_main import run_tests

ARGS = None
CLIP_LEVELS = os.path.join(ROOT, "tools", "clip_levels.py")
SHIPPED = os.path.join(ROOT, "mod", "extra", "menu_maria", "0019.wav")


def clip_levels(*paths):
    return subprocess.run([sys.executable, CLIP_LEVELS] + list(paths), capture_output=True,
                          text=True, timeout=60)


class ClipLevels(unittest.TestCase):
    def test_usage_without_arguments(self):
        result = clip_levels()
        self.assertEqual(result.returncode, 2)
        self.assertIn("python3 tools/clip_levels.py CLIP.wav...", result.stderr)

    def test_one_line_for_each_file_it_cannot_measure(self):
        with tempfile.TemporaryDirectory() as temp:
            text = os.path.join(temp, "notes.mp3")
            with open(text, "w") as out:
                out.write("not a clip\n")
            eight_bit = os.path.join(temp, "eight.wav")
            with wave.open(eight_bit, "wb") as w:
                w.setparams((1, 1, 8000, 0, "NONE", "not compressed"))
                w.writeframes(b"\x80" * 80)
            convert = "make 16-bit PCM clips with tools/make-clips.sh --from RECORDINGS --out FOLDER"
            cases = {
                "not a wav file": (text, "not a 16-bit PCM WAV file (file does not start with "
                                         "RIFF id): " + convert),
                "8-bit": (eight_bit, "8-bit samples, not 16-bit: " + convert),
                "missing": (os.path.join(temp, "none.wav"), "No such file or directory"),
            }
            for name, (path, reason) in cases.items():
                with self.subTest(name):
                    result = clip_levels(path, SHIPPED)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr, "clip_levels.py: %s: %s\n" % (path, reason))
                    self.assertTrue(result.stdout.startswith(SHIPPED + ": 0.873 s, peak"),
                                    result.stdout)


def main():
    run_tests(argparse.ArgumentParser())


if __name__ == "__main__":
    main()
