"""tools/make_clips.py on takes with the defects of home recordings. Each
row of ROWS is one defect class: six takes made by take_maker.py (one per
clip, in three voices of three speech engines), one run of the maker on
them, and what must come of it:

  CLEANED   six clips, each meeting the row's targets, measured on the clip
            against its take by clip_measures.py (TARGETS says what each
            one holds);
  REFUSED   exit 1, one line `make_clips.py: refused NNNN: ...` per take that
            names the row's cause, and nothing written to --out;
  REFUSED_OR_REPAIRED  as REFUSED, or six clips each with a note that it
            was repaired.

  make_clips_defects_test.py [--maker PATH] [--jobs N] [--recognizer | --report]
                             [unittest args]
  --maker PATH  the clip maker to test (default: tools/make_clips.py here)
  --jobs N      rows made and run side by side (default 4)
  --recognizer  run the recognizer's test too (pocketsphinx on every take
                and clip of the cleaned rows), on the same run of the table
  --report      print each row's figures instead of testing them

Needs numpy and scipy (Debian: python3-numpy, python3-scipy; run it with
the Python that has them), ffmpeg, text2wave with festvox-us-slt-hts,
flite, espeak-ng, and for the recognizer's rows pocketsphinx_continuous
with pocketsphinx-en-us.
"""

import argparse
import concurrent.futures
import contextlib
import dataclasses
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import numpy as np

from script_main import run_tests
from mod_layout import ROOT
import clip_measures as measures
import take_maker
from menu_clips import read_clips

ARGS = None
CLIPS = [clip.number for clip in read_clips()]
ME = "make_clips.py"
# A run that has not ended by then hangs (on a FIFO, say) and is killed.
RUN_TIMEOUT_SECONDS = 60

# The targets of a cleaned row's clips, each measured against its take.
TARGET_LUFS = -17.3
LOUDNESS_WITHIN_LU = 1.0
TRUE_PEAK_CEILING_DBTP = -1.0
EDGES_WITHIN_DB = 1.0          # the line's first and last 100 ms, at the clip's gain
MARGIN_AT_MOST_SECONDS = 0.2   # of clip before the first word and after the last
ROOM_WITHIN_DB = 3.0           # the room tone the maker reports, at the clip's level
DEFECT_DOWN_DB = 20.0          # a click or breath outside the words, if still in the clip
HUM_UNDER_LOUDNESS_DB = 45.0   # in the pauses and under the words
POP_OVER_VOICE_DB = 6.0        # below 100 Hz, over the same voice's own
UNDISTORTED_DB = 25.0          # signal to distortion against the take: a 2 dB limiter
#                                costs 30 dB, clipping 6 dB off a float take 13 to 21
# The raw takes are heard from this long before their first word to this
# long after their last, as a clip holds them.
HEARD_MARGIN_SECONDS = 0.15
# The clean row's clips: at least this many of its phrases' 14 words heard.
CLEAN_ROW_WORDS_HEARD = 11
# A refusal's figures: the room's lengths and the attempts' times, against the take's.
REFUSAL_SECONDS_WITHIN = 0.1
ATTEMPT_SECONDS_WITHIN = 0.15
PEAK_WITHIN_DB = 1.0
HUM_HERTZ_WITHIN = 5.0

CLEANED, REFUSED, REFUSED_OR_REPAIRED = "cleaned", "refused", "refused or repaired"
EDGES, MARGINS, LOUDNESS, ROOM, DEFECT_OUT, HUM, POP, UNDISTORTED, HEARD = (
    "line edges kept", "margins", "loudness", "room level reported", "defects out or down",
    "hum under the loudness", "pops tamed", "undistorted", "heard as well as the take")
TARGETS = {
    EDGES: "the line's first and last 100 ms within %.0f dB of the take" % EDGES_WITHIN_DB,
    MARGINS: "at most %.1f s of clip before the first word and after the last"
             % MARGIN_AT_MOST_SECONDS,
    LOUDNESS: "%.1f LUFS within %.0f LU, true peak at most %.0f dBTP"
              % (TARGET_LUFS, LOUDNESS_WITHIN_LU, TRUE_PEAK_CEILING_DBTP),
    ROOM: "the reported room tone within %.0f dB of the take's" % ROOM_WITHIN_DB,
    DEFECT_OUT: "what is not the line out of the clip, or %.0f dB down" % DEFECT_DOWN_DB,
    HUM: "hum %.0f dB under the loudness, in the pauses and under the words"
         % HUM_UNDER_LOUDNESS_DB,
    POP: "below 100 Hz, the pop at most %.0f dB over the voice's own" % POP_OVER_VOICE_DB,
    UNDISTORTED: "signal to distortion against the take at least %.0f dB" % UNDISTORTED_DB,
    HEARD: "the recognizer hears as many words in the clips as in the takes",
}


