"""modhost end to end: a real build of the module, loaded by a real build of
modhost (under Wine for Windows builds), on mod folders made for each test."""

import argparse
import os
import subprocess
import tempfile
import unittest

from mod_layout import windows_path
from script_main import run_tests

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


def run_host(*args, module=None):
    command = ARGS.wine + [ARGS.modhost, module or ARGS.module] + list(args)
    return subprocess.run(command, capture_output=True, timeout=120)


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
            "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0020.WMA": "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0020.WMA",
        }
        for game_path, served in cases.items():
            with self.subTest(game_path=game_path):
                self.assertEqual(self.listing("--resolve", game_path), [served, ""])


class CheckWithoutRedirections(ModFolderTest):
    FOLDER = "a folder"

    def test_names_the_config_and_what_it_lacks(self):
        # What stands at config.ini's place: nothing (None), a folder, or a
        # file of these bytes; each in a mod folder of its own.
        cases = [(None, "missing: without it the module registers no redirection"),
                 (self.FOLDER, "is a folder, not a file: the module reads its option from a "
                  "file of that name"),
                 (b"[Options]\nMariaMenuVoice = True\n", "the option is off: write the line "
                  "MariaMenuVoice=True under [Options], with no spaces around '=' and nothing "
                  "after the value but a ';' comment")]
        for number, (content, reason) in enumerate(cases):
            with self.subTest(config=content):
                folder = os.path.join(self.temp.name, "Voice%d" % number)
                os.makedirs(folder)
                if content == self.FOLDER:
                    os.makedirs(mod_file_path(folder, "\\config.ini"))
                elif content is not None:
                    write_mod_file(folder, "\\config.ini", content)
                result = run_host(host_path(folder), "--check")
                self.assertEqual(result.returncode, 1, result)
                self.assertEqual(result.stdout.decode("latin-1").split("\n"), [
                    "SADXModInfo: 24", "redirections: 0",
                    "FAILED\t%s\\config.ini\t%s" % (host_path(folder), reason),
                    "check: the module registered no redirection, so no clip was checked", ""])


class HostErrors(ModFolderTest):
    def assert_fails(self, result, code, message):
        self.assertEqual(result.returncode, code)
        self.assertIn(message, result.stderr.decode("latin-1"))

    def test_missing_module(self):
        result = run_host(host_path(self.folder), module=os.path.join(self.temp.name, "none.dll"))
        self.assert_fails(result, 2, "modhost: cannot load")

    def test_module_without_record(self):
        result = run_host(host_path(self.folder), module=ARGS.init_only_module)
        self.assert_fails(result, 2, "does not export SADXModInfo")

    def test_module_calling_other_service(self):
        result = run_host(host_path(self.folder), module=ARGS.wrong_slot_module)
        self.assert_fails(result, 4, "service slot 1 (byte offset")

    def test_file_that_is_no_module(self):
        for name, data in (("text", b"not a module\n"), ("empty", b""), ("one byte", b"M")):
            with self.subTest(name):
                module = os.path.join(self.temp.name, "notes.dll")
                with open(module, "wb") as out:
                    out.write(data)
                result = run_host(host_path(self.folder), module=host_path(module))
                self.assert_fails(result, 2, "modhost: cannot load %s: not a DLL: the file does "
                                  "not start as a module does" % host_path(module))

    def test_usage(self):
        self.assert_fails(run_host(), 2, "usage: modhost")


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
