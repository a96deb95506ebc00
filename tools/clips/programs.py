"""Running ffmpeg, pocketsphinx and the speech synthesizers: found on PATH,
fed through pipes where the format allows (so no path of the user's reaches
them), and their failures worded as one line that names the cause."""

import errno
import os
import re
import shutil
import subprocess

# The packages that bring each program on Debian, for the message of a
# missing one.
PACKAGES = {"ffmpeg": "ffmpeg", "pocketsphinx_continuous": "pocketsphinx pocketsphinx-en-us",
            "text2wave": "festival festvox-us-slt-hts", "flite": "flite"}
# A program that runs this long on one take is stuck, not slow: a take of a
# few seconds decodes in well under a second.
TIMEOUT_SECONDS = 120


class ToolError(Exception):
    """A program is missing or failed: the message says which, its own
    reason, and what to install where that helps."""


def find(name):
    """The path of a program on PATH; ToolError naming its package if absent."""
    found = shutil.which(name)
    if not found:
        raise ToolError("%s not found on PATH: install it (Debian: apt-get install %s)"
                        % (name, PACKAGES.get(name, name)))
    return found


def run(command, what, stdin=None, data=None):
    """Runs `command` (its program's name first) on `what` (a file or a
    stream, for the message); (stdout bytes, stderr text). ToolError with the
    program's own last words when it fails or hangs."""
    program = os.path.splitext(os.path.basename(command[0]))[0]
    try:
        result = subprocess.run([find(command[0])] + list(command[1:]), stdin=stdin, input=data,
                                capture_output=True, timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        raise ToolError("%s did not finish %s in %d s" % (program, what, TIMEOUT_SECONDS)) from None
    except OSError as error:
        raise ToolError("%s could not be started: %s" % (program, error.strerror)) from None
    stderr = result.stderr.decode("utf-8", "replace")
    if result.returncode != 0:
        raise ToolError("%s cannot read %s: %s" % (program, what, last_words(stderr)))
    return result.stdout, stderr


def last_words(stderr):
    """A program's reason for failing: its last line that says anything."""
    lines = [line.strip() for line in stderr.splitlines() if line.strip()]
    return re.sub(r"^\[[^\]]*\]\s*", "", lines[-1]) if lines else "it failed and said nothing"


def describe(error, folder=None):
    """One line for a ToolError or an OSError (met writing in `folder`, where
    the error names no file), naming a full disk as such."""
    if not isinstance(error, OSError):
        return str(error)
    where = error.filename or folder or "a file"
    if error.errno == errno.ENOSPC:
        return "the disk holding %s is full" % where
    if error.errno == getattr(errno, "EDQUOT", None):
        return "the disk quota for %s is used up" % where
    return "%s: %s" % (where, error.strerror or error)
