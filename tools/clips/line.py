"""Finding the spoken line in a take: the voice told from what is not voice
(clicks, keystrokes, breaths, a fan, a mutter) by its periodicity beside its
level, the room measured on what lies outside the line, and a second attempt
at the line told from the line."""

import dataclasses

import numpy

from clips import meters
from clips.refusal import Refusal

# A frame is voiced when it is this periodic and stands this far above the
# room (and within this much of the take's loudest frame).
VOICED_PERIODICITY = 0.7
VOICED_ABOVE_ROOM_DB = 10.0
VOICED_BELOW_LOUDEST_DB = 45.0
# Voiced stretches this close are one stretch: the words of one phrase and
# the consonants between them. A stretch needs this many voiced frames.
MERGE_SECONDS = 0.3
MIN_VOICED_FRAMES = 4
# A stretch's voiced pieces lie more than PIECE_GAP_FRAMES apart, or step
# PIECE_STEP_DB in level; one at its end FAINT_PIECE_DB under the loudest is
# not the line's (a voice in the next room).
PIECE_GAP_FRAMES = 5
PIECE_STEP_DB = 12.0
FAINT_PIECE_DB = 20.0
# Another stretch is a second attempt when it is about as loud as the line
# and about as long: within ATTEMPT_LEVEL_DB, and at least ATTEMPT_SHARE of
# its length (and ATTEMPT_SECONDS).
ATTEMPT_LEVEL_DB = 8.0
ATTEMPT_SHARE = 0.5
ATTEMPT_SECONDS = 0.25
# Two stretches whose sounds run into each other are the line said twice
# where their shapes lie within these of each other (meters.unlikeness).
REPEATED_WITHIN_DB = 5.0
REPEATED_WITHIN_SHARE = 0.65
# A stretch as loud, but too short to be an attempt, this near the line with
# room between them: a word of the line said after a pause, or a false start
# ("Sel- Select your story"), which no measure here tells apart.
NEAR_PIECE_SECONDS = 1.0
# The line reaches beyond its voiced frames over the unvoiced sounds that
# touch them (an "s" before "see", the release of a "k"): while the signal
# stays above the edge threshold, over gaps of at most LEAD_GAP_SECONDS
# before and TAIL_GAP_SECONDS after, and at most REACH_SECONDS.
LEAD_GAP_SECONDS = 0.03
# The room beside a stretch: this long, beyond the reach.
LOCAL_ROOM_SECONDS = 0.2
LOCAL_ROOM_FRAMES = int(round(LOCAL_ROOM_SECONDS / meters.FRAME_SECONDS))
# Frames this periodic are half voiced: the nasal or the fading vowel that
# ends a word, too weak to be voiced frames themselves.
HALF_VOICED = 0.5
# A last word's stop is released after its closure, up to this long (a
# flite "back" closes for 0.11 s before its "k").
TAIL_GAP_SECONDS = 0.15
REACH_SECONDS = 0.35
# The edge threshold: this far above the room, or this far under the line's
# loudest frame, whichever is higher.
EDGE_ABOVE_ROOM_DB = 6.0
EDGE_BELOW_LOUDEST_DB = 40.0
# The room is first guessed as this percentile of the take's 50 ms levels,
# then measured as the median of those outside the line (and this far from
# it): one click or one word in the room moves neither.
ROOM_GUESS_PERCENTILE = 20
# A 50 ms window this quiet is digital silence (a gate's), not room.
DIGITAL_SILENCE_DBFS = 20 * numpy.log10(meters.DIGITAL_SILENCE)
ROOM_CLEARANCE_SECONDS = 0.1
# Fewer windows than this outside the line are too few for a median: one of
# them may be half a gate's silence.
ROOM_MIN_WINDOWS = 4
# A take cut inside its line holds a voiced frame within CUT_BELOW_LOUDEST_DB
# of its loudest in its first and in its last CUT_EDGE_SECONDS, and its level
# moves as a voice's does (its 10 ms levels spread over CUT_SPREAD_DB from
# the quietest tenth to the loudest; a steady hum at twice the mains is
# voiced all through, but steady). Its room is then guessed inside the
# voice, which may leave nothing louder than it, or only a syllable: such a
# take is refused as cut, not as holding no voice or too short a one. (A
# loud room's talk is voiced at the ends too, but leaves a line found.)
CUT_EDGE_SECONDS = 0.1
CUT_BELOW_LOUDEST_DB = 20.0
CUT_SPREAD_DB = 8.0
# A voiced stretch inside a sound whose loudest frame stands this far over
# its own is that sound's tail: an echo can smear a voice until only its
# last vowel, ringing on, is periodic.
SMEARED_ABOVE_DB = 6.0