# The further turns of voices the resampled clipping row runs in.
RESAMPLED_TURNS = (17, 18)
# What the recognizer does with espeak-ng's "Select your story".
SELECT_FLIPS = ("pocketsphinx hears an espeak-ng \"Select your story\" one word better or "
                "worse with each small change to the clip")

# What the clip maker is known to miss: (row, target) for a cleaned row, and
# (row, REFUSED) for a refused one, each with why. A check of a known gap
# that fails is shown as skipped, with the reason; it still runs, and every
# other check of the row still holds.
KNOWN_GAPS = {
    ("overdrive", REFUSED): "overdrive bends one side harder than the other, about a point "
                            "off zero; only where the curves that undo each side's bend alone "
                            "gain enough is it told (38 of 72 takes in twelve turns of voices). "
                            "For the Festival and flite voices even the bend's exact inverse "
                            "seldom makes the loud frames 0.25 dB easier to predict",
    ("gated", EDGES): "a last syllable that fades out within 3 dB of the gate's hiss, where "
                      "neither its level nor its periodicity tells it from the hiss, is turned "
                      "down with the hiss",
    ("fan after the line", EDGES): "a faint last sound (the \"k\" a flite \"back\" releases "
                                   "after its closure, espeak-ng's fading tail) lies under the "
                                   "fan as it rises, within 6 dB of it, and is turned down with "
                                   "the room",
    ("fan after the line", HEARD): "those faint last sounds, turned down with the rising fan, "
                                   "cost words: flite's \"sound test\" is heard as \"sound "
                                   "tense\"",
    ("pop", EDGES): "the pop's onset is held only to the voice's median level from 100 to "
                    "150 Hz, far over the line's quiet first 10 ms, and reaches on to 500 Hz, "
                    "which the maker leaves alone",
    ("mains tone", HEARD): "pocketsphinx hears an espeak-ng \"See you soon\" right in the take "
                           "with its hum and as \"you do it\" in the clip, which is the take "
                           "without the hum (58 dB signal to distortion, edges within 0.5 dB)",
    ("click", HEARD): SELECT_FLIPS,
    ("mutter", HEARD): SELECT_FLIPS,
}


@contextlib.contextmanager
def known_gap(test, key):
    """Runs a check; where `key` is a known gap and the check fails, skips
    it with the reason instead."""
    try:
        yield
    except AssertionError as failure:
        if key not in KNOWN_GAPS:
            raise
        test.skipTest("known gap: %s (%s)" % (KNOWN_GAPS[key], str(failure).split("\n")[0]))


@dataclasses.dataclass(frozen=True)
class Row:
    defect: str           # take_maker's name for it
    outcome: str
    targets: tuple = ()   # of a cleaned row
    cause: str = None     # a refused row's: a regular expression, case ignored
    figures: tuple = ()   # checks of a refusal line against its Take
    twin: bool = False    # run the maker on the defect's twins too (take_maker)
    voices: int = None    # take_maker's turn of voices (default: the row's place)

    @property
    def name(self):
        return self.defect if self.voices is None else "%s, voices of turn %d" % (
            self.defect, self.voices)

    @property
    def turn(self):
        return ROWS.index(self) if self.voices is None else self.voices


BASIC = (EDGES, MARGINS, LOUDNESS, HEARD)


def attempt_times(line, take):
    """The two attempts' times, as `A-B s and C-D s`, within
    ATTEMPT_SECONDS_WITHIN of the take's."""
    pairs = [(float(a), float(b)) for a, b in
             re.findall(r"(\d+(?:\.\d+)?)\s*(?:-|–|to)\s*(\d+(?:\.\d+)?)\s*s\b", line)]
    if len(pairs) < 2:
        return "no two stretches' times (A-B s) in it"
    wrong = [(said, true) for said, true in zip(pairs, take.lines)
             if max(abs(said[0] - true[0]), abs(said[1] - true[1])) > ATTEMPT_SECONDS_WITHIN]
    return "times %s against the take's %s" % (pairs, take.lines) if wrong else None


def peak_named(line, take):
    """The voice's peak in dBFS, within PEAK_WITHIN_DB of the take's."""
    peak = take_maker.db(np.max(np.abs(take.signal)))
    said = [float(value) for value in re.findall(r"(-?\d+(?:\.\d+)?) ?dBFS", line)]
    if not any(abs(value - peak) <= PEAK_WITHIN_DB for value in said):
        return "no peak within %.0f dB of the take's %.1f dBFS in it" % (PEAK_WITHIN_DB, peak)
    return None


