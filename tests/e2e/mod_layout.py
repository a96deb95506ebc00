"""What the end-to-end tests know of the mod: its six clips, the game files
they replace, and how a Linux path reaches a program under Wine. Importing it
also makes the repository's tools/ importable (clip_levels)."""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))

CLIPS = ["0019", "0022", "0030", "0031", "0032", "0033"]
GAME_FILES = ["SYSTEM\\SoundData\\VOICE_JP\\WMA\\%s.WMA" % clip for clip in CLIPS]
SUFFIXES = ["\\extra\\menu_maria\\%s.wav" % clip for clip in CLIPS]


def windows_path(path):
    """An absolute Linux path as Wine's drive Z: names it."""
    return "Z:" + path.replace("/", "\\")
