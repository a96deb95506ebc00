"""The voice clips as shipped, in the mod folder or in the release zip: their
format, ends and levels (the limits), or with --recognizer a speech
recognizer hearing each one as the phrase of tools/menu_clips.tsv.

  clips_test.py --folder DIR | --zip ZIP  [--recognizer [--pocketsphinx PROGRAM] [--sox PROGRAM]]
"""

import argparse
import os
import re
import subprocess
import tempfile
import unittest
import wave
import zipfile

from mod_layout import CLIP_FOLDER, CLIPS
from script_main import run_tests
from clip_levels import Levels  # lives beside the clip generator, in tools/
from menu_clips import read_clips  # tools/ too

ZIP_CLIP_FOLDER = "MenuVoice/" + "/".join(CLIP_FOLDER) + "/"
# pocketsphinx mishears clean speech that comes in loud ("Options." at -17
# LUFS is heard as "a chance") and loses the first consonant of a clip that
# starts at once. So it hears each clip as from a quiet room: at -31 LUFS, in
# the middle of the range where it hears all six (-36 to -27 LUFS), with half
# a second of silence on either side, resampled to its model's 16 kHz.
LISTENING_LUFS = -31.0
LISTENING_PAD_SECONDS = "0.5"
MAX_EDGE_PEAK_DBFS = -30.0
MAX_PEAK_DBFS = -1.0
MAX_LOUDNESS_SPREAD_LU = 1.5

ARGS = None


def words(text):
    """Lower-case words, punctuation dropped."""
    return re.findall(r"[a-z']+", text.lower())


def hypothesis(path, loudness, work):
    """What pocketsphinx hears in the clip at `path`."""
    heard = os.path.join(work, "heard.wav")
    subprocess.run([ARGS.sox, "-R", "-D", path, "-r", "16000", "-c", "1", "-b", "16",
                    "-e", "signed-integer", heard, "gain", "%.2f" % (LISTENING_LUFS - loudness),
                    "pad", LISTENING_PAD_SECONDS, LISTENING_PAD_SECONDS], check=True)
    result = subprocess.run([ARGS.pocketsphinx, "-infile", heard, "-logfn", os.devnull],
                            capture_output=True, text=True, check=True, timeout=120)
    return " ".join(result.stdout.split())


class ClipFolder(unittest.TestCase):
    """The six clips of the folder or zip, and their levels."""

    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        if ARGS.zip:
            with zipfile.ZipFile(ARGS.zip) as archive:
                for clip in CLIPS:
                    archive.extract(ZIP_CLIP_FOLDER + clip + ".wav", cls.temp.name)
            cls.folder = os.path.join(cls.temp.name, ZIP_CLIP_FOLDER)
        else:
            cls.folder = ARGS.folder
        cls.paths = {clip: os.path.join(cls.folder, clip + ".wav") for clip in CLIPS}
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
                self.assertTrue(0.3 <= self.levels[clip].seconds <= 3.0, self.levels[clip])

    def test_ends_fade_so_neither_clicks(self):
        for clip, levels in self.levels.items():
            with self.subTest(clip=clip):
                self.assertLess(levels.first_peak, MAX_EDGE_PEAK_DBFS, levels)
                self.assertLess(levels.last_peak, MAX_EDGE_PEAK_DBFS, levels)

    def test_levels_match_without_clipping(self):
        for clip, levels in self.levels.items():
            with self.subTest(clip=clip):
                self.assertLessEqual(levels.peak, MAX_PEAK_DBFS, levels)
        loudness = {clip: round(levels.loudness, 2) for clip, levels in self.levels.items()}
        self.assertLessEqual(max(loudness.values()) - min(loudness.values()),
                             MAX_LOUDNESS_SPREAD_LU, loudness)

class Recognizer(ClipFolder):
    def test_recognizer_hears_each_phrase(self):
        for clip in read_clips():
            with self.subTest(clip=clip.number, phrase=clip.phrase):
                heard = hypothesis(self.paths[clip.number], self.levels[clip.number].loudness,
                                   self.temp.name)
                print("%s: heard \"%s\"" % (clip.number, heard))
                self.assertEqual(words(heard), words(clip.phrase))


def main():
    parser = argparse.ArgumentParser()
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--folder")
    source.add_argument("--zip")
    parser.add_argument("--recognizer", action="store_true",
                        help="run the recognizer's test instead of the limits")
    parser.add_argument("--pocketsphinx", default="pocketsphinx_continuous")
    parser.add_argument("--sox", default="sox")
    run_tests(parser, lambda args: "Recognizer" if args.recognizer else "Limits")


if __name__ == "__main__":
    main()
