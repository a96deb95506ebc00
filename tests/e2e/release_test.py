"""The release as a player gets it: the zip's exact entries, and modhost's
pre-release check passing on the unpacked folder with each clip's levels,
warning of a clip made softer, and failing on a broken folder."""

import argparse
import array
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import wave
import zipfile

from mod_layout import CLIPS, windows_path
from script_main import run_tests
from clip_levels import Levels  # lives beside the clip generator, in tools/

ARGS = None
ENTRIES = ({"MenuVoice/", "MenuVoice/MenuVoice.dll", "MenuVoice/config.ini",
            "MenuVoice/extra/", "MenuVoice/extra/menu_maria/"}
           | {"MenuVoice/extra/menu_maria/%s.wav" % clip for clip in CLIPS})


OK_LINE = re.compile(r"ok\t(?P<path>[^\t]+)\t(?P<seconds>\d+\.\d\d) s, mono, 16-bit, "
                     r"(?P<rate>\d+) Hz, peak (?P<peak>-?\d+\.\d) dBFS, RMS (?P<rms>-?\d+\.\d) dBFS$")


def clip_path(folder, clip):
    return "%s\\extra\\menu_maria\\%s.wav" % (windows_path(folder), clip)


def scale_clip(path, factor):
    """Rewrites a 16-bit clip with every sample times `factor`."""
    with wave.open(path) as w:
        params = w.getparams()
        samples = array.array("h", w.readframes(w.getnframes()))
    with wave.open(path, "wb") as w:
        w.setparams(params)
        w.writeframes(array.array("h", (int(s * factor) for s in samples)).tobytes())


def check(folder):
    """modhost --check on a mod folder, with the DLL that the folder holds."""
    module = windows_path(os.path.join(folder, "MenuVoice.dll"))
    command = ARGS.wine + [ARGS.modhost, module, windows_path(folder), "--check"]
    result = subprocess.run(command, capture_output=True, timeout=120)
    return result.returncode, result.stdout.decode("latin-1")


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        with zipfile.ZipFile(ARGS.zip) as archive:
            cls.entries = set(archive.namelist())
            archive.extractall(cls.temp.name)
        cls.folder = os.path.join(cls.temp.name, "MenuVoice")

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_zip_holds_exactly_the_mod_folder(self):
        # Directory entries may be left out by a zip tool; files may not.
        self.assertLessEqual(self.entries, ENTRIES)
        self.assertEqual({e for e in self.entries if not e.endswith("/")},
                         {e for e in ENTRIES if not e.endswith("/")})

    def test_check_passes_on_unpacked_folder_with_each_clips_levels(self):
        code, output = check(self.folder)
        self.assertEqual(code, 0, output)
        self.assertIn("redirections: 6\n", output)
        self.assertNotIn("warning", output)
        ok_lines = {m.group("path"): m for m in map(OK_LINE.match, output.splitlines()) if m}
        for clip in CLIPS:
            with self.subTest(clip=clip):
                line = ok_lines.get(clip_path(self.folder, clip))
                self.assertIsNotNone(line, output)
                levels = Levels(os.path.join(self.folder, "extra", "menu_maria", clip + ".wav"))
                self.assertEqual(int(line.group("rate")), 44100)
                self.assertAlmostEqual(float(line.group("seconds")), levels.seconds, delta=0.006)
                self.assertAlmostEqual(float(line.group("peak")), levels.peak, delta=0.06)
                self.assertAlmostEqual(float(line.group("rms")), levels.rms, delta=0.06)
        self.assertIn("check: 6 of 6 replacement files present and valid", output)

    def test_check_warns_of_a_clip_much_softer_than_the_others(self):
        softer = os.path.join(self.temp.name, "softer")
        shutil.copytree(self.folder, softer)
        scale_clip(os.path.join(softer, "extra", "menu_maria", "0030.wav"), 0.5)  # -6 dB

        code, output = check(softer)
        self.assertEqual(code, 0, output)
        warnings = [line for line in output.splitlines() if line.startswith("warning")]
        self.assertEqual(len(warnings), 1, output)
        self.assertRegex(warnings[0], r"^warning\t%s\tRMS [5-6]\.\d dB softer than the clips' "
                         r"median$" % re.escape(clip_path(softer, "0030")))
        self.assertIn("check: 6 of 6 replacement files present and valid", output)

    def test_check_names_missing_and_truncated_clips(self):
        broken = os.path.join(self.temp.name, "broken")
        shutil.copytree(self.folder, broken)
        clips = os.path.join(broken, "extra", "menu_maria")
        os.remove(os.path.join(clips, "0022.wav"))
        truncated = os.path.join(clips, "0031.wav")
        with open(truncated, "r+b") as clip:
            clip.truncate(os.path.getsize(truncated) // 2)

        code, output = check(broken)
        self.assertEqual(code, 1, output)
        lines = output.splitlines()
        self.assertIn("FAILED\t%s\\extra\\menu_maria\\0022.wav\tmissing" % windows_path(broken),
                      lines)
        self.assertTrue(any(line.startswith("FAILED\t%s\\extra\\menu_maria\\0031.wav\ttruncated"
                                            % windows_path(broken)) for line in lines), output)
        self.assertIn("check: 4 of 6 replacement files present and valid", lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True)
    parser.add_argument("--modhost", required=True)
    parser.add_argument("--wine", nargs="*", default=[])
    run_tests(parser)


if __name__ == "__main__":
    main()
