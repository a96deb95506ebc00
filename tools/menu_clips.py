"""The mod's clips as tools/menu_clips.tsv lists them: each clip's number
(its file is NUMBER.wav) and the phrase it says, in the module's order.
Everything in Python that needs to know the clips reads them here."""

import collections
import os

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "menu_clips.tsv")

Clip = collections.namedtuple("Clip", "number phrase")


def read_clips(path=TABLE):
    """The table's rows as Clips, in order; '#' lines and blank lines are
    skipped. ValueError names the line that is not NUMBER<TAB>PHRASE."""
    clips = []
    with open(path, encoding="utf-8") as lines:
        for line_number, line in enumerate(lines, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 2 or not fields[0].isdigit() or not fields[1].strip():
                raise ValueError("%s:%d: not NUMBER<TAB>PHRASE: %r" % (path, line_number, line))
            clips.append(Clip(*fields))
    return clips
