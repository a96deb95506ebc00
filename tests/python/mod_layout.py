"""What the script tests know of the mod: its clips and their folder, as
tools/menu_clips.tsv lists them, its copyright as LICENSE says it, and how a
Linux path reaches a program under Wine. Importing it also makes the
repository's tools/ importable (the clips package, menu_clips)."""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import menu_clips  # noqa: E402 (in tools/, on the path from the line above)

CLIPS = [clip.number for clip in menu_clips.read_clips()]
CLIP_FOLDER = menu_clips.clip_folder()  # ["extra", "menu_maria"]


def read_copyright():
    """LICENSE's line "Copyright (c) <year> <holder>", and the holder: what
    the version resources and README.txt say."""
    with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as license:
        line = re.search(r"^Copyright \(c\) [0-9]+ (.+)$", license.read(), re.M)
    return line.group(0), line.group(1)


COPYRIGHT, COPYRIGHT_HOLDER = read_copyright()


def words(text):
    """Lower-case words, punctuation dropped: what a recognizer's answer is
    compared by."""
    return re.findall(r"[a-z']+", text.lower())


def windows_path(path):
    """An absolute Linux path as Wine's drive Z: names it."""
    return "Z:" + path.replace("/", "\\")
