#!/usr/bin/env python3
"""Makes the mod's six voice clips, from a modder's own recordings or from
the phrases of tools/menu_clips.tsv spoken by a speech synthesizer.

usage: make_clips.py --from RECORDINGS --out FOLDER [--listen]
       make_clips.py [--voice hts|flite] --out FOLDER [--listen]
  --from RECORDINGS  make the clips from your own takes: one file per clip in
                     the folder RECORDINGS, named by its number in
                     tools/menu_clips.tsv (0019.wav, 0019.flac, 0019.mp3,
                     0019.m4a as a voice recorder saves it, ...; any rate,
                     mono or stereo)
  --voice hts|flite  without --from: speak the table's phrases with Festival's
                     HTS voice (the default) or flite's slt voice
  --out FOLDER       where the six clips go (mod/extra/menu_maria to ship
                     them); other files there are left alone
  --listen           say what a speech recognizer (pocketsphinx) hears in each
                     clip, where it is installed; a hint only
Writes all six clips or none: a take that cannot make a good clip is refused
by name, with what to do about it. Needs Python 3 with numpy and scipy, and
ffmpeg on PATH.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys

from clips.console import say

TOOLS = os.path.dirname(os.path.abspath(__file__))
ME = "make_clips.py"


def parse(argv):
    usage = __doc__.split("\n\n")[1][len("usage: "):]
    parser = argparse.ArgumentParser(prog="tools/make_clips.py", usage=usage, add_help=False)
    parser.add_argument("-h", "--help", action="store_true")
    parser.add_argument("--from", dest="recordings")
    parser.add_argument("--voice", choices=("hts", "flite"))
    parser.add_argument("--out")
    parser.add_argument("--listen", action="store_true")
    args = parser.parse_args(argv)
    if args.help:
        print(__doc__.split("\n\n", 1)[1].strip())
        sys.exit(0)
    if not args.out:
        parser.error("say where the clips go, with --out FOLDER")
    if args.recordings and args.voice:
        parser.error("--voice is for speech, not with --from")
    return args


def missing(args):
    """What this run needs that the machine lacks: programs on PATH, and
    Python's numpy and scipy."""
    needed = ["ffmpeg"]
    if not args.recordings:
        needed.append("text2wave" if (args.voice or "hts") == "hts" else "flite")
    lacking = [name for name in needed if not shutil.which(name)]
    for module in ("numpy", "scipy"):
        try:
            __import__(module)
        except ImportError:
            lacking.append("Python's %s" % module)
    return lacking


def install_missing(args):
    """On Debian, offers to install what is missing with tools/install-deps.sh;
    elsewhere, or when declined, says what to install and exits."""
    lacking = missing(args)
    if not lacking:
        return
    job = "recordings" if args.recordings else "clips"
    debian = os.path.exists("/etc/debian_version")
    if debian and sys.stdin.isatty():
        try:
            answer = input("%s: %s missing; install with tools/install-deps.sh %s? [Y/n] "
                           % (ME, " and ".join(lacking), job))
        except EOFError:
            answer = "n"
        if answer.strip().lower() in ("", "y", "yes"):
            subprocess.run([os.path.join(TOOLS, "install-deps.sh"), job])
            if not missing(args):
                return
    how = ("run tools/install-deps.sh %s" % job if debian else
           "install FFmpeg and put it on PATH, and numpy and scipy for this Python "
           "(python -m pip install numpy scipy)")
    sys.exit("%s: %s not found: %s" % (ME, " and ".join(lacking), how))


def main(argv):
    args = parse(argv)
    # Absolute paths: a name that starts with '-' then reaches nothing as an option.
    args.out = os.path.abspath(args.out)
    if os.path.exists(args.out) and not os.path.isdir(args.out):
        sys.exit("%s: --out %s is a file, not a folder" % (ME, args.out))
    if args.recordings:
        args.recordings = os.path.abspath(args.recordings)
        if os.path.isfile(args.recordings):
            sys.exit("%s: --from %s is a file, not a folder: give the folder that holds the "
                     "takes" % (ME, args.recordings))
        if not os.path.isdir(args.recordings):
            sys.exit("%s: no folder of recordings at %s" % (ME, args.recordings))
        if os.path.realpath(args.recordings) == os.path.realpath(args.out):
            sys.exit("%s: --from and --out are the same folder, so the clips would replace the "
                     "takes: give the clips a folder of their own" % ME)
    install_missing(args)
    from clips import landing, making, programs
    from menu_clips import read_clips
    try:
        clips = read_clips()
        note = landing.recover(args.out)
        if note:
            say("note: %s in %s" % (note, args.out))
        takes, notes, refusals = {}, [], []
        if args.recordings:
            takes, notes, refusals = making.find_takes(args.recordings, clips)
    except (ValueError, OSError, landing.LandingError) as error:
        sys.exit("%s: %s" % (ME, programs.describe(error) if isinstance(error, OSError)
                             else error))
    jobs = [making.Job(clip.number, clip.phrase, takes.get(clip.number), args.voice or "hts",
                       args.listen)
            for clip in clips if not args.recordings or clip.number in takes]
    results = making.make_all(jobs)
    made = [result for result in results if isinstance(result, making.Made)]
    refusals += [result.message for result in results if isinstance(result, making.Refused)]
    for line in notes + [line for result in made for line in result.notes]:
        say("note: " + line)
    if refusals:
        for refusal in refusals:
            say("%s: refused %s" % (ME, refusal), sys.stderr)
        say("%s: nothing written to %s: fix what the lines above name and run it again"
            % (ME, args.out), sys.stderr)
        return 1
    for result in made:
        say(result.line)
        if result.heard is not None:
            phrase = next(clip.phrase for clip in clips if clip.number == result.number)
            say("%s: %s (the phrase: \"%s\")" % (result.number, result.heard, phrase))
    try:
        landing.land([(result.number + ".wav", result.samples) for result in made], args.out)
    except landing.LandingError as error:
        sys.exit("%s: %s" % (ME, error))
    except OSError as error:
        sys.exit("%s: nothing written to %s: %s"
                 % (ME, args.out, programs.describe(error, args.out)))
    say("%s: wrote %d clips to %s" % (ME, len(made), args.out))
    return 0


def interrupted(number, frame):
    """Termination as Ctrl-C: the run stops its workers and cleans up."""
    raise KeyboardInterrupt


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, interrupted)
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        sys.exit("%s: interrupted: the clips' folder holds the clips it held before, or all the "
                 "new ones" % ME)