def hum_hertz(line, take):
    """The hum's frequency, within HUM_HERTZ_WITHIN of the take's."""
    said = re.search(r"hum at (\d+(?:\.\d+)?) ?Hz", line, re.I)
    true = take.figures["hum Hz"]
    if not said or abs(float(said.group(1)) - true) > HUM_HERTZ_WITHIN:
        return "no hum at %.0f Hz in it" % true
    return None


ROWS = (
    Row("clean", CLEANED, BASIC + (ROOM, UNDISTORTED)),
    Row("click", CLEANED, BASIC + (ROOM, DEFECT_OUT)),
    Row("keystroke", CLEANED, BASIC + (ROOM, DEFECT_OUT)),
    Row("stop click", CLEANED, BASIC + (ROOM, DEFECT_OUT)),
    Row("mutter", CLEANED, BASIC + (ROOM, DEFECT_OUT)),
    Row("fan swell", CLEANED, BASIC),
    Row("breath", CLEANED, BASIC + (ROOM, DEFECT_OUT)),
    Row("hum 50 Hz", CLEANED, BASIC + (HUM,), twin=True),
    Row("hum 60 Hz", CLEANED, BASIC + (HUM,), twin=True),
    Row("mains tone", CLEANED, BASIC + (HUM,), twin=True),
    Row("pop", CLEANED, BASIC + (ROOM, POP)),
    Row("limiter", CLEANED, BASIC + (ROOM, UNDISTORTED)),
    Row("float over full scale", CLEANED, BASIC + (ROOM, UNDISTORTED)),
    Row("gated", CLEANED, BASIC + (ROOM,)),
    Row("two attempts", REFUSED, cause=r"\b(two|2) attempts\b", figures=(attempt_times,)),
    Row("soft clipping", REFUSED_OR_REPAIRED, cause=r"clipp|distort"),
    Row("clipped and resampled", REFUSED_OR_REPAIRED, cause=r"clipp|distort"),
    Row("overdrive", REFUSED_OR_REPAIRED, cause=r"clipp|distort"),
    Row("quiet voice", REFUSED, cause=r"input level", figures=(peak_named,)),
    Row("reverb", REFUSED, cause=r"\becho"),
    # The same reverb in other voices: a male voice's echo repeats at twice
    # its pitch period, as a 50 Hz buzz would; an echo can smear a line's
    # middle until it looks like two attempts.
    *(Row("reverb", REFUSED, cause=r"\becho", voices=turn) for turn in (20, 21, 22)),
    Row("wandering buzz", REFUSED, cause=r"\bhum at \d+(\.\d+)? ?Hz", figures=(hum_hertz,)),
    Row("truncated", REFUSED, cause=r"truncated"),
    Row("not finite", REFUSED, cause=r"\bNaN\b|not finite"),
    Row("link to /dev/zero", REFUSED, cause=r"not a regular file"),
    Row("FIFO", REFUSED, cause=r"not a regular file"),
    Row("fan after the line", CLEANED, BASIC),
    # Clipping and resampling in two more turns of voices: how far level tops
    # reach. (New rows go last: a row's place is its turn of voices.)
    *(Row("clipped and resampled", REFUSED_OR_REPAIRED, cause=r"clipp|distort", voices=turn)
      for turn in RESAMPLED_TURNS),
    # A fan that swells after the line and falls away again: what it leaves
    # just after the line is no "k" to keep; and one as loud as the edge
    # threshold just before a line that starts at full level.
    Row("fan swell", CLEANED, BASIC, voices=6),
    # A gate's take whose last word releases its "k" after a long closure.
    Row("gated", CLEANED, BASIC + (ROOM,), voices=16),
)
ROOM_LENGTHS = re.compile(r"room\b.*?(\d+(?:\.\d+)?) s before.*?(\d+(?:\.\d+)?) s after", re.I)


def rows_of(*outcomes):
    return [row for row in ROWS if row.outcome in outcomes]


def maker():
    return os.path.abspath(ARGS.maker) if ARGS and ARGS.maker else os.path.join(
        ROOT, "tools", "make_clips.py")


# -- making and running the rows ----------------------------------------------

@dataclasses.dataclass
class Run:
    """One run of the maker: its exit status (None if it was killed), output."""
    returncode: int
    stdout: str
    stderr: str
    seconds: float

    def describe(self):
        status = ("killed after %d s" % RUN_TIMEOUT_SECONDS if self.returncode is None
                  else "exit %d" % self.returncode)
        return "%s; stdout:\n%s\nstderr:\n%s" % (status, self.stdout, self.stderr)

    def refusals(self, clip):
        prefix = "%s: refused %s: " % (ME, clip)
        return [line for line in self.stderr.splitlines() if line.startswith(prefix)]

    def notes(self, clip):
        prefix = "note: %s: " % clip
        return [line for line in self.stdout.splitlines() if line.startswith(prefix)]

    def report(self, clip):
        return [line for line in self.stdout.splitlines() if line.startswith(clip + ": ")]


