"""The release as a player gets it: the zip's exact entries, its checksum
file, what unzip makes of it (mod/'s files as they are, LICENSE.txt, readable
by all), the player's README.txt (plain text with CR LF, with the licence's
copyright), and modhost's pre-release check passing on the unpacked folder
with each clip's length and format, warning of a clip in another format,
naming the clip checker for the levels, and failing on a broken folder.
tests/tools/pack_release_test.py checks how README.txt is rendered and what
the packer refuses."""

import argparse
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import wave
import zipfile

from script_main import run_tests
from mod_layout import CLIP_FOLDER, CLIPS, ROOT, windows_path

ARGS = None
# The clip folder's chain of folders, "MenuVoice/extra/" to the clips' own.
CLIP_FOLDERS = ["MenuVoice/" + "/".join(CLIP_FOLDER[:depth]) + "/"
                for depth in range(1, len(CLIP_FOLDER) + 1)]
# The licence's notice goes with every copy.
ENTRIES = ({"MenuVoice/", "MenuVoice/MenuVoice.dll", "MenuVoice/README.txt",
            "MenuVoice/LICENSE.txt", "MenuVoice/config.ini"}
           | set(CLIP_FOLDERS) | {CLIP_FOLDERS[-1] + clip + ".wav" for clip in CLIPS})

OK_LINE = re.compile(r"ok\t(?P<path>[^\t]+)\t(?P<seconds>\d+\.\d\d) s, mono, 16-bit, "
                     r"(?P<rate>\d+) Hz$")


def read(path):
    with open(path, "rb") as file:
        return file.read()


def clip_file(folder, clip):
    """The clip's file in the unpacked mod folder `folder`."""
    return os.path.join(folder, *CLIP_FOLDER, clip + ".wav")


def clip_path(folder, clip):
    """The clip's path as modhost names it under Wine."""
    return windows_path(clip_file(folder, clip))


def resample_clip(path, rate):
    """Rewrites a clip's header with another sample rate: it plays faster or
    slower, in another format than the rest."""
    with wave.open(path) as w:
        params = w.getparams()
        frames = w.readframes(w.getnframes())
    with wave.open(path, "wb") as w:
        w.setparams(params._replace(framerate=rate))
        w.writeframes(frames)


def seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def levels_line(folder):
    """The line that names the clip checker for the clips of `folder`."""
    return ("levels: run python3 tools/check_clips.py \"%s\" to check the clips' levels"
            % windows_path(os.path.join(folder, *CLIP_FOLDER)))


