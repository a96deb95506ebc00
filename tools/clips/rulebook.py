"""What a good clip is: every measure and limit of a clip, written once.
The clip maker holds what it makes to it before anything lands, and
tools/check_clips.py holds any folder of clips to it (the unpacked release,
or clips made by hand), so that both give the same verdict."""

import dataclasses

import numpy

from clips import meters
from clips.refusal import Refusal

# The loudness every clip is brought to (EBU R128 integrated), how far a
# clip may miss it, and the ceiling for its true peaks.
TARGET_LUFS = -17.3
LOUDNESS_TOLERANCE_LU = 1.0
TRUE_PEAK_CEILING_DBTP = -1.0
# A clip's length.
MIN_SECONDS = 0.3
MAX_SECONDS = 3.0
# The quietest 10 ms that is not digital silence: the room a player hears.
NOISE_FLOOR_LIMIT_DBFS = -50.0
# Samples standing flat at the clip's peak: a recording that clipped. A
# tone reaches its peak each cycle but never in a run of three.
FLAT_SAMPLES_LIMIT = 8
# Places standing level at one height: clipping whose flat tops a later
# step rounded, or that saturated hard. Five synthetic voices over 120
# phrases level at most 4, clean or through a limiter, and a steady
# synthetic vowel 7; a steady tone under about 120 Hz at the peak levels
# every cycle, but a voice is never that steady.
LEVEL_TOPS_LIMIT = 8
# How much easier to foretell undoing a bend makes the loud frames (dB):
# soft clipping, whose tops stand neither flat nor level. The five voices
# over 120 phrases gain at most 0.14 dB, clean or through a limiter, from 8
# to 96 kHz, and tanh clipping at 12 dB signal to distortion at least 0.5 dB
# from 22 kHz up (at 19.5 dB, all but one in 120 reach this).
ROUNDED_TOPS_LIMIT_DB = 0.25
# Near-silence at either end, below the noise floor's limit, up to this long.
DEAD_AIR_SECONDS = 0.3
# A DC offset up to this level.
DC_LIMIT_DBFS = -50.0
# Mains hum at least this far under the clip's loudness, looked for in its
# pauses (10 ms frames this far under its loudest), where no voice's
# harmonics stand in for it.
HUM_UNDER_LOUDNESS_DB = 45.0
HUM_PAUSE_BELOW_DB = 30.0
# Each end's first and last 5 ms peak under this, or the clip clicks as it
# starts or stops.
EDGE_SECONDS = 0.005
EDGE_PEAK_LIMIT_DBFS = -30.0
# The cleaning removes hum by at least this much, or it could not remove it.
HUM_REMOVED_DB = 20.0


@dataclasses.dataclass
class Measures:
    """A clip's figures: length (s); loudness (LUFS), true peak (dBTP), sample
    peak, noise floor, DC offset, the first and last 5 ms's peaks and the hum
    (all dBFS, hum -inf for none, `hum_hz` 0); the samples flat at the peak,
    the places level at one height and that height (dBFS), the dB that
    undoing a bend of its tops gains; near-silence at the start and the end
    (s)."""
    seconds: float
    loudness: float
    true_peak: float
    peak: float
    noise_floor: float
    dc: float
    first_peak: float
    last_peak: float
    hum: float
    hum_hz: float
    flat_samples: int
    level_tops: int
    level_height: float
    rounded_tops: float
    dead_start: float
    dead_end: float

    def __str__(self):
        return ("%.2f s, loudness %.1f LUFS, true peak %.1f dBTP, noise floor %s"
                % (self.seconds, self.loudness, self.true_peak, in_dbfs(self.noise_floor)))


def in_dbfs(value):
    return "%.1f dBFS" % value if value > meters.SILENCE_DB else "silence"


def measure(x, rate):
    """The Measures of mono clip `x`."""
    loudness, true_peak = meters.loudness(x, rate)
    edge = max(1, int(EDGE_SECONDS * rate))
    hum, hum_hz = meters.pause_hum(x, rate, HUM_PAUSE_BELOW_DB, steady=True)
    levels = meters.block_levels(x, rate)
    quiet = levels < NOISE_FLOOR_LIMIT_DBFS
    level_tops, level_height = meters.level_tops(x, rate)
    return Measures(
        seconds=len(x) / rate, loudness=loudness, true_peak=true_peak, peak=meters.peak(x),
        noise_floor=meters.noise_floor(x, rate),
        dc=float(meters.decibels(numpy.mean(x) ** 2)) if len(x) else meters.SILENCE_DB,
        first_peak=meters.peak(x[:edge]), last_peak=meters.peak(x[-edge:]),
        hum=hum, hum_hz=hum_hz, flat_samples=meters.flat_samples(x),
        level_tops=level_tops, level_height=level_height,
        rounded_tops=meters.rounded_tops(x, rate),
        dead_start=run_length(quiet) * meters.FRAME_SECONDS,
        dead_end=run_length(quiet[::-1]) * meters.FRAME_SECONDS)


def run_length(flags):
    """How many of `flags` are true from its start on."""
    false = numpy.flatnonzero(~flags)
    return int(false[0]) if len(false) else len(flags)


# What to do about a take or clip that clipped.
RECORD_LOWER = "record it again with the input level lower"


