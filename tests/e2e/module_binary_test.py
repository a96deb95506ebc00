"""The built module as a player's machine sees it: a PE32 i386 DLL exporting
exactly Init and SADXModInfo (the record in writable data), importing only
Windows' own DLLs. For the native build, the shared library's dynamic symbols."""

import argparse
import re
import subprocess
import sys
import unittest

ARGS = None
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


class WindowsDll(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = run(ARGS.objdump, "-p", ARGS.module)
        cls.sections = run(ARGS.objdump, "-h", ARGS.module)

    def exports(self):
        """Export name -> RVA, from the export table's two listings."""
        rvas = dict(re.findall(r"^\s*\[\s*(\d+)\] \+base\[\s*\d+\]\s+([0-9a-f]+) Export RVA",
                               self.headers, re.M))
        names = re.findall(r"^\s*\[\s*(\d+)\] (\S+)$",
                           self.headers.split("[Ordinal/Name Pointer] Table")[-1], re.M)
        return {name: int(rvas[index], 16) for index, name in names}

    def test_is_pe32_i386(self):
        self.assertIn("file format pei-i386", self.headers)
        self.assertRegex(self.headers, r"Magic\s+010b\s+\(PE32\)")

    def test_exports_exactly_init_and_record(self):
        self.assertEqual(set(self.exports()), {"Init", "SADXModInfo"})

    def test_imports_only_system_dlls(self):
        imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", self.headers)}
        self.assertTrue(imported, "no import table found")
        self.assertLessEqual(imported, SYSTEM_DLLS)

    def test_record_lies_in_writable_data(self):
        base = int(re.search(r"ImageBase\s+([0-9a-f]+)", self.headers).group(1), 16)
        address = base + self.exports()["SADXModInfo"]
        for size, vma, flags in re.findall(
                r"^\s*\d+ \S+\s+([0-9a-f]+)\s+([0-9a-f]+)\s+\S+\s+\S+\s+\S+\n\s+(.*)$",
                self.sections, re.M):
            start = int(vma, 16)
            if start <= address < start + int(size, 16):
                self.assertIn("DATA", flags)
                self.assertNotIn("READONLY", flags)
                return
        self.fail("SADXModInfo is in no section")

    def test_is_stripped(self):
        self.assertNotIn("SADXModInfo", run(ARGS.objdump, "-t", ARGS.module))


class NativeLibrary(unittest.TestCase):
    def test_exports_exactly_init_and_record(self):
        symbols = run(ARGS.nm, "-D", "--defined-only", ARGS.module)
        found = {line.split()[-1]: line.split()[-2] for line in symbols.splitlines() if line}
        self.assertEqual(found, {"Init": "T", "SADXModInfo": "D"})


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True)
    parser.add_argument("--objdump")
    parser.add_argument("--nm")
    ARGS, rest = parser.parse_known_args()
    suite = WindowsDll if ARGS.objdump else NativeLibrary
    result = unittest.TextTestRunner(verbosity=2).run(
        unittest.defaultTestLoader.loadTestsFromTestCase(suite))
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
