#!/usr/bin/env python3
"""Packs the player's release: MenuVoice-<version>.zip, one folder MenuVoice/
holding MenuVoice.dll, README.txt, config.ini and the clips of the source's
tools/menu_clips.tsv, and beside it MenuVoice-<version>.zip.sha256 in
sha256sum's format.

The same inputs give the same bytes, whoever packs them, wherever and
whenever: the entries come in a fixed order, each dated with the day of the
version's CHANGELOG.md entry and with fixed permissions; nothing of the disk
but the files' contents goes in. README.txt is rendered from README.md (its
opening and its "For players" section) and the version's CHANGELOG.md entry,
as plain ASCII text with CR LF line ends, for Notepad.

  pack_release.py --source DIR --module DLL --version V --output ZIP
"""

import argparse
import hashlib
import os
import re
import sys
import zipfile

import menu_clips  # beside this script

FOLDER = "MenuVoice/"
FILE_MODE = 0o100644
DIRECTORY_MODE = 0o40755
MSDOS_DIRECTORY = 0x10
UNIX = 3  # the zip's "made by" system, whose permission bits Unix unzip tools apply


def fail(message):
    sys.exit("pack_release.py: " + message)


def changelog_entry(changelog, version):
    """The date (year, month, day) and the text of the entry "## V - YYYY-MM-DD"."""
    match = re.search(r"^## %s - (\d{4})-(\d\d)-(\d\d)\n(.*?)(?=^## |\Z)" % re.escape(version),
                      changelog, re.M | re.S)
    if not match:
        fail("CHANGELOG.md has no entry '## %s - YYYY-MM-DD'" % version)
    return tuple(int(part) for part in match.groups()[:3]), match.group(4).strip("\n")


def player_text(readme):
    """README.md up to the end of its "For players" section, title left out."""
    match = re.search(r"\A# [^\n]*\n(.*?)(?=^## For players\n)## For players\n(.*?)(?=^## |\Z)",
                      readme, re.M | re.S)
    if not match:
        fail("README.md has no section '## For players'")
    return match.group(1).strip("\n") + "\n\n" + match.group(2).strip("\n")


def plain(markdown, version):
    """Markdown as plain text: headings underlined, code blocks indented,
    code in quotes and no emphasis; <version> made the version."""
    lines, in_code = [], False
    for line in markdown.replace("<version>", version).split("\n"):
        if line.startswith("```"):
            in_code = not in_code
        elif in_code:
            lines.append("    " + line if line else "")
        elif line.startswith("### "):
            lines += [line[4:], "-" * len(line[4:])]
        else:
            line = re.sub(r"\*\*(.+?)\*\*", r"\1", line.replace("`", '"'))
            lines.append(re.sub(r"(?<![\w*])\*(\S.*?)\*(?![\w*])", r"\1", line))
    return "\n".join(lines)


def read_text(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def readme_txt(readme, changes, version):
    title = "MenuVoice %s" % version
    heading = "Changes in %s" % version
    text = "\n".join([title, "=" * len(title), "", plain(player_text(readme), version), "",
                      heading, "-" * len(heading), "", plain(changes, version), ""])
    if not text.isascii():
        fail("README.txt would not be ASCII: keep README.md's player section and the "
             "changelog entry to ASCII")
    return text.replace("\n", "\r\n").encode("ascii")


def entry(name, date, mode):
    info = zipfile.ZipInfo(name, date_time=date + (0, 0, 0))
    info.create_system = UNIX
    info.external_attr = mode << 16 | (MSDOS_DIRECTORY if name.endswith("/") else 0)
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    return info


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the repository: README.md, mod/")
    parser.add_argument("--module", required=True, help="the built MenuVoice.dll")
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", required=True, help="the zip to write")
    args = parser.parse_args()

    date, changes = changelog_entry(read_text(os.path.join(args.source, "CHANGELOG.md")),
                                    args.version)
    readme = readme_txt(read_text(os.path.join(args.source, "README.md")), changes,
                        args.version)
    mod = os.path.join(args.source, "mod")
    table = os.path.join(args.source, "tools", "menu_clips.tsv")
    try:
        clips, clip_folder = menu_clips.read_clips(table), menu_clips.clip_folder(table)
    except ValueError as error:
        fail(str(error))
    # The clip folder's chain of folders, "MenuVoice/extra/" to the clips' own.
    folders = [FOLDER + "/".join(clip_folder[:depth]) + "/"
               for depth in range(1, len(clip_folder) + 1)]
    files = [(FOLDER, None), (FOLDER + "MenuVoice.dll", args.module),
             (FOLDER + "README.txt", readme),
             (FOLDER + "config.ini", os.path.join(mod, "config.ini"))]
    files += [(folder, None) for folder in folders]
    files += [(folders[-1] + clip.number + ".wav",
               os.path.join(mod, *clip_folder, clip.number + ".wav")) for clip in clips]

    partial = args.output + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, content in files:
            if content is None:
                archive.writestr(entry(name, date, DIRECTORY_MODE), b"")
                continue
            if isinstance(content, str):
                with open(content, "rb") as file:
                    content = file.read()
            archive.writestr(entry(name, date, FILE_MODE), content, compresslevel=9)
    os.replace(partial, args.output)

    with open(args.output, "rb") as packed:
        digest = hashlib.sha256(packed.read()).hexdigest()
    with open(args.output + ".sha256", "w", newline="\n") as checksum:
        checksum.write("%s  %s\n" % (digest, os.path.basename(args.output)))


if __name__ == "__main__":
    main()