def flattened(flat, peak, places, height):
    """What shows that a sound clipped flat: `flat` samples standing flat at
    its `peak`, or `places` tops level at `height` (dBFS); None where neither
    does."""
    if flat >= FLAT_SAMPLES_LIMIT:
        return "%d samples stand flat at its peak of %.1f dBFS" % (flat, peak)
    if places >= LEVEL_TOPS_LIMIT:
        return ("its tops stand level at %.1f dBFS in %d places, as a clipped recording's do"
                % (height, places))
    return None


def bent(rounded):
    """What shows that a sound clipped softly: tops whose bend undone gains
    `rounded` dB; None where it gains too little."""
    if rounded >= ROUNDED_TOPS_LIMIT_DB:
        return ("its loud tops are bent round, as soft clipping bends them: undoing the bend "
                "makes its loudest stretches %.2f dB easier to predict (the limit is %.2f dB)"
                % (rounded, ROUNDED_TOPS_LIMIT_DB))
    return None


def clip_clipping(m):
    """What shows that the clip of Measures `m` clipped, or None."""
    return (flattened(m.flat_samples, m.peak, m.level_tops, m.level_height)
            or bent(m.rounded_tops))


# Each rule: its name, whether the Measures keep it, the words for a clip
# that breaks it (the figure, the limit) and what to do. Their order is the
# order of a clip's findings.
MAKE = "make the clip again with tools/make_clips.py"
RULES = (
    ("length", lambda m: MIN_SECONDS <= m.seconds <= MAX_SECONDS,
     lambda m: "%.2f s long, outside %.1f to %.1f s" % (m.seconds, MIN_SECONDS, MAX_SECONDS),
     "say the line in that time and %s, which trims it to the voice" % MAKE),
    ("loudness", lambda m: abs(m.loudness - TARGET_LUFS) <= LOUDNESS_TOLERANCE_LU,
     lambda m: "loudness %.1f LUFS, more than %.0f LU from %.1f LUFS"
               % (m.loudness, LOUDNESS_TOLERANCE_LU, TARGET_LUFS),
     "%s, which brings it to the target" % MAKE),
    ("true peak", lambda m: m.true_peak <= TRUE_PEAK_CEILING_DBTP,
     lambda m: "true peak %.1f dBTP, above %.1f dBTP" % (m.true_peak, TRUE_PEAK_CEILING_DBTP),
     "%s, which limits its peaks" % MAKE),
    ("clipping", lambda m: clip_clipping(m) is None,
     lambda m: "it clipped: %s" % clip_clipping(m), RECORD_LOWER),
    ("noise floor", lambda m: m.noise_floor <= NOISE_FLOOR_LIMIT_DBFS,
     lambda m: "noise floor %s (its quietest 10 ms that is not digital silence), above %.0f "
               "dBFS" % (in_dbfs(m.noise_floor), NOISE_FLOOR_LIMIT_DBFS),
     "%s, which quiets the room" % MAKE),
    ("hum", lambda m: m.hum <= m.loudness - HUM_UNDER_LOUDNESS_DB,
     lambda m: "hum at %.0f Hz, %.0f dB under its loudness (at least %.0f)"
               % (m.hum_hz, m.loudness - m.hum, HUM_UNDER_LOUDNESS_DB),
     "%s, which removes it" % MAKE),
    ("DC offset", lambda m: m.dc <= DC_LIMIT_DBFS,
     lambda m: "a DC offset at %.1f dBFS, above %.0f dBFS" % (m.dc, DC_LIMIT_DBFS),
     "%s, which removes it" % MAKE),
    ("dead air", lambda m: max(m.dead_start, m.dead_end) <= DEAD_AIR_SECONDS,
     lambda m: "%.2f s of near-silence at the start and %.2f s at the end, more than %.1f s"
               % (m.dead_start, m.dead_end, DEAD_AIR_SECONDS),
     "%s, which trims it to the voice" % MAKE),
    ("ends", lambda m: max(m.first_peak, m.last_peak) <= EDGE_PEAK_LIMIT_DBFS,
     lambda m: "its first or last 5 ms peaks at %.1f dBFS, above %.0f dBFS, so it clicks"
               % (max(m.first_peak, m.last_peak), EDGE_PEAK_LIMIT_DBFS),
     "%s, which fades its ends" % MAKE),
)


def findings(measures, remedies=True):
    """[(rule, words)] for each rule the Measures break, in RULES' order: the
    figure and what to do, or the figure alone (`remedies` False)."""
    return [(name, "%s: %s" % (figure(measures), remedy) if remedies else figure(measures))
            for name, keeps, figure, remedy in RULES if not keeps(measures)]


def refuse_clipped(sound, name):
    """Refusal when a channel of a take clipped: many samples flat at its own
    peak, whatever level it was turned down to after, or many tops level at
    one height, where a later step rounded them."""
    for samples in sound.samples:
        # About its own mean: a DC offset alone stands flat at no peak.
        centred = samples - numpy.mean(samples)
        refuse_shown(flattened(meters.flat_samples(centred), meters.peak(samples),
                               *meters.level_tops(centred, sound.rate)), name)


def refuse_bent(x, rate, name):
    """Refusal when the take's one signal `x`, at its own `rate`, has its loud
    tops bent round."""
    refuse_shown(bent(meters.rounded_tops(x, rate)), name)


def refuse_shown(shown, name):
    """Refusal of the take `name` for the clipping `shown`, if any."""
    if shown:
        raise Refusal("%s clipped: %s: %s" % (name, shown, RECORD_LOWER))
