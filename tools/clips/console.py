"""Printing a line of a report, whatever the console can show, and whoever
reads it."""

import os
import sys


def say(text, stream=None):
    """Prints a line on `stream` (standard output) whatever the console's
    code page: what it cannot show of a path comes out escaped, never as a
    failure (a Windows console's cp1252 has no Greek or Cyrillic). Where the
    reader has gone (`| head`, a pager quit early), the run goes on unheard,
    as if under nohup: a report lost is no reason to leave the work undone."""
    stream = stream or sys.stdout
    try:
        stream.write(text.encode(stream.encoding or "utf-8", "backslashreplace").decode(
            stream.encoding or "utf-8", "replace") + "\n")
        stream.flush()
    except BrokenPipeError:
        # Python flushes the stream again on its way out: it must find somewhere to write.
        os.dup2(os.open(os.devnull, os.O_WRONLY), stream.fileno())
