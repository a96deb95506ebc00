"""The clip table has one reader, tools/menu_clips.py, and whatever takes the
clips from it says what it says. Tables of hostile tables, each refused in
the same one line naming its table line by the reader, by the configure (a
scratch CMake project that includes cmake/menu_clips.cmake from a copy of
the sources) and by the packer, with no traceback; good tables that the
reader and the configure read alike; this build's generated redirection
table as the shipped table says. With --toolchain, the Windows configure of
a whole copy of the sources: a hostile table, or a clip the table names that
mod/ lacks, stops it, naming the line or the clip's file.

  clip_table_test.py --source DIR --cmake CMAKE --version V --header H
                     [--toolchain FILE] [TestCase...]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from script_main import run_tests
import mod_layout  # noqa: F401 (puts tools/ on the path, for menu_clips)
import menu_clips

ARGS = None
# What the configure and the packer need of the sources.
COPIED = ["cmake", "tools", "README.md", "CHANGELOG.md", "LICENSE"]
# The configure as the project does it: Python first, then the table; then
# what it took from the table, for the test to compare.
PROJECT = """cmake_minimum_required(VERSION 3.25)
project(clip_table NONE)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
include("%s")
file(WRITE ${CMAKE_BINARY_DIR}/taken.txt
  "${MENUVOICE_CLIP_COUNT}\\n${MENUVOICE_CLIPS}\\n${MENUVOICE_CLIP_FOLDER}\\n"
  "${MENUVOICE_REDIRECT_ROWS}")
"""

SETTINGS = b"game folder\tSYSTEM\\Sound\nclip folder\textra\\clips\n"  # lines 1 and 2
CLIPS = b"0019\tWelcome back.\n0022\tSelect your story.\n"
CR = ": a line ends in LF or CR LF, and only there"
INVISIBLE = ": the table holds no invisible character but the space and the tab"
# Each hostile table: its name, its bytes, and the refusal after "<table>:".
HOSTILE = [
    ("a stray CR after a clip line",
     SETTINGS + b"0019\tWelcome back.\r0022\tSelect your story.\n",
     "3: a carriage return at byte 19" + CR),
    ("a comment ending in a lone CR before a clip line",
     SETTINGS + b"# Clip\tphrase\r" + CLIPS, "3: a carriage return at byte 14" + CR),
    ("a CR before the clip folder",
     b"game folder\tSYSTEM\\Sound\rclip folder\textra\\clips\n" + CLIPS,
     "1: a carriage return at byte 25" + CR),
    ("a lone CR ending the table", SETTINGS + b"0019\tWelcome back.\r",
     "3: a carriage return at byte 19" + CR),
    ("a Latin-1 phrase", SETTINGS + b"0019\tCaf\xe9 time.\n" + CLIPS,
     "3: not UTF-8 text: byte 9 is 0xE9"),
    ("a line of Unicode white space", SETTINGS + "\u3000\u00a0\n".encode() + CLIPS,
     "3: character 1 is U+3000 IDEOGRAPHIC SPACE" + INVISIBLE),
    ("a phrase ending in a no-break space", SETTINGS + "0019\tHi.\u00a0\n".encode(),
     "3: character 9 is U+00A0 NO-BREAK SPACE" + INVISIBLE),
    ("a line of a form feed", SETTINGS + b"\x0c\n" + CLIPS,
     "3: character 1 is U+000C (a control)" + INVISIBLE),
    ("a byte-order mark", b"\xef\xbb\xbf" + SETTINGS + CLIPS,
     "1: character 1 is U+FEFF ZERO WIDTH NO-BREAK SPACE" + INVISIBLE),
    ("an empty table", b"",
     "1: the table ends with no clip: a line NUMBER<TAB>PHRASE for each"),
    ("no clips", SETTINGS + b"# None yet.\n\n",
     "4: the table ends with no clip: a line NUMBER<TAB>PHRASE for each"),
    ("a three-digit number", SETTINGS + b"019\tWelcome back.\n",
     "3: clip 019: a clip's number is four digits, as the game's NNNN.WMA"),
    ("a five-digit number", SETTINGS + CLIPS + b"00190\tWelcome back.\n",
     "5: clip 00190: a clip's number is four digits, as the game's NNNN.WMA"),
    ("a clip twice", SETTINGS + CLIPS + b"0019\tHello again.\n",
     "5: clip 0019 again, first on line 3"),
    ("a setting twice", SETTINGS + b"clip folder\textra\\other\n" + CLIPS,
     "3: setting clip folder again, first on line 2"),
    ("a missing setting", b"game folder\tSYSTEM\\Sound\n" + CLIPS,
     "3: the table ends with no line 'clip folder<TAB>...'"),
    ("a folder that is not names joined by backslashes",
     b"game folder\tSYSTEM\\Sound\nclip folder\textra/clips\n" + CLIPS,
     "2: clip folder must be names joined by \\: 'extra/clips'"),
    ("a clip with no phrase", SETTINGS + b"0019\t \n", "3: clip 0019 has no phrase"),
    ("a line with no tab", SETTINGS + b"0019 Welcome back.\n",
     "3: not NUMBER<TAB>PHRASE: '0019 Welcome back.'"),
]
# Tables that both read: CR LF line ends, blank lines of spaces and tabs, no
# LF at the end, phrases holding what CMake would read as list separators,
# brackets or variables, and UTF-8.
GOOD = [
    ("LF", SETTINGS + CLIPS),
    ("CR LF, blanks, no final LF",
     b"# The clips.\r\n \t\r\n" + SETTINGS.replace(b"\n", b"\r\n")
     + "0033\tCaf\u00e9; [x]]${y} \\ z.\r\n\r\n0019\tWelcome back.".encode()),
]
ROW = re.compile(r'^    \{"((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"\},$', re.M)


def redirections(text):
    """The (game file, mod file suffix) pairs of C++ redirection rows, their
    strings' escapes undone."""
    return [tuple(re.sub(r"\\(.)", r"\1", string) for string in row)
            for row in ROW.findall(text)]


