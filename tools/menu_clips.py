"""The mod's clips as tools/menu_clips.tsv lists them: each clip's number
(its file is NUMBER.wav) and the phrase it says, in the module's order, and
the mod's folder that holds them. Everything in Python that needs to know
the clips reads them here; CMake reads the same table for the module's own
(cmake/menu_clips.cmake)."""

import collections
import os

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "menu_clips.tsv")

Clip = collections.namedtuple("Clip", "number phrase")
SETTINGS = ("game folder", "clip folder")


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
            fields = line.split("\t")
            if len(fields) == 2 and fields[0] in SETTINGS and fields[1].strip():
                settings[fields[0]] = fields[1]
            elif len(fields) == 2 and fields[0].isdigit() and fields[1].strip():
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
