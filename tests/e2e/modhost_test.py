"""modhost end to end: a real build of the module, loaded by a real build of
modhost (under Wine for Windows builds), on mod folders made for each test:
the redirections, --resolve, --check on what the platform reads differently
(what stands at a clip's path, a clip of 2 GiB, a file that cannot be read,
a clip's own bytes in the output), and modhost's errors with their exit
statuses."""

import argparse
import os
import re
import struct
import subprocess
import tempfile
import unittest

from script_main import run_tests
from mod_layout import windows_path

ARGS = None
# The clips the module must register, in order: written out here rather than
# read from the clip table the module is made from, so that a fault in that
# table shows.
REGISTERED = ("0019", "0022", "0030", "0031", "0032", "0033")
GAME_FILES = ["SYSTEM\\SoundData\\VOICE_JP\\WMA\\%s.WMA" % clip for clip in REGISTERED]
SUFFIXES = ["\\extra\\menu_maria\\%s.wav" % clip for clip in REGISTERED]


def host_path(path):
    """The path as the host passes it: a Windows path under Wine."""
    return windows_path(path) if ARGS.windows else path


def mod_file_path(folder, suffix):
    """Where folder + suffix, as the module names it, lies on disk. On Windows
    the backslashes separate folders; elsewhere they are part of one file name."""
    if ARGS.windows:
        return os.path.join(folder, *suffix.strip("\\").split("\\"))
    return folder + suffix


def write_mod_file(folder, suffix, data):
    """Writes folder + suffix as the module names it."""
    path = mod_file_path(folder, suffix)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def run_modhost(*args):
    command = ARGS.wine + [ARGS.modhost] + list(args)
    # Its output goes to files: through pipes, the call would last until
    # Wine's server and services, which a call may start, let go of them,
    # seconds after modhost ended. The timeout is no measure: a modhost that
    # waits on a FIFO fails here.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        status = subprocess.run(command, stdout=out, stderr=err, timeout=120).returncode
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(command, status, out.read(), err.read())


def run_host(*args, module=None):
    return run_modhost(module or ARGS.module, *args)


# One of the kernel's write-only attributes: a file that no one may read,
# root included, whom a file's mode does not stop (nor Wine's server, which
# opens files for its programs). Every Linux system has it where /sys is
# mounted; a bare chroot may not.
WRITE_ONLY = "/sys/bus/platform/uevent"


def skip_unless_unreadable(test):
    """Skips `test` where no file stands that root cannot read."""
    try:
        open(WRITE_ONLY, "rb").close()
    except PermissionError:
        return
    except OSError:
        pass
    test.skipTest("no file here that root cannot read (%s: /sys not mounted?)" % WRITE_ONLY)


def link_to_unreadable(path):
    """Makes `path` a file that no one may read: a link to WRITE_ONLY."""
    os.symlink(WRITE_ONLY, path)


def chunk(chunk_id, body):
    """A RIFF chunk, with its pad byte."""
    return chunk_id + struct.pack("<I", len(body)) + body + b"\0" * (len(body) % 2)


def riff(*chunks, size=None):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if size is None else size) + body


def pcm_format(channels=1):
    """A 16-bit 44.1 kHz PCM format chunk."""
    align = 2 * channels
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, 44100, 44100 * align, align, 16))


# What modhost may print: printable ASCII, tabs and newlines.
PRINTED = "".join(map(chr, range(0x20, 0x7F))) + "\t\n"
CLIP = riff(pcm_format(), chunk(b"data", bytes(882)))  # 0.01 s of silence
CLIP_LINE = "0.01 s, mono, 16-bit, 44100 Hz"
# Its samples are never read, so a sparse file serves: no disk is spent.
TWO_GIB = 2 ** 31
LARGE_CLIP_HEAD = riff(pcm_format(), struct.pack("<4sI", b"data", TWO_GIB),
                       size=4 + 24 + 8 + TWO_GIB)


def write(data):
    """A maker of a clip file holding `data`."""
    def make(path):
        with open(path, "wb") as out:
            out.write(data)
    return make


def write_large_clip(path):
    with open(path, "wb") as out:
        out.write(LARGE_CLIP_HEAD)
        out.truncate(len(LARGE_CLIP_HEAD) + TWO_GIB)


class ModFolderTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.temp.name, "Voice")
        os.makedirs(self.folder)

    def tearDown(self):
        self.temp.cleanup()

    def write_config(self, text):
        write_mod_file(self.folder, "\\config.ini", text)

    def listing(self, *extra):
        result = run_host(host_path(self.folder), *extra)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("latin-1").split("\n")