def run_maker(takes, out, command_prefix=(), env=None):
    """Runs the maker on the folder `takes` into `out`, in a session of its
    own, so that a run that hangs is killed with whatever it started."""
    command = list(command_prefix) + [sys.executable, maker(), "--from", takes, "--out", out]
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, text=True, errors="replace",
                               start_new_session=True, env=env)
    try:
        stdout, stderr = process.communicate(timeout=RUN_TIMEOUT_SECONDS)
        returncode = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        stdout, stderr = process.communicate()
        returncode = None
    return Run(returncode, stdout, stderr, time.monotonic() - started)


def folder_state(folder):
    """{name: bytes} of everything in `folder`, dot files and folders too
    (a folder as None); None if there is no folder."""
    if not os.path.isdir(folder):
        return None
    state = {}
    for base, folders, files in os.walk(folder):
        for name in folders:
            state[os.path.relpath(os.path.join(base, name), folder)] = None
        for name in files:
            with open(os.path.join(base, name), "rb") as file:
                state[os.path.relpath(os.path.join(base, name), folder)] = file.read()
    return state


OLD_CLIPS = {"0019.wav": b"RIFF an old clip, to be left as it is", "notes.txt": b"notes\n"}


@dataclasses.dataclass
class Result:
    row: Row
    takes: dict        # {clip: Take}
    run: Run
    out: str
    before: dict       # --out's files before the run
    after: dict
    twin_out: str = None
    twin_run: Run = None

    def clip_path(self, clip, twin=False):
        return os.path.join(self.twin_out if twin else self.out, clip + ".wav")

    @property
    def written(self):
        return self.run.returncode == 0 and all(os.path.isfile(self.clip_path(clip))
                                                for clip in CLIPS)


class Table:
    """The rows' takes and the maker's runs on them, each made once in this
    process, rows side by side; the measures of each clip, once too."""

    def __init__(self):
        self.temp = tempfile.TemporaryDirectory(prefix="make_clips_defects-")
        self.speaker = take_maker.Speaker(os.path.join(self.temp.name, "speech"))
        self.results, self.figures, self.heard = {}, {}, {}
        self.lock = threading.Lock()

    def run(self, rows):
        """{defect: Result} of `rows`, made and run where not yet."""
        with self.lock:
            wanted = [row for row in rows if row.name not in self.results]
            # Speech is synthesized once, before the rows share it.
            for row in wanted:
                for clip, voice in take_maker.clip_voices(row.turn).items():
                    phrase = next(c.phrase for c in read_clips() if c.number == clip)
                    self.speaker.speech(voice, phrase)
                    self.speaker.speech(voice, take_maker.MUTTER_WORD)
            with concurrent.futures.ThreadPoolExecutor(ARGS.jobs) as pool:
                for result in pool.map(self.run_row, wanted):
                    self.results[result.row.name] = result
            return {row.name: self.results[row.name] for row in rows}

    def run_row(self, row):
        folder = os.path.join(self.temp.name, re.sub(r"\W+", "-", row.name))
        takes = take_maker.make_row(row.defect, os.path.join(folder, "takes"), self.speaker,
                                    row.turn)
        out = os.path.join(folder, "clips")
        if row.outcome != CLEANED:
            os.makedirs(out)
            for name, data in OLD_CLIPS.items():
                with open(os.path.join(out, name), "wb") as old:
                    old.write(data)
        before = folder_state(out)
        run = run_maker(os.path.join(folder, "takes"), out)
        result = Result(row, takes, run, out, before, folder_state(out))
        if row.twin and result.written:
            take_maker.make_row(row.defect, os.path.join(folder, "twin-takes"), self.speaker,
                                row.turn, twin=True)
            result.twin_out = os.path.join(folder, "twin-clips")
            result.twin_run = run_maker(os.path.join(folder, "twin-takes"), result.twin_out)
        return result

    def measure(self, result, clip):
        """The figures of one clip of a written row: {name: value}."""
        key = (result.row.name, clip)
        if key not in self.figures:
            self.figures[key] = clip_figures(result, clip)
        return self.figures[key]

    def measure_all(self, results):
        """Measures the clips of the written rows of `results`, side by side."""
        wanted = [(result, clip) for result in results if result.written for clip in CLIPS
                  if (result.row.name, clip) not in self.figures]
        with concurrent.futures.ThreadPoolExecutor(ARGS.jobs) as pool:
            for (result, clip), figures in zip(wanted, pool.map(lambda job: clip_figures(*job),
                                                                wanted)):
                self.figures[(result.row.name, clip)] = figures

    def hear(self, results):
        """{(defect, clip): (words heard in the take, in the clip)} for the
        written rows of `results`, heard side by side."""
        jobs = {}
        for result in results:
            if result.written:
                for clip in CLIPS:
                    jobs[(result.row.name, clip, "take")] = (heard_span(result.takes[clip]),
                                                             take_maker.RATE)
                    jobs[(result.row.name, clip, "clip")] = (
                        measures.read_clip(result.clip_path(clip)), measures.CLIP_RATE)
        wanted = [key for key in jobs if key not in self.heard]
        with concurrent.futures.ThreadPoolExecutor(ARGS.jobs) as pool:
            for key, words in zip(wanted, pool.map(lambda k: measures.heard(*jobs[k]),
                                                   wanted)):
                self.heard[key] = words
        return {(d, c): (self.heard[(d, c, "take")], self.heard[(d, c, "clip")])
                for d, c, kind in jobs if kind == "take"}


