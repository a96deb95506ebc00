#!/usr/bin/env python3
"""Makes the mod's six voice clips, from a modder's own recordings or from
the phrases of tools/menu_clips.tsv spoken by a speech synthesizer.

usage: make_clips.py --from RECORDINGS --out FOLDER [--listen]
       make_clips.py [--voice hts|flite] --out FOLDER [--listen]
  --from RECORDINGS  make the clips from your own takes: one file per clip in
                     the folder RECORDINGS, named by its number in
                     tools/menu_clips.tsv (0019.wav, 0019.flac, 0019.mp3, ...;
                     any rate, mono or stereo)
  --voice hts|flite  without --from: speak the table's phrases with Festival's
                     HTS voice (the default) or flite's slt voice
  --out FOLDER       where the six clips go (mod/extra/menu_maria to ship
                     them); other files there are left alone
  --listen           say what a speech recognizer (pocketsphinx) hears in each
                     clip, where it is installed; a hint only
Writes all six clips or none: a take that cannot make a good clip is refused
by name, with what to do about it. Needs sox and ffmpeg on PATH.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import clip_levels
from clip_levels import Levels, ToolError, stats, seconds, tool
from menu_clips import read_clips

TOOLS = os.path.dirname(os.path.abspath(__file__))
ME = "make_clips.py"
# What sox reads that a recording is likely to be; anything else in the
# folder (a backup, a note) is no take.
AUDIO_EXTENSIONS = {".wav", ".wave", ".flac", ".mp3", ".ogg", ".oga", ".aif", ".aiff", ".aifc",
                    ".au", ".snd"}

RATE = "44100"
# Rumble and DC go before anything is measured or any gain applied, so that
# neither a thump nor a hum counts as voice or sets a level.
HIGH_PASS_HZ = "60"
# Room to turn a loud take down into: DC removal and the high pass can push
# a full-scale take's peaks above full scale. The loudness gain restores it.
HEADROOM_DB = "-6"
# A take clipped when this many of its samples stand at its own peak, in
# runs that make sox's flat factor this high: natural speech reaches its
# peak once or twice, a tone every cycle but never twice running, and a take
# driven 2 dB into clipping scores above 20.
CLIPPED_SAMPLES = 8
CLIPPED_FLAT_FACTOR = 10.0
# Room tone alone stays within a few dB of its own loudest 50 ms: a take
# whose loudest 50 ms are less than NO_VOICE_DB above its quietest holds no
# voice. Ends less than OPEN_ENDS_DB under the loudest 50 ms are the line
# itself, cut too close; a room less than NOISY_DB under it is too close to
# the voice to clean.
NO_VOICE_DB = 10.0
OPEN_ENDS_DB = 15.0
NOISY_DB = 25.0
# A room that stays under this once the clip is at the target loudness is
# left as it is: a synthetic voice's near-silence, or a quiet studio.
QUIET_ROOM_DBFS = -60.0
# A take that peaks below this holds nothing to bring up.
SILENT_PEAK_DBFS = -60.0
# The room is turned down this far wherever the take is no louder than its
# room tone, and left alone from ROOM_OPEN_DB above it, words and all: a
# spectral noise reduction (sox's noisered, at any amount from 0.05 to 0.3)
# took the recognizer's hold of one to three phrases in five off takes at
# -35 dBFS room tone, and this takes none.
ROOM_CUT_DB = 20.0
ROOM_CLOSED_DB = 4.0
ROOM_OPEN_DB = 14.0
EXPANDER_TIMES = "0.01,0.06"
EXPANDER_LOOKAHEAD_SECONDS = "0.01"
# The room is measured on at least this much of it, and vad learns it from
# the take's first (and last) 0.1 s heard five times over.
MIN_ROOM_SECONDS = 0.25
ROOM_SAMPLE_SECONDS = 0.1
ROOM_REPEATS = 5
# The clip keeps this much room at either end of the voice, faded in and out.
MARGIN_SECONDS = 0.15
# Where the voice begins and ends: above the room by this much, and at
# least this close under its loudest 50 ms.
EDGE_ABOVE_ROOM_DB = 12.0
EDGE_BELOW_VOICE_DB = 40.0
FADE_SECONDS = "0.05"
# A channel this far below the loudest is dead; a mono mix this far below the
# loudest channel means the channels cancel.
DEAD_CHANNEL_DB = 30.0
CANCELLING_MIX_DB = 10.0


class Refusal(Exception):
    """A take that makes no good clip: the message names it and says what to do."""


def sox(*args):
    """Runs sox quietly, without dither and with a fixed seed, so that the same
    sources give the same bytes; ToolError with sox's reason on failure."""
    clip_levels.run([tool("sox"), "-R", "-D", "-V1"] + [str(arg) for arg in args], str(args[0]))


