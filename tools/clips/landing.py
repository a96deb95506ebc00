"""Moving the six clips into the clips' folder together. They are written
into a staging folder inside it first, and marked ready; only then are they
renamed into place, the clips they replace set aside. Renames on one file
system are atomic, and an interrupted run leaves the marker behind: the next
run finishes the moves of a ready staging folder, or drops one that was
never ready. So the folder ends with the old clips or the new ones."""

import contextlib
import os
import shutil
import signal

from clips import audio

STAGING = ".make_clips-staging"
READY = "READY"
REPLACED = "replaced"
# Staging folders of earlier versions of the maker, never finished.
OLD_STAGING_PREFIX = ".make_clips-"


class LandingError(Exception):
    """The clips could not all be moved in: the message says what happened
    to the folder."""


def recover(out):
    """Finishes or undoes what an interrupted run left in `out`; a note of
    what was done, or None."""
    note = None
    staging = os.path.join(out, STAGING)
    if os.path.isfile(os.path.join(staging, READY)):
        names = ready_names(staging)
        move_in(out, staging, names)
        note = "finished moving in the clips that an interrupted run left ready (%s)" % (
            ", ".join(names))
    elif os.path.isdir(staging):
        note = "dropped the clips that an interrupted run had not finished writing"
    if os.path.isdir(out):
        for name in os.listdir(out):
            path = os.path.join(out, name)
            if name.startswith(OLD_STAGING_PREFIX) and os.path.isdir(path):
                shutil.rmtree(path, ignore_errors=True)
    return note


def ready_names(staging):
    with open(os.path.join(staging, READY), encoding="utf-8") as marker:
        return [name for name in marker.read().split("\n") if name]


def land(made, out):
    """Writes the clips `made` ([(file name, samples)]) into `out` together.
    LandingError names where the old clips are when even putting them back
    fails; an OSError while writing leaves `out` as it was."""
    os.makedirs(out, exist_ok=True)
    staging = os.path.join(out, STAGING)
    shutil.rmtree(staging, ignore_errors=True)
    os.mkdir(staging)
    try:
        for name, samples in made:
            audio.write(os.path.join(staging, name), samples)
        marker = os.path.join(staging, READY + ".new")
        with open(marker, "w", encoding="utf-8") as stream:
            stream.write("".join(name + "\n" for name, _ in made))
            stream.flush()
            os.fsync(stream.fileno())
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        raise
    with no_interruptions():
        os.replace(marker, os.path.join(staging, READY))
        move_in(out, staging, [name for name, _ in made])


def move_in(out, staging, names):
    """Renames each ready clip into `out`, setting aside the clip it
    replaces; from where an interrupted run stopped, too. A failed rename
    puts the old clips back."""
    aside = os.path.join(staging, REPLACED)
    os.makedirs(aside, exist_ok=True)
    moved = []
    try:
        for name in names:
            new, target, old = (os.path.join(staging, name), os.path.join(out, name),
                                os.path.join(aside, name))
            if not os.path.lexists(new):
                continue  # moved in before the interruption
            if os.path.lexists(target) and not os.path.lexists(old):
                os.replace(target, old)
            os.replace(new, target)
            moved.append(name)
    except OSError as error:
        put_back(out, staging, moved, error)
        raise
    shutil.rmtree(staging, ignore_errors=True)


def put_back(out, staging, moved, error):
    """Undoes the renames of `moved`; LandingError if that fails too."""
    aside = os.path.join(staging, REPLACED)
    try:
        os.remove(os.path.join(staging, READY))
        for name in moved:
            os.remove(os.path.join(out, name))
        for name in os.listdir(aside):
            os.replace(os.path.join(aside, name), os.path.join(out, name))
    except OSError:
        raise LandingError("moving the clips into %s failed (%s), and so did putting back the "
                           "clips they replace: those are in %s"
                           % (out, error.strerror or error, aside)) from None
    shutil.rmtree(staging, ignore_errors=True)


@contextlib.contextmanager
def no_interruptions():
    """Holds Ctrl-C and termination back while the clips are renamed into
    place; they take effect once all are in."""
    if hasattr(signal, "pthread_sigmask"):
        held = {signal.SIGINT, signal.SIGTERM}
        previous = signal.pthread_sigmask(signal.SIG_BLOCK, held)
        try:
            yield
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, previous)
    else:
        previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
        try:
            yield
        finally:
            signal.signal(signal.SIGINT, previous)
