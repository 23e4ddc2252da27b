#!/usr/bin/env python3
"""Zips the web page's static folder so that the same files give the same
bytes: the entries sorted by name, under one top folder, each dated by
SOURCE_DATE_EPOCH (in UTC, as zip stores a local time without a zone), with
the same permissions and no extra fields (no Unix times, no owners).

  web_zip.py FOLDER ZIP ROOT     ROOT: the top folder inside, e.g. dualmaster-web-1.0.0/
"""
import os
import sys
import time
import zipfile
from pathlib import Path

# Zip cannot date a file before 1980.
EARLIEST = (1980, 1, 1, 0, 0, 0)


def entry_time():
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    return max(EARLIEST, time.gmtime(epoch)[:6])


def entry(name, date, is_folder):
    info = zipfile.ZipInfo(name, date_time=date)
    info.create_system = 3  # Unix, so that the permissions below are read
    mode = 0o40755 if is_folder else 0o100644
    info.external_attr = mode << 16 | (0x10 if is_folder else 0)
    info.compress_type = zipfile.ZIP_STORED if is_folder else zipfile.ZIP_DEFLATED
    return info


def write_zip(folder, output, root):
    date = entry_time()
    files = sorted(path.relative_to(folder).as_posix() for path in folder.rglob("*")
                   if path.is_file())
    if not files:
        sys.exit(f"web_zip: no files in {folder}")
    with zipfile.ZipFile(output, "w") as archive:
        archive.writestr(entry(root, date, True), b"")
        for name in files:
            archive.writestr(entry(root + name, date, False), (folder / name).read_bytes(),
                             compresslevel=9)


if __name__ == "__main__":
    if len(sys.argv) != 4 or not sys.argv[3].endswith("/"):
        sys.exit(__doc__)
    write_zip(Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3])
