"""The clip maker's time on six takes of 2.7 s (the shipped clips as a
microphone's 48 kHz, 24-bit stereo takes, in -45 dBFS room tone), the best
of three runs, against the same six files through two well-kept tools one
after another: ffmpeg's two-pass loudness normalisation, and one sox chain
per take. Prints the three times and the ratios; then the most memory one
process of the maker's held, on the same takes with one of them a minute
long (a recorder left running).

  make_clips_bench.py [--maker PATH] [--runs N]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from menu_clips import clip_folder, read_clips  # noqa: E402 (in tools/)

TAKE_SECONDS = 2.7
LONG_TAKE_SECONDS = 60.0
RATE = "48000"


def sox(*args):
    subprocess.run(["sox", "-R", "-D", "-V1"] + [str(a) for a in args], check=True)


def make_takes(folder, work, seconds=TAKE_SECONDS, clips=None):
    """Six takes (or those of `clips`): each shipped clip padded to `seconds`,
    with room tone under it."""
    shipped = os.path.join(ROOT, "mod", *clip_folder())
    for clip in read_clips():
        if clips is not None and clip.number not in clips:
            continue
        voice = os.path.join(shipped, clip.number + ".wav")
        length = float(subprocess.run(["soxi", "-D", voice], capture_output=True, text=True,
                                      check=True).stdout)
        lead = (seconds - length) / 2
        padded = os.path.join(work, "voice-" + clip.number + ".wav")
        sox(voice, "-r", RATE, "-b", "24", padded, "rate", "-h", RATE, "gain", "-n", "-3", "pad",
            "%.3f" % lead, "%.3f" % lead)
        room = os.path.join(work, "room-" + clip.number + ".wav")
        sox("-n", "-r", RATE, "-b", "24", room, "synth", "%.3f" % seconds, "pinknoise",
            "gain", "-45")
        sox("-m", padded, room, "-c", "2", os.path.join(folder, clip.number + ".wav"))


def best(runs, command):
    """The best of `runs` wall times of `command` (a function)."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        command()
        times.append(time.perf_counter() - start)
    return min(times)


def peak_memory(command):
    """The most memory (MB) that `command`, or any process it started, held."""
    report = subprocess.run([sys.executable, "-c", (
        "import resource, subprocess, sys\n"
        "subprocess.run(sys.argv[1:], capture_output=True, check=True)\n"
        "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")] + command,
        capture_output=True, text=True, check=True)
    return int(report.stdout) / 1024


def two_pass_loudnorm(takes, out):
    for name in sorted(os.listdir(takes)):
        source = os.path.join(takes, name)
        first = subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-i", source, "-af",
                                "loudnorm=I=-17.3:TP=-1:print_format=json", "-f", "null", "-"],
                               capture_output=True, text=True, check=True).stderr
        figures = json.loads(re.search(r"\{[^{}]*\"input_i\"[^{}]*\}", first).group(0))
        subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-y", "-i", source, "-af",
                        "loudnorm=I=-17.3:TP=-1:measured_I=%s:measured_TP=%s:measured_LRA=%s:"
                        "measured_thresh=%s:linear=true" % (
                            figures["input_i"], figures["input_tp"], figures["input_lra"],
                            figures["input_thresh"]), "-ar", "44100", "-ac", "1",
                        os.path.join(out, name)], capture_output=True, check=True)


def sox_chains(takes, out):
    for name in sorted(os.listdir(takes)):
        sox(os.path.join(takes, name), "-b", "16", os.path.join(out, name), "remix", "-",
            "highpass", "60", "rate", "-h", "44100", "gain", "-n", "-3")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--maker", default=os.path.join(ROOT, "tools", "make_clips.py"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as temp:
        takes, work, out = (os.path.join(temp, name) for name in ("takes", "work", "out"))
        for folder in (takes, work, out):
            os.makedirs(folder)

        def maker():
            shutil.rmtree(out)
            subprocess.run([sys.executable, args.maker, "--from", takes, "--out", out],
                           capture_output=True, check=True)

        make_takes(takes, work)
        made = best(args.runs, maker)
        loudnorm = best(args.runs, lambda: two_pass_loudnorm(takes, work))
        chains = best(args.runs, lambda: sox_chains(takes, work))
        shutil.rmtree(out)
        command = [sys.executable, args.maker, "--from", takes, "--out", out]
        memory = peak_memory(command)
        make_takes(takes, work, LONG_TAKE_SECONDS, clips=[read_clips()[0].number])
        shutil.rmtree(out)
        long_memory = peak_memory(command)
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print("six takes of %.1f s, on %d cores, best of %d:" % (TAKE_SECONDS, cores, args.runs))
    print("  the clip maker                    %6.2f s" % made)
    print("  two-pass ffmpeg loudnorm, in turn %6.2f s  (the maker takes %.2f times as long)"
          % (loudnorm, made / loudnorm))
    print("  one sox chain per take, in turn   %6.2f s  (the maker takes %.1f times as long)"
          % (chains, made / chains))
    print("the most memory one process of the maker's held: %.0f MB; with one take %.0f s long, "
          "%.0f MB" % (memory, LONG_TAKE_SECONDS, long_memory))


if __name__ == "__main__":
    main()
