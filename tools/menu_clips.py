"""The mod's clips as tools/menu_clips.tsv lists them: each clip's number
(its file is NUMBER.wav) and the phrase it says, in the module's order, and
the mod's folder that holds them. Everything in Python that needs to know
the clips reads them here; CMake reads the same table for the module's own
(cmake/menu_clips.cmake)."""

import collections
import os
import re

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "menu_clips.tsv")

Clip = collections.namedtuple("Clip", "number phrase")
SETTINGS = ("game folder", "clip folder")
# The same rules as CMake's reader: a clip is ASCII digits, a folder names
# joined by backslashes (they go into the module's C++ strings as they are).
NUMBER = re.compile(r"[0-9]+")
FOLDER = re.compile(r"[A-Za-z0-9_]+(\\[A-Za-z0-9_]+)*")


def read_table(path=TABLE):
    """(clips, settings): the table's clip rows as Clips, in order, and its
    settings by name. '#' lines and blank lines are skipped. ValueError
    names the line that is neither NUMBER<TAB>PHRASE nor a setting, and the
    table that lacks a setting or repeats a clip."""
    clips, settings = [], {}
    with open(path, encoding="utf-8") as lines:
        for line_number, line in enumerate(lines, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            name, tab, value = line.partition("\t")
            fields = [name, value]
            if tab and name in SETTINGS:
                if not FOLDER.fullmatch(value):
                    raise ValueError("%s:%d: %s must be names joined by \\: %s"
                                     % (path, line_number, name, value))
                settings[name] = value
            elif tab and NUMBER.fullmatch(name) and value.strip():
                if fields[0] in (clip.number for clip in clips):
                    raise ValueError("%s:%d: clip %s again" % (path, line_number, fields[0]))
                clips.append(Clip(*fields))
            else:
                raise ValueError("%s:%d: not NUMBER<TAB>PHRASE: %r" % (path, line_number, line))
    for name in SETTINGS:
        if name not in settings:
            raise ValueError("%s: no line '%s<TAB>...'" % (path, name))
    return clips, settings


def read_clips(path=TABLE):
    """The table's clips as Clips, in order."""
    return read_table(path)[0]


def clip_folder(path=TABLE):
    """The folder of the clips inside the mod folder, as a list of names
    (["extra", "menu_maria"]): join them with the platform's separator."""
    return read_table(path)[1]["clip folder"].split("\\")
