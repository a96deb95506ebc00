"""tools/pack_release.py run on a small source tree of its own: the README.txt
it renders, and each input it refuses. A refusal is one line naming the file
and the reason, with exit status 1; it leaves no file behind, writes through
no planted link, and leaves the zip and checksum of an earlier good run as
they were."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave

from script_main import run_tests
from mod_layout import ROOT

ARGS = None
PACK = os.path.join(ROOT, "tools", "pack_release.py")
VERSION = "9.8.7"
ZIP = "MenuVoice-%s.zip" % VERSION
CLIPS = ["0001", "0002"]
CLIP_TABLE = ("game folder\tSYSTEM\\Sound\nclip folder\textra\\menu_maria\n"
              + "".join("%s\tPhrase %d.\n" % (clip, n) for n, clip in enumerate(CLIPS)))

README = """# MenuVoice

What it is.

## For players

### Install

Unzip `MenuVoice-<version>.zip` **there**, *then* play.

```ini
[Options]
```

## For modders

Only for modders.
"""
LICENSE = "MIT License\n\nCopyright (c) 2026 Fixture holders\n\nPermission is granted.\n"
CHANGELOG = "# Changelog\n\n## %s - 2026-12-21\n\n- One change.\n\n## 0.1.0 - 2020-01-01\n\nOld.\n"
README_TXT = """MenuVoice 9.8.7
===============

What it is.

Install
-------

Unzip "MenuVoice-9.8.7.zip" there, then play.

    [Options]

Copyright (c) 2026 Fixture holders.
Released under the MIT License: see LICENSE.txt.

Changes in 9.8.7
----------------

- One change.
"""


def write(path, text):
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def write_clip(path):
    with wave.open(path, "wb") as clip:
        clip.setparams((1, 2, 44100, 0, "NONE", "not compressed"))
        clip.writeframes(b"\0\1" * 100)


def changelog_with(entry):
    """A changelog whose entry for the version is the one given."""
    return "# Changelog\n\n%s\n## 0.1.0 - 2020-01-01\n\nOld.\n" % entry


def dated(date):
    return changelog_with("## %s - %s\n\n- A change.\n" % (VERSION, date))


class Tree:
    """A scratch folder: the sources (README.md, CHANGELOG.md, LICENSE, the
    clip table, mod/ with its two clips), a module, a clip outside the sources, an empty output
    folder."""

    def __init__(self, test):
        temp = tempfile.TemporaryDirectory()
        test.addCleanup(temp.cleanup)
        self.temp = temp.name
        self.source = os.path.join(self.temp, "source")
        self.clips = os.path.join(self.source, "mod", "extra", "menu_maria")
        os.makedirs(self.clips)
        self.clip = os.path.join(self.clips, CLIPS[0] + ".wav")
        self.changelog = os.path.join(self.source, "CHANGELOG.md")
        write(os.path.join(self.source, "README.md"), README)
        write(self.changelog, CHANGELOG % VERSION)
        write(os.path.join(self.source, "LICENSE"), LICENSE)
        write(os.path.join(self.source, "mod", "config.ini"), "[Options]\n")
        os.makedirs(os.path.join(self.source, "tools"))
        write(os.path.join(self.source, "tools", "menu_clips.tsv"), CLIP_TABLE)
        for clip in CLIPS:
            write_clip(os.path.join(self.clips, clip + ".wav"))
        self.module = os.path.join(self.temp, "MenuVoice.dll")
        write(self.module, "MZ")
        self.outside = os.path.join(self.temp, "outside.wav")
        write_clip(self.outside)
        self.output = os.path.join(self.temp, "out")
        os.mkdir(self.output)
        self.zip = os.path.join(self.output, ZIP)

    def pack(self):
        return subprocess.run(
            [sys.executable, PACK, "--source", self.source, "--module", self.module,
             "--version", VERSION, "--output", self.zip],
            capture_output=True, text=True, timeout=60)

    def output_files(self):
        """Each file of the output folder and its bytes; a link, where it leads."""
        files = {}
        for name in os.listdir(self.output):
            path = os.path.join(self.output, name)
            if os.path.islink(path):
                files[name] = "-> " + os.readlink(path)
            else:
                with open(path, "rb") as file:
                    files[name] = file.read()
        return files

    def plant(self, name):
        """A link at the output folder's `name` to a file beside the tree."""
        write(os.path.join(self.temp, "planted"), "planted")
        os.symlink(os.path.join(self.temp, "planted"), os.path.join(self.output, name))

    def planted(self):
        with open(os.path.join(self.temp, "planted"), encoding="utf-8") as file:
            return file.read()


def link_clip(tree):
    os.remove(tree.clip)
    os.symlink(tree.outside, tree.clip)


def folder_clip(tree):
    os.remove(tree.clip)
    os.mkdir(tree.clip)


