"""What a speech recognizer (pocketsphinx) hears in a clip: a hint for the
modder (make_clips.py --listen), and the tests' measure of what cleaning
cost the words. Each sound is heard by a run of its own: the recognizer
adapts to what it has heard, so a sound heard after others is heard
differently."""

import os

import numpy
from scipy import signal as dsp

from clips import audio, programs

# pocketsphinx mishears clean speech that comes in loud ("Options." at -17
# LUFS is heard as "a chance") and loses the first consonant of a clip that
# starts at once. So it hears each clip as from a quiet room: at -31 LUFS,
# with half a second of silence on either side, at its model's 16 kHz.
LISTENING_LUFS = -31.0
LISTENING_PAD_SECONDS = 0.5
LISTENING_RATE = 16000


def listening_copy(samples, loudness, rate=audio.RATE):
    """The sound as the recognizer hears it best, at LISTENING_RATE: mono
    `samples` at `rate` whose loudness is `loudness` LUFS."""
    quiet = numpy.asarray(samples, float) * 10 ** ((LISTENING_LUFS - loudness) / 20)
    common = numpy.gcd(rate, LISTENING_RATE)
    quiet = dsp.resample_poly(quiet, LISTENING_RATE // common, rate // common)
    pad = numpy.zeros(int(LISTENING_PAD_SECONDS * LISTENING_RATE))
    return numpy.concatenate((pad, quiet, pad))


def heard(samples, loudness, rate, work):
    """The words pocketsphinx_continuous hears in mono `samples` at `rate`
    whose loudness is `loudness` LUFS; its copy is written in the folder
    `work`. ToolError when the recognizer fails."""
    path = os.path.join(work, "heard.wav")
    audio.write(path, listening_copy(samples, loudness, rate), LISTENING_RATE)
    out, _ = programs.run(["pocketsphinx_continuous", "-infile", path, "-logfn", os.devnull],
                          "the clip")
    return " ".join(out.decode("utf-8", "replace").split())


def listen(samples, loudness, work):
    """What pocketsphinx hears in a clip, or why it heard nothing: a hint."""
    try:
        words = heard(samples, loudness, audio.RATE, work)
    except (programs.ToolError, OSError) as error:
        return "not heard: %s" % programs.describe(error)
    return "heard \"%s\"" % words
