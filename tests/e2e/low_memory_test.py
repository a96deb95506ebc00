"""Init of the real module when memory runs out, under Wine: low_memory_host
leaves the module a few megabytes of address space to grow into, and a
config.ini that switches the option on and then needs far more. The host
must live on, and the module must register nothing."""

import argparse
import os
import subprocess
import tempfile
import unittest

from script_main import run_tests
from mod_layout import windows_path

ARGS = None

HEADROOM_MB = 4
OPTION_ON = b"[Options]\nMariaMenuVoice=true\n"
# Each distinct key costs the document about 60 bytes of heap: 300,000 of
# them need about 18 MB, several times the headroom.
KEYS = 300_000


def run_host(folder, headroom_mb=None):
    command = ARGS.wine + [ARGS.host, ARGS.module, windows_path(folder)]
    if headroom_mb is not None:
        command.append(str(headroom_mb))
    return subprocess.run(command, capture_output=True, timeout=120)


class InitOutOfMemory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.small = os.path.join(cls.temp.name, "Small")
        cls.big = os.path.join(cls.temp.name, "Big")
        keys = b"".join(b"key%06d=v\n" % number for number in range(KEYS))
        for folder, config in ((cls.small, OPTION_ON), (cls.big, OPTION_ON + keys)):
            os.makedirs(folder)
            with open(os.path.join(folder, "config.ini"), "wb") as out:
                out.write(config)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_host_lives_and_module_registers_nothing(self):
        cases = [
            # The headroom is enough for a config.ini of a few lines...
            ("small config.ini, headroom", self.small, HEADROOM_MB, 6),
            # ...and the big one switches the option on, given the memory.
            ("big config.ini, all memory", self.big, None, 6),
            ("big config.ini, headroom", self.big, HEADROOM_MB, 0),
        ]
        for name, folder, headroom_mb, redirections in cases:
            with self.subTest(name):
                result = run_host(folder, headroom_mb)
                self.assertEqual(result.returncode, 0, "exit status 3 is abort()'s: %r" % result)
                self.assertEqual(result.stdout.decode("latin-1").split(),
                                 ["redirections:", str(redirections)], result)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True, help="low_memory_host.exe")
    parser.add_argument("--module", required=True, help="MenuVoice.dll")
    parser.add_argument("--wine", nargs="*", default=[], help="command that runs a Windows program")
    run_tests(parser)


if __name__ == "__main__":
    main()
