#!/usr/bin/env python3
"""Builds the program's binary translation data from its sources in the repository.

Inputs: the English constants (src/lang/english_constants.json), the wizard form's translation
map (src/lang/main_translation_map.json) and the language texts (src/lang/translations/*.lng).
Outputs, each on request:
  --bin-dir DIR  DKLANG_CONSTS.bin and MAIN_LANGDATA.bin (the two binary resources)
  --rc FILE      a resource script with the two binaries and every language text as RCDATA,
                 each under its resource name (the language texts under their file names)
  --pack         with --rc: each language text goes in packed, as a Microsoft cabinet (MSZIP)
                 of that one file written by gcab into --bin-dir (NAME.cab), which the program
                 unpacks with Windows' cabinet functions when it reads the language; a fourth
                 of the room
  --cpp FILE     the same resources as C++ byte arrays, for the native tests (unit tests have no
                 resource section to read them from)

A build-time script rather than a C++ host tool: the Windows builds cross-compile, and a host
tool would need a second (native) compiler configuration inside them; python3 is part of the
build machine's packages (scripts/setup.sh).

Layouts (integers little-endian):
  DKLANG_CONSTS  version 2 (1 byte), flag 1 (1 byte), count (4), per constant sorted by name
                 ignoring case: name length (2), ASCII name, text length in UTF-16 units (2),
                 UTF-16LE text.
  MAIN_LANGDATA  component records: name length (2), name, has properties (1)
                 [count (4), per property sorted by path ignoring case: ID (4), path length (2),
                 path], has children (1) [count (4), records]. The root is the form.
"""

import argparse
import json
import os
import re
import struct
import subprocess
import sys

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")


def fail(message):
    sys.exit(f"gen_translation_data: {message}")


def fold(name):
    # The order the program's readers use: A-Z folded to upper case, every other character by
    # its code (so "_" sorts after the letters).
    return "".join(c.upper() if "a" <= c <= "z" else c for c in name)


def short_length(data, what):
    if len(data) > 0xFFFF:
        fail(f"{what} is longer than 65535")
    return struct.pack("<H", len(data))


def constants_bytes(path):
    with open(path, encoding="utf-8") as f:
        constants = json.load(f)["constants"]
    seen = set()
    out = bytearray(struct.pack("<BBI", 2, 1, len(constants)))
    for name in sorted(constants, key=fold):
        if not IDENTIFIER.match(name):
            fail(f"{path}: invalid constant name {name!r}")
        if fold(name) in seen:
            fail(f"{path}: constant {name!r} given twice")
        seen.add(fold(name))
        text = constants[name]
        if not isinstance(text, str):
            fail(f"{path}: the text of {name!r} is not a string")
        encoded = text.encode("utf-16-le")
        out += short_length(name.encode("ascii"), name) + name.encode("ascii")
        out += struct.pack("<H", len(encoded) // 2) + encoded
    return bytes(out)


def record_bytes(name, properties, children, ids, path):
    if not name.isascii() or not name:
        fail(f"{path}: invalid component name {name!r}")
    out = bytearray(short_length(name.encode("ascii"), name) + name.encode("ascii"))
    if properties:
        out += struct.pack("<BI", 1, len(properties))
        for prop in sorted(properties, key=fold):
            pid = properties[prop]
            if not isinstance(pid, int) or pid < 1 or pid > 0x7FFFFFFF:
                fail(f"{path}: {name}.{prop} has an invalid ID {pid!r}")
            if pid in ids:
                fail(f"{path}: ID {pid} is used by {ids[pid]} and {name}.{prop}")
            if not prop.isascii() or not prop:
                fail(f"{path}: invalid property path {prop!r}")
            ids[pid] = f"{name}.{prop}"
            out += struct.pack("<I", pid) + short_length(prop.encode("ascii"), prop)
            out += prop.encode("ascii")
    else:
        out += b"\x00"
    if children:
        out += struct.pack("<BI", 1, len(children)) + b"".join(children)
    else:
        out += b"\x00"
    return bytes(out)


def map_bytes(path):
    with open(path, encoding="utf-8") as f:
        form = json.load(f)
    ids = {}
    names = set()
    children = []
    for component in form["components"]:
        name = component["name"]
        if fold(name) in names:
            fail(f"{path}: component {name!r} listed twice")
        names.add(fold(name))
        children.append(record_bytes(name, component.get("properties", {}), [], ids, path))
    return record_bytes(form["form"], form.get("properties", {}), children, ids, path)


# The names a language text's header may hold. A name outside them is a fault of the file: most
# often a second byte-order mark (a UTF-8 file with its own mark, converted at checkout), which
# the program reads as a character U+FEFF in front of the first name.
HEADER_NAMES = {"SourceLANGID", "LANGID", "Generator", "LastModified", "Author",
                "TargetApplication"}


def check_header(path, data):
    try:
        text = data[2:].decode("utf-16-le")
    except UnicodeDecodeError as e:
        fail(f"{path}: not valid UTF-16LE ({e})")
    for number, line in enumerate(re.split(r"\r\n|\r|\n", text)):
        # Trimmed as the program trims: every character up to the blank.
        line = line.strip("".join(chr(c) for c in range(33)))
        if line.startswith("["):
            return
        if not line or line.startswith(";") or "=" not in line:
            continue
        key = line.split("=", 1)[0].strip("".join(chr(c) for c in range(33)))
        if key not in HEADER_NAMES:
            fail(f"{path}: line {number}: {key!r} is not a header name"
                 + (" (a second byte-order mark)" if key.startswith("\ufeff") else ""))


def language_texts(paths):
    texts = {}
    for p in paths:
        name = os.path.splitext(os.path.basename(p))[0].upper()
        if not name.startswith("LNG_") or not IDENTIFIER.match(name):
            fail(f"{p}: a language text's file name must be LNG_<NAME>.lng")
        with open(p, "rb") as f:
            data = f.read()
        if not data.startswith(b"\xff\xfe"):
            fail(f"{p}: not UTF-16LE with a byte-order mark (check the work tree's encoding)")
        check_header(p, data)
        texts[name] = (os.path.abspath(p), data)
    return dict(sorted(texts.items()))


def write(path, content):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    mode = "wb" if isinstance(content, bytes) else "w"
    with open(path, mode) as f:
        f.write(content)


def rc_path(path):
    return path.replace("\\", "/").replace('"', '""')


def cpp_source(resources):
    lines = [
        "// Generated by tools/gen_translation_data.py from the translation sources. Do not edit.",
        '#include "unit/translation_data.h"',
        "",
        "namespace vx::test {",
        "namespace {",
        "",
    ]
    for i, (name, data) in enumerate(resources):
        lines.append(f"// {name}, {len(data)} bytes")
        lines.append(f"const uint8_t kData{i}[] = {{")
        for at in range(0, len(data), 20):
            lines.append("    " + ", ".join(str(b) for b in data[at : at + 20]) + ",")
        lines.append("};")
    lines.append("")
    lines.append("const EmbeddedResource kResources[] = {")
    for i, (name, _) in enumerate(resources):
        lines.append(f'    {{u"{name}", kData{i}, sizeof kData{i}}},')
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "std::span<const EmbeddedResource> TranslationResources() { return kResources; }",
        "",
        "}  // namespace vx::test",
        "",
    ]
    return "\n".join(lines)