def check(folder):
    """modhost --check on a mod folder, with the DLL that the folder holds."""
    module = windows_path(os.path.join(folder, "MenuVoice.dll"))
    command = ARGS.wine + [ARGS.modhost, module, windows_path(folder), "--check"]
    # To a file: through a pipe, the call would last until Wine's server and
    # services let go of it, seconds after modhost ended.
    with tempfile.TemporaryFile() as out:
        status = subprocess.run(command, stdout=out, timeout=120).returncode
        out.seek(0)
        return status, out.read().decode("latin-1")


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        with zipfile.ZipFile(ARGS.zip) as archive:
            cls.entries = set(archive.namelist())
        # Unpacked as a player's unzip does it, with the modes that the zip keeps.
        subprocess.run(["unzip", "-q", ARGS.zip, "-d", cls.temp.name], check=True, timeout=60)
        cls.folder = os.path.join(cls.temp.name, "MenuVoice")

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_zip_holds_exactly_the_mod_folder(self):
        # Directory entries may be left out by a zip tool; files may not.
        self.assertLessEqual(self.entries, ENTRIES)
        self.assertEqual({e for e in self.entries if not e.endswith("/")},
                         {e for e in ENTRIES if not e.endswith("/")})

    def test_unzip_gives_mods_files_and_the_licence_readable_by_all(self):
        # mod_clips_recognizer hears the clips in mod/: a clip packed under
        # another's number, or changed on the way, shows here.
        mod = os.path.join(ROOT, "mod")
        shipped = {"config.ini": read(os.path.join(mod, "config.ini")),
                   "LICENSE.txt": read(os.path.join(ROOT, "LICENSE")).replace(b"\n", b"\r\n")}
        shipped.update({os.path.join(*CLIP_FOLDER, clip + ".wav"):
                        read(os.path.join(mod, *CLIP_FOLDER, clip + ".wav")) for clip in CLIPS})
        for name, data in shipped.items():
            with self.subTest(name):
                self.assertEqual(read(os.path.join(self.folder, name)), data)
        wrong = []  # readable by all, and only the folders executable
        for folder, _, files in os.walk(self.folder):
            wanted = [(folder, 0o755)] + [(os.path.join(folder, name), 0o644) for name in files]
            modes = [(path, os.stat(path).st_mode & 0o7777, mode) for path, mode in wanted]
            wrong += [(path, oct(got)) for path, got, mode in modes if got != mode]
        self.assertEqual(wrong, [])

    def test_checksum_file_checks_the_zip(self):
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
                       "certutil -hashfile MenuVoice-%s.zip SHA256" % ARGS.version,
                       "\r\nCopyright (c) 2026 MenuVoice contributors.\r\n",
                       "MIT License: see LICENSE.txt."):
            with self.subTest(needed=needed):
                self.assertIn(needed, text)

    def test_check_passes_on_unpacked_folder_with_each_clips_format(self):
        code, output = check(self.folder)
        self.assertEqual(code, 0, output)
        self.assertIn("redirections: 6\n", output)
        self.assertNotIn("warning", output)
        ok_lines = {m.group("path"): m for m in map(OK_LINE.match, output.splitlines()) if m}
        for clip in CLIPS:
            with self.subTest(clip=clip):
                line = ok_lines.get(clip_path(self.folder, clip))
                self.assertIsNotNone(line, output)
                self.assertEqual(int(line.group("rate")), 44100)
                self.assertAlmostEqual(float(line.group("seconds")),
                                       seconds(clip_file(self.folder, clip)), delta=0.006)
        self.assertTrue(output.endswith("check: 6 of 6 replacement files present and valid\n"
                                        + levels_line(self.folder) + "\n"), output)

    def test_check_warns_of_a_clip_in_another_format(self):
        other = os.path.join(self.temp.name, "other")
        shutil.copytree(self.folder, other)
        resampled = CLIPS[2]
        resample_clip(clip_file(other, resampled), 22050)

        code, output = check(other)
        self.assertEqual(code, 0, output)
        warnings = [line for line in output.splitlines() if line.startswith("warning")]
        self.assertEqual(warnings, ["warning\t%s\tmono, 16-bit, 22050 Hz, unlike the other clips "
                                    "(mono, 16-bit, 44100 Hz)" % clip_path(other, resampled)])
        self.assertIn("check: 6 of 6 replacement files present and valid", output)

    def test_check_names_missing_and_truncated_clips(self):
        broken = os.path.join(self.temp.name, "broken")
        shutil.copytree(self.folder, broken)
        missing, truncated = CLIPS[1], CLIPS[3]
        os.remove(clip_file(broken, missing))
        with open(clip_file(broken, truncated), "r+b") as clip:
            clip.truncate(os.path.getsize(clip_file(broken, truncated)) // 2)

        code, output = check(broken)
        self.assertEqual(code, 1, output)
        lines = output.splitlines()
        self.assertIn("FAILED\t%s\tmissing" % clip_path(broken, missing), lines)
        self.assertTrue(any(line.startswith("FAILED\t%s\ttruncated" % clip_path(broken, truncated))
                            for line in lines), output)
        self.assertIn("check: 4 of 6 replacement files present and valid", lines)
        self.assertEqual(lines[-1], levels_line(broken))


class CheckRelease(unittest.TestCase):
    """tools/check-release.sh, demo.sh's last step, on a copy of the zip and
    its checksum file: it keeps a good release and deletes both files of a
    broken one, naming the file to fix under mod/."""

    def check_release(self, broken_clip=None, garbage=False):
        """The script's result, and what the copy's folder holds after it."""
        temp = tempfile.TemporaryDirectory()
        self.addCleanup(temp.cleanup)
        copy = os.path.join(temp.name, os.path.basename(ARGS.zip))
        with zipfile.ZipFile(ARGS.zip) as packed, zipfile.ZipFile(copy, "w") as target:
            for info in packed.infolist():
                data = packed.read(info)
                if broken_clip and info.filename == CLIP_FOLDERS[-1] + broken_clip + ".wav":
                    data = data[:len(data) // 2]
                target.writestr(info, data)
        if garbage:
            with open(copy, "wb") as target:
                target.write(b"not a zip\n")
        shutil.copy(ARGS.zip + ".sha256", copy + ".sha256")
        result = subprocess.run(
            [os.path.join(ROOT, "tools", "check-release.sh"), os.path.dirname(ARGS.modhost), copy],
            capture_output=True, text=True, timeout=180)
        return result, sorted(os.listdir(temp.name))

    def test_keeps_a_good_release(self):
        result, files = self.check_release()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("check: 6 of 6 replacement files present and valid", result.stdout)
        name = os.path.basename(ARGS.zip)
        self.assertEqual(files, [name, name + ".sha256", "demo"])

    def test_deletes_the_zip_and_its_checksum_when_the_check_fails(self):
        result, files = self.check_release(broken_clip=CLIPS[3])
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(files, ["demo"])
        self.assertRegex(result.stderr, r"has been deleted with its checksum file")
        self.assertRegex(result.stderr, r"(?m)^  mod/%s\.wav: truncated"
                         % re.escape("/".join(CLIP_FOLDER + [CLIPS[3]])))

    def test_deletes_a_zip_that_does_not_unpack(self):
        result, files = self.check_release(garbage=True)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(files, ["demo"])
        self.assertIn("does not unpack", result.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zip", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--modhost", required=True)
    parser.add_argument("--wine", nargs="*", default=[])
    run_tests(parser)


if __name__ == "__main__":
    main()