class Redirections(ModFolderTest):
    def test_option_on_prints_six_pairs_in_order(self):
        self.write_config(b"; menu voice\r\n[Options]\r\nMariaMenuVoice=True\r\n")
        folder = host_path(self.folder)
        expected = (["SADXModInfo: 24"]
                    + ["%s\t%s%s" % (g, folder, s) for g, s in zip(GAME_FILES, SUFFIXES)]
                    + ["redirections: 6", ""])
        self.assertEqual(self.listing(), expected)

    def test_option_off_prints_none(self):
        # None: no config.ini at all, tried first, before any is written.
        for config in (None, b"[Options]\nMariaMenuVoice=False\n",
                       b"[Options]\nMariaMenuVoice = True\n", b"[options]\nMariaMenuVoice=True\n",
                       b""):
            with self.subTest(config=config):
                if config is not None:
                    self.write_config(config)
                self.assertEqual(self.listing(), ["SADXModInfo: 24", "redirections: 0", ""])

    def test_resolve_serves_replacement_ignoring_case_and_separator(self):
        self.write_config(b"[Options]\nMariaMenuVoice=true\n")
        folder = host_path(self.folder)
        cases = {
            "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0019.WMA": folder + SUFFIXES[0],
            "system/sounddata/voice_jp/wma/0033.wma": folder + SUFFIXES[5],
            "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0020.WMA":
                "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0020.WMA",
        }
        for game_path, served in cases.items():
            with self.subTest(game_path=game_path):
                self.assertEqual(self.listing("--resolve", game_path), [served, ""])


class CheckWithoutRedirections(ModFolderTest):
    FOLDER, UNREADABLE = "a folder", "unreadable"

    def test_names_the_config_and_what_it_lacks(self):
        # What stands at config.ini's place: nothing (None), a folder, a file
        # modhost and the module cannot read, or a file of these bytes; each
        # in a mod folder of its own.
        cases = [(None, "missing: without it the module registers no redirection"),
                 (self.FOLDER, "is a folder, not a file: the module reads its option from a "
                  "file of that name"),
                 (self.UNREADABLE, "cannot be read: permission denied: the module reads its "
                  "option from a file of that name"),
                 (b"[Options]\nMariaMenuVoice = True\n", "the option is off: write the line "
                  "MariaMenuVoice=True under [Options], with no spaces around '=' and nothing "
                  "after the value but a ';' comment")]
        for number, (content, reason) in enumerate(cases):
            with self.subTest(config=content):
                folder = os.path.join(self.temp.name, "Voice%d" % number)
                os.makedirs(folder)
                config = mod_file_path(folder, "\\config.ini")
                if content == self.FOLDER:
                    os.makedirs(config)
                elif content == self.UNREADABLE:
                    skip_unless_unreadable(self)
                    link_to_unreadable(config)
                elif content is not None:
                    write_mod_file(folder, "\\config.ini", content)
                result = run_host(host_path(folder), "--check")
                self.assertEqual(result.returncode, 1, result)
                self.assertEqual(result.stdout.decode("latin-1").split("\n"), [
                    "SADXModInfo: 24", "redirections: 0",
                    "FAILED\t%s\\config.ini\t%s" % (host_path(folder), reason),
                    "check: the module registered no redirection, so no clip was checked", ""])


