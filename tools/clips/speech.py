"""Speaking the table's phrases with a speech synthesizer, for the shipped
clips and for takes to try the maker on."""

import os
import subprocess

from clips import programs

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
    if result.returncode != 0 or not os.path.exists(out):
        why = programs.last_words(result.stderr.decode("utf-8", "replace"))
        raise programs.ToolError("%s cannot speak \"%s\": %s (Debian: apt-get install %s)"
                                 % (template[0], phrase, why, package))
