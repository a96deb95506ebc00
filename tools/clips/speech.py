"""Speaking the table's phrases with a speech synthesizer, for the shipped
clips and for takes to try the maker on."""

import os
import shutil
import subprocess

from clips import programs

# Less room than this left where the speech was written: it may be cut off.
FULL_DISK_BYTES = 1 << 20
# Each voice: the command that speaks a phrase (given on stdin, or as the
# placeholder PHRASE) into the file OUT, and its Debian packages.
VOICES = {
    "hts": (["text2wave", "-eval", "(voice_cmu_us_slt_arctic_hts)", "-o", "OUT"],
            "festival festvox-us-slt-hts"),
    "flite": (["flite", "-voice", "slt", "-t", "PHRASE", "-o", "OUT"], "flite"),
}


def speak(voice, phrase, out):
    """Writes `phrase` spoken by `voice` to the WAV file `out`; ToolError with
    the synthesizer's own words when it fails (a voice not installed, say)."""
    template, package = VOICES[voice]
    command = [phrase if part == "PHRASE" else out if part == "OUT" else part
               for part in template]
    command[0] = programs.find(command[0])
    result = subprocess.run(command, input=(phrase + "\n").encode(), capture_output=True,
                            timeout=programs.TIMEOUT_SECONDS)
    # A synthesizer may stop writing at a full disk and still exit 0.
    if shutil.disk_usage(os.path.dirname(os.path.abspath(out))).free < FULL_DISK_BYTES:
        raise programs.ToolError("the disk holding %s is full" % os.path.dirname(out))
    if result.returncode != 0 or not os.path.exists(out):
        why = programs.last_words(result.stderr.decode("utf-8", "replace"))
        raise programs.ToolError("%s cannot speak \"%s\": %s (Debian: apt-get install %s)"
                                 % (template[0], phrase, why, package))