class CheckClips(ModFolderTest):
    """modhost --check on six clip files made by a table's makers: each
    clip's line, the summary, and where to check the clips' levels."""

    def check(self, makers):
        """modhost's exit status and the lines it prints after the
        redirections, with the mod folder's path in them written as MOD."""
        self.write_config(b"[Options]\nMariaMenuVoice=True\n")
        for suffix, make in zip(SUFFIXES, makers):
            path = mod_file_path(self.folder, suffix)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            make(path)
        result = run_host(host_path(self.folder), "--check")
        output = result.stdout.decode("latin-1")
        # Nothing of a file's own bytes but printable ASCII reaches the output.
        self.assertEqual(set(output) - set(PRINTED), set(), output)
        lines = output.split("\n")[2 + len(SUFFIXES):]
        return result.returncode, [line.replace(host_path(self.folder), "MOD") for line in lines]

    def assert_check(self, rows, status, usable, warnings=()):
        """Each row a clip's maker and the line that modhost prints for it,
        with CLIP for the clip's path; then the warnings' lines."""
        code, lines = self.check([make for make, _ in rows])
        expected = [line.replace("CLIP", "MOD" + suffix)
                    for (_, line), suffix in zip(rows, SUFFIXES)]
        expected += [line.replace("CLIP", "MOD" + SUFFIXES[clip]) for clip, line in warnings]
        expected += ["check: %d of 6 replacement files present and valid" % usable,
                     "levels: run python3 tools/check_clips.py \"MOD\\extra\\menu_maria\" "
                     "to check the clips' levels", ""]
        self.assertEqual(lines, expected)
        self.assertEqual(code, status)

    def test_what_stands_at_a_clips_path(self):
        # Each refused by what it is, without a read that waits for a
        # writer; 2 GiB read as the native build reads it.
        self.assert_check([
            (write(CLIP), "ok\tCLIP\t" + CLIP_LINE),
            (lambda path: None, "FAILED\tCLIP\tmissing"),
            (os.makedirs, "FAILED\tCLIP\tis a folder, not a file"),
            (os.mkfifo, "FAILED\tCLIP\tis a named pipe (FIFO), not a file"),
            (lambda path: os.symlink("/dev/zero", path), "FAILED\tCLIP\tis a device, not a file"),
            (write_large_clip, "ok\tCLIP\t24347.89 s, mono, 16-bit, 44100 Hz"),
        ], status=1, usable=2)

    def test_a_file_that_cannot_be_read_is_not_missing(self):
        skip_unless_unreadable(self)
        self.assert_check([(link_to_unreadable, "FAILED\tCLIP\tcannot be read: permission denied")]
                          + [(write(CLIP), "ok\tCLIP\t" + CLIP_LINE)] * 5, status=1, usable=5)

    def test_a_clips_own_bytes_are_escaped_and_formats_compared(self):
        # Printed as they are, a chunk ID's bytes would forge an "ok" line,
        # cut the line at a NUL, or clear the terminal.
        def overrunning(chunk_id):
            return riff(pcm_format(), chunk(b"data", bytes(2)), chunk_id + struct.pack("<I", 99))
        claims = " claims 99 bytes, more than the RIFF chunk holds"
        stereo = riff(pcm_format(channels=2), chunk(b"data", bytes(1764)))
        self.assert_check([
            (write(overrunning(b"\nok\t")), "FAILED\tCLIP\tchunk \"\\x0Aok\\x09\"" + claims),
            (write(overrunning(b"\x1b[2J")), "FAILED\tCLIP\tchunk \"\\x1B[2J\"" + claims),
            (write(overrunning(b"\0ID\xff")), "FAILED\tCLIP\tchunk \"\\x00ID\\xFF\"" + claims),
            (write(CLIP), "ok\tCLIP\t" + CLIP_LINE),
            (write(stereo), "ok\tCLIP\t0.01 s, stereo, 16-bit, 44100 Hz"),
            (write(CLIP), "ok\tCLIP\t" + CLIP_LINE),
        ], status=1, usable=3, warnings=[
            (4, "warning\tCLIP\tstereo, 16-bit, 44100 Hz, unlike the other clips (mono, 16-bit, "
             "44100 Hz)")])


class HostErrors(ModFolderTest):
    # What each exit status means, as docs/modhost.md's table gives them;
    # the usage text lists the same.
    STATUSES = {"done": 0, "--check failed": 1, "bad arguments": 2,
                "the module called a loader service": 4}

    def file(self, name, data):
        path = os.path.join(self.temp.name, name)
        with open(path, "wb") as out:
            out.write(data)
        return host_path(path)

    def test_each_error_exits_with_its_status_and_says_why(self):
        folder = host_path(self.folder)
        none = host_path(os.path.join(self.temp.name, "none.dll"))
        not_a_dll = ": not a DLL: the file does not start as a module does"
        cases = [
            ("no arguments", [], "bad arguments", "usage: modhost MODULE MODFOLDER"),
            ("an unknown option", [ARGS.module, folder, "--levels"], "bad arguments",
             "usage: modhost MODULE MODFOLDER"),
            ("a missing module", [none, folder], "bad arguments",
             "modhost: cannot load %s: missing" % none),
            ("a folder as module", [folder, folder], "bad arguments",
             "modhost: cannot load %s: is a folder, not a file" % folder),
            ("a module without the record", [ARGS.init_only_module, folder], "bad arguments",
             "does not export SADXModInfo"),
            ("a module calling another service", [ARGS.wrong_slot_module, folder],
             "the module called a loader service", "service slot 1 (byte offset"),
        ] + [("a file of %s" % name, [module, folder], "bad arguments",
              "modhost: cannot load %s%s" % (module, not_a_dll))
             for name, module in (("text", self.file("text.dll", b"not a module\n")),
                                  ("no bytes", self.file("empty.dll", b"")),
                                  ("one byte", self.file("one.dll", b"M")))]
        for name, args, meaning, message in cases:
            with self.subTest(name):
                result = run_modhost(*args)
                self.assertEqual(result.returncode, self.STATUSES[meaning], result)
                stderr = result.stderr.decode("latin-1")
                self.assertIn(message, stderr)
                if not args:
                    listed = {meaning: int(status) for status, meaning in re.findall(
                        r"(\d) (%s)" % "|".join(map(re.escape, self.STATUSES)), stderr)}
                    self.assertEqual(listed, self.STATUSES, "the usage's exit statuses")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--modhost", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--init-only-module", required=True)
    parser.add_argument("--wrong-slot-module", required=True)
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--wine", nargs="*", default=[], help="command that runs a Windows program")
    run_tests(parser)


if __name__ == "__main__":
    main()
