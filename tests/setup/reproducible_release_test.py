"""Two release builds of one tree give the same bytes. The sources are copied
to two folders of different depths and each copy is built with the release
preset in a folder of its own, one after the other, under different umasks
and time zones; the second copy's files are readable by their owner only,
and it also holds stray files in mod/, which must stay out of the zip.
MenuVoice.dll, modhost.exe, the zip and its checksum file must match byte
for byte."""

import argparse
import glob
import hashlib
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

from script_main import run_tests
from mod_layout import CLIP_FOLDER as CLIP_FOLDER_PARTS, CLIPS

ARGS = None
JOBS = "4"  # a few, beside the other tests that CTest runs meanwhile
CLIP_FOLDER = "mod/" + "/".join(CLIP_FOLDER_PARTS)
FIRST_CLIP = CLIPS[0]
# A spare take beside the clips, a note in the clip folder's parent and one
# in mod/: none of them is the release's.
STRAY = ["%s/%s-take2.wav" % (CLIP_FOLDER, FIRST_CLIP),
         os.path.dirname(CLIP_FOLDER) + "/notes.txt", "mod/notes.txt"]


def copy_sources(destination):
    shutil.copytree(ARGS.source, destination, ignore=shutil.ignore_patterns("build", ".git"))


def build(source, folder, umask, zone):
    """Configures and builds the release preset from `source` into `folder`;
    returns the SHA-256 of each release file by its name."""
    env = dict(os.environ, TZ=zone)
    for command in ([ARGS.cmake, "--preset", "release", "-B", folder],
                    [ARGS.cmake, "--build", folder, "--parallel", JOBS, "--target", "all",
                     "package"]):
        subprocess.run(command, cwd=source, env=env, preexec_fn=lambda: os.umask(umask),
                       check=True, capture_output=True)
    files = ["MenuVoice.dll", "modhost.exe"] + [
        os.path.basename(path) for path in glob.glob(os.path.join(folder, "MenuVoice-*.zip*"))]
    digests = {}
    for name in files:
        with open(os.path.join(folder, name), "rb") as file:
            digests[name] = hashlib.sha256(file.read()).hexdigest()
    return digests


class ReproducibleRelease(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        first = os.path.join(cls.temp.name, "a")
        second = os.path.join(cls.temp.name, "other", "place", "b")
        copy_sources(first)
        copy_sources(second)
        for stray in STRAY:
            with open(os.path.join(second, stray), "wb") as file:
                file.write(b"RIFF not for players")
        for folder, _, names in os.walk(second):
            for name in names:
                os.chmod(os.path.join(folder, name), 0o600)

        cls.first = build(first, os.path.join(first, "build", "release"), 0o022, "UTC")
        time.sleep(2)  # a later second for the PE headers, a later 2 s step for zip times
        cls.second_folder = os.path.join(cls.temp.name, "elsewhere")
        cls.second = build(second, cls.second_folder, 0o077, "Pacific/Kiritimati")

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_builds_give_the_same_bytes(self):
        self.assertEqual(len(self.first), 4, self.first)  # the DLL, modhost, zip and checksum
        self.assertEqual(self.second, self.first)

    def test_stray_files_in_mod_stay_out_of_the_zip(self):
        (zip_path,) = glob.glob(os.path.join(self.second_folder, "MenuVoice-*.zip"))
        with zipfile.ZipFile(zip_path) as archive:
            names = archive.namelist()
        self.assertIn(CLIP_FOLDER.replace("mod/", "MenuVoice/", 1) + "/%s.wav" % FIRST_CLIP, names)
        for stray in STRAY:
            self.assertNotIn(stray.replace("mod/", "MenuVoice/", 1), names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the repository")
    parser.add_argument("--cmake", required=True)
    run_tests(parser)


if __name__ == "__main__":
    main()
