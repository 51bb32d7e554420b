#!/usr/bin/python3
"""Writes the archive that VexoraSuiteSetup.exe carries: Install.exe and the payload files.

    pack_setup.py --output ARCHIVE INSTALL_EXE PAYLOAD_DIR

The archive holds INSTALL_EXE as "Install.exe" and every file of PAYLOAD_DIR under its own
name, each compressed with zlib (level 9) and kept with its SHA-256; the format is described in
src/package/archive.h, whose reader unpacks it. PAYLOAD_DIR is the folder Install.exe takes its
payload from (its working folder when it runs): files only, as Install.exe reads no subfolder;
a subfolder, a name the reader would refuse, or an Install.exe of its own stops the packing.

Standard library only (zlib and hashlib are Python's bindings of zlib and of OpenSSL's digest).
"""

import argparse
import hashlib
import os
import re
import struct
import sys
import zlib

MARK = b"VXSF"
FORMAT_VERSION = 1
DEVICE = re.compile(r"(con|prn|aux|nul|conin\$|conout\$|com[0-9]|lpt[0-9]) *", re.IGNORECASE)


def fail(message):
    sys.exit(f"pack_setup: {message}")


def safe_name(name):
    """The reader's rule (IsSafeFileName in src/package/archive.cpp)."""
    if name in ("", ".", "..") or name[-1] in ". ":
        return False
    if any(ord(c) < 32 or c in '\\/:<>"|?*' for c in name):
        return False
    return not DEVICE.fullmatch(name.split(".", 1)[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--output", required=True, help="the archive file to write")
    parser.add_argument("install_exe", help="the built Install.exe")
    parser.add_argument("payload_dir", help="the folder of the payload files")
    args = parser.parse_args()

    try:
        names = sorted(os.listdir(args.payload_dir))
    except OSError as e:
        fail(f"cannot read the payload folder {args.payload_dir}: {e.strerror}")
    files = [("Install.exe", args.install_exe)]
    for name in names:
        path = os.path.join(args.payload_dir, name)
        if not os.path.isfile(path):
            fail(f"{path}: not a file (the payload is the files of one folder)")
        files.append((name, path))

    index = bytearray(MARK + struct.pack("<II", FORMAT_VERSION, len(files)))
    streams = bytearray()
    seen = set()
    for name, path in files:
        if not safe_name(name):
            fail(f"{path}: a name the setup file cannot unpack")
        if name.lower() in seen:
            fail(f"{path}: the name {name} is there twice (letter case aside)")
        seen.add(name.lower())
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            fail(f"cannot read {path}: {e.strerror}")
        packed = zlib.compress(data, 9)
        encoded = name.encode("utf-8")
        index += struct.pack("<H", len(encoded)) + encoded
        index += struct.pack("<QQ", len(data), len(packed)) + hashlib.sha256(data).digest()
        streams += packed

    # Written whole or not at all.
    temporary = args.output + ".tmp"
    with open(temporary, "wb") as out:
        out.write(index + streams)
    os.replace(temporary, args.output)


if __name__ == "__main__":
    main()
