"""The shipped voice clips, decoded: 16-bit PCM at 44,100 Hz, 0.3 to 3 s long,
with sound in them."""

import array
import os
import sys
import unittest
import wave

from mod_layout import CLIPS

CLIP_FOLDER = None


class Clips(unittest.TestCase):
    def test_each_clip_decodes_as_wanted(self):
        for clip in CLIPS:
            with self.subTest(clip=clip), wave.open(os.path.join(CLIP_FOLDER, clip + ".wav")) as w:
                self.assertEqual(w.getcomptype(), "NONE")
                self.assertEqual(w.getsampwidth(), 2)
                self.assertEqual(w.getframerate(), 44100)
                seconds = w.getnframes() / w.getframerate()
                self.assertTrue(0.3 <= seconds <= 3.0, seconds)
                samples = array.array("h", w.readframes(w.getnframes()))
                self.assertEqual(len(samples), w.getnframes() * w.getnchannels())
                # Normalised speech peaks near full scale; silence would not.
                self.assertGreater(max(abs(s) for s in samples), 16384)


if __name__ == "__main__":
    CLIP_FOLDER = sys.argv.pop(1)
    unittest.main(verbosity=2)