def expected_redirections(table):
    """What the module must register for `table`: clip NNNN stands in for
    <game folder>\\NNNN.WMA and is <clip folder>\\NNNN.wav of the mod."""
    clips, settings = menu_clips.read_table(table)
    return [("%s\\%s.WMA" % (settings["game folder"], clip.number),
             "\\%s\\%s.wav" % (settings["clip folder"], clip.number)) for clip in clips]


def refusal(result, table):
    """The lines of a run's output that name the table, stripped; and
    whether a traceback shows."""
    output = result.stdout + result.stderr
    return ([line.strip() for line in output.splitlines() if table in line],
            "Traceback" in output)


class ScratchSources(unittest.TestCase):
    """A copy of what the configure and the packer need of the sources, and
    a scratch project that configures the table as the project does."""

    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.source = os.path.join(cls.temp.name, "source")
        for name in COPIED:
            copy = shutil.copytree if os.path.isdir(os.path.join(ARGS.source, name)) \
                else shutil.copy
            copy(os.path.join(ARGS.source, name), os.path.join(cls.source, name))
        cls.table = os.path.join(cls.source, "tools", "menu_clips.tsv")
        cls.project = os.path.join(cls.temp.name, "project")
        os.mkdir(cls.project)
        with open(os.path.join(cls.project, "CMakeLists.txt"), "w", encoding="utf-8") as file:
            file.write(PROJECT % os.path.join(cls.source, "cmake", "menu_clips.cmake"))

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def write_table(self, data):
        with open(self.table, "wb") as table:
            table.write(data)

    def configure(self):
        """Configures the scratch project again (its one build folder keeps
        only the Python that it found): the run, and what it took from the
        table, or None."""
        build = os.path.join(self.temp.name, "build")
        taken = os.path.join(build, "taken.txt")
        if os.path.exists(taken):
            os.remove(taken)
        # Ninja, as the presets use: a machine set up for them may have no make.
        result = subprocess.run([ARGS.cmake, "-S", self.project, "-B", build, "-G", "Ninja",
                                 "-DPython3_EXECUTABLE=" + sys.executable],
                                capture_output=True, text=True, timeout=120)
        if not os.path.exists(taken):
            return result, None
        with open(taken, encoding="utf-8") as file:
            return result, file.read()