@dataclasses.dataclass
class Stretch:
    """A run of voiced frames, in seconds, and its RMS level over them."""
    start: float
    end: float
    level: float

    @property
    def seconds(self):
        return self.end - self.start


@dataclasses.dataclass
class Line:
    """Where the line is in the take and how long the take is (seconds), the
    line's loudest 10 ms and its peak, the room's level outside it, the
    voiced Stretches found, and the Line of the louder sound the voiced line
    lies in, where its voice is smeared (an echo's), or None; whether the
    room's level is only guessed, too little room that is not digital
    silence lying clear of the line (a noise gate's take, cut close); and
    whether the take is voiced at both ends, as one cut inside its line; and
    the (start, end) of the nearest voiced sound as loud as the line that
    room parts from it within NEAR_PIECE_SECONDS, or None."""
    start: float
    end: float
    total: float
    loudest: float
    peak: float
    room: float
    stretches: list
    voiced_end: float
    smeared: "Line" = None
    room_guessed: bool = False
    ends_voiced: bool = False
    parted: tuple = None

    @property
    def seconds(self):
        return self.end - self.start

    @property
    def after(self):
        """The room after the line, in seconds (the room before it is `start`)."""
        return self.total - self.end


def find_line(x, rate, name):
    """The Line in mono `x`; Refusal for a take with no voice in it or with
    two attempts at the line."""
    levels = meters.block_levels(x, rate)
    periodic = meters.periodicity(x, rate)[:len(levels)]
    windows = meters.block_levels(x, rate, meters.WINDOW_SECONDS)
    if not len(windows):
        raise Refusal("%s is too short to hold a line" % name)
    # A gate's digital silence is no room: the hiss it lets through is.
    room = float(numpy.percentile(sounding(windows), ROOM_GUESS_PERCENTILE))
    loudest = float(numpy.max(levels))
    loud = (levels >= room + VOICED_ABOVE_ROOM_DB) & (levels >= loudest - VOICED_BELOW_LOUDEST_DB)
    voiced = loud & (periodic >= VOICED_PERIODICITY)
    stretches = [without_faint_ends(stretch, voiced, levels, room)
                 for stretch in voiced_stretches(voiced, levels)]
    ends_voiced = voiced_at_both_ends(levels, periodic)
    if not stretches:
        if ends_voiced:  # nothing stood out of a room guessed inside the voice
            raise cut_close(name)
        sounds = voiced_stretches(loud, levels)
        smeared = [s for s in sounds if numpy.any(periodic[frames(s)] >= VOICED_PERIODICITY)]
        # A sound that stands out of the room shows the microphone is on: a
        # whispered line is loud enough, but has no voice in it.
        cause = ("it holds sound %.0f dB over its room, but hardly any of it voiced (a "
                 "whisper, or a noise): say the line aloud and record it again" % (loudest - room)
                 if sounds else "nothing in it is louder than its room: check that the "
                 "microphone is on and record it again")
        raise NoVoice("%s holds no voice: %s" % (name, cause),
                      line_of(max(smeared, key=energy), x, rate, windows, levels)
                      if smeared else None, bool(sounds))
    main = max(stretches, key=energy)
    total = len(x) / rate
    room = room_level(windows, main.start, main.end, total)
    line_loudest = float(numpy.max(levels[frames(main)]))
    threshold = max(room + EDGE_ABOVE_ROOM_DB, line_loudest - EDGE_BELOW_LOUDEST_DB)
    attempts = [s for s in stretches if s.level >= main.level - ATTEMPT_LEVEL_DB
                and s.seconds >= max(ATTEMPT_SECONDS, ATTEMPT_SHARE * main.seconds)]
    # Attempts lie apart, with room between them, or are the same words
    # again: stretches whose sounds run into each other (a voice whose middle
    # an echo smears, a slow speaker's syllables parted by a long "sh") are
    # one, unless they sound alike (two attempts a breath runs between).
    groups = []  # (where its sounds reach to, its voiced Stretches) of each attempt
    for (start, end), stretch in sorted(((extent(s, levels, periodic, threshold, total), s)
                                         for s in attempts), key=lambda pair: pair[0]):
        if groups and start <= groups[-1][0] and \
                not said_again(x, rate, (groups[-1][1][0].start, groups[-1][1][-1].end),
                               (stretch.start, stretch.end)):
            groups[-1] = (max(end, groups[-1][0]), groups[-1][1] + [stretch])
        else:
            groups.append((end, [stretch]))
    apart = attempt_spans([held for _, held in groups], levels, periodic, threshold, total)
    if len(apart) > 1:
        # Or one line that long pauses part: its pieces can be as loud and as
        # long as each other, and no measure here tells which it is.
        pauses = [later[0] - earlier[1] for earlier, later in zip(apart, apart[1:])]
        raise Refusal("%s holds %d attempts at the line (%s, %s apart), or one line parted by %s "
                      "that long: keep one attempt and cut the others, or say the line again "
                      "without pausing"
                      % (name, len(apart), " and ".join("%.2f-%.2f s" % span for span in apart),
                         " and ".join("%.2f s" % pause for pause in pauses),
                         "a pause" if len(pauses) == 1 else "pauses"))
    start, end = extent(main, levels, periodic, threshold, total)
    for span_start, span_end in apart:
        if span_start <= end and span_end >= start:
            start, end = min(start, span_start), max(end, span_end)
    start, end, near = with_pieces_run_into(start, end, main, stretches, levels, periodic,
                                            threshold, total)
    room = room_level(windows, start, end, total)
    inside = x[int(start * rate):int(end * rate)]
    return Line(start, end, total, line_loudest, meters.peak(inside), room, stretches,
                main.end, louder_sound(main, line_loudest, loud, x, rate, windows, levels),
                room_is_guessed(windows, start, end), ends_voiced, near)