def overall(figures, name):
    return figures[name][0]


# -- finding the takes -------------------------------------------------------

def find_takes(folder, clips):
    """{clip: path of its one take}, and notes of files that name a clip but
    are not taken. Refusal for a clip with no take or with two."""
    names = sorted(os.listdir(folder))
    takes, notes, refusals = {}, [], []
    for clip in clips:
        found = [n for n in names if os.path.splitext(n)[0] == clip.number
                 and os.path.splitext(n)[1].lower() in AUDIO_EXTENSIONS]
        for name in names:
            if name.startswith(clip.number) and name not in found:
                notes.append("%s: ignored %s: a take of %s is named %s.wav, %s.flac or the like"
                             % (clip.number, name, clip.number, clip.number, clip.number))
        if not found:
            refusals.append("%s: no take of \"%s\" in %s: expected %s.wav, %s.flac or the like"
                            % (clip.number, clip.phrase, folder, clip.number, clip.number))
        elif len(found) > 1:
            refusals.append("%s: more than one take in %s (%s): keep one"
                            % (clip.number, folder, ", ".join(found)))
        else:
            takes[clip.number] = os.path.join(folder, found[0])
    return takes, notes, refusals


# -- cleaning one take -------------------------------------------------------

def channel_choice(take, notes, clip):
    """sox's remix argument for the take's mono signal: the mix of its
    channels, or its best channel where one is dead or the mix cancels."""
    figures = stats(take)
    levels = figures["RMS lev dB"][1:]
    if len(levels) < 2:
        return "-"
    best = max(range(len(levels)), key=lambda c: levels[c])
    dead = [c + 1 for c, level in enumerate(levels) if level < levels[best] - DEAD_CHANNEL_DB]
    mix = overall(stats(take, ["remix", "-"]), "RMS lev dB")
    if mix < levels[best] - CANCELLING_MIX_DB:
        how = ("%.1f dB below channel %d" % (levels[best] - mix, best + 1) if mix > -200
               else "to silence")
        notes.append("%s: its channels cancel in a mono mix (%s): took channel %d alone"
                     % (clip, how, best + 1))
        return str(best + 1)
    if dead:
        notes.append("%s: channel %s is silent: took channel %d alone"
                     % (clip, ", ".join(map(str, dead)), best + 1))
        return str(best + 1)
    return "-"


