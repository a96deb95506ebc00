"""The release as a player gets it: the zip's exact entries, and modhost's
pre-release check passing on the unpacked folder and failing on a broken one."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

from mod_layout import CLIPS, windows_path

ARGS = None
ENTRIES = ({"MenuVoice/", "MenuVoice/MenuVoice.dll", "MenuVoice/config.ini",
            "MenuVoice/extra/", "MenuVoice/extra/menu_maria/"}
           | {"MenuVoice/extra/menu_maria/%s.wav" % clip for clip in CLIPS})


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

    def test_check_passes_on_unpacked_folder(self):
        code, output = check(self.folder)
        self.assertEqual(code, 0, output)
        self.assertIn("redirections: 6\n", output)
        for clip in CLIPS:
            self.assertIn("ok\t%s\\extra\\menu_maria\\%s.wav\n" % (windows_path(self.folder), clip),
                          output)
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
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True)
    parser.add_argument("--modhost", required=True)
    parser.add_argument("--wine", nargs="*", default=[])
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
