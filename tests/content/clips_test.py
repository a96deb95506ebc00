"""The voice clips as shipped, in the mod folder: their format and the clip
rules that tools/make_clips.py makes them by and tools/check_clips.py holds
any clip to, or with --recognizer a speech recognizer hearing each one as the
phrase of tools/menu_clips.tsv. The release zip holds their bytes.

  clips_test.py --folder DIR [--recognizer]

ffmpeg and (for --recognizer) pocketsphinx_continuous are found on PATH.
"""

import argparse
import os
import tempfile
import unittest
import wave

from script_main import run_tests
from mod_layout import CLIPS, words
from clips import audio, listening, rulebook  # lives beside the clip maker, in tools/
from menu_clips import read_clips  # tools/ too

ARGS = None


class ClipFolder(unittest.TestCase):
    """The six clips of the folder, and their measures by the clip rules."""

    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.paths = {clip: os.path.join(ARGS.folder, clip + ".wav") for clip in CLIPS}
        cls.samples = {clip: audio.read(path).samples[0] for clip, path in cls.paths.items()}
        cls.measures = {clip: rulebook.measure(samples, audio.RATE)
                        for clip, samples in cls.samples.items()}

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()


class Limits(ClipFolder):
    def test_each_clip_is_mono_16_bit_pcm_at_the_clip_rate(self):
        for clip, path in self.paths.items():
            with self.subTest(clip=clip), wave.open(path) as w:
                self.assertEqual(w.getcomptype(), "NONE")
                self.assertEqual(w.getsampwidth(), 2)
                self.assertEqual(w.getnchannels(), 1)
                self.assertEqual(w.getframerate(), audio.RATE)

    def test_each_clip_keeps_every_clip_rule(self):
        for clip, measures in self.measures.items():
            with self.subTest(clip=clip):
                self.assertEqual(rulebook.findings(measures), [], str(measures))


class Recognizer(ClipFolder):
    def test_recognizer_hears_each_phrase(self):
        for clip in read_clips():
            with self.subTest(clip=clip.number, phrase=clip.phrase):
                heard = listening.listen(self.samples[clip.number],
                                         self.measures[clip.number].loudness, self.temp.name)
                print("%s: %s" % (clip.number, heard))
                self.assertEqual(words(heard), ["heard"] + words(clip.phrase))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--recognizer", action="store_true",
                        help="run the recognizer's test instead of the limits")
    run_tests(parser, lambda args: "Recognizer" if args.recognizer else "Limits")


if __name__ == "__main__":
    main()