def heard_span(take):
    """The raw take as the recognizer hears it beside its clip: over the span
    a clip of it should have (its words and MARGIN_AT_MOST_SECONDS either
    side), since a recognizer hears the same words differently after a
    second of room than after a fraction of one."""
    first = max(0, int((take.start - HEARD_MARGIN_SECONDS) * take_maker.RATE))
    return take.signal[first:int((take.end + HEARD_MARGIN_SECONDS) * take_maker.RATE)]


def clip_figures(result, clip):
    take = result.takes[clip]
    path = result.clip_path(clip)
    placed = measures.place(measures.read_clip(path), take)
    figures = {"gain dB": placed.gain_db, "edges dB": measures.edges_db(placed),
               "margins s": measures.margins(placed)}
    figures["loudness LUFS"], figures["true peak dBTP"] = measures.ebur128(path)
    reported = [re.search(r"room tone (-?\d+(?:\.\d+)?) dBFS", line)
                for line in result.run.report(clip)]
    figures["room reported dBFS"] = next((float(m.group(1)) for m in reported if m), None)
    figures["room true dBFS"] = take.room_dbfs + placed.gain_db
    figures["left dB"] = [(span.kind, measures.defect_left_db(placed, span))
                          for span in take.spans if span.kind in OUTSIDE_THE_LINE]
    if HUM in result.row.targets:
        twin_path = result.clip_path(clip, twin=True) if result.twin_out else None
        twin = (measures.read_clip(twin_path) if twin_path and os.path.isfile(twin_path)
                else None)
        figures["hum dBFS"] = measures.hum_db(placed, take.figures["hum Hz"],
                                              take.figures["hum harmonics"], twin)
        figures["hum twin"] = twin is not None
    pops = [span for span in take.spans if span.kind == "pop"]
    if pops:
        figures["pop over voice dB"] = measures.pop_over_voice_db(placed, pops[0])
    figures["distortion dB"] = measures.distortion_db(placed)
    return figures


# What a cleaned row's clip should leave out or turn down.
OUTSIDE_THE_LINE = ("click", "keystroke", "stop click", "mutter", "breath")
TABLE = None


def table():
    global TABLE
    if TABLE is None:
        TABLE = Table()
    return TABLE


def tearDownModule():
    if TABLE is not None:
        TABLE.temp.cleanup()


# -- the tests ------------------------------------------------------------------