def attempt_spans(groups, levels, periodic, threshold, total):
    """(start, end) in seconds of each attempt, a list of the voiced
    Stretches in it: reached as far as the sounds that touch it, but not
    into another attempt (a breath between two belongs to neither); where
    even so they touch, parted where the earlier's voice ends and the
    later's starts."""
    spans, voiced_end = [], None
    for stretches in groups:
        start = extent(stretches[0], levels, periodic, threshold, total, syllables=False)[0]
        end = extent(stretches[-1], levels, periodic, threshold, total, syllables=False)[1]
        if spans and start <= spans[-1][1]:
            spans[-1], start = (spans[-1][0], voiced_end), stretches[0].start
        spans.append((start, end))
        voiced_end = stretches[-1].end
    return spans


def said_again(x, rate, span, other):
    """Whether the stretches of `x` at `span` and `other` ((start, end) in
    seconds) are the same words said twice."""
    apart_db, share = meters.unlikeness(x, rate, span, other)
    return apart_db < REPEATED_WITHIN_DB and share < REPEATED_WITHIN_SHARE


def refuse_parted(line, name):
    """Refusal for a `line` with a voiced sound as loud as it near it, room
    between them (its `parted`)."""
    if line.parted is None:
        return
    raise Refusal("%s holds a voiced sound at %.2f-%.2f s, as loud as the line and %.2f s %s it: "
                  "a word of the line parted from the rest by a pause, or a false start: say the "
                  "line again without pausing, or cut what is not the line"
                  % (name, *line.parted, apart_by(line.parted, line.start, line.end),
                     "after" if line.parted[0] >= line.end else "before"))


