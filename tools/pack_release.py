#!/usr/bin/env python3
"""Packs the player's release: MenuVoice-<version>.zip, one folder MenuVoice/
holding MenuVoice.dll, README.txt, LICENSE.txt, config.ini and the clips of
the source's tools/menu_clips.tsv, and beside it MenuVoice-<version>.zip.sha256
in sha256sum's format.

The same inputs give the same bytes, whoever packs them, wherever and
whenever: the entries come in a fixed order, each dated with the day of the
version's CHANGELOG.md entry and with fixed permissions; nothing of the disk
but the files' contents goes in. README.txt is rendered from README.md (its
opening and its "For players" section), LICENSE's copyright line with a line
that names the licence, and the version's CHANGELOG.md entry, as plain ASCII
text with CR LF line ends, for Notepad; LICENSE.txt is LICENSE with CR LF.

Bad input is refused in one line that names the file and the reason, before
anything is written: a clip must be a WAV file of its own inside the source
tree (no symbolic link, no folder), the version's changelog entry must say
something and carry a real date that a zip can hold, and a clip table that
its reader (menu_clips.py) refuses is refused with the reader's words, which
name the table's line. Both files are
written under temporary names that must not exist yet (a symbolic link
planted there is never written through) and renamed into place when
complete; a failure removes them.

  pack_release.py --source DIR --module DLL --version V --output ZIP
"""

import argparse
import datetime
import hashlib
import io
import os
import re
import stat
import sys
import zipfile

import menu_clips  # beside this script

FOLDER = "MenuVoice/"
FILE_MODE = 0o100644
DIRECTORY_MODE = 0o40755
MSDOS_DIRECTORY = 0x10
UNIX = 3  # the zip's "made by" system, whose permission bits Unix unzip tools apply
ZIP_YEARS = range(1980, 2108)  # a zip entry's date keeps the year in 7 bits from 1980
LICENSE_NOTE = "Released under the MIT License: see LICENSE.txt."


class Refused(Exception):
    """Input that the release cannot be made from: the file, and why."""


def changelog_entry(path, changelog, version):
    """The date (year, month, day) and the text of the entry "## V - YYYY-MM-DD"."""
    match = re.search(r"^## %s - ((\d{4})-(\d\d)-(\d\d))\n(.*?)(?=^## |\Z)" % re.escape(version),
                      changelog, re.M | re.S)
    if not match:
        raise Refused(path, "no entry '## %s - YYYY-MM-DD'" % version)
    written, changes = match.group(1), match.group(5).strip("\n")
    date = tuple(int(part) for part in match.groups()[1:4])
    try:
        datetime.date(*date)
    except ValueError:
        raise Refused(path, "the date of %s, %s, is not a real date" % (version, written)) from None
    if date[0] not in ZIP_YEARS:
        raise Refused(path, "the date of %s, %s, is outside the years a zip can hold, %d to %d"
                      % (version, written, ZIP_YEARS[0], ZIP_YEARS[-1]))
    if not changes.strip():
        raise Refused(path, "the entry of %s is empty: say what the release changes" % version)
    return date, changes


def player_text(path, readme):
    """README.md up to the end of its "For players" section, title left out."""
    match = re.search(r"\A# [^\n]*\n(.*?)(?=^## For players\n)## For players\n(.*?)(?=^## |\Z)",
                      readme, re.M | re.S)
    if not match:
        raise Refused(path, "no section '## For players'")
    return match.group(1).strip("\n") + "\n\n" + match.group(2).strip("\n")


def copyright_line(path, license_text):
    """The licence's "Copyright (c) <year> <holder>" line."""
    line = next((line for line in license_text.split("\n") if line.startswith("Copyright ")),
                None)
    if line is None:
        raise Refused(path, "has no line 'Copyright ...'")
    return line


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


def ascii_only(path, what, text):
    """Text for README.txt or LICENSE.txt, which must be ASCII: Notepad reads
    that right whatever encoding it guesses."""
    if not text.isascii():
        raise Refused(path, "%s holds characters that are not ASCII; the player's README.txt "
                      "and LICENSE.txt are plain ASCII text" % what)
    return text


def crlf(text):
    return text.replace("\n", "\r\n").encode("ascii")


def readme_txt(players, changes, copyright, version):
    title = "MenuVoice %s" % version
    heading = "Changes in %s" % version
    return crlf("\n".join([title, "=" * len(title), "", plain(players, version), "",
                           copyright + ".", LICENSE_NOTE, "", heading, "-" * len(heading), "",
                           plain(changes, version), ""]))


