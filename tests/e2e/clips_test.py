"""The voice clips as shipped, in the mod folder: their format, ends and
levels (the limits), or with --recognizer a speech recognizer hearing each
one as the phrase of tools/menu_clips.tsv. The release zip holds their bytes.

  clips_test.py --folder DIR [--recognizer]

sox, ffmpeg and (for --recognizer) pocketsphinx_continuous are found on PATH.
"""

import argparse
import os
import tempfile
import unittest
import wave

from mod_layout import CLIPS, words
from script_main import run_tests
import clip_levels  # lives beside the clip maker, in tools/
from clip_levels import Levels
from menu_clips import read_clips  # tools/ too

MAX_EDGE_PEAK_DBFS = -30.0
MAX_PEAK_DBFS = -1.0
# Each clip's integrated loudness may miss the target by this much: a clip
# whose peaks would pass the ceiling is made a little softer.
MAX_LOUDNESS_OFF_TARGET_LU = 1.0

ARGS = None


class ClipFolder(unittest.TestCase):
    """The six clips of the folder, and their levels."""

    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.paths = {clip: os.path.join(ARGS.folder, clip + ".wav") for clip in CLIPS}
        cls.levels = {clip: Levels(path) for clip, path in cls.paths.items()}

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()


class Limits(ClipFolder):
    def test_each_clip_is_short_mono_pcm_at_44100_hz(self):
        for clip, path in self.paths.items():
            with self.subTest(clip=clip), wave.open(path) as w:
                self.assertEqual(w.getcomptype(), "NONE")
                self.assertEqual(w.getsampwidth(), 2)
                self.assertEqual(w.getnchannels(), 1)
                self.assertEqual(w.getframerate(), 44100)
                self.assertTrue(clip_levels.MIN_SECONDS <= self.levels[clip].seconds
                                <= clip_levels.MAX_SECONDS, self.levels[clip])

    def test_ends_fade_so_neither_clicks(self):
        for clip, levels in self.levels.items():
            with self.subTest(clip=clip):
                self.assertLess(levels.first_peak, MAX_EDGE_PEAK_DBFS, levels)
                self.assertLess(levels.last_peak, MAX_EDGE_PEAK_DBFS, levels)

    def test_levels_meet_the_target_without_clipping(self):
        for clip, levels in self.levels.items():
            with self.subTest(clip=clip):
                self.assertLessEqual(levels.peak, MAX_PEAK_DBFS, levels)
                self.assertLessEqual(levels.true_peak, clip_levels.TRUE_PEAK_CEILING_DBTP, levels)
                self.assertAlmostEqual(levels.loudness, clip_levels.TARGET_LUFS,
                                       delta=MAX_LOUDNESS_OFF_TARGET_LU, msg=str(levels))


class Recognizer(ClipFolder):
    def test_recognizer_hears_each_phrase(self):
        for clip in read_clips():
            with self.subTest(clip=clip.number, phrase=clip.phrase):
                heard = clip_levels.heard(self.paths[clip.number],
                                          self.levels[clip.number].loudness, self.temp.name)
                print("%s: heard \"%s\"" % (clip.number, heard))
                self.assertEqual(words(heard), words(clip.phrase))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--recognizer", action="store_true",
                        help="run the recognizer's test instead of the limits")
    run_tests(parser, lambda args: "Recognizer" if args.recognizer else "Limits")


if __name__ == "__main__":
    main()
