"""The cleaning steps, in the order a take goes through them, from a take's
sound to a clip at the target loudness. Each step takes the signal (mono
floats at audio.RATE) and what the steps before it found, and returns the
signal and what it did; a step that finds nothing to do leaves the signal as
it is. Refusal for what no step can fix."""

import dataclasses

import numpy
from scipy import ndimage
from scipy import signal as dsp

from clips import audio, meters, rulebook
from clips.line import (ROOM_CLEARANCE_SECONDS, ROOM_GUESS_PERCENTILE, ROOM_MIN_WINDOWS,
                        VOICED_PERIODICITY, Line, NoVoice, cut_close, find_line,
                        refuse_parted)
from clips.refusal import Refusal

# A channel this far below the loudest is dead; a mono mix this far below the
# loudest channel means the channels cancel.
DEAD_CHANNEL_DB = 30.0
CANCELLING_MIX_DB = 10.0
# A channel noisier than it is worth (an interface's unused input, which
# holds only its hiss): the mix stands this much less clear of its room than
# the clearest channel alone. Two microphones equally clear of the room mix
# clearer than either, their noises being two; the same signal in both
# channels mixes exactly as clear.
NOISY_CHANNEL_DB = 6.0
# How clear a signal stands of its room: its loud 10 ms over its quiet ones,
# above the rumble, which goes before the line is looked for. The loud are
# its loudest hundredth, which a line fills in a long take too.
CLEARNESS_PERCENTILES = (10, 99)
# A DC offset worth a note: one the clip rules would not pass.
DC_NOTE = 10 ** (rulebook.DC_LIMIT_DBFS / 20)
# Hum is fitted to the room, its fundamental searched this far either side
# of the spectrum's estimate, then each time a tenth as far either side of the
# best of those: a thousandth of a hertz off, a hum as loud as the
# voice drifts out of phase with its fit at its upper harmonics.
HUM_SEARCH_HZ = (0.3, 0.03, 0.003)
HUM_SEARCH_STEPS = 21
# The high pass and the resampler settle over this much of a take's ends,
# where a steady hum is no longer a steady sine: it is fitted beyond them.
# Fitted there too, a hum as loud as the voice leaves 20 dB more of itself.
SETTLING_SECONDS = 0.02
# A buzz this far under the line's loudest 10 ms lies under the clip rules'
# hum limit once the clip is at the target loudness, so it is left alone.
BUZZ_HEARD_BELOW_LOUDEST_DB = 60.0
# The room, for the hum's level before and after: the frames this far under
# the take's loudest.
HUM_ROOM_BELOW_DB = 20.0
# The least room (not digital silence) the room's level is measured on, and
# a hum fitted to.
LEAST_ROOM_SECONDS = ROOM_MIN_WINDOWS * meters.WINDOW_SECONDS
# A hum as loud as the voice leaves no voice standing out of the room: it is
# looked for in the frames within this of the take's quietest (its
# ROOM_GUESS_PERCENTILE), where the voice is not.
HIDING_HUM_ABOVE_ROOM_DB = 3.0
# Why hum cannot be removed, and where to look for it.
HUM_UNREMOVABLE = "it wanders or buzzes too widely for a filter"
HUM_SOURCES = "(a ground loop, a cable beside a power lead, a dimmer) and record it again"
# A pop: the signal below POP_HZ, over 50 ms (POP_FRAMES), rises more than
# POP_ABOVE_DB over the voice's own level there (the median of the line's
# frames, which a pop's tenth of a second does not move) and makes most of
# the sound (within POP_SHARE_DB of it); it is held to POP_HELD_DB over the
# voice's own, frame by frame at its loudest 10 ms, for as long as it
# stands POP_ABOVE_DB over the voice's own. A low voice's own fundamental
# rises there too, on its lowest notes (a man's falling "back" at 85 Hz),
# but stays as periodic as a voiced frame all the while: a stretch is a pop
# only where the band, at the pop's level and share, is less periodic than
# that somewhere. A burst of breath or a thump is, at its onset at least,
# however narrow the band makes it look.
POP_SHARE_DB = 12.0
POP_FRAMES = 5
# A pop is loud: its low part at most this far under the line's loudest
# (a fan's low rumble, swelling in the room, is not).
POP_LOUD_DB = 30.0
POP_HZ = 100.0
# The bands a pop is held in, each to the voice's own level there: below
# POP_HZ, where it is found, and up to half an octave above, where its onset
# reaches. Split steeply: a gentle split leaves part of a band's edge out of
# it, where no gain on the band holds it down (a fourth-order split at
# 100 Hz leaves a quarter of 86 Hz out, 13 dB down at best).
POP_BANDS_HZ = (POP_HZ, 1.5 * POP_HZ)
POP_SPLIT_ORDER = 8
POP_ABOVE_DB = 6.0
POP_HELD_DB = 3.0
# A take that peaks below this holds nothing to bring up; a voice that
# peaks below LOW_INPUT_DBFS was recorded with the input level too low.
SILENT_PEAK_DBFS = -60.0
LOW_INPUT_DBFS = -36.0
# The voice must stand this far over the room to be cleaned of it.
NOISY_DB = 25.0
# A room that stays under this once the clip is at the target loudness is
# left as it is; a louder one is turned down ROOM_CUT_DB outside the words.
QUIET_ROOM_DBFS = -60.0
ROOM_CUT_DB = 20.0
# Outside the words, nothing stays louder than the room: a click, a breath
# or a mutter is turned down to it, in 10 ms frames that keep GUARD_SECONDS
# clear of the line.
GUARD_SECONDS = 0.03
# Pauses inside the line of at least this long and at most this far over
# the room are turned down like the room.
PAUSE_SECONDS = 0.12
PAUSE_ABOVE_ROOM_DB = 6.0
# An echo: the sound after the line's last strong frame takes longer than
# ECHO_SECONDS to fall ECHO_FALL_DB.
ECHO_STRONG_DB = 20.0
ECHO_FALL_DB = 30.0
ECHO_SECONDS = 0.25
# What rings on is heard over this stretch after the line's last strong
# frame; the room before the line, over at least ECHO_ROOM_SECONDS.
ECHO_TAIL_SECONDS = (0.03, 0.33)
ECHO_ROOM_SECONDS = 0.1
# The clip keeps this much room at either end of the line, faded in and out.
MARGIN_SECONDS = 0.15
FADE_SECONDS = 0.05
# A take with less room than this at both ends was cut inside its line; so
# was one whose first and last EDGE_ROOM_SECONDS are within OPEN_ENDS_DB of
# the line's loudest, where the line fills this share of the take.
EDGE_ROOM_SECONDS = 0.1
OPEN_ENDS_DB = 30.0
LINE_FILLS_TAKE = 0.8


