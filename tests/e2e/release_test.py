"""The release as a player gets it: the zip's exact entries, its checksum
file, the player's README.txt (plain text with CR LF, the words of README.md's
player section and of the version's changelog entry), and modhost's
pre-release check passing on the unpacked folder with each clip's levels,
warning of a clip made softer, and failing on a broken folder."""

import argparse
import array
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import wave
import zipfile

from mod_layout import CLIPS, ROOT, windows_path
from script_main import run_tests
from clip_levels import Levels  # lives beside the clip generator, in tools/

ARGS = None
ENTRIES = ({"MenuVoice/", "MenuVoice/MenuVoice.dll", "MenuVoice/README.txt", "MenuVoice/config.ini",
            "MenuVoice/extra/", "MenuVoice/extra/menu_maria/"}
           | {"MenuVoice/extra/menu_maria/%s.wav" % clip for clip in CLIPS})


OK_LINE = re.compile(r"ok\t(?P<path>[^\t]+)\t(?P<seconds>\d+\.\d\d) s, mono, 16-bit, "
                     r"(?P<rate>\d+) Hz, peak (?P<peak>-?\d+\.\d) dBFS, RMS (?P<rms>-?\d+\.\d) dBFS$")


def words(text):
    return re.findall(r"[A-Za-z0-9]+", text)


def markdown_words(path, start, end):
    """The words of a Markdown file from the line after the one that begins
    with `start` up to `end` (or the end of the file), <version> made the
    version, without section headings or the code blocks' language names."""
    with open(path, encoding="utf-8") as markdown:
        text = markdown.read().replace("<version>", ARGS.version)
    begin = text.index("\n", text.index(start)) + 1
    stop = text.find(end, begin)
    lines = text[begin:stop if stop >= 0 else None].split("\n")
    return words("\n".join(line for line in lines if not line.startswith(("```", "## "))))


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

    def test_checksum_file_checks_the_zip(self):
        with open(ARGS.zip, "rb") as packed:
            digest = hashlib.sha256(packed.read()).hexdigest()
        with open(ARGS.zip + ".sha256", "rb") as checksum:
            self.assertEqual(checksum.read(),
                             ("%s  %s\n" % (digest, os.path.basename(ARGS.zip))).encode())
        result = subprocess.run(["sha256sum", "-c", os.path.basename(ARGS.zip) + ".sha256"],
                                cwd=os.path.dirname(ARGS.zip), capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout),
                         (0, "%s: OK\n" % os.path.basename(ARGS.zip)))

    def test_readme_is_plain_text_with_cr_lf(self):
        with open(os.path.join(self.folder, "README.txt"), "rb") as readme:
            data = readme.read()
        self.assertTrue(data.isascii())
        self.assertTrue(data.endswith(b"\r\n"))
        self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
        self.assertEqual(data.count(b"\r"), data.count(b"\r\n"))
        text = data.decode("ascii")
        self.assertTrue(text.startswith("MenuVoice %s\r\n" % ARGS.version), text[:40])
        for markup in ("`", "**", "<version>", "#"):
            with self.subTest(markup=markup):
                self.assertNotIn(markup, text.replace('"#"', ""))
        for needed in ("mods\\MenuVoice\\MenuVoice.dll", '"[Options]"', '"MariaMenuVoice"',
                       "    MariaMenuVoice=True\r\n", '"MariaMenuVoice=False"', "byte-order mark",
                       "certutil -hashfile MenuVoice-%s.zip SHA256" % ARGS.version):
            with self.subTest(needed=needed):
                self.assertIn(needed, text)

    def test_readme_says_what_readme_md_and_the_changelog_say(self):
        with open(os.path.join(self.folder, "README.txt"), encoding="ascii", newline="") as readme:
            text = readme.read()
        players, _, changes = text.partition("\r\nChanges in %s\r\n" % ARGS.version)
        self.assertEqual(words(players), words("MenuVoice " + ARGS.version) + markdown_words(
            os.path.join(ROOT, "README.md"), "# MenuVoice\n", "## For modders\n"))
        self.assertEqual(words(changes), markdown_words(
            os.path.join(ROOT, "CHANGELOG.md"), "## %s - " % ARGS.version, "\n## "))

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

    def test_zip_holds_mod_folders_bytes(self):
        # The recognizer hears the clips in mod/: a clip packed under another
        # one's number, or changed on the way, shows here.
        for name in ["config.ini"] + ["extra/menu_maria/%s.wav" % clip for clip in CLIPS]:
            with self.subTest(name=name), open(os.path.join(self.folder, name), "rb") as packed, \
                    open(os.path.join(ROOT, "mod", name), "rb") as source:
                self.assertTrue(packed.read() == source.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--modhost", required=True)
    parser.add_argument("--wine", nargs="*", default=[])
    run_tests(parser)


if __name__ == "__main__":
    main()