def pack(bin_dir, name, data):
    """Writes the language text `data` as the cabinet BIN_DIR/NAME.cab; returns its path."""
    text = os.path.join(bin_dir, name + ".lng")
    cabinet = os.path.join(bin_dir, name + ".cab")
    write(text, data)
    # A fixed time in the cabinet's entry, so that the same text packs into the same bytes.
    os.utime(text, (946684800, 946684800))
    if os.path.exists(cabinet):
        os.remove(cabinet)
    result = subprocess.run(["gcab", "-c", "-z", "-n", cabinet, text], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"gcab could not pack {name}: {result.stderr.strip()}")
    return cabinet


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--constants", required=True)
    parser.add_argument("--map", required=True)
    parser.add_argument("--bin-dir")
    parser.add_argument("--rc")
    parser.add_argument("--pack", action="store_true")
    parser.add_argument("--cpp")
    parser.add_argument("lng", nargs="*")
    args = parser.parse_args()
    if args.rc and not args.bin_dir:
        fail("--rc needs --bin-dir")

    constants = constants_bytes(args.constants)
    form_map = map_bytes(args.map)
    texts = language_texts(args.lng)

    if args.bin_dir:
        write(os.path.join(args.bin_dir, "DKLANG_CONSTS.bin"), constants)
        write(os.path.join(args.bin_dir, "MAIN_LANGDATA.bin"), form_map)
    if args.rc:
        bin_dir = os.path.abspath(args.bin_dir)
        entries = [
            ("DKLANG_CONSTS", os.path.join(bin_dir, "DKLANG_CONSTS.bin")),
            ("MAIN_LANGDATA", os.path.join(bin_dir, "MAIN_LANGDATA.bin")),
        ]
        for name, (path, data) in texts.items():
            entries.append((name, pack(bin_dir, name, data) if args.pack else path))
        rc = ["// Generated by tools/gen_translation_data.py. Do not edit.", ""]
        rc += [f'{name} RCDATA "{rc_path(path)}"' for name, path in entries]
        write(args.rc, "\n".join(rc) + "\n")
    if args.cpp:
        resources = [("DKLANG_CONSTS", constants), ("MAIN_LANGDATA", form_map)]
        resources += [(name, data) for name, (_, data) in texts.items()]
        write(args.cpp, cpp_source(resources))


if __name__ == "__main__":
    main()