@dataclasses.dataclass
class Cleaned:
    """A take made into a clip: its samples (at the target loudness), its
    line's length, the seconds trimmed before and after it, the room's level
    at the clip's gain and the dB its pauses lost (None where it was left as
    it was), notes of what was done, and whether the room's level is only
    guessed (from the take's quietest sound, as too little room beside the
    line is not digital silence: a gate's, an editor's noise reduction's)."""
    samples: numpy.ndarray
    voice_seconds: float
    trimmed: tuple
    room: float
    reduced: float
    notes: list
    room_guessed: bool = False


def clean(sound, take, clip):
    """The `sound` of the file `take` as a Cleaned `clip` (its number, for the
    notes); Refusal, naming the take, when it makes no good clip."""
    notes = []
    rulebook.refuse_clipped(sound, take)
    x = mono(sound, clip, notes)
    # A bend is undone on the samples it was made in, before resampling.
    rulebook.refuse_bent(x, sound.rate, take)
    x = resampled(x, sound.rate)
    if meters.peak(x) < SILENT_PEAK_DBFS:
        raise Refusal("%s holds no voice: its peak is %.1f dBFS: check that the microphone is on "
                      "and record it again" % (take, meters.peak(x)))
    x = without_dc_and_rumble(x, clip, notes)
    try:
        line = find_line(x, audio.RATE, take)
        heard, hidden = x, None
    except NoVoice as no_voice:
        if no_voice.smeared:
            refuse_echo(x, no_voice.smeared, take)
        # Or a hum as loud as the voice hid it: the line, and its echo, are
        # looked for once that hum is out.
        hidden = under_hiding_hum(x, take, no_voice)
        heard, line = hidden.samples, hidden.line
    # An echo first: its tail carries the voice's own pitch into the room,
    # where it would pass for a buzz. It may smear the words until the line
    # found is only its tail: the louder sound that holds it is judged too.
    refuse_echo(heard, line, take)
    if line.smeared:
        refuse_echo(heard, line.smeared, take)
    x, line = without_hum(x, line, take, clip, notes, hidden.mains if hidden else None)
    refuse_parted(line, take)
    if line.peak < LOW_INPUT_DBFS:
        raise Refusal("%s: its voice peaks at only %.1f dBFS: the input level is too low; turn the "
                      "microphone's gain up until the loudest syllable peaks near -6 dBFS, and "
                      "record it again" % (take, line.peak))
    refuse_cut_or_long(x, line, take)
    refuse_dropouts(sound, line, take)
    if line.loudest - line.room < NOISY_DB:
        if line.room_guessed:
            # Its quietest windows are then the line's own: no noise was measured.
            raise Refusal("%s leaves too little room beside its line to measure its noise: "
                          "under %.1f s of the room clear of the line is not digital silence (a "
                          "noise gate's, or an edit's); give the take from before the gate or "
                          "the edit, with half a second of room before and after the line"
                          % (take, LEAST_ROOM_SECONDS))
        raise Refusal("%s has room noise too loud to clean: its voice stands only %.1f dB above "
                      "the room (%.1f dBFS); record it again closer to the microphone or with the "
                      "noise (a fan, traffic) and the recorder's automatic gain control off; "
                      "or give the take from before an editor's compressor"
                      % (take, line.loudest - line.room, line.room))
    x = without_pops(x, line, clip, notes)
    # The loudness gates the quiet outside the words away: measured before
    # they are quieted, it holds after.
    measured = meters.loudness(trimmed(x, line).samples, audio.RATE)
    x, reduced = quiet_outside_words(x, line, rulebook.TARGET_LUFS - measured[0])
    trim = trimmed(x, line)
    level = to_target(trim.samples, measured)
    if level.limited:
        notes.append("%s: its peaks were limited by up to %.1f dB to reach the target loudness"
                     % (clip, level.limited))
    if level.short > LOUDNESS_SLACK_LU:
        notes.append("%s: %.1f LU below the target loudness, held down by its peaks"
                     % (clip, level.short))
    return Cleaned(level.samples, line.seconds, (trim.before, trim.after), line.room + level.gain,
                   reduced, notes, line.room_guessed)


