#!/usr/bin/python3
"""Writes the payload that VexoraSuiteSetup.exe carries: a cabinet and the files' digests.

    pack_setup.py --cabinet CABINET --digests DIGESTS PAYLOAD_DIR

CABINET is a Microsoft cabinet (MSZIP) of every file of PAYLOAD_DIR under its own name, written
with gcab (`gcab -c -z -n`); DIGESTS their SHA-256 digests, one line each as sha256sum writes
them ("<64 hex digits>  <name>"). The setup program holds both as resources and checks every
file against its digest before it uses it (src/install/embedded_payload.h). PAYLOAD_DIR is the
folder Install.exe takes its payload from when it carries none (its working folder): files
only, as the program reads no subfolder; a subfolder or a name the program would refuse stops
the packing.
"""

import argparse
import hashlib
import os
import re
import subprocess
import sys

DEVICE = re.compile(r"(con|prn|aux|nul|conin\$|conout\$|com[0-9]|lpt[0-9]) *", re.IGNORECASE)


def fail(message):
    sys.exit(f"pack_setup: {message}")


def safe_name(name):
    """The program's rule (IsBareFileName in src/install/embedded_payload.cpp), ASCII only."""
    if name in ("", ".", "..") or name[-1] in ". " or not name.isascii():
        return False
    if any(ord(c) < 32 or c in '\\/:<>"|?*' for c in name):
        return False
    return not DEVICE.fullmatch(name.split(".", 1)[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cabinet", required=True, help="the cabinet to write")
    parser.add_argument("--digests", required=True, help="the digest list to write")
    parser.add_argument("payload_dir", help="the folder of the payload files")
    args = parser.parse_args()

    try:
        names = sorted(os.listdir(args.payload_dir))
    except OSError as e:
        fail(f"cannot read the payload folder {args.payload_dir}: {e.strerror}")
    if not names:
        fail(f"the payload folder {args.payload_dir} is empty")
    seen = set()
    lines = []
    for name in names:
        path = os.path.join(args.payload_dir, name)
        if not os.path.isfile(path):
            fail(f"{path}: not a file (the payload is the files of one folder)")
        if not safe_name(name):
            fail(f"{path}: a name the setup program cannot unpack")
        if name.lower() in seen:
            fail(f"{path}: the name {name} is there twice (letter case aside)")
        seen.add(name.lower())
        with open(path, "rb") as f:
            lines.append(f"{hashlib.sha256(f.read()).hexdigest()}  {name}\n")

    # Each written whole or not at all.
    cabinet = args.cabinet + ".tmp"
    result = subprocess.run(["gcab", "-c", "-z", "-n", cabinet] +
                            [os.path.join(args.payload_dir, n) for n in names])
    if result.returncode != 0:
        fail("gcab could not write the cabinet")
    digests = args.digests + ".tmp"
    with open(digests, "w", encoding="ascii", newline="\n") as out:
        out.writelines(lines)
    os.replace(cabinet, args.cabinet)
    os.replace(digests, args.digests)


if __name__ == "__main__":
    main()