def read_source(source, path):
    """The bytes of a file of the source tree: a file of its own, not a
    symbolic link or a folder, nor reached through a link that leads out of
    the tree."""
    kind = os.lstat(path).st_mode
    if stat.S_ISLNK(kind):
        raise Refused(path, "is a symbolic link, not a file of the source tree")
    if stat.S_ISDIR(kind):
        raise Refused(path, "is a folder, not a file")
    if not stat.S_ISREG(kind):
        raise Refused(path, "is not a regular file")
    tree = os.path.realpath(source)
    if os.path.commonpath([tree, os.path.realpath(path)]) != tree:
        raise Refused(path, "lies outside the source tree, through a symbolic link")
    with open(path, "rb") as file:
        return file.read()


def read_text(source, path):
    """A UTF-8 text file of the source tree, its line ends made LF."""
    try:
        text = read_source(source, path).decode("utf-8")
    except UnicodeDecodeError:
        raise Refused(path, "is not UTF-8 text") from None
    return re.sub(r"\r\n?", "\n", text)


def read_clip(source, path):
    data = read_source(source, path)
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Refused(path, "is not a WAV file (no RIFF/WAVE header)")
    return data


def read_module(path):
    if not os.path.isfile(path):
        raise Refused(path, "is not a file")
    with open(path, "rb") as file:
        return file.read()


def entry(name, date, mode):
    info = zipfile.ZipInfo(name, date_time=date + (0, 0, 0))
    info.create_system = UNIX
    info.external_attr = mode << 16 | (MSDOS_DIRECTORY if name.endswith("/") else 0)
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    return info


def write_release(output, archive):
    """The zip and its checksum file, each first written whole under a
    temporary name that must not exist yet (so that nothing planted there, a
    symbolic link above all, is written through), then both renamed into
    place. A failure removes the temporary files."""
    checksum = "%s  %s\n" % (hashlib.sha256(archive).hexdigest(), os.path.basename(output))
    files = [(output, archive), (output + ".sha256", checksum.encode())]
    created = []
    try:
        for path, data in files:
            if os.path.isdir(path):
                raise Refused(path, "is a folder, not a file")
            try:
                file = open(path + ".partial", "xb")
            except FileExistsError:
                raise Refused(path + ".partial", "already exists: a packer still running, or "
                              "one that was stopped, left it; remove it and pack again") from None
            created.append(path + ".partial")
            with file:
                file.write(data)
        for path, _ in files:
            os.replace(path + ".partial", path)
    finally:
        for partial in created:
            if os.path.lexists(partial):
                os.remove(partial)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the repository: README.md, mod/")
    parser.add_argument("--module", required=True, help="the built MenuVoice.dll")
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", required=True, help="the zip to write")
    args = parser.parse_args()

    try:
        write_release(args.output, pack(args))
    except Refused as refusal:
        sys.exit("pack_release.py: %s: %s" % refusal.args)
    except OSError as error:
        sys.exit("pack_release.py: %s: %s" % (error.filename or args.output, error.strerror))


def pack(args):
    """The zip's bytes, from inputs that are all read and checked first."""
    changelog, readme, license_path = (os.path.join(args.source, name)
                                       for name in ("CHANGELOG.md", "README.md", "LICENSE"))
    date, changes = changelog_entry(changelog, read_text(args.source, changelog), args.version)
    changes = ascii_only(changelog, "the entry of %s" % args.version, changes)
    players = ascii_only(readme, "the section 'For players'",
                         player_text(readme, read_text(args.source, readme)))
    license_text = ascii_only(license_path, "the licence", read_text(args.source, license_path))
    mod = os.path.join(args.source, "mod")
    table = os.path.join(args.source, "tools", "menu_clips.tsv")
    try:
        clips, clip_folder = menu_clips.read_clips(table), menu_clips.clip_folder(table)
    except menu_clips.TableError as error:
        raise Refused(error.where, error.reason) from None
    # The clip folder's chain of folders, "MenuVoice/extra/" to the clips' own.
    folders = [FOLDER + "/".join(clip_folder[:depth]) + "/"
               for depth in range(1, len(clip_folder) + 1)]
    files = [(FOLDER, None), (FOLDER + "MenuVoice.dll", read_module(args.module)),
             (FOLDER + "README.txt", readme_txt(players, changes, copyright_line(
                 license_path, license_text), args.version)),
             (FOLDER + "LICENSE.txt", crlf(license_text)),
             (FOLDER + "config.ini", read_source(args.source, os.path.join(mod, "config.ini")))]
    files += [(folder, None) for folder in folders]
    files += [(folders[-1] + clip.number + ".wav",
               os.path.join(mod, *clip_folder, clip.number + ".wav")) for clip in clips]

    packed = io.BytesIO()
    with zipfile.ZipFile(packed, "w") as archive:
        for name, content in files:
            if content is None:
                archive.writestr(entry(name, date, DIRECTORY_MODE), b"")
                continue
            if isinstance(content, str):
                content = read_clip(args.source, content)
            archive.writestr(entry(name, date, FILE_MODE), content, compresslevel=9)
    return packed.getvalue()


if __name__ == "__main__":
    main()