# -- the steps -----------------------------------------------------------------

def mono(sound, name, notes):
    """The take's one signal: the mix of its channels, or its best channel
    where another is dead, the mix cancels or another adds only noise."""
    samples = sound.samples
    if sound.channels == 1:
        return samples[0]
    levels = [meters.level(channel) for channel in samples]
    best = int(numpy.argmax(levels))
    mix = samples.mean(axis=0)
    if meters.level(mix) < levels[best] - CANCELLING_MIX_DB:
        how = ("%.1f dB below channel %d" % (levels[best] - meters.level(mix), best + 1)
               if meters.level(mix) > meters.SILENCE_DB else "to silence")
        notes.append("%s: its channels cancel in a mono mix (%s): took channel %d alone"
                     % (name, how, best + 1))
        return samples[best]
    dead = [c + 1 for c, level in enumerate(levels) if level < levels[best] - DEAD_CHANNEL_DB]
    if dead:
        notes.append("%s: channel %s is silent: took channel %d alone"
                     % (name, ", ".join(map(str, dead)), best + 1))
        return samples[best]
    clear = [clearness(channel, sound.rate) for channel in samples]
    clearest = int(numpy.argmax(clear))
    lost = clear[clearest] - clearness(mix, sound.rate)
    if lost > NOISY_CHANNEL_DB:
        notes.append("%s: the mix of its channels stands %.1f dB less clear of its room than "
                     "channel %d alone (another is the noisier, or holds only hiss): took channel "
                     "%d alone" % (name, lost, clearest + 1, clearest + 1))
        return samples[clearest]
    return mix


def clearness(x, rate):
    """dB that `x`'s loud 10 ms stand over its quiet ones, above the rumble
    (digital silence counted as the least that 16 bits hold)."""
    levels = numpy.maximum(meters.block_levels(meters.without_rumble(x, rate), rate),
                           meters.decibels(meters.DIGITAL_SILENCE ** 2))
    if not len(levels):  # too short to hold a line, which is said later
        return 0.0
    quiet, loud = numpy.percentile(levels, CLEARNESS_PERCENTILES)
    return float(loud - quiet)


