"""tools/clip_levels.py on what a modder may hand it: its usage without
arguments, one line naming the file and the tool's own reason for each it
cannot measure (and for a format sox has no handler for, the package), while
the good ones are still measured; and its figures on a clip of known levels."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

from mod_layout import ROOT
from script_main import run_tests
import clip_levels

ARGS = None
CLIP_LEVELS = os.path.join(ROOT, "tools", "clip_levels.py")
SHIPPED = os.path.join(ROOT, "mod", "extra", "menu_maria", "0019.wav")


def run_clip_levels(*paths):
    return subprocess.run([sys.executable, CLIP_LEVELS] + list(paths), capture_output=True,
                          text=True, timeout=60)


class ClipLevels(unittest.TestCase):
    def test_usage_without_arguments(self):
        result = run_clip_levels()
        self.assertEqual(result.returncode, 2)
        self.assertIn("python3 tools/clip_levels.py CLIP.wav...", result.stderr)

    def test_one_line_for_each_file_it_cannot_measure(self):
        with tempfile.TemporaryDirectory() as temp:
            text = os.path.join(temp, "notes.wav")
            with open(text, "w") as out:
                out.write("not a clip\n")
            empty = os.path.join(temp, "empty.flac")
            open(empty, "wb").close()
            cases = {
                "text": text,
                "empty": empty,
                "missing": os.path.join(temp, "none.wav"),
            }
            for name, path in cases.items():
                with self.subTest(name):
                    result = run_clip_levels(path, SHIPPED)
                    self.assertEqual(result.returncode, 1)
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertTrue(lines[0].startswith(
                        "clip_levels.py: sox cannot read %s: " % path), lines[0])
                    self.assertNotIn("FAIL", lines[0])
                    self.assertTrue(result.stdout.startswith(SHIPPED + ": "), result.stdout)

    def test_a_missing_format_handler_names_its_package(self):
        for extension, package in (("mp3", "libsox-fmt-mp3"), ("ogg", "libsox-fmt-all")):
            with self.subTest(extension):
                message = clip_levels.reason("sox", "take." + extension, "sox FAIL formats: no "
                                             "handler for file extension `%s'\n" % extension)
                self.assertIn("install sox's %s handler (Debian: apt-get install %s)"
                              % (extension, package), message)

    def test_figures_of_a_tone_of_known_levels(self):
        with tempfile.TemporaryDirectory() as temp:
            tone = os.path.join(temp, "tone.wav")
            # A 997 Hz sine peaking at -20 dBFS, 2 s long, raised by a DC offset
            # of 1 % of full scale (so peaking at -19.2 dBFS): EBU R128 reads a
            # 997 Hz sine at its peak level less 3 dB, and the DC not at all.
            subprocess.run(["sox", "-R", "-n", "-r", "48000", "-b", "24", tone, "synth", "2",
                            "sine", "997", "gain", "-20", "dcshift", "0.01"], check=True)
            levels = clip_levels.Levels(tone)
            self.assertAlmostEqual(levels.seconds, 2.0, places=3)
            self.assertAlmostEqual(levels.peak, -19.2, delta=0.1)
            self.assertAlmostEqual(levels.dc, 0.01, places=3)
            self.assertAlmostEqual(levels.loudness, -23.0, delta=0.2)
            self.assertAlmostEqual(levels.true_peak, levels.peak, delta=0.2)
            self.assertLess(levels.flat_factor, 1)
            clipped = os.path.join(temp, "clipped.wav")
            subprocess.run(["sox", "-R", tone, clipped, "gain", "24", "gain", "-10"], check=True,
                           stderr=subprocess.DEVNULL)
            levels = clip_levels.Levels(clipped)
            self.assertGreater(levels.flat_factor, 20)
            self.assertGreater(levels.flat_samples, 1000)


def main():
    run_tests(argparse.ArgumentParser())


if __name__ == "__main__":
    main()