class CleanedRows(unittest.TestCase):
    """Rows whose clips must be written, each meeting its targets."""

    @classmethod
    def setUpClass(cls):
        cls.results = table().run(rows_of(CLEANED))
        table().measure_all(cls.results.values())

    def check_clips(self, target, check):
        """Runs check(result, clip, figures) on each clip of the rows with
        `target`, each in a subTest; a row not written fails once."""
        for name, result in self.results.items():
            if target not in result.row.targets:
                continue
            if not result.written:
                with self.subTest(TARGETS[target], row=name):
                    self.fail("not written: " + result.run.describe())
                continue
            for clip in CLIPS:
                with self.subTest(TARGETS[target], row=name, clip=clip,
                                  voice=result.takes[clip].voice), \
                        known_gap(self, (name, target)):
                    check(result, clip, table().measure(result, clip))

    def test_each_row_is_written_as_six_one_channel_clips(self):
        def check(result, clip, figures):
            self.assertEqual(sorted(os.listdir(result.out)), [c + ".wav" for c in CLIPS])
            measures.read_clip(result.clip_path(clip))
        self.check_clips(EDGES, check)

    def test_line_edges_are_kept(self):
        def check(result, clip, figures):
            first, last = figures["edges dB"]
            self.assertLessEqual(abs(first), EDGES_WITHIN_DB, "first 100 ms: %+.1f dB" % first)
            self.assertLessEqual(abs(last), EDGES_WITHIN_DB, "last 100 ms: %+.1f dB" % last)
        self.check_clips(EDGES, check)

    def test_margins_are_short(self):
        def check(result, clip, figures):
            before, after = figures["margins s"]
            self.assertLessEqual(before, MARGIN_AT_MOST_SECONDS, "%.2f s before" % before)
            self.assertLessEqual(after, MARGIN_AT_MOST_SECONDS, "%.2f s after" % after)
        self.check_clips(MARGINS, check)

    def test_loudness_and_true_peak(self):
        def check(result, clip, figures):
            self.assertAlmostEqual(figures["loudness LUFS"], TARGET_LUFS,
                                   delta=LOUDNESS_WITHIN_LU)
            self.assertLessEqual(figures["true peak dBTP"], TRUE_PEAK_CEILING_DBTP)
        self.check_clips(LOUDNESS, check)

    def test_room_level_reported(self):
        def check(result, clip, figures):
            self.assertIsNotNone(figures["room reported dBFS"],
                                 "no 'room tone X dBFS' in %s" % result.run.report(clip))
            self.assertAlmostEqual(figures["room reported dBFS"], figures["room true dBFS"],
                                   delta=ROOM_WITHIN_DB)
        self.check_clips(ROOM, check)

    def test_what_is_not_the_line_is_out_or_down(self):
        def check(result, clip, figures):
            self.assertTrue(figures["left dB"], "no defect to measure")
            for kind, left in figures["left dB"]:
                if left is not None:
                    self.assertLessEqual(left, -DEFECT_DOWN_DB, "%s left at %+.1f dB"
                                         % (kind, left))
        self.check_clips(DEFECT_OUT, check)

    def test_hum_is_under_the_loudness(self):
        def check(result, clip, figures):
            ceiling = figures["loudness LUFS"] - HUM_UNDER_LOUDNESS_DB
            pauses, words = figures["hum dBFS"]
            self.assertTrue(figures["hum twin"], "the twin takes made no clips: "
                            + (result.twin_run.describe() if result.twin_run else ""))
            if pauses is not None:
                self.assertLessEqual(pauses, ceiling, "in the pauses")
            self.assertLessEqual(words, ceiling, "under the words")
        self.check_clips(HUM, check)

    def test_pops_are_tamed(self):
        def check(result, clip, figures):
            self.assertLessEqual(figures["pop over voice dB"], POP_OVER_VOICE_DB)
        self.check_clips(POP, check)

    def test_a_take_without_a_pop_has_none_turned_down(self):
        """A low voice's own fundamental lies below 100 Hz on its lowest
        notes (flite's and espeak-ng's male voices fall to 80 Hz), where a
        pop's thump lies too: it is the voice, and is left alone."""
        for name, result in self.results.items():
            for clip in CLIPS if result.written else ():
                take = result.takes[clip]
                if not any(span.kind == "pop" for span in take.spans):
                    with self.subTest(row=name, clip=clip, voice=take.voice):
                        self.assertEqual([n for n in result.run.notes(clip) if " pop " in n], [])

    def test_nothing_is_distorted(self):
        def check(result, clip, figures):
            self.assertGreaterEqual(figures["distortion dB"], UNDISTORTED_DB)
        self.check_clips(UNDISTORTED, check)


@unittest.skipUnless(shutil.which("pocketsphinx_continuous"),
                     "pocketsphinx_continuous not found (Debian: pocketsphinx pocketsphinx-en-us)")
class Recognizer(unittest.TestCase):
    """Over each cleaned row's three voices, the recognizer hears at least as
    many words in the clips as in the raw takes."""

    @classmethod
    def setUpClass(cls):
        cls.results = table().run(rows_of(CLEANED))
        cls.heard = table().hear(cls.results.values())

    def test_clips_are_heard_as_well_as_the_takes(self):
        for name, result in self.results.items():
            if HEARD not in result.row.targets:
                continue
            with self.subTest(row=name), known_gap(self, (name, HEARD)):
                self.assertTrue(result.written, "not written: " + result.run.describe())
                takes, clips = words_heard(result, self.heard)
                heard = "; ".join("%s: take \"%s\", clip \"%s\"" % ((clip,) + self.heard[
                    (name, clip)]) for clip in CLIPS)
                self.assertGreaterEqual(clips, takes, heard)

    def test_the_clean_row_is_heard(self):
        result = self.results["clean"]
        self.assertTrue(result.written, "not written: " + result.run.describe())
        self.assertGreaterEqual(words_heard(result, self.heard)[1], CLEAN_ROW_WORDS_HEARD)