class HostileTables(ScratchSources):
    def test_each_is_refused_in_the_same_line_by_reader_configure_and_packer(self):
        for name, data, reason in HOSTILE:
            with self.subTest(name):
                self.write_table(data)
                expected = "%s:%s" % (self.table, reason)
                with self.assertRaises(menu_clips.TableError) as caught:
                    menu_clips.read_table(self.table)
                self.assertEqual(str(caught.exception), expected)

                configured, taken = self.configure()
                self.assertEqual((configured.returncode != 0, taken), (True, None))
                self.assertEqual(refusal(configured, self.table), ([expected], False),
                                 configured.stderr)

                packed = subprocess.run(
                    [sys.executable, os.path.join(self.source, "tools", "pack_release.py"),
                     "--source", self.source, "--module", os.path.join(self.temp.name, "none"),
                     "--version", ARGS.version,
                     "--output", os.path.join(self.temp.name, "MenuVoice.zip")],
                    capture_output=True, text=True, timeout=60)
                self.assertEqual((packed.returncode, packed.stdout, packed.stderr),
                                 (1, "", "pack_release.py: %s\n" % expected))


class GoodTables(ScratchSources):
    def test_the_reader_and_the_configure_take_the_same_clips(self):
        for name, data in GOOD:
            with self.subTest(name):
                self.write_table(data)
                clips = menu_clips.read_clips(self.table)
                configured, taken = self.configure()
                self.assertEqual(configured.returncode, 0, configured.stderr)
                count, numbers, folder, rows = taken.split("\n", 3)
                self.assertEqual((int(count), numbers.split(";"), folder),
                                 (len(clips), [clip.number for clip in clips],
                                  "/".join(menu_clips.clip_folder(self.table))))
                self.assertEqual(redirections(rows), expected_redirections(self.table))

    def test_a_table_read_alike_with_lf_and_with_cr_lf(self):
        self.write_table(SETTINGS + CLIPS)
        lf = menu_clips.read_table(self.table)
        self.write_table((SETTINGS + CLIPS).replace(b"\n", b"\r\n"))
        self.assertEqual(menu_clips.read_table(self.table), lf)


class GeneratedHeader(unittest.TestCase):
    def test_the_builds_redirection_table_is_the_shipped_tables(self):
        with open(ARGS.header, encoding="utf-8") as file:
            header = file.read()
        expected = expected_redirections(menu_clips.TABLE)
        self.assertIn("std::array<MenuVoiceRedirect, %d>" % len(expected), header)
        self.assertEqual(redirections(header), expected)


class WindowsConfigure(unittest.TestCase):
    """Configures a whole copy of the sources for Windows, with no tests."""

    def setUp(self):
        self.assertTrue(ARGS.toolchain, "needs --toolchain")
        temp = tempfile.TemporaryDirectory()
        self.addCleanup(temp.cleanup)
        self.build = os.path.join(temp.name, "build")
        self.source = os.path.join(temp.name, "source")
        shutil.copytree(ARGS.source, self.source, ignore=shutil.ignore_patterns("build", ".git"))
        self.table = os.path.join(self.source, "tools", "menu_clips.tsv")

    def configure(self):
        return subprocess.run([ARGS.cmake, "-S", self.source, "-B", self.build, "-G", "Ninja",
                               "-DBUILD_TESTING=OFF", "--toolchain", ARGS.toolchain],
                              capture_output=True, text=True, timeout=300)

    def test_a_clip_missing_from_mod_stops_it(self):
        clip = menu_clips.read_clips(self.table)[1].number
        missing = os.path.join(self.source, "mod", *menu_clips.clip_folder(self.table),
                               clip + ".wav")
        os.remove(missing)
        result = self.configure()
        self.assertNotEqual(result.returncode, 0, result.stdout)
        # CMake wraps this message: compared with the line ends as spaces.
        self.assertIn("%s names clip %s, and %s is missing" % (self.table, clip, missing),
                      " ".join(result.stderr.split()))

    def test_a_stray_cr_in_the_table_stops_it_in_the_readers_line(self):
        with open(self.table, "rb") as file:
            data = file.read()
        first = menu_clips.read_clips(self.table)[0]
        line = ("%s\t%s\n" % first).encode()
        with open(self.table, "wb") as file:
            file.write(data.replace(line, line[:-1] + b"\r", 1))
        with self.assertRaises(menu_clips.TableError) as caught:
            menu_clips.read_table(self.table)
        result = self.configure()
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertEqual(refusal(result, self.table), ([str(caught.exception)], False))
        self.assertIn(":%d: a carriage return" % (data[:data.index(line)].count(b"\n") + 1),
                      str(caught.exception))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the repository")
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--version", required=True, help="the project's, for the packer")
    parser.add_argument("--header", required=True, help="this build's menu_voice_redirects.h")
    parser.add_argument("--toolchain", help="the MinGW-w64 toolchain file")
    run_tests(parser)


if __name__ == "__main__":
    main()