def with_pieces_run_into(start, end, main, stretches, levels, periodic, threshold, total):
    """(start, end, near): the line from `start` to `end` (seconds) with each
    voiced Stretch about as loud as its `main` one that its sound runs into
    within NEAR_PIECE_SECONDS, over frames above `threshold` but for
    TAIL_GAP_SECONDS of them in all (a last syllable that an echo, or a long
    unvoiced consonant, parts from the rest by more than MERGE_SECONDS; keys
    typed in a pause leave it quiet between them); and the
    (start, end) of the nearest of those that a pause parts from it, that
    near, or None."""
    frame = meters.FRAME_SECONDS
    loud = [extent(s, levels, periodic, threshold, total) for s in stretches
            if s.level >= main.level - ATTEMPT_LEVEL_DB]
    grown = True
    while grown:
        grown = False
        for piece_start, piece_end in loud:
            if piece_start >= start and piece_end <= end:
                continue
            # The frames from the earlier one's end to the later one's start.
            between = levels[int(round(min(end, piece_end) / frame)):
                             int(round(max(start, piece_start) / frame))]
            if apart_by((piece_start, piece_end), start, end) <= NEAR_PIECE_SECONDS and \
                    numpy.count_nonzero(between < threshold) * frame <= TAIL_GAP_SECONDS:
                start, end, grown = min(start, piece_start), max(end, piece_end), True
    near = [piece for piece in loud if 0 < apart_by(piece, start, end) <= NEAR_PIECE_SECONDS]
    return start, end, min(near, key=lambda piece: apart_by(piece, start, end), default=None)


def apart_by(span, start, end):
    """Seconds between the (start, end) `span` and the line from `start` to
    `end`; none or less where they touch."""
    return max(span[0] - end, start - span[1])


def voiced_at_both_ends(levels, periodic):
    """Whether the take of 10 ms `levels` and `periodic`ity is cut inside
    its line: voiced near its loudest at both ends, its level moving."""
    edge = max(1, int(round(CUT_EDGE_SECONDS / meters.FRAME_SECONDS)))
    voiced = (periodic >= VOICED_PERIODICITY) & (levels >= numpy.max(levels) - CUT_BELOW_LOUDEST_DB)
    moving = numpy.percentile(levels, 90) - numpy.percentile(levels, 10) >= CUT_SPREAD_DB
    return bool(moving and voiced[:edge].any() and voiced[-edge:].any())


def cut_close(name):
    """The Refusal of a take cut inside its line."""
    return Refusal("%s starts and ends inside the line: leave half a second of room before and "
                   "after it" % name)


class NoVoice(Refusal):
    """No stretch of the take is voiced. `smeared` is the Line of the loudest
    loud stretch that is periodic somewhere, in too few frames to be voiced
    (a voice an echo smears, whose refusal should name the echo), or None;
    `stands_out`, whether any sound stands out of the room at all."""

    def __init__(self, message, smeared, stands_out):
        super().__init__(message)
        self.smeared = smeared
        self.stands_out = stands_out


def louder_sound(main, main_loudest, loud, x, rate, windows, levels):
    """The Line of the `loud` sound holding the voiced Stretch `main` where
    its loudest frame stands SMEARED_ABOVE_DB over the stretch's
    (`main_loudest`), or None."""
    for sound in voiced_stretches(loud, levels):
        if sound.start <= main.start and sound.end >= main.end:
            above = float(numpy.max(levels[frames(sound)])) - main_loudest
            return line_of(sound, x, rate, windows, levels) if above > SMEARED_ABOVE_DB else None
    return None


def energy(stretch):
    return 10 ** (stretch.level / 10) * stretch.seconds


def frames(stretch):
    """The slice of 10 ms frames a Stretch covers."""
    frame = meters.FRAME_SECONDS
    return slice(int(round(stretch.start / frame)), int(round(stretch.end / frame)))


def line_of(stretch, x, rate, windows, levels):
    """A Stretch taken as the line as it stands, without its reach."""
    inside = x[int(stretch.start * rate):int(stretch.end * rate)]
    total = len(x) / rate
    return Line(stretch.start, stretch.end, total, float(numpy.max(levels[frames(stretch)])),
                meters.peak(inside), room_level(windows, stretch.start, stretch.end, total),
                [stretch], stretch.end)