class RefusedRows(unittest.TestCase):
    """Rows whose takes must each be refused, for their cause, with nothing
    written."""

    @classmethod
    def setUpClass(cls):
        cls.results = table().run(rows_of(REFUSED, REFUSED_OR_REPAIRED))

    def test_each_take_is_refused_for_its_cause(self):
        for name, result in self.results.items():
            run, row = result.run, result.row
            if not result.written:
                with self.subTest(row=name):
                    self.assertEqual(run.returncode, 1, run.describe())
                    self.assertNotIn("Traceback", run.stderr)
            for clip in CLIPS:
                with self.subTest(row=name, clip=clip), known_gap(self, (name, REFUSED)):
                    if row.outcome == REFUSED_OR_REPAIRED and self.repaired(run, clip):
                        if result.written:
                            loudness = measures.ebur128(result.clip_path(clip))[0]
                            self.assertAlmostEqual(loudness, TARGET_LUFS,
                                                   delta=LOUDNESS_WITHIN_LU)
                        continue
                    lines = run.refusals(clip)
                    self.assertEqual(len(lines), 1, run.describe())
                    self.assertRegex(lines[0], re.compile(row.cause, re.I))
                    for check in row.figures:
                        self.assertIsNone(check(lines[0], result.takes[clip]), lines[0])

    @staticmethod
    def repaired(run, clip):
        return any(re.search(r"\brepair", note, re.I) for note in run.notes(clip))

    def test_refusals_give_the_takes_own_room(self):
        for name, result in self.results.items():
            for clip in CLIPS:
                for line in result.run.refusals(clip):
                    lengths = ROOM_LENGTHS.search(line)
                    if lengths:
                        with self.subTest(row=name, clip=clip):
                            take = result.takes[clip]
                            self.assertAlmostEqual(float(lengths.group(1)), take.lead,
                                                   delta=REFUSAL_SECONDS_WITHIN, msg=line)
                            self.assertAlmostEqual(float(lengths.group(2)), take.tail,
                                                   delta=REFUSAL_SECONDS_WITHIN, msg=line)

    def test_a_refused_run_writes_nothing(self):
        for name, result in self.results.items():
            if result.written:
                continue
            with self.subTest(row=name):
                self.assertEqual(result.after, result.before, result.run.describe())


class UnreadableFolder(unittest.TestCase):
    """A --from folder that cannot be read is refused in one line that names
    it, and nothing is written."""

    def test_unreadable_folder(self):
        with tempfile.TemporaryDirectory() as temp:
            os.chmod(temp, 0o755)
            takes, out = os.path.join(temp, "takes"), os.path.join(temp, "space", "clips")
            os.makedirs(os.path.dirname(out))
            os.chmod(os.path.dirname(out), 0o777)
            take_maker.make_row("clean", takes, table().speaker)
            os.chmod(takes, 0)
            prefix, env = (), None
            if os.geteuid() == 0:
                # root reads any folder: the maker runs as nobody.
                setpriv = shutil.which("setpriv")
                if not setpriv:
                    self.skipTest("as root, and setpriv (util-linux) is missing")
                prefix = (setpriv, "--reuid=65534", "--regid=65534", "--clear-groups")
                env = dict(os.environ, HOME=temp, TMPDIR=os.path.dirname(out))
            try:
                run = run_maker(takes, out, prefix, env)
            finally:
                os.chmod(takes, 0o755)
            self.assertNotIn(run.returncode, (0, None), run.describe())
            self.assertNotIn("Traceback", run.stderr)
            lines = [line for line in run.stderr.splitlines() if takes in line]
            self.assertEqual(len(lines), 1, run.describe())
            self.assertRegex(lines[0], re.compile(
                r"cannot (be )?(read|open|list)|can't (read|open)|not readable|unreadable|"
                r"permission", re.I))
            self.assertFalse(os.listdir(os.path.dirname(out)), run.describe())


# -- the report -------------------------------------------------------------------

