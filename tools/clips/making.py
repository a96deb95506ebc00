"""One run of the clip maker: the takes found (or the phrases spoken), each
cleaned in a process of its own, side by side, held to the rulebook, and
reported. Nothing here writes into the clips' folder: landing does."""

import concurrent.futures
import contextlib
import dataclasses
import os
import signal
import threading
import time

from clips import audio, cleaning, listening, programs, rulebook, speech
from clips.refusal import Refusal

# What a recording is likely to be saved as (by an audio editor, or by a
# phone's or Windows's voice recorder: AAC in .m4a, Opus, WMA, WebM);
# anything else in the folder (a backup, a note) is no take.
AUDIO_EXTENSIONS = {".wav", ".wave", ".flac", ".mp3", ".ogg", ".oga", ".opus", ".m4a", ".wma",
                    ".webm", ".aif", ".aiff", ".aifc", ".au", ".snd"}


@dataclasses.dataclass
class Job:
    """One clip to make: its number and phrase, and its take's path, or the
    voice to speak the phrase with (take None)."""
    number: str
    phrase: str
    take: str = None
    voice: str = None
    listen: bool = False


@dataclasses.dataclass
class Made:
    """A clip made: its number, its samples at audio.RATE, its report line,
    what the recognizer heard (or None), and notes."""
    number: str
    samples: object
    line: str
    heard: str
    notes: list


@dataclasses.dataclass
class Refused:
    number: str
    message: str


def find_takes(folder, clips):
    """({clip number: path of its one take}, notes of files that name a clip
    but are no take, refusal lines for a clip with no take or with two)."""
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


def make_all(jobs):
    """A Made or a Refused for each Job, in their order, each made in a
    process of its own, as many side by side as there are cores."""
    workers = max(1, min(len(jobs), os.cpu_count() or 1))
    if workers == 1:
        return [make(job) for job in jobs]
    with concurrent.futures.ProcessPoolExecutor(workers, initializer=start_worker,
                                                initargs=(os.getpid(),)) as pool:
        return list(pool.map(make, jobs))


# A worker looks this often whether the run that started it is still there.
PARENT_CHECK_SECONDS = 0.5


def start_worker(parent):
    """The workers leave Ctrl-C and termination to the run that started them,
    and end when it is gone: killed outright, it cannot tell them to."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    if hasattr(signal, "SIGTERM"):
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    threading.Thread(target=end_with, args=(parent,), daemon=True).start()


def end_with(parent):
    while os.getppid() == parent:
        time.sleep(PARENT_CHECK_SECONDS)
    os._exit(1)


def make(job):
    """The Made clip for `job`, or why it is Refused."""
    try:
        # A scratch folder only for what a program must read or write as a
        # file (the speech, the recognizer's copy): a take needs none (an
        # MP4 one is copied by audio.read into a folder of its own).
        scratch = (audio.scratch_folder() if job.take is None or job.listen
                   else contextlib.nullcontext())
        with scratch as work:
            source = job.take
            if source is None:
                source = os.path.join(work, "spoken.wav")
                speech.speak(job.voice, job.phrase, source)
            try:
                sound = audio.read(source)
            except audio.Unusable as error:
                raise Refusal(str(error)) from None
            cleaned = cleaning.clean(sound, source, job.number)
            cleaned, measures = cleaning.as_written(cleaned)
            samples = audio.quantized(cleaned.samples)
            # The clip rules' remedies are the cleaning's own: where the cleaning
            # left a rule broken, only another take can mend it.
            broken = rulebook.findings(measures, remedies=False)
            if broken:
                raise Refusal("%s makes a clip that breaks the clip rules, which the cleaning "
                              "could not mend: %s: record it again" % (
                                  source, "; ".join("%s: %s" % finding for finding in broken)))
            heard = listening.listen(samples, measures.loudness, work) if job.listen else None
    except Refusal as refusal:
        return Refused(job.number, "%s: %s" % (job.number, refusal))
    except (programs.ToolError, OSError) as error:
        return Refused(job.number, "%s: %s" % (job.number, programs.describe(error)))
    return Made(job.number, cleaned.samples, report(job.number, measures, cleaned), heard,
                cleaned.notes)


def report(number, measures, cleaned):
    """One clip's line: its length against the voice's, true peak, loudness,
    noise floor, the room tone at the clip's level and what was removed."""
    line = ("%s: %.2f s (voice %.2f s), true peak %.1f dBTP, loudness %.1f LUFS, noise floor %s, "
            "room tone %s" % (number, measures.seconds, cleaned.voice_seconds, measures.true_peak,
                              measures.loudness, rulebook.in_dbfs(measures.noise_floor),
                              rulebook.in_dbfs(cleaned.room)))
    if cleaned.room_guessed:
        line += (", guessed from its quietest sound (too little room beside the line is not "
                 "digital silence)")
    if cleaned.reduced is None:
        line += " (left as it was)"
    else:
        line += " (its pauses %.0f dB quieter)" % cleaned.reduced
    return line + "; trimmed %.2f s before and %.2f s after" % cleaned.trimmed
