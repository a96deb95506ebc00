#!/usr/bin/env python3
"""Holds clips to the clip rules that tools/make_clips.py makes them by:
length, loudness, true peak, clipping, noise floor, hum, DC offset, dead air
and clicking ends. For clips made elsewhere (an audio editor) as well as for
the maker's and the release's.

usage: check_clips.py FOLDER | --mod MOD_FOLDER | CLIP.wav...
  FOLDER      a folder of clips: the six of tools/menu_clips.tsv in it (the
              mod's extra/menu_maria, or the unpacked release's)
  --mod MOD_FOLDER  the six clips in the table's clip folder inside a mod
              folder (mod/, or the unpacked release's MenuVoice)
  CLIP.wav    any clip files
Prints a line of figures for each clip and a line for each rule it breaks,
saying what to do. Exits 0 when every clip keeps every rule, 1 when any
breaks one or cannot be read, 2 for a wrong command line.
"""

import os
import sys

from clips.console import say

ME = "check_clips.py"


def paths(arguments):
    """The clip files the command line names: a folder's six clips of the
    table, or the files given; None for a command line that names neither."""
    from menu_clips import clip_folder, read_clips
    if arguments[0] == "--mod":
        if len(arguments) != 2:
            return None
        arguments = [os.path.join(arguments[1], *clip_folder())]
    elif any(argument.startswith("-") for argument in arguments):
        return None
    if len(arguments) == 1 and os.path.isdir(arguments[0]):
        return [clip_file(arguments[0], clip.number) for clip in read_clips()]
    return None if any(os.path.isdir(argument) for argument in arguments) else arguments


def clip_file(folder, number):
    """Clip `number`'s file in `folder`: NUMBER.wav, in any letter case, as
    Windows, where the game runs, finds it."""
    wanted = number + ".wav"
    found = sorted(name for name in os.listdir(folder) if name.lower() == wanted)
    return os.path.join(folder, wanted if wanted in found or not found else found[0])


def check(path):
    """(the clip's figures line, [the lines of the rules it breaks])."""
    from clips import audio, cleaning, rulebook
    sound = audio.read(path)
    if sound.channels != 1:
        return "%s: %d channels" % (path, sound.channels), ["%s: %d channels, not mono: %s" % (
            path, sound.channels, rulebook.MAKE)]
    measures = rulebook.measure(cleaning.resampled(sound.samples[0], sound.rate), audio.RATE)
    return ("%s: %s" % (path, measures),
            ["%s: %s: %s" % (path, rule, words) for rule, words in rulebook.findings(measures)])


def main(arguments):
    usage = __doc__.split("\n\n", 1)[1].strip()
    if arguments[:1] in (["-h"], ["--help"]):
        print(usage)
        return 0
    if not arguments:
        print(usage, file=sys.stderr)
        return 2
    try:
        from clips import audio, programs
    except ImportError as error:
        sys.exit("%s: %s: install numpy and scipy (Debian: tools/install-deps.sh recordings)"
                 % (ME, error))
    try:
        files = paths(arguments)
    except ValueError as error:
        sys.exit("%s: %s" % (ME, error))
    if files is None:
        print(usage, file=sys.stderr)
        return 2
    broken = 0
    for path in files:
        try:
            figures, findings = check(path)
        except (audio.Unusable, programs.ToolError) as error:
            print("%s: %s" % (ME, error), file=sys.stderr)
            broken += 1
            continue
        except OSError as error:
            print("%s: %s" % (ME, programs.describe(error)), file=sys.stderr)
            broken += 1
            continue
        say(figures)
        for finding in findings:
            say("broken: " + finding)
        broken += bool(findings)
    say("%s: %d of %d clips keep the clip rules" % (ME, len(files) - broken, len(files)))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