def link_clip_folder(tree):
    elsewhere = os.path.join(tree.temp, "elsewhere")
    shutil.move(tree.clips, elsewhere)
    os.symlink(elsewhere, tree.clips)


STALE = ": already exists: a packer still running, or one that was stopped, left it; " \
    "remove it and pack again"
ZIP_YEARS = ", is outside the years a zip can hold, 1980 to 2107"
# Each case: its name, what it does to a tree that packed once, and the line
# that the refusal prints after "pack_release.py: " (a tree's file by its
# attribute, then the reason).
REFUSALS = [
    ("symlinked clip", link_clip, "clip", ": is a symbolic link, not a file of the source tree"),
    ("directory clip", folder_clip, "clip", ": is a folder, not a file"),
    ("non-WAV clip", lambda tree: write(tree.clip, "RIFF, no WAVE"), "clip",
     ": is not a WAV file (no RIFF/WAVE header)"),
    ("clip folder linked from outside the tree", link_clip_folder, "clip",
     ": lies outside the source tree, through a symbolic link"),
    ("missing clip", lambda tree: os.remove(tree.clip), "clip", ": No such file or directory"),
    ("bad date", lambda tree: write(tree.changelog, dated("2026-13-45")), "changelog",
     ": the date of 9.8.7, 2026-13-45, is not a real date"),
    ("pre-1980 date", lambda tree: write(tree.changelog, dated("1979-12-31")), "changelog",
     ": the date of 9.8.7, 1979-12-31" + ZIP_YEARS),
    ("post-2107 date", lambda tree: write(tree.changelog, dated("2108-01-01")), "changelog",
     ": the date of 9.8.7, 2108-01-01" + ZIP_YEARS),
    ("empty entry", lambda tree: write(tree.changelog, changelog_with(
        "## %s - 2026-12-21\n\n" % VERSION)), "changelog",
     ": the entry of 9.8.7 is empty: say what the release changes"),
    ("missing entry", lambda tree: write(tree.changelog, changelog_with("")), "changelog",
     ": no entry '## 9.8.7 - YYYY-MM-DD'"),
    ("non-ASCII entry", lambda tree: write(tree.changelog, changelog_with(
        "## %s - 2026-12-21\n\n- Caf\u00e9.\n" % VERSION)), "changelog",
     ": the entry of 9.8.7 holds characters that are not ASCII; the player's README.txt and "
     "LICENSE.txt are plain ASCII text"),
    ("planted symlink at .partial", lambda tree: tree.plant(ZIP + ".partial"), "zip",
     ".partial" + STALE),
    ("planted symlink at .sha256.partial", lambda tree: tree.plant(ZIP + ".sha256.partial"),
     "zip", ".sha256.partial" + STALE),
]


class PackRelease(unittest.TestCase):
    def test_packs_the_zip_and_its_checksum_and_nothing_else(self):
        tree = Tree(self)
        result = tree.pack()
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertEqual(sorted(os.listdir(tree.output)), [ZIP, ZIP + ".sha256"])
        check = subprocess.run(["sha256sum", "-c", ZIP + ".sha256"], cwd=tree.output,
                               capture_output=True, text=True)
        self.assertEqual((check.returncode, check.stdout), (0, ZIP + ": OK\n"))

    def test_readme_txt_holds_the_player_section_the_licence_and_the_changes(self):
        tree = Tree(self)
        self.assertEqual(tree.pack().returncode, 0)
        unzipped = os.path.join(tree.temp, "unzipped")
        subprocess.run(["unzip", "-q", tree.zip, "-d", unzipped], check=True)
        for name, text in (("README.txt", README_TXT), ("LICENSE.txt", LICENSE)):
            with self.subTest(name), open(os.path.join(unzipped, "MenuVoice", name), "rb") as file:
                self.assertEqual(file.read(), text.replace("\n", "\r\n").encode())

    def test_links_at_the_output_names_are_replaced_not_written_through(self):
        for name in (ZIP, ZIP + ".sha256"):
            with self.subTest(name):
                tree = Tree(self)
                tree.plant(name)
                result = tree.pack()
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(tree.planted(), "planted")
                self.assertFalse(os.path.islink(os.path.join(tree.output, name)))

    def test_refusals_leave_nothing_behind_and_the_earlier_zip_as_it_was(self):
        for name, breaking, path, reason in REFUSALS:
            with self.subTest(name):
                tree = Tree(self)
                self.assertEqual(tree.pack().returncode, 0)
                breaking(tree)
                before = tree.output_files()  # the good zip and checksum, and a planted link

                result = tree.pack()
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (1, "", "pack_release.py: %s%s\n" % (getattr(tree, path), reason)))
                self.assertEqual(tree.output_files(), before)
                if os.path.lexists(os.path.join(tree.temp, "planted")):
                    self.assertEqual(tree.planted(), "planted")


def main():
    run_tests(argparse.ArgumentParser())


if __name__ == "__main__":
    main()