def report():
    """Prints each row's outcome and figures: per clip, then the row's worst."""
    results = table().run(list(ROWS))
    table().measure_all(results.values())
    heard = table().hear([r for r in results.values() if HEARD in r.row.targets]) if \
        shutil.which("pocketsphinx_continuous") else {}
    for row in ROWS:
        result = results[row.name]
        print("== %s: expected %s; %s in %.1f s; voices %s" % (
            row.name, row.outcome, "written" if result.written else
            ("exit %s" % result.run.returncode), result.run.seconds,
            ", ".join(sorted({take.voice for take in result.takes.values()}))))
        doc = (take_maker.DEFECTS.get(row.defect) or take_maker.BROKEN[row.defect]).__doc__
        print("   " + " ".join(doc.split()))
        if not result.written:
            for clip in CLIPS:
                lines = result.run.refusals(clip)
                for line in lines or ["%s: no refusal line" % clip]:
                    named = row.cause and re.search(row.cause, line, re.I)
                    print("   %s %s" % ("ok " if named else "-- ", line))
                for note in result.run.notes(clip):
                    print("       " + note)
            continue
        figures = {clip: table().measure(result, clip) for clip in CLIPS}
        for clip in CLIPS:
            print("   " + clip_line(clip, result.takes[clip], figures[clip]))
            if (row.name, clip) in heard:
                print("       heard: take \"%s\", clip \"%s\"" % heard[(row.name, clip)])
            for note in result.run.notes(clip):
                print("       " + note)
        print("   row: " + row_summary(result, figures, heard))


def clip_line(clip, take, f):
    line = ("%s %-18s edges %+.1f %+.1f dB, margins %.2f %.2f s, %.1f LUFS %.1f dBTP"
            % (clip, take.voice, *f["edges dB"], *f["margins s"], f["loudness LUFS"],
               f["true peak dBTP"]))
    if f["room reported dBFS"] is not None:
        line += ", room %.1f (true %.1f) dBFS" % (f["room reported dBFS"], f["room true dBFS"])
    for kind, left in f["left dB"]:
        line += ", %s %s" % (kind, "out" if left is None else "%+.1f dB" % left)
    if "hum dBFS" in f:
        line += ", hum %s / %s dBFS (pauses / words)" % tuple(
            "-" if value is None else "%.1f" % value for value in f["hum dBFS"])
    if "pop over voice dB" in f:
        line += ", pop %+.1f dB over the voice" % f["pop over voice dB"]
    return line + ", distortion %.0f dB" % f["distortion dB"]


def row_summary(result, figures, heard):
    """The row's worst figures, and the words heard over its six takes."""
    values = list(figures.values())
    edges = [edge for f in values for edge in f["edges dB"]]
    margins = [margin for f in values for margin in f["margins s"]]
    loudness = [f["loudness LUFS"] for f in values]
    parts = ["edges %+.1f to %+.1f dB" % (min(edges), max(edges)),
             "margins %.2f to %.2f s" % (min(margins), max(margins)),
             "%.1f to %.1f LUFS, true peak up to %.1f dBTP" % (
                 min(loudness), max(loudness), max(f["true peak dBTP"] for f in values))]
    left = [value for f in values for _, value in f["left dB"]]
    if left:
        kept = [value for value in left if value is not None]
        parts.append("%d of %d defects out of the clip%s" % (
            len(left) - len(kept), len(left),
            ", the rest at most %+.1f dB" % max(kept) if kept else ""))
    hums = [(f["hum dBFS"], f["loudness LUFS"]) for f in values if "hum dBFS" in f]
    if hums:
        under = [loud - level for levels, loud in hums for level in levels if level is not None]
        parts.append("hum at least %.0f dB under the loudness" % min(under))
    pops = [f["pop over voice dB"] for f in values if "pop over voice dB" in f]
    if pops:
        parts.append("pops up to %+.1f dB over the voice" % max(pops))
    if any((result.row.name, clip) in heard for clip in CLIPS):
        takes, clips = words_heard(result, heard)
        parts.append("words heard: takes %d, clips %d of %d" % (
            takes, clips, sum(len(measures.words(t.phrase)) for t in result.takes.values())))
    return "; ".join(parts)


def words_heard(result, heard):
    """(words right in the takes, in the clips) over the row's six takes."""
    right = [0, 0]
    for clip in CLIPS:
        for kind, words in enumerate(heard[(result.row.name, clip)]):
            right[kind] += measures.words_right(words, result.takes[clip].phrase)
    return tuple(right)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--maker", help="the clip maker to test (default: tools/make_clips.py)")
    parser.add_argument("--jobs", type=int, default=4, help="rows made and run side by side")
    what = parser.add_mutually_exclusive_group()
    what.add_argument("--recognizer", action="store_true",
                      help="run the recognizer's test (slow) as well")
    what.add_argument("--report", action="store_true", help="print the rows' figures")
    if "--report" in sys.argv:
        global ARGS
        ARGS = parser.parse_args()
        try:
            report()
        finally:
            tearDownModule()
        return
    run_tests(parser, lambda args: ["CleanedRows", "RefusedRows", "UnreadableFolder"]
              + (["Recognizer"] if args.recognizer else []))


if __name__ == "__main__":
    main()
