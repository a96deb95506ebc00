"""The configure of the Windows build refuses a clip table it cannot serve:
a clip that tools/menu_clips.tsv names and mod/ lacks, or a line of the
table that is no clip, stops it with a message naming the clip's file or the
line. Each case configures a scratch copy of the sources, with no tests."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import menu_clips  # noqa: E402 (in tools/, on the path from the line above)

ARGS = None


def configure(source, build):
    return subprocess.run([ARGS.cmake, "-S", source, "-B", build, "-G", "Ninja",
                           "-DBUILD_TESTING=OFF", "--toolchain", ARGS.toolchain],
                          capture_output=True, text=True, timeout=300)


class ClipTable(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.source = os.path.join(self.temp.name, "source")
        shutil.copytree(ARGS.source, self.source, ignore=shutil.ignore_patterns("build", ".git"))
        self.table = os.path.join(self.source, "tools", "menu_clips.tsv")
        self.clips = menu_clips.read_clips(self.table)
        self.clip_folder = os.path.join(self.source, "mod", *menu_clips.clip_folder(self.table))

    def tearDown(self):
        self.temp.cleanup()

    def assert_configure_stops(self, *message):
        result = configure(self.source, os.path.join(self.temp.name, "build"))
        self.assertNotEqual(result.returncode, 0, result.stdout)
        # CMake wraps its messages: compared with the line ends as spaces.
        said = " ".join(result.stderr.split())
        for words in message:
            self.assertIn(words, said)

    def test_a_clip_missing_from_mod_stops_the_configure(self):
        missing = os.path.join(self.clip_folder, self.clips[1].number + ".wav")
        os.remove(missing)
        self.assert_configure_stops("names clip %s" % self.clips[1].number, missing + " is missing")

    def test_a_line_that_is_no_clip_stops_the_configure(self):
        with open(self.table, "a", encoding="utf-8") as table:
            table.write("12a4\tA clip of no number.\n")
        with open(self.table, encoding="utf-8") as table:
            line_number = len(table.readlines())
        self.assert_configure_stops(
            "%s:%d: not NUMBER<TAB>PHRASE: 12a4" % (self.table, line_number))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the repository")
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--toolchain", required=True, help="the MinGW-w64 toolchain file")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[__file__] + rest, verbosity=2)