def extent(stretch, levels, periodic, threshold, total, syllables=True):
    """(start, end) in seconds of a voiced Stretch with the sounds that touch
    it: frames above the edge `threshold`, and above the room just beside
    the stretch where that is louder. What is reached must stand out from
    the room beyond it or be half voiced (a fading nasal): a fan swelling
    into the line is not its "s". With `syllables`, the room there leaves
    out the voiced frames about as loud as the stretch (a slow speaker's
    next syllable, beyond a long "sh"), not a quieter voice (a mutter)."""
    frame = meters.FRAME_SECONDS
    covered = frames(stretch)
    first, last = covered.start, covered.stop - 1
    side = LOCAL_ROOM_FRAMES
    gap = int(round(REACH_SECONDS / frame))
    voice = stretch.level - ATTEMPT_LEVEL_DB if syllables else None
    before = unvoiced(levels, periodic, slice(max(0, first - gap - side), max(0, first - gap)),
                      voice)
    after = unvoiced(levels, periodic, slice(last + gap + 1, last + gap + 1 + side), voice)
    lead = max(threshold, local_room(before) + EDGE_ABOVE_ROOM_DB)
    tail = max(threshold, local_room(after) + EDGE_ABOVE_ROOM_DB)
    start = reached_edge(levels, periodic, first, -1, lead, LEAD_GAP_SECONDS, voice)
    end = reached_edge(levels, periodic, last, 1, tail, TAIL_GAP_SECONDS, voice)
    return start * frame, min((end + 1) * frame, total)


def reached_edge(levels, periodic, index, step, edge, gap_seconds, voice):
    """The last frame from `index` in direction `step` that the line reaches:
    over sounds above `edge` that belong to it, or `index`. Where what is
    reached runs on into a room as loud as the edge (a fan), what stands
    clear of that room is tried once more. The room beyond leaves out the
    voiced frames above `voice` (dBFS; None: none)."""
    side = LOCAL_ROOM_FRAMES
    for _ in range(2):
        far = reach(levels >= edge, index, step, gap_seconds)
        if far == index:
            return index
        if step < 0:
            near, beyond = slice(far, index), slice(max(0, far - side), far)
        else:
            near, beyond = slice(index + 1, far + 1), slice(far + 1, far + 1 + side)
        # Where the take ends first, there is no room to judge by (the line
        # runs on, in a take cut inside it).
        room = unvoiced(levels, periodic, beyond, voice)
        if len(levels[beyond]) < side or belongs(near, room, levels, periodic, edge):
            return far
        edge = max(edge, typical_room(room) + EDGE_ABOVE_ROOM_DB)
    return index


def belongs(reached, room, levels, periodic, threshold):
    """Whether the frames `reached` beside a stretch are part of the line:
    those of them above `threshold` (the sounds, not the gaps between them,
    as the closure before a "k"'s release) half voiced, or EDGE_ABOVE_ROOM_DB
    over the median of the `room`'s 10 ms levels beyond them. Where that
    room is above the threshold too, or none (a slow speaker's next
    syllable), there is no room to judge by."""
    if not len(room) or local_room(room) >= threshold:
        return True
    sounding = levels[reached] >= threshold
    return (float(numpy.median(periodic[reached][sounding])) >= HALF_VOICED
            or float(numpy.median(levels[reached][sounding])) - typical_room(room)
            >= EDGE_ABOVE_ROOM_DB)


def unvoiced(levels, periodic, where, voice):
    """The 10 ms `levels` in the slice `where` but for its voiced frames
    above `voice` (dBFS; with None, all are kept), or none where most of
    them are such: the room beside a stretch is no syllable of the line."""
    if voice is None:
        return levels[where]
    kept = (periodic[where] < VOICED_PERIODICITY) | (levels[where] < voice)
    return levels[where][kept] if 2 * numpy.count_nonzero(kept) >= len(kept) else levels[:0]


def local_room(levels, percentile=ROOM_GUESS_PERCENTILE):
    """The room's level in the 10 ms `levels` beside a stretch (a low
    percentile of those that are not digital silence), or SILENCE_DB where
    there are none."""
    sounding = levels[levels > DIGITAL_SILENCE_DBFS]
    return float(numpy.percentile(sounding, percentile)) if len(sounding) else meters.SILENCE_DB


def typical_room(levels):
    """The room's typical level in the 10 ms `levels` beyond what a stretch
    reached: their median, not a low percentile, as a fan that falls away
    after the line has its quietest frames well under what the line reached
    of it."""
    return local_room(levels, 50)


