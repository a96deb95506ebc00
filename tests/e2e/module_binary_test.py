"""The built module as a player's machine sees it: a PE32 i386 DLL exporting
exactly Init and SADXModInfo (the record in writable data), importing only
Windows' own DLLs, stripped. Read back with llvm-readobj, whose output is a
tree of named blocks and fields. For the native build, the shared library's
dynamic symbols."""

import argparse
import subprocess
import unittest

from script_main import run_tests

ARGS = None
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}


def read_tree(text):
    """llvm-readobj's output as nested lists of (name, value) pairs: a field
    "Name: value" gives a string, a block "Name {" or "Name [ (flags)" gives
    the list of its own pairs, and a bare line inside a block (a flag) gives
    (line, None)."""
    root = []
    stack = [root]
    for raw in text.splitlines():
        line = raw.strip()
        if not line:
            continue
        if line in ("}", "]"):
            stack.pop()
        elif line.endswith("{") or "[" in line and line.endswith(")") or line.endswith("["):
            children = []
            stack[-1].append((line.split(" ")[0], children))
            stack.append(children)
        elif ": " in line:
            name, value = line.split(": ", 1)
            stack[-1].append((name, value))
        else:
            stack[-1].append((line, None))
    return root


def blocks(tree, name):
    return [children for key, children in tree if key == name]


def field(block, name):
    return next(value for key, value in block if key == name)


class WindowsDll(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        output = subprocess.run(
            [ARGS.readobj, "--file-headers", "--sections", "--coff-exports", "--coff-imports",
             ARGS.module], capture_output=True, text=True, check=True).stdout
        cls.tree = read_tree(output)
        cls.file_header = blocks(cls.tree, "ImageFileHeader")[0]
        cls.optional_header = blocks(cls.tree, "ImageOptionalHeader")[0]

    def exports(self):
        """Export name -> RVA."""
        return {field(export, "Name"): int(field(export, "RVA"), 16)
                for export in blocks(self.tree, "Export")}

    def test_is_pe32_i386(self):
        self.assertEqual(field(self.file_header, "Machine"), "IMAGE_FILE_MACHINE_I386 (0x14C)")
        self.assertEqual(field(self.optional_header, "Magic"), "0x10B")  # PE32, not PE32+
        flags = [flag for flag, _ in blocks(self.file_header, "Characteristics")[0]]
        self.assertIn("IMAGE_FILE_DLL (0x2000)", flags)

    def test_exports_exactly_init_and_record(self):
        self.assertEqual(set(self.exports()), {"Init", "SADXModInfo"})

    def test_imports_only_system_dlls(self):
        imported = {field(entry, "Name").lower() for entry in blocks(self.tree, "Import")}
        self.assertTrue(imported, "no import table found")
        self.assertLessEqual(imported, SYSTEM_DLLS)

    def test_record_lies_in_writable_data(self):
        address = self.exports()["SADXModInfo"]
        for section in blocks(blocks(self.tree, "Sections")[0], "Section"):
            start = int(field(section, "VirtualAddress"), 16)
            if start <= address < start + int(field(section, "VirtualSize"), 16):
                flags = {flag.split(" ")[0] for flag, _ in blocks(section, "Characteristics")[0]}
                self.assertIn("IMAGE_SCN_MEM_WRITE", flags)
                self.assertNotIn("IMAGE_SCN_CNT_CODE", flags)
                return
        self.fail("SADXModInfo is in no section")

    def test_is_stripped(self):
        self.assertEqual(field(self.file_header, "SymbolCount"), "0")
        self.assertEqual(field(self.file_header, "PointerToSymbolTable"), "0x0")


class NativeLibrary(unittest.TestCase):
    def test_exports_exactly_init_and_record(self):
        symbols = subprocess.run([ARGS.nm, "-D", "--defined-only", ARGS.module],
                                 capture_output=True, text=True, check=True).stdout
        found = {line.split()[-1]: line.split()[-2] for line in symbols.splitlines() if line}
        self.assertEqual(found, {"Init": "T", "SADXModInfo": "D"})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True)
    parser.add_argument("--readobj")
    parser.add_argument("--nm")
    run_tests(parser, lambda args: "WindowsDll" if args.readobj else "NativeLibrary")


if __name__ == "__main__":
    main()
