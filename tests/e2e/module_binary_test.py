"""The built module as a player's machine sees it: a PE32 i386 DLL exporting
exactly Init and SADXModInfo (the record in writable data), importing only
Windows' own DLLs, stripped, with a version resource that names the licence's
copyright; and modhost.exe with the same imports and a version resource of
its own. Read back with
llvm-readobj, whose output is a tree of named blocks and fields. For the
native build, the shared library's dynamic symbols."""

import argparse
import os
import re
import struct
import subprocess
import unittest

from script_main import run_tests
from mod_layout import COPYRIGHT, COPYRIGHT_HOLDER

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


def read_binary(path):
    output = subprocess.run(
        [ARGS.readobj, "--file-headers", "--sections", "--coff-exports", "--coff-imports",
         "--coff-resources", path], capture_output=True, text=True, check=True).stdout
    return read_tree(output), output


def imported_dlls(tree):
    return {field(entry, "Name").lower() for entry in blocks(tree, "Import")}


# A resource's bytes, as llvm-readobj dumps them: "0010: 52005300 49004F00  |R.S.I.O.|".
DUMP_LINE = re.compile(r"^\s*[0-9A-F]{4,}: ((?:[0-9A-F]{2,8} )*[0-9A-F]{2,8}) +\|.*\|$")


def resource_bytes(output):
    """The bytes of the one resource that the binary holds."""
    return bytes.fromhex("".join(m.group(1).replace(" ", "")
                                 for m in map(DUMP_LINE.match, output.splitlines()) if m))


def version_node(data, offset):
    """One node of a VERSIONINFO tree at `offset`: (key, value, children, end).
    Each node is its length, its value's length (in UTF-16 units for text),
    its type (1 text, 0 binary), a NUL-terminated UTF-16 key, then the value
    and the children, each aligned to 4 bytes."""
    length, value_length, text = struct.unpack_from("<HHH", data, offset)
    key_end = offset + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le")
    start = (key_end + 2 + 3) & ~3
    size = value_length * 2 if text else value_length
    value = data[start:start + size]
    if text:
        value = value.decode("utf-16-le").rstrip("\0")
    children, child = [], (start + size + 3) & ~3
    while child < offset + length:
        node = version_node(data, child)
        children.append(node)
        child = (node[3] + 3) & ~3
    return key, value, children, offset + length


def version_info(data):
    """The fixed part (signature, file and product versions as four numbers,
    file type) and the strings of a version resource."""
    key, fixed, children, _ = version_node(data, 0)
    assert key == "VS_VERSION_INFO", key
    words = struct.unpack_from("<13I", fixed)

    def numbers(high, low):
        return high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF
    strings = {name: value for child_key, _, tables, _ in children
               if child_key == "StringFileInfo"
               for _, _, entries, _ in tables for name, value, _, _ in entries}
    return {"signature": words[0], "file": numbers(words[2], words[3]),
            "product": numbers(words[4], words[5]), "type": words[9]}, strings


class WindowsBinary:
    """What the DLL and modhost.exe share: only Windows' own DLLs imported, and
    a version resource from the project's version, which Windows shows in
    the file's properties."""
    BINARY = None  # the option naming the file
    FILE_TYPE = None  # VFT_DLL 2, VFT_APP 1

    @classmethod
    def setUpClass(cls):
        path = getattr(ARGS, cls.BINARY)
        cls.name = os.path.basename(path)
        cls.tree, cls.output = read_binary(path)

    def test_imports_only_system_dlls(self):
        self.assertEqual(imported_dlls(self.tree), SYSTEM_DLLS)

    def test_version_resource(self):
        data = resource_bytes(self.output)
        self.assertTrue(data, "no resource")
        fixed, strings = version_info(data)
        numbers = tuple(int(n) for n in ARGS.version.split(".")) + (0,) * 4
        self.assertEqual(fixed, {"signature": 0xFEEF04BD, "file": numbers[:4],
                                 "product": numbers[:4], "type": self.FILE_TYPE})
        self.assertEqual(strings, {
            "FileDescription": getattr(ARGS, self.BINARY + "_description"),
            "FileVersion": ARGS.version, "ProductVersion": ARGS.version,
            "ProductName": "MenuVoice", "InternalName": os.path.splitext(self.name)[0],
            "OriginalFilename": self.name, "CompanyName": COPYRIGHT_HOLDER,
            "LegalCopyright": COPYRIGHT})


class WindowsDll(WindowsBinary, unittest.TestCase):
    BINARY = "module"
    FILE_TYPE = 2

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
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


class WindowsHost(WindowsBinary, unittest.TestCase):
    BINARY = "host"
    FILE_TYPE = 1

    def test_exports_nothing(self):
        self.assertEqual(blocks(self.tree, "Export"), [])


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
    parser.add_argument("--host", help="modhost.exe, checked with the DLL")
    parser.add_argument("--version", help="the project's version, in both version resources")
    parser.add_argument("--module-description", help="the DLL's FileDescription")
    parser.add_argument("--host-description", help="modhost.exe's FileDescription")
    run_tests(parser, lambda args: ["WindowsDll", "WindowsHost"] if args.readobj
              else "NativeLibrary")


if __name__ == "__main__":
    main()