def without_faint_ends(stretch, voiced, levels, room):
    """The Stretch without the voiced pieces at its ends that stand
    FAINT_PIECE_DB or more under its loudest piece and nearer the `room`
    (dBFS) than that piece: a voice in the next room, talking on beside the
    line. A line's soft last word stands nearer its loudest, and its fading
    ends are reached again from what is kept, as the sounds that touch it
    are."""
    covered = frames(stretch)
    pieces = voiced_pieces(voiced[covered], levels[covered])
    piece_levels = numpy.array([mean_level(levels[covered][piece]) for piece in pieces])
    loudest = float(numpy.max(piece_levels))
    kept = numpy.flatnonzero((piece_levels > loudest - FAINT_PIECE_DB)
                             | (piece_levels - room >= loudest - piece_levels))
    first, last = pieces[kept[0]][0], pieces[kept[-1]][-1] + 1
    inside = numpy.concatenate(pieces[kept[0]:kept[-1] + 1]) + covered.start
    if (first, last) == (0, covered.stop - covered.start) or len(inside) < MIN_VOICED_FRAMES:
        return stretch
    return Stretch((covered.start + first) * meters.FRAME_SECONDS,
                   (covered.start + last) * meters.FRAME_SECONDS,
                   mean_level(levels[inside]))


def voiced_pieces(voiced, levels):
    """The indices of each run of `voiced` frames: a run ends at a gap of
    more than PIECE_GAP_FRAMES, or where the level steps by PIECE_STEP_DB
    from one voiced frame to the next (a voice's fading end, or another
    voice taking over)."""
    indices = numpy.flatnonzero(voiced)
    breaks = (numpy.diff(indices) > PIECE_GAP_FRAMES) | \
        (numpy.abs(numpy.diff(levels[indices])) >= PIECE_STEP_DB)
    return numpy.split(indices, numpy.flatnonzero(breaks) + 1)


def mean_level(levels):
    """The level (dB) of the mean power of the 10 ms `levels` (dB)."""
    return float(meters.decibels(numpy.mean(10 ** (numpy.asarray(levels) / 10))))


def voiced_stretches(voiced, levels):
    """The Stretches of `voiced` frames, merged across short gaps."""
    frame = meters.FRAME_SECONDS
    merge = int(round(MERGE_SECONDS / frame))
    indices = numpy.flatnonzero(voiced)
    groups, current = [], []
    for index in indices:
        if current and index - current[-1] > merge:
            groups.append(current)
            current = []
        current.append(index)
    if current:
        groups.append(current)
    stretches = []
    for group in groups:
        if len(group) < MIN_VOICED_FRAMES:
            continue
        stretches.append(Stretch(group[0] * frame, (group[-1] + 1) * frame,
                                 mean_level(levels[group])))
    return stretches


def reach(above, index, step, gap_seconds):
    """The last frame from `index` in direction `step` that is above the
    threshold, crossing gaps of at most `gap_seconds`, within REACH_SECONDS."""
    frame = meters.FRAME_SECONDS
    gap, limit = int(round(gap_seconds / frame)), int(round(REACH_SECONDS / frame))
    edge, quiet, position = index, 0, index
    while 0 <= position + step < len(above) and abs(position + step - index) <= limit:
        position += step
        if above[position]:
            edge, quiet = position, 0
        else:
            quiet += 1
            if quiet > gap:
                break
    return edge


def room_level(windows, start, end, total):
    """The room's level: the median of the 50 ms windows outside the line and
    clear of it that are not digital silence; the quietest tenth of the take
    where too few are outside."""
    if room_is_guessed(windows, start, end):
        return float(numpy.percentile(sounding(windows), 10))
    return float(numpy.median(windows[room_windows(windows, start, end)]))


def room_is_guessed(windows, start, end):
    """Whether fewer than ROOM_MIN_WINDOWS of the room's windows are left."""
    return numpy.count_nonzero(room_windows(windows, start, end)) < ROOM_MIN_WINDOWS


def room_windows(windows, start, end):
    """Which 50 ms `windows` the room is measured on: those outside the line
    from `start` to `end` (seconds), clear of it, that are not digital
    silence."""
    window = meters.WINDOW_SECONDS
    times = numpy.arange(len(windows)) * window
    return (((times + window <= start - ROOM_CLEARANCE_SECONDS)
             | (times >= end + ROOM_CLEARANCE_SECONDS)) & (windows > DIGITAL_SILENCE_DBFS))


def sounding(levels):
    """The `levels` that are not digital silence (a gate's), or all of them
    where every one is."""
    kept = levels[levels > DIGITAL_SILENCE_DBFS]
    return kept if len(kept) else levels