def resampled(x, rate):
    """`x` at audio.RATE. Its ends are taken to run on as they stand:
    padded with silence, a DC offset would step there, and the resampler
    ring on the step as on a thump; a gate's digital silence stays silent."""
    if rate == audio.RATE:
        return x
    common = numpy.gcd(rate, audio.RATE)
    return dsp.resample_poly(x, audio.RATE // common, rate // common, padtype="edge")


def without_dc_and_rumble(x, name, notes):
    """`x` with its DC offset taken out, then high-passed: the offset goes
    first, as the filter would turn a step of it into a thump."""
    offset = float(numpy.mean(x))
    if abs(offset) >= DC_NOTE:
        notes.append("%s: removed a DC offset of %.1f %% of full scale" % (name, 100 * abs(offset)))
    return meters.without_rumble(x - offset, audio.RATE)


def without_hum(x, line, take, clip, notes, hiding=None):
    """`x` with mains hum taken out, where the room outside the `line` holds
    it (a voice of steady pitch has lines at multiples of 50 or 60 Hz too),
    or where a hum at the mains `hiding` hid the line. Mains hum is steady:
    its harmonics are fitted to the room (amplitude and phase, the
    fundamental to a few ten-thousandths of a hertz) and subtracted from
    the whole take, words and all. A notch filter would ring on the voice's
    own harmonics into the room beside it. Hum that the spectrum shows no
    steady lines of, but that the room repeats at (a tone with no
    harmonics, or one that wanders), is fitted the same way. Refusal when
    hum is still there after that: it wanders, or buzzes. (x, its Line: found
    again where hum was taken out, as a loud hum hides the voice's quiet
    syllables.)"""
    room = room_of(len(x), line)
    found = meters.hum(x[room], audio.RATE)
    heard = found.fundamental if found else audible_buzz(x[room], line)
    # A hum that only the take's quiet showed (a lone tone at a harmonic of
    # the mains, which the room's repeats pass over) is fitted to the room
    # too, where there is enough of it.
    if heard is None and enough_room(room):
        heard = hiding
    if heard is None:
        return x, line
    before, _ = meters.pause_hum(x, audio.RATE, HUM_ROOM_BELOW_DB)
    fundamental, removed = fitted_hum(x, room, heard)
    try:
        found_again = find_line(x - removed, audio.RATE, take)
        clear = room_of(len(x), found_again)
        if not numpy.array_equal(clear, room) and enough_room(clear):
            # A hum as loud as the voice's quiet syllables hid them, and the
            # fit took them for the room: it is fitted again to the room
            # clear of the line it hid, where enough of it is left to fit to.
            room = clear
            fundamental, removed = fitted_hum(x, room, heard)
            found_again = find_line(x - removed, audio.RATE, take)
    except NoVoice:  # what the fit left hides the line found before it
        raise unremovable_hum(take, heard) from None
    x = x - removed
    taken = meters.level(removed[room])
    left, _ = meters.pause_hum(x, audio.RATE, HUM_ROOM_BELOW_DB)
    # Where the pauses are too few or too loud to measure hum in before, the
    # hum taken out stands for it; where they are after, too, the repeats in
    # the room tell alone.
    if before <= meters.SILENCE_DB:
        before = taken
    if (left > max(before - rulebook.HUM_REMOVED_DB, meters.SILENCE_DB)
            or audible_buzz(x[room], found_again, steady=False)):
        raise unremovable_hum(take, heard)
    # Said at the level of the hum taken out: the pauses' 10 ms, chosen by
    # their level, choose a loud hum's own phases, and read it up to 15 dB
    # too loud.
    notes.append("%s: removed hum at %.2f Hz (from %.1f dBFS to %s in the room)"
                 % (clip, fundamental, taken, rulebook.in_dbfs(left)))
    return x, found_again


def enough_room(room):
    """Whether the samples where `room` holds last LEAST_ROOM_SECONDS."""
    return numpy.count_nonzero(room) >= LEAST_ROOM_SECONDS * audio.RATE


@dataclasses.dataclass
class HiddenLine:
    """A line that a hum as loud as the voice hid: the samples with that hum
    fitted to the take's quiet and taken out, the Line found in them, and
    the hum's mains frequency."""
    samples: numpy.ndarray
    line: Line
    mains: float


def under_hiding_hum(x, take, no_voice):
    """The HiddenLine of a take where nothing stood out of the room, as a
    hum as loud as the voice hides it; the hum itself is taken out by
    without_hum, fitted to the room clear of that line. Raises `no_voice`
    where some sound stood out (a whisper) or the take holds no hum, and
    names the hum where what taking it out leaves still buzzes and holds no
    voice."""
    if no_voice.stands_out:
        raise no_voice
    # Most of the take repeats at the mains period, as its hum does; or,
    # where the voice's harmonics cover that, its quiet holds the hum's lines.
    levels = meters.block_levels(x, audio.RATE)
    quiet = numpy.percentile(levels, ROOM_GUESS_PERCENTILE) + HIDING_HUM_ABOVE_ROOM_DB
    mains = meters.buzz(x, audio.RATE, meters.SILENCE_DB, steady=False) or \
        meters.pause_hum(x, audio.RATE, float(numpy.max(levels)) - quiet)[1]
    if not mains:
        raise no_voice
    # Fitted where the take is quietest, where the hum is most of it: in
    # windows of a few of its periods, as choosing 10 ms by their level
    # would choose the hum's own phases.
    windows = meters.block_levels(x, audio.RATE, meters.WINDOW_SECONDS)
    size = int(round(meters.WINDOW_SECONDS * audio.RATE))
    quietest = numpy.zeros(len(x), bool)
    quietest[:len(windows) * size] = numpy.repeat(windows <= numpy.median(windows), size)
    _, removed = fitted_hum(x, quietest, mains)
    try:
        return HiddenLine(x - removed, find_line(x - removed, audio.RATE, take), mains)
    except NoVoice as still:
        # Hum that stays hid whatever voice there is; hum that went hid none
        # (what it leaves, 20 dB under it, does not count).
        if meters.buzz(x - removed, audio.RATE,
                       meters.level(removed) - rulebook.HUM_REMOVED_DB, steady=False):
            raise Refusal("%s holds no voice that stands out of its hum at %.0f Hz, and that hum "
                          "cannot be removed: %s; check that the microphone is on, find the "
                          "hum's source %s" % (take, mains, HUM_UNREMOVABLE, HUM_SOURCES)) from None
        raise still from None


def fitted_hum(x, room, heard):
    """(fundamental, the hum) of the harmonics of `heard` Hz up to
    HUM_TOP_HZ fitted to the samples of `x` where `room` holds, all through
    `x`."""
    settled = room.copy()
    settled[:int(SETTLING_SECONDS * audio.RATE)] = False
    settled[len(x) - int(SETTLING_SECONDS * audio.RATE):] = False
    room = settled if numpy.any(settled) else room
    times = numpy.arange(len(x)) / audio.RATE
    harmonics = range(1, int(meters.HUM_TOP_HZ // heard) + 1)
    fundamental = heard
    for reach in HUM_SEARCH_HZ:  # coarse, then fine
        fundamental = max(fundamental + reach * numpy.linspace(-1, 1, HUM_SEARCH_STEPS),
                          key=lambda f: numpy.sum(numpy.square(meters.fit_harmonics(
                              x[room], times[room], f, harmonics[:4]))))
    weights = meters.fit_harmonics(x[room], times[room], fundamental, harmonics)
    return fundamental, meters.harmonics_sum(times, fundamental, harmonics, weights)


def audible_buzz(room, line, steady=True):
    """The mains frequency that the `room` samples buzz at (at a steady
    level, where `steady`), where the buzz is loud enough beside the `line`
    to be heard in the clip; else None."""
    return meters.buzz(room, audio.RATE, line.loudest - BUZZ_HEARD_BELOW_LOUDEST_DB, steady)


def unremovable_hum(take, hertz):
    return Refusal("%s has hum at %.0f Hz that cannot be removed: %s, or stands as loud as the "
                   "voice; find its source %s" % (take, hertz, HUM_UNREMOVABLE, HUM_SOURCES))


def room_of(length, line):
    """Which of a take's `length` samples are its room: those before and
    after the line, clear of it as the room is measured."""
    clearance = int(ROOM_CLEARANCE_SECONDS * audio.RATE)
    room = numpy.ones(length, bool)
    room[max(0, int(line.start * audio.RATE) - clearance):
         int(line.end * audio.RATE) + clearance] = False
    return room


def refuse_cut_or_long(x, line, take):
    """Refusal for a take cut inside its line (both its first and last 0.1 s
    within OPEN_ENDS_DB of the line's loudest), a voice too short for a
    clip, and a line too long for one."""
    # Each end's level is the median of its 10 ms: a keystroke or a click
    # there lifts its mean, not the line.
    edge = int(EDGE_ROOM_SECONDS * audio.RATE)
    ends = min(float(numpy.median(meters.block_levels(end, audio.RATE)))
               for end in (x[:edge], x[-edge:]))
    no_room = line.start < EDGE_ROOM_SECONDS and line.after < EDGE_ROOM_SECONDS
    # Loud ends are the line cut off, where the line fills the take or the
    # ends stand over the room; ends that are the room are a noisy room.
    loud_ends = line.loudest - ends < OPEN_ENDS_DB and (
        line.seconds > LINE_FILLS_TAKE * line.total or ends > line.room + PAUSE_ABOVE_ROOM_DB)
    if no_room or loud_ends:
        raise cut_close(take)
    if line.seconds < rulebook.MIN_SECONDS:
        if line.ends_voiced:  # a syllable standing out of a room guessed inside the line
            raise cut_close(take)
        raise Refusal("%s holds a voice of only %.2f s; a clip lasts %.1f to %.1f s: record the "
                      "whole line, unhurried" % (take, line.seconds, rulebook.MIN_SECONDS,
                                                 rulebook.MAX_SECONDS))
    if line.seconds + 2 * MARGIN_SECONDS > rulebook.MAX_SECONDS:
        raise Refusal("%s gives a %.2f s clip (a voice of %.2f s and its margins); a clip lasts "
                      "%.1f to %.1f s: record the line again, quicker"
                      % (take, line.seconds + 2 * MARGIN_SECONDS, line.seconds,
                         rulebook.MIN_SECONDS, rulebook.MAX_SECONDS))


# A dropout: the sound stops dead inside the line, to digital silence for
# DROPOUT_SECONDS or more, from and back to a waveform within
# DROPOUT_BELOW_LOUDEST_DB of the line's loudest 10 ms over the millisecond
# either side, as a dropped USB or wireless connection leaves it. A gate or
# noise reduction closes more gently: the sound has faded before its
# silence. A take of few bits (8-bit, mu-law: its least step at least
# meters.COARSE_STEP) rounds a quiet closure to zero at once, so there a
# run of zeros tells nothing.
DROPOUT_SECONDS = 0.005
DROPOUT_EDGE_SECONDS = 0.001
DROPOUT_BELOW_LOUDEST_DB = 30.0


def refuse_dropouts(sound, line, take):
    """Refusal for a take whose line drops out in any of its channels (the
    take's own samples: a resampler fills a gap in)."""
    places = []
    edge = max(1, int(DROPOUT_EDGE_SECONDS * sound.rate))
    floor = line.loudest - DROPOUT_BELOW_LOUDEST_DB
    for samples in sound.samples:
        magnitude = numpy.abs(samples)
        sounding = magnitude[magnitude > meters.DIGITAL_SILENCE]
        if not len(sounding) or numpy.min(sounding) >= meters.COARSE_STEP:
            continue
        part = samples[int(line.start * sound.rate):int(line.end * sound.rate)]
        for start, end in meters.runs(numpy.abs(part) <= meters.DIGITAL_SILENCE):
            if (end - start >= DROPOUT_SECONDS * sound.rate and edge <= start
                    and end + edge <= len(part)
                    and min(meters.level(part[start - edge:start]),
                            meters.level(part[end:end + edge])) >= floor):
                places.append((end - start) / sound.rate)
    if places:
        shortest, longest = (round(1000 * seconds) for seconds in (min(places), max(places)))
        raise Refusal("%s drops out: its sound stops dead, to digital silence, for %s in %d %s "
                      "inside the line, as a dropped USB or wireless connection leaves it: record "
                      "it again" % (take, "%d ms" % shortest if shortest == longest else
                                    "%d to %d ms" % (shortest, longest), len(places),
                                    "place" if len(places) == 1 else "places"))


def refuse_echo(x, line, take):
    """Refusal for a take whose room rings on after the line: no cut can
    take an echo out of the words it lies under. Measured from the line's
    last strong frame (within ECHO_STRONG_DB of its loudest): a dry room's
    sound falls ECHO_FALL_DB within a tenth of a second or so, a reverberant
    one's (a second to die away) takes half a second."""
    levels = meters.block_levels(x, audio.RATE)
    first, last = frame_range(line, len(levels))
    strong = numpy.flatnonzero(levels[first:last] >= line.loudest - ECHO_STRONG_DB)
    if not len(strong):
        return
    end = first + int(strong[-1])
    target = max(levels[end] - ECHO_FALL_DB, line.room + 3)
    fallen = numpy.flatnonzero(levels[end:] <= target)
    decay = (int(fallen[0]) if len(fallen) else len(levels) - end) * meters.FRAME_SECONDS
    if decay > ECHO_SECONDS and not room_rises(x, line, end * meters.FRAME_SECONDS):
        raise Refusal("%s echoes: after the line its sound takes %.2f s to fall %.0f dB (in a dry "
                      "room under %.2f s); record it again closer to the microphone, in a room "
                      "with soft surfaces (curtains, a sofa, a wardrobe of clothes); or give the "
                      "take from before an editor's reverb"
                      % (take, decay, ECHO_FALL_DB, ECHO_SECONDS))


def room_rises(x, line, end):
    """Whether what stays loud after the line (from `end`, in seconds) is the
    room rising, as a fan swings up, and not the line ringing on: its
    spectrum is shaped more like the room before the line than like the
    line. An echo is the voice's own sound, smeared. Without room before the
    line (or a take long enough after it) to compare, it is taken for an
    echo."""
    before = x[:max(0, int((line.start - ROOM_CLEARANCE_SECONDS) * audio.RATE))]
    after = x[int((end + ECHO_TAIL_SECONDS[0]) * audio.RATE):
              int((end + ECHO_TAIL_SECONDS[1]) * audio.RATE)]
    if min(len(before), len(after)) < ECHO_ROOM_SECONDS * audio.RATE or \
            meters.peak(before) < SILENT_PEAK_DBFS:
        return False
    voice = x[int(line.start * audio.RATE):int((end + meters.FRAME_SECONDS) * audio.RATE)]
    tail = meters.band_shape(after, audio.RATE)
    return (meters.likeness(tail, meters.band_shape(before, audio.RATE))
            > meters.likeness(tail, meters.band_shape(voice, audio.RATE)))


def without_pops(x, line, name, notes):
    """`x` with the bursts below 100 Hz that a plosive blows into the
    microphone, and their onsets up to 150 Hz, held near the voice's own
    level there."""
    frames = meters.block_levels(x, audio.RATE)
    first, last = frame_range(line, len(frames))
    if first >= last:
        return x
    # Its share is of the sound over the same 50 ms: against a 10 ms frame,
    # a vowel's low part, slow to fall, passes for most of the sound where
    # the vowel ends.
    whole = over_50ms(frames)
    bands = [meters.forwards_and_back(dsp.butter(POP_SPLIT_ORDER, top, "lowpass",
                                                 fs=audio.RATE, output="sos"), x)
             for top in POP_BANDS_HZ]
    bands[1:] = [upper - lower for lower, upper in zip(bands, bands[1:])]
    held = [band_levels(band, first, last) for band in bands]
    _, levels, own = held[0]
    # A pop's sound is loud, and mostly its low part; a voice's is not, nor
    # is the rumble of a pause. Its thump dies away under the syllable it
    # blew: held for as long as it stands over the voice's own.
    pitched = meters.periodicity(bands[0], audio.RATE)[:len(levels)] >= VOICED_PERIODICITY
    rising = levels >= own + POP_ABOVE_DB
    pops = (rising & (levels >= whole - POP_SHARE_DB) & (levels >= line.loudest - POP_LOUD_DB)
            & ~pitched)
    # Only in what the clip keeps: at a take's very ends, where the filters
    # settle, taking out a loud hum leaves a thump of its own.
    margin = int(round(MARGIN_SECONDS / meters.FRAME_SECONDS))
    pops[:max(0, first - margin)] = False
    pops[last + margin:] = False
    runs, _ = ndimage.label(rising)
    popped = numpy.isin(runs, numpy.unique(runs[pops & (runs > 0)]))
    if not popped.any():
        return x
    down = 0.0
    for band, (frame_levels, levels, own) in zip(bands, held):
        # Held by its loudest 10 ms: its first crest stands well over its
        # 50 ms mean.
        over = numpy.maximum(numpy.maximum(levels, frame_levels) - (own + POP_HELD_DB), 0.0)
        over[~popped] = 0.0
        down = max(down, float(over.max()))
        gain = frames_to_samples(10 ** (-ndimage.maximum_filter1d(over, POP_FRAMES) / 20), len(x))
        x = x - band + band * gain
    notes.append("%s: turned a pop below %.0f Hz down by %.0f dB"
                 % (name, POP_BANDS_HZ[-1], down))
    return x


def band_levels(band, first, last):
    """(each 10 ms frame's level, each 50 ms's, the voice's own: the median
    of the line's 50 ms) of one band of the take, in dB. A pop is found over
    50 ms: its thump is slow, a 10 ms frame may fall between its crests."""
    frame_levels = meters.block_levels(band, audio.RATE)
    levels = over_50ms(frame_levels)
    return frame_levels, levels, float(numpy.median(levels[first:last]))


def over_50ms(frame_levels):
    """10 ms levels (dB) as the level of the POP_FRAMES around each."""
    return meters.decibels(ndimage.uniform_filter1d(10 ** (frame_levels / 10), POP_FRAMES))


def quiet_outside_words(x, line, gain):
    """`x` with nothing outside the line louder than the room (a click, a
    breath, a mutter), and the room itself turned down ROOM_CUT_DB where the
    clip's gain would make it heard, pauses inside the line of it too. The
    line's words pass as they are. Returns (signal, the dB the room lost or
    None)."""
    levels = meters.block_levels(x, audio.RATE)
    first, last = frame_range(line, len(levels))
    guard = int(round(GUARD_SECONDS / meters.FRAME_SECONDS))
    heard = line.room + gain > QUIET_ROOM_DBFS
    ceiling = line.room - (ROOM_CUT_DB if heard else 0.0)
    cut = numpy.maximum(levels - ceiling, 0.0)
    cut[max(0, first - guard):last + guard] = 0.0
    if heard:
        pauses = quiet_runs(levels[first:last] <= line.room + PAUSE_ABOVE_ROOM_DB)
        for start, end in pauses:
            cut[first + start:first + end] = ROOM_CUT_DB
    if not cut.any():
        return x, None
    # A frame's cut covers its neighbours too, so that a click at a frame's
    # edge is down as far as one in its middle; never the words.
    spread = ndimage.maximum_filter1d(cut, 3)
    spread[max(0, first - guard):last + guard] = cut[max(0, first - guard):last + guard]
    quieter = x * frames_to_samples(10 ** (-spread / 20), len(x))
    return quieter, (ROOM_CUT_DB if heard else None)


def quiet_runs(quiet):
    """(start, end) frame ranges of `quiet` frames at least PAUSE_SECONDS long."""
    length = int(round(PAUSE_SECONDS / meters.FRAME_SECONDS))
    return [(s, e) for s, e in meters.runs(quiet) if e - s >= length]


def frame_range(line, count):
    frame = meters.FRAME_SECONDS
    return max(0, int(line.start / frame)), min(count, int(numpy.ceil(line.end / frame)))


def frames_to_samples(gains, length):
    """Per-frame gains as a per-sample gain, linear between frame centres."""
    hop = int(round(meters.FRAME_SECONDS * audio.RATE))
    centres = numpy.arange(len(gains)) * hop + hop / 2
    return numpy.interp(numpy.arange(length), centres, gains)


@dataclasses.dataclass
class Trim:
    """The line with its margins, and the seconds of the take cut before and after."""
    samples: numpy.ndarray
    before: float
    after: float


def trimmed(x, line):
    """The Trim of the line with MARGIN_SECONDS of room either side, faded
    in and out."""
    first = max(0.0, line.start - MARGIN_SECONDS)
    last = min(len(x) / audio.RATE, line.end + MARGIN_SECONDS)
    clip = x[int(round(first * audio.RATE)):int(round(last * audio.RATE))].copy()
    fade = min(int(FADE_SECONDS * audio.RATE), len(clip) // 2)
    ramp = 0.5 - 0.5 * numpy.cos(numpy.linspace(0, numpy.pi, fade))
    clip[:fade] *= ramp
    clip[len(clip) - fade:] *= ramp[::-1]
    return Trim(clip, first, len(x) / audio.RATE - last)


# -- loudness --------------------------------------------------------------------

# 16-bit rounding moves a true peak by a few hundredths of a dB.
CEILING_DBTP = rulebook.TRUE_PEAK_CEILING_DBTP - 0.05
# A clip this close to the target loudness is at it.
LOUDNESS_SLACK_LU = 0.05
# Peaks this far over the ceiling are limited; less is taken off the gain.
LIMIT_ABOVE_DB = 0.3
# ffmpeg's look-ahead limiter holds sample peaks; set this far under the
# ceiling, the peaks between samples stay under it too.
LIMITER_MARGIN_DB = 0.5
# Where a peak between samples still stands over the ceiling, the limiter
# runs again with its limit that much lower, up to this many passes in all.
LIMITER_PASSES = 3


def as_written(cleaned):
    """(the Cleaned clip, the clip rules' Measures of it as written). Its
    loudness was measured before the quiet outside the words was turned
    down; where that moved it, the gain follows, as far as its peaks allow."""
    measures = rulebook.measure(audio.quantized(cleaned.samples), audio.RATE)
    off = rulebook.TARGET_LUFS - measures.loudness
    step = min(off, CEILING_DBTP - measures.true_peak)
    if abs(off) <= LOUDNESS_SLACK_LU or abs(step) <= LOUDNESS_SLACK_LU:
        return cleaned, measures
    cleaned = dataclasses.replace(cleaned, samples=cleaned.samples * 10 ** (step / 20))
    return cleaned, rulebook.measure(audio.quantized(cleaned.samples), audio.RATE)


@dataclasses.dataclass
class Level:
    """A clip at the target loudness: its samples, the gain it took (dB),
    the dB its peaks were limited by, and the LU it stays short of the
    target, held down by its peaks."""
    samples: numpy.ndarray
    gain: float
    limited: float
    short: float


def to_target(clip, measured):
    """The Level of `clip` at the target loudness with its true peak under
    the ceiling, from its `measured` (loudness, true peak).
    Peaks that the gain would lift past the ceiling are limited first, by
    ffmpeg's alimiter; what little remains over is taken off the gain."""
    loudness, true_peak = measured
    gain = rulebook.TARGET_LUFS - loudness
    limit, limited = CEILING_DBTP - LIMITER_MARGIN_DB, 0.0
    for _ in range(LIMITER_PASSES):
        over = true_peak + gain - CEILING_DBTP
        if over <= LIMIT_ABOVE_DB:
            break
        # Another pass: peaks between the samples still stand over the
        # ceiling (a key's click, sharp from its first sample).
        limit -= over if limited else 0.0
        limited += over
        clip = meters.limited(clip * 10 ** (gain / 20), limit, audio.RATE) * 10 ** (-gain / 20)
        loudness, true_peak = meters.loudness(clip, audio.RATE)
        gain = rulebook.TARGET_LUFS - loudness
    short = max(0.0, true_peak + gain - CEILING_DBTP)
    gain -= short
    return Level(clip * 10 ** (gain / 20), gain, limited, short)