def voice_bounds(signal, work):
    """(start, end) in seconds of the voice that sox's vad finds, or None.
    vad learns the room's noise from what comes before the voice, and a take
    may start a moment before its line: so vad first hears half a second of
    the take's own room, its first 0.1 s played back and forth (so that no
    join clicks), and likewise its last 0.1 s after it for the end."""
    # vad's triggers have absolute parts: it hears the take at full scale.
    loud = os.path.join(work, "loud.wav")
    sox(signal, loud, "norm", "-1")
    signal = loud
    total = seconds(signal)
    edge = min(ROOM_SAMPLE_SECONDS, total / 2)
    lead = stretch(signal, 0, edge, work, "lead.wav")
    tail = stretch(signal, total - edge, total, work, "tail.wav")
    backwards = {}
    for name, part in (("lead", lead), ("tail", tail)):
        backwards[name] = os.path.join(work, name + "-reversed.wav")
        sox(part, backwards[name], "reverse")
    # Each run of the sample ends where the signal begins (or begins where it ends).
    before = [backwards["lead"], lead] * (ROOM_REPEATS // 2) + [backwards["lead"]]
    after = [backwards["tail"], tail] * (ROOM_REPEATS // 2) + [backwards["tail"]]
    front = os.path.join(work, "front.wav")
    back = os.path.join(work, "back.wav")
    sox(*(before + [signal, front, "vad"]))
    sox(*([signal] + after + [back, "reverse", "vad", "reverse"]))
    start = max(0.0, total - seconds(front))
    end = min(total, seconds(back))
    return (start, end) if end - start > 0.01 else None


def stretch(signal, start, end, work, name):
    """The part of `signal` from `start` to `end` seconds, as a file."""
    part = os.path.join(work, name)
    sox(signal, part, "trim", "%.4f" % start, "=%.4f" % end)
    return part


def room_tone(signal, start, end, work):
    """The longer stretch of the take outside the voice, as a file, or None
    when it is too short to measure the room by."""
    total = seconds(signal)
    lead, tail = start, total - end
    if max(lead, tail) < MIN_ROOM_SECONDS:
        return None
    return stretch(signal, 0, lead, work, "room.wav") if lead >= tail else stretch(
        signal, end, total, work, "room.wav")


def level(path):
    return overall(stats(path), "RMS lev dB")


def clipped(raw, take, clip):
    """Refusal when a channel of the take clipped: many samples at its own
    peak, whatever level that peak has (a take clipped and then turned down
    keeps its flat tops)."""
    columns = range(1, len(raw["Pk count"])) if len(raw["Pk count"]) > 1 else [0]
    for column in columns:
        count, peak = raw["Pk count"][column], raw["Pk lev dB"][column]
        flat = raw["Flat factor"][column]
        if count >= CLIPPED_SAMPLES and flat >= CLIPPED_FLAT_FACTOR and peak > SILENT_PEAK_DBFS:
            raise Refusal("%s: %s clips: %d samples stand flat at its peak of %.1f dBFS: record "
                          "it again with the input level lower" % (clip, take, count, peak))


def pause_expander(room_peak_dbfs):
    """sox's compand as a downward expander on the room's own level (its
    loudest 50 ms): the pauses lose ROOM_CUT_DB, the voice passes as it is."""
    closed, opened = room_peak_dbfs + ROOM_CLOSED_DB, room_peak_dbfs + ROOM_OPEN_DB
    transfer = "-120,%.1f,%.1f,%.1f,%.1f,%.1f,0,0" % (
        -120 - ROOM_CUT_DB, closed, closed - ROOM_CUT_DB, opened, opened)
    return ["compand", EXPANDER_TIMES, transfer, "0", "-90", EXPANDER_LOOKAHEAD_SECONDS]


def voice_edges(signal, start, end, loudest, room_db, work):
    """The first and last moments, within what vad found, where the signal
    rises above the room (or 40 dB under the voice's loudest 50 ms, in a
    room that is quieter still): vad keeps some room on either side, and the
    clip's margins are counted from the voice itself."""
    threshold = "%.1fd" % (loudest + max(room_db + EDGE_ABOVE_ROOM_DB, -EDGE_BELOW_VOICE_DB))
    span = stretch(signal, start, end, work, "span.wav")
    front = os.path.join(work, "span-front.wav")
    back = os.path.join(work, "span-back.wav")
    sox(span, front, "silence", "1", "0.005", threshold)
    sox(span, back, "reverse", "silence", "1", "0.005", threshold, "reverse")
    length = seconds(span)
    return start + length - seconds(front), start + seconds(back)


def mono_signal(take, clip, work, notes):
    """The take as one 44.1 kHz channel in 32-bit float, with headroom, its
    DC offset taken out and its rumble high-passed."""
    remix = channel_choice(take, notes, clip)
    # The DC offset goes before the high pass, which would otherwise turn a
    # step of it into a thump.
    dc = overall(stats(take, ["remix", remix]), "DC offset")
    if abs(dc) >= 0.001:
        notes.append("%s: removed a DC offset of %.1f %% of full scale" % (clip, 100 * abs(dc)))
    signal = os.path.join(work, "signal.wav")
    sox(take, "-e", "floating-point", "-b", "32", signal, "remix", remix, "gain", HEADROOM_DB,
        "dcshift", "%.6f" % (-dc * 10 ** (float(HEADROOM_DB) / 20)), "highpass", HIGH_PASS_HZ,
        "rate", "-h", RATE)
    return signal


def find_voice(signal, loudest, take, clip, work):
    """(start, end) of the voice and the level of the quieter of the take's
    first and last 0.1 s; Refusal for a take with no voice in it, or one cut
    so close that no room is left around the voice."""
    peak = overall(stats(signal), "Pk lev dB") - float(HEADROOM_DB)
    if peak < SILENT_PEAK_DBFS:
        raise Refusal("%s: %s holds no voice: its peak is %.1f dBFS: check that the microphone "
                      "is on and record it again" % (clip, take, peak))
    quietest = min(clip_levels.window_levels(signal), default=loudest)
    if loudest - quietest < NO_VOICE_DB:
        raise Refusal("%s: %s holds no voice: its loudest 50 ms are only %.1f dB above its "
                      "quietest: check that the microphone is on and record it again"
                      % (clip, take, loudest - quietest))
    total = seconds(signal)
    ends = min(level(stretch(signal, 0, ROOM_SAMPLE_SECONDS, work, "first.wav")),
               level(stretch(signal, total - ROOM_SAMPLE_SECONDS, total, work, "last.wav")))
    if loudest - ends < OPEN_ENDS_DB:
        raise Refusal("%s: %s starts and ends inside the line: leave half a second of room "
                      "before and after it" % (clip, take))
    bounds = voice_bounds(signal, work)
    if bounds is None:
        raise Refusal("%s: %s is not silent, but sox's voice detector finds no line in it: "
                      "record the whole line, with half a second of room before and after it"
                      % (clip, take))
    return bounds, ends


def quiet_room(signal, bounds, loudest, quiet, take, clip, work):
    """The signal with its pauses quieted where the room would be heard, the
    room's RMS level, the room's level after against the voice's loudest 50 ms,
    and how many dB the pauses lost (None when the room was left as it was);
    Refusal where the room is too short to measure or too loud to clean."""
    start, end = bounds
    room = room_tone(signal, start, end, work)
    room_dbfs = level(room) if room else quiet
    # The room's level once the clip is at the target loudness.
    heard = room_dbfs + clip_levels.TARGET_LUFS - clip_levels.loudness(signal)[0]
    if heard <= QUIET_ROOM_DBFS:
        return signal, room_dbfs, room_dbfs - loudest, None
    if room is None:
        raise Refusal("%s: %s has too little room tone around the voice (%.2f s before, %.2f s "
                      "after) to measure it by: leave half a second of silence before and after "
                      "the line" % (clip, take, start, seconds(signal) - end))
    if room_dbfs - loudest > -NOISY_DB:
        raise Refusal("%s: %s has room noise too loud to clean: the voice stands only %.1f dB "
                      "above it; record it again closer to the microphone or in a quieter room"
                      % (clip, take, loudest - room_dbfs))
    quieter = os.path.join(work, "quieter.wav")
    sox(signal, quieter, *pause_expander(overall(stats(room), "RMS Pk dB")))
    after = level(room_tone(quieter, start, end, work))
    return quieter, room_dbfs, after - loudest, room_dbfs - after


def clean_take(take, clip, work):
    """The take as a clean, trimmed 44.1 kHz mono clip in 32-bit float, and
    what was done: {'clip', 'voice' (its length), 'trimmed' (seconds before
    and after), 'room' (the room tone's RMS level before cleaning), 'reduced'
    (the dB its pauses lost, None where it was left as it was), 'notes'}.
    Refusal when it makes no good clip."""
    notes = []
    raw = stats(take)
    signal = mono_signal(take, clip, work, notes)
    loudest = overall(stats(signal), "RMS Pk dB")
    bounds, quiet = find_voice(signal, loudest, take, clip, work)
    clipped(raw, take, clip)
    signal, room_dbfs, cleaned_db, reduced_db = quiet_room(signal, bounds, loudest, quiet, take,
                                                           clip, work)

    total = seconds(signal)
    start, end = voice_edges(signal, *bounds, loudest, cleaned_db, work)
    first, last = max(0.0, start - MARGIN_SECONDS), min(total, end + MARGIN_SECONDS)
    length = last - first
    if end - start < clip_levels.MIN_SECONDS:
        raise Refusal("%s: %s holds a voice of only %.2f s; a clip lasts %.1f to %.1f s: record "
                      "the whole line" % (clip, take, end - start, clip_levels.MIN_SECONDS,
                                          clip_levels.MAX_SECONDS))
    if length > clip_levels.MAX_SECONDS:
        raise Refusal("%s: %s gives a %.2f s clip (a voice of %.2f s and its margins); a clip lasts "
                      "%.1f to %.1f s: record the line again, quicker" % (
                          clip, take, length, end - start, clip_levels.MIN_SECONDS,
                          clip_levels.MAX_SECONDS))
    trimmed = os.path.join(work, "trimmed.wav")
    sox(signal, trimmed, "trim", "%.4f" % first, "=%.4f" % last, "fade", "h", FADE_SECONDS, "0",
        FADE_SECONDS)
    return {"clip": trimmed, "voice": end - start, "trimmed": (first, total - last),
            "room": room_dbfs, "reduced": reduced_db, "notes": notes}


# 16-bit rounding moves a true peak by a few hundredths of a dB.
CEILING_DBTP = clip_levels.TRUE_PEAK_CEILING_DBTP - 0.05
# Peaks this far over the ceiling are limited; less is taken off the gain.
LIMIT_ABOVE_DB = 0.3
LIMITER_MARGIN_DB = 0.5
# Instant attack on a signal seen 2 ms ahead; a 50 ms release.
LIMITER_TIMES = "0,0.05"
LIMITER_LOOKAHEAD_SECONDS = "0.002"


# -- speech ------------------------------------------------------------------

def speak(voice, phrase, raw):
    """Writes `phrase` spoken by the voice to `raw`; ToolError with the
    synthesizer's own words when it fails (a voice not installed, say)."""
    if voice == "hts":
        command = [tool("text2wave"), "-eval", "(voice_cmu_us_slt_arctic_hts)", "-o", raw]
        package = "festival festvox-us-slt-hts"
    else:
        command = [tool("flite"), "-voice", "slt", "-t", phrase, "-o", raw]
        package = "flite"
    result = subprocess.run(command, input=phrase + "\n", capture_output=True, text=True,
                            errors="replace")
    if result.returncode != 0 or not os.path.exists(raw):
        why = (result.stderr.strip().splitlines() or ["no sound written"])[-1]
        raise ToolError("%s cannot speak \"%s\": %s (Debian: apt-get install %s)"
                        % (os.path.basename(command[0]), phrase, why, package))


# -- loudness and writing ----------------------------------------------------

def to_target(clean, out, work):
    """Writes `clean` as 16-bit PCM at the target loudness with its true
    peak under the ceiling. Peaks that the target gain would lift past the
    ceiling are limited first; what little may remain over is taken off the
    gain. Returns (dB the peaks were limited by, LU short of the target, the
    gain applied in dB)."""
    loudness, true_peak = clip_levels.loudness(clean)
    gain = clip_levels.TARGET_LUFS - loudness
    over = true_peak + gain - CEILING_DBTP
    limited = 0.0
    if over > LIMIT_ABOVE_DB:
        limiter = os.path.join(work, "limited.wav")
        # compand as a look-ahead limiter on sample peaks, set under the
        # ceiling so that the peaks between samples stay under it too.
        threshold = "%.2f" % (CEILING_DBTP - gain - LIMITER_MARGIN_DB)
        sox(clean, limiter, "compand", LIMITER_TIMES, "-90,-90,%s,%s,0,%s" % ((threshold,) * 3),
            "0", "-90", LIMITER_LOOKAHEAD_SECONDS)
        clean, limited = limiter, over
        loudness, true_peak = clip_levels.loudness(clean)
        gain = clip_levels.TARGET_LUFS - loudness
    shortfall = max(0.0, true_peak + gain - CEILING_DBTP)
    sox(clean, "-b", "16", "-e", "signed-integer", out, "gain", "%.4f" % (gain - shortfall))
    return limited, shortfall, gain - shortfall


def report(clip, levels, cleaned, gain):
    """One clip's line: its length against the voice's, true peak, loudness,
    noise floor, the take's room tone brought to the clip's level and what was
    removed: the pauses' dB and the seconds trimmed."""
    line = ("%s: %.2f s (voice %.2f s), true peak %.1f dBTP, loudness %.1f LUFS, noise floor %s, "
            "room tone %s" % (clip, levels.seconds, cleaned["voice"], levels.true_peak,
                              levels.loudness, decibels(levels.noise_floor),
                              decibels(cleaned["room"] + gain)))
    if cleaned["reduced"] is None:
        line += " (left as it was)"
    else:
        line += " (its pauses %.0f dB quieter)" % cleaned["reduced"]
    return line + "; trimmed %.2f s before and %.2f s after" % cleaned["trimmed"]


def decibels(value):
    return "%.1f dBFS" % value if value > -200 else "silence"


class LandingError(Exception):
    """The clips could not all be moved into --out: the message says what
    happened to the folder."""


def land(made, out):
    """Moves the made clips into `out` together. They are copied into a
    folder of their own inside `out` first, so that each move into place is a
    rename; the clips they replace are set aside beside them and put back if
    any rename fails. So `out` ends with all the new clips or as it was;
    LandingError when even that fails, naming where the old clips are."""
    os.makedirs(out, exist_ok=True)
    staging = tempfile.mkdtemp(prefix=".make_clips-", dir=out)
    aside = os.path.join(staging, "replaced")
    os.mkdir(aside)
    try:
        for name, path in made:
            shutil.copyfile(path, os.path.join(staging, name))
    except OSError:
        shutil.rmtree(staging, ignore_errors=True)
        raise
    moved, kept = [], []
    try:
        for name, _ in made:
            target = os.path.join(out, name)
            if os.path.lexists(target):
                os.replace(target, os.path.join(aside, name))
                kept.append(name)
            os.replace(os.path.join(staging, name), target)
            moved.append(name)
    except OSError as error:
        try:
            for name in moved:
                os.remove(os.path.join(out, name))
            for name in kept:
                os.replace(os.path.join(aside, name), os.path.join(out, name))
        except OSError:
            raise LandingError("moving the clips into %s failed (%s), and so did putting back "
                               "the clips they replace: those are in %s"
                               % (out, error.strerror or error, aside)) from None
        shutil.rmtree(staging, ignore_errors=True)
        raise
    shutil.rmtree(staging, ignore_errors=True)


# -- the command -------------------------------------------------------------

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


def missing_tools(args):
    """The programs this run needs that PATH lacks."""
    needed = ["sox", "ffmpeg"]
    if not args.recordings:
        needed.append("text2wave" if (args.voice or "hts") == "hts" else "flite")
    return [name for name in needed if not shutil.which(name)]


def install_missing(args):
    """On Debian, offers to install what is missing with tools/install-deps.sh;
    elsewhere, or when declined, says what to install and exits."""
    missing = missing_tools(args)
    if not missing:
        return
    job = "recordings" if args.recordings else "clips"
    installer = os.path.join(TOOLS, "install-deps.sh")
    if os.path.exists("/etc/debian_version") and sys.stdin.isatty():
        try:
            answer = input("%s: %s missing; install with tools/install-deps.sh %s? [Y/n] "
                           % (ME, " and ".join(missing), job))
        except EOFError:
            answer = "n"
        if answer.strip().lower() in ("", "y", "yes"):
            subprocess.run([installer, job])
            if not missing_tools(args):
                return
    how = ("run tools/install-deps.sh %s" % job if os.path.exists("/etc/debian_version")
           else "install SoX and FFmpeg and put them on PATH")
    sys.exit("%s: %s not found on PATH: %s" % (ME, " and ".join(missing), how))


def make(args, clips, work):
    """The six clips made in `work`: [(name, path)], the report lines, the
    notes, and a refusal line for every take that makes no clip."""
    takes, notes, refusals = {}, [], []
    if args.recordings:
        takes, notes, refusals = find_takes(args.recordings, clips)
    made, lines = [], []
    for clip in clips:
        if args.recordings and clip.number not in takes:
            continue
        scratch = os.path.join(work, clip.number)
        os.makedirs(scratch)
        path = os.path.join(work, clip.number + ".wav")
        try:
            if args.recordings:
                source = takes[clip.number]
            else:
                source = os.path.join(scratch, "spoken.wav")
                speak(args.voice or "hts", clip.phrase, source)
            cleaned = clean_take(source, clip.number, scratch)
            limited, shortfall, gain = to_target(cleaned["clip"], path, scratch)
            levels = Levels(path)
        except Refusal as refusal:
            refusals.append(str(refusal))
            continue
        except ToolError as error:
            refusals.append("%s: %s" % (clip.number, error))
            continue
        notes += cleaned["notes"]
        lines.append(report(clip.number, levels, cleaned, gain))
        if limited:
            notes.append("%s: its peaks were limited by up to %.1f dB to reach the target loudness"
                         % (clip.number, limited))
        if shortfall > 0.05:
            notes.append("%s: %.1f LU below the target loudness, held down by its peaks"
                         % (clip.number, shortfall))
        if args.listen:
            lines.append(listen(path, levels, clip, scratch))
        made.append((clip.number + ".wav", path))
    return made, lines, notes, refusals


def listen(path, levels, clip, work):
    if not shutil.which("pocketsphinx_continuous"):
        return "%s: not heard: pocketsphinx_continuous is not installed" % clip.number
    try:
        words = clip_levels.heard(path, levels.loudness, work)
    except ToolError as error:
        return "%s: not heard: %s" % (clip.number, error)
    return "%s: heard \"%s\" (the phrase: \"%s\")" % (clip.number, words, clip.phrase)


def main(argv):
    args = parse(argv)
    # Absolute paths: a name that starts with '-' then reaches no tool as an option.
    args.out = os.path.abspath(args.out)
    if os.path.exists(args.out) and not os.path.isdir(args.out):
        sys.exit("%s: --out %s is a file, not a folder" % (ME, args.out))
    if args.recordings:
        args.recordings = os.path.abspath(args.recordings)
        if not os.path.isdir(args.recordings):
            sys.exit("%s: no folder of recordings at %s" % (ME, args.recordings))
        if os.path.realpath(args.recordings) == os.path.realpath(args.out):
            sys.exit("%s: --from and --out are the same folder, so the clips would replace the "
                     "takes: give the clips a folder of their own" % ME)
    install_missing(args)
    clips = read_clips()
    with tempfile.TemporaryDirectory(prefix="make_clips-") as work:
        made, lines, notes, refusals = make(args, clips, work)
        for note in notes:
            print("note: " + note)
        if refusals:
            for refusal in refusals:
                print("%s: refused %s" % (ME, refusal), file=sys.stderr)
            print("%s: nothing written to %s: fix the takes above and run it again"
                  % (ME, args.out), file=sys.stderr)
            return 1
        for line in lines:
            print(line)
        try:
            land(made, args.out)
        except LandingError as error:
            sys.exit("%s: %s" % (ME, error))
        except OSError as error:
            sys.exit("%s: nothing written to %s: %s" % (ME, args.out, error))
    print("%s: wrote %d clips to %s" % (ME, len(made), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
