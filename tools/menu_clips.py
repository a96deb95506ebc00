#!/usr/bin/env python3
"""The mod's clips as tools/menu_clips.tsv lists them: each clip's number
(its file is NUMBER.wav) and the phrase it says, in the module's order, and
the mod's folder that holds them. This is the table's one reader: the tools
and the tests import it, and the configure runs it (cmake/menu_clips.cmake)
for the module's redirection table and the release's clips.

The table is UTF-8 text whose lines end in LF or CR LF. Each line is a
comment ('#' first), blank (nothing, or spaces and tabs only), a setting
(NAME<TAB>VALUE, each of SETTINGS once) or a clip (NUMBER<TAB>PHRASE, the
number four ASCII digits as the game's NNNN.WMA has it, each clip once);
at least one clip. Anything else is refused with a TableError, whose text
is one line: "<table>:<line>: <why>".

  menu_clips.py --cmake TABLE   the table as CMake set() commands, or the
                                refusal on standard error and exit status 1
"""

import argparse
import collections
import os
import re
import sys
import unicodedata

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "menu_clips.tsv")

Clip = collections.namedtuple("Clip", "number phrase")
SETTINGS = ("game folder", "clip folder")
NUMBER = re.compile(r"[0-9]{4}", re.ASCII)
# Folders go into the module's C++ strings as they are: names joined by
# backslashes.
FOLDER = re.compile(r"[A-Za-z0-9_]+(\\[A-Za-z0-9_]+)*", re.ASCII)
# A line whose first field is all digits is meant as a clip, well numbered
# or not.
DIGITS = re.compile(r"[0-9]+", re.ASCII)
# Controls, format characters (the byte-order mark among them), and white
# space: of these a line may hold only the space and the tab.
INVISIBLE = {"Cc", "Cf", "Zs", "Zl", "Zp"}


class TableError(ValueError):
    """A table that cannot be read: `where` is "<table>:<line>" (the table
    alone when it cannot be opened), `reason` says why; the text is both."""

    def __init__(self, path, line_number, reason):
        self.where = path if line_number is None else "%s:%d" % (path, line_number)
        self.reason = reason
        super().__init__("%s: %s" % (self.where, reason))


def lines_of(path, data):
    """(line number, text) for each line of the table's bytes. A line ends
    in LF or CR LF; a carriage return anywhere else, a byte that is not
    UTF-8, and an invisible character (a control, a format character, white
    space) but the tab and the space are refused: each would make the line
    read differently by an editor, a shell or another program."""
    pieces = data.split(b"\n")
    if pieces[-1] == b"":
        pieces.pop()  # the last line's own LF
    for line_number, raw in enumerate(pieces, 1):
        ended = line_number < len(pieces) or data.endswith(b"\n")
        if ended and raw.endswith(b"\r"):
            raw = raw[:-1]
        if b"\r" in raw:
            raise TableError(path, line_number, "a carriage return at byte %d: a line ends in LF "
                             "or CR LF, and only there" % (raw.index(b"\r") + 1))
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as error:
            raise TableError(path, line_number, "not UTF-8 text: byte %d is 0x%02X"
                             % (error.start + 1, raw[error.start])) from None
        for column, character in enumerate(text, 1):
            if character in " \t":
                continue
            if unicodedata.category(character) in INVISIBLE:
                raise TableError(path, line_number, "character %d is U+%04X %s: the table holds "
                                 "no invisible character but the space and the tab"
                                 % (column, ord(character),
                                    unicodedata.name(character, "(a control)")))
        yield line_number, text


def read_table(path=TABLE):
    """(clips, settings): the table's clips as Clips, in order, and its
    settings by name. TableError names the line that breaks the table's
    rules (the module's docstring), or the table's last line when a setting
    or every clip is missing."""
    try:
        with open(path, "rb") as table:
            data = table.read()
    except OSError as error:
        raise TableError(path, None, "cannot be read: %s" % error.strerror) from None
    clips, settings = [], {}
    first_lines = {}  # each clip's and setting's line, to name in a repeat
    line_number = 0
    for line_number, line in lines_of(path, data):
        if not line.strip(" \t") or line.startswith("#"):
            continue
        name, tab, value = line.partition("\t")
        if not tab:
            raise TableError(path, line_number, "not NUMBER<TAB>PHRASE: %r" % line)
        if name in first_lines:
            raise TableError(path, line_number, "%s %s again, first on line %d"
                             % ("clip" if DIGITS.fullmatch(name) else "setting", name,
                                first_lines[name]))
        if name in SETTINGS:
            if not FOLDER.fullmatch(value):
                raise TableError(path, line_number, "%s must be names joined by \\: %r"
                                 % (name, value))
            settings[name] = value
        elif DIGITS.fullmatch(name):
            if not NUMBER.fullmatch(name):
                raise TableError(path, line_number, "clip %s: a clip's number is four digits, "
                                 "as the game's NNNN.WMA" % name)
            if not value.strip(" \t"):
                raise TableError(path, line_number, "clip %s has no phrase" % name)
            clips.append(Clip(name, value))
        else:
            raise TableError(path, line_number, "not NUMBER<TAB>PHRASE: %r" % line)
        first_lines[name] = line_number
    end = max(line_number, 1)
    if not clips:
        raise TableError(path, end, "the table ends with no clip: a line NUMBER<TAB>PHRASE "
                         "for each")
    for name in SETTINGS:
        if name not in settings:
            raise TableError(path, end, "the table ends with no line '%s<TAB>...'" % name)
    return clips, settings


def read_clips(path=TABLE):
    """The table's clips as Clips, in order."""
    return read_table(path)[0]


def clip_folder(path=TABLE):
    """The folder of the clips inside the mod folder, as a list of names
    (["extra", "menu_maria"]): join them with the platform's separator."""
    return read_table(path)[1]["clip folder"].split("\\")


def cmake_commands(path):
    """What the configure takes from the table, as CMake commands: the clip
    numbers, the game folder as the table has it and the clip folder with
    "/". Numbers and folders hold nothing that CMake reads specially but the
    backslash, which a bracket argument keeps as it is."""
    clips, settings = read_table(path)
    return ("set(MENUVOICE_CLIPS %s)\n" % " ".join(clip.number for clip in clips)
            + "set(MENUVOICE_GAME_FOLDER [[%s]])\n" % settings["game folder"]
            + "set(MENUVOICE_CLIP_FOLDER %s)\n" % settings["clip folder"].replace("\\", "/"))


def main():
    parser = argparse.ArgumentParser(description="Reads the mod's clip table.")
    parser.add_argument("--cmake", metavar="TABLE", required=True,
                        help="print the table as CMake set() commands")
    args = parser.parse_args()
    try:
        sys.stdout.write(cmake_commands(args.cmake))
    except TableError as error:
        sys.exit(str(error))


if __name__ == "__main__":
    main()
