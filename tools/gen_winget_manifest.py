#!/usr/bin/python3
r"""Writes the Windows package manager's (winget) manifest of the suite for a built setup file.

    gen_winget_manifest.py SETUP_EXE OUT_DIR [--install-exe INSTALL_EXE] [--installer-url URL]

SETUP_EXE is the file winget downloads and runs: VexoraSuiteSetup.exe, which carries
Install.exe and the payload. With --install-exe, Install.exe's version resource must give the
same version, publisher and product version (the setup file is the suite's as much as
Install.exe is), or nothing is written.

Writes the multi-file manifest, manifest version 1.10.0, into OUT_DIR:
  Vexora.Suite.yaml                 the version manifest
  Vexora.Suite.installer.yaml       the installer manifest
  Vexora.Suite.locale.en-US.yaml    the default locale manifest

Everything that belongs to the file is read from the file itself, so the manifest describes the
program that was built and nothing else:
  PackageVersion   the file version of the program's VERSIONINFO resource (VS_FIXEDFILEINFO,
                   dwFileVersionMS/LS), always written with its four parts ("1.0.0.0"), as the
                   resource's FileVersion string and Windows' file properties show it;
  Architecture     the machine field of the PE header (i386 -> x86, AMD64 -> x64, ARM64 ->
                   arm64);
  InstallerSha256  the SHA-256 of the file, upper-case hex as winget writes it. The file must be
                   final when this runs: a signature added later changes the digest;
  AppsAndFeaturesEntries  the entry the installation writes under
                   HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite, by
                   which winget finds the installed suite: DisplayName "Vexora Suite", Publisher
                   and DisplayVersion the version resource's CompanyName and ProductVersion
                   strings (as the installation writes them from Install.exe's), ProductCode the
                   key's name.
InstallerUrl is a placeholder download address under the release's version unless --installer-url
gives the real one; a release replaces it (the file says so in a comment).

The switches are those of Install.exe's unattended installation: `-suite` ticks both programs with
the folders the wizard proposes, `-quiet` installs without the wizard, `-suppressDialogs` never
waits for a person, `-log "FILE"` writes an installation log. Exit codes: 0 installed (winget's
default success), 1602 cancelled by the user, 1603 an unattended run failed (the log says why).

Standard library only; run with Debian's /usr/bin/python3. tools/validate_winget_manifest.py
checks the result against the official schemas.
"""

import argparse
import hashlib
import os
import re
import struct
import sys

MANIFEST_VERSION = "1.10.0"
PACKAGE_IDENTIFIER = "Vexora.Suite"
DEFAULT_LOCALE = "en-US"
SCHEMA_URL = "https://aka.ms/winget-manifest.{kind}.{version}.schema.json"
PLACEHOLDER_URL = "https://downloads.vexora-suite.org/releases/{version}/VexoraSuiteSetup.exe"
# The Apps & Features entry: its display name and the Uninstall key's name.
DISPLAY_NAME = "Vexora Suite"
PRODUCT_CODE = "VexoraSuite"

UNATTENDED = "-suite -quiet -suppressDialogs"
SWITCHES = [
    ("Silent", UNATTENDED),
    # winget's default mode: the same run, with its progress in a small window.
    ("SilentWithProgress", "-suite -passive"),
    ("Log", '-log "<LOGPATH>"'),
]
# winget counts 0 as success by itself; these are the other codes the program ends with.
RETURN_CODES = [
    (1602, "cancelledByUser"),
    # A general failure of an unattended run: the installation log says what failed.
    (1603, "contactSupport"),
]

LOCALE = [
    ("Publisher", "Vexora"),
    ("PackageName", "Vexora Suite"),
    ("PackageUrl", "https://www.vexora-suite.org/"),
    # The licence page shipped with the suite (LICENSE.htm) names no public licence.
    ("License", "Proprietary"),
    ("ShortDescription", "An FTP server for Windows and its administration program."),
    ("Moniker", "vexora"),
]

# IMAGE_FILE_HEADER.Machine -> winget's Architecture.
MACHINES = {0x014C: "x86", 0x8664: "x64", 0xAA64: "arm64"}

VS_FFI_SIGNATURE = 0xFEEF04BD
VS_FFI_STRUCVERSION = 0x00010000
IMAGE_DIRECTORY_ENTRY_RESOURCE = 2


class ImageError(Exception):
    pass


def fail(message):
    sys.exit(f"gen_winget_manifest: {message}")


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


class PeImage:
    """The few parts of a PE file the manifest needs: the machine and the resource section."""

    def __init__(self, data):
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise ImageError("not a Windows program (no MZ header)")
        pe = u32(data, 0x3C)
        if pe + 24 > len(data) or data[pe : pe + 4] != b"PE\0\0":
            raise ImageError("not a PE image (no PE signature)")
        self.machine = u16(data, pe + 4)
        sections = u16(data, pe + 6)
        optional_size = u16(data, pe + 20)
        optional = pe + 24
        magic = u16(data, optional)
        if magic == 0x10B:  # PE32
            directories = optional + 96
        elif magic == 0x20B:  # PE32+
            directories = optional + 112
        else:
            raise ImageError(f"unknown optional header magic {magic:#x}")
        directory_count = u32(data, directories - 4)
        if directory_count <= IMAGE_DIRECTORY_ENTRY_RESOURCE:
            raise ImageError("no resource directory")
        self.resource_rva, self.resource_size = struct.unpack_from(
            "<II", data, directories + 8 * IMAGE_DIRECTORY_ENTRY_RESOURCE
        )
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            entry = table + 40 * i
            name = data[entry : entry + 8].rstrip(b"\0").decode("ascii", "replace")
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, entry + 8)
            self.sections.append((name, rva, max(virtual_size, raw_size), raw_size, raw_offset))
        self.data = data

    def resource_bytes(self):
        """The resource directory and data as the file holds them."""
        if not self.resource_rva:
            raise ImageError("no resources")
        for name, rva, size, raw_size, raw_offset in self.sections:
            if rva <= self.resource_rva < rva + size:
                start = raw_offset + (self.resource_rva - rva)
                end = min(start + self.resource_size, raw_offset + raw_size)
                return self.data[start:end], start
        raise ImageError("the resource directory lies in no section")


def file_version(image):
    """The four parts of the file version in the VS_FIXEDFILEINFO of the version resource.

    The structure is found by its signature inside the resource data, DWORD-aligned as the
    VS_VERSIONINFO layout places it, with the structure version that belongs to it; exactly one
    must be there.
    """
    resources, _ = image.resource_bytes()
    signature = struct.pack("<I", VS_FFI_SIGNATURE)
    found = []
    for match in re.finditer(re.escape(signature), resources):
        at = match.start()
        if at % 4 or at + 16 > len(resources):
            continue
        if u32(resources, at + 4) != VS_FFI_STRUCVERSION:
            continue
        ms, ls = struct.unpack_from("<II", resources, at + 8)
        found.append((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
    if not found:
        raise ImageError("no version resource (VS_FIXEDFILEINFO) in the program")
    if len(set(found)) > 1:
        raise ImageError(f"more than one file version in the program: {found}")
    return found[0]


def version_strings(image):
    """The StringFileInfo values of the version resource (the first string table), by key.

    The VS_VERSIONINFO block begins 40 bytes before its VS_FIXEDFILEINFO (its header and the
    key "VS_VERSION_INFO", padded to a DWORD); every block is wLength, wValueLength, wType, the
    key (UTF-16, NUL-terminated), padding to a DWORD, the value, padding, its children.
    """
    resources, _ = image.resource_bytes()
    signature = struct.pack("<I", VS_FFI_SIGNATURE) + struct.pack("<I", VS_FFI_STRUCVERSION)
    at = resources.find(signature)
    while at >= 0 and at % 4:
        at = resources.find(signature, at + 1)
    if at < 40:
        raise ImageError("no version resource (VS_FIXEDFILEINFO) in the program")

    def block(offset):
        length, value_length, kind = struct.unpack_from("<HHH", resources, offset)
        end = resources.index(b"\0\0", offset + 6)
        while (end - offset) % 2:
            end = resources.index(b"\0\0", end + 1)
        key = resources[offset + 6 : end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        value = resources[value_at : value_at + value_size]
        children = []
        child = (value_at + value_size + 3) & ~3
        while child < offset + length:
            children.append(block(child))
            child = (child + struct.unpack_from("<H", resources, child)[0] + 3) & ~3
        return key, value, children

    key, _, children = block(at - 40)
    if key != "VS_VERSION_INFO":
        raise ImageError(f"the version resource begins with {key!r}")
    for name, _, tables in children:
        if name == "StringFileInfo" and tables:
            return {
                k: v.decode("utf-16-le").rstrip("\0") for k, v, _ in tables[0][2]
            }
    raise ImageError("the version resource has no StringFileInfo")


def version_text(parts):
    return ".".join(str(p) for p in parts)


# A scalar is written plain only when every YAML reader takes it back as that same string:
# no indicator at its start, no ": " or " #" inside, no quotes, and not a word or a number
# that a YAML 1.1 or 1.2 reader would turn into a boolean, null or number.
_PLAIN = re.compile(r"[A-Za-z0-9<(/]([^\"'\n#]*[^\"'\n#: ])?|-[A-Za-z][^\"'\n#]*[^\"'\n#: ]")
_SPECIAL = re.compile(
    r"(?i:y|yes|n|no|true|false|on|off|null|~)"
    r"|[-+]?(0x[0-9a-fA-F_]+|0o?[0-7_]+|0b[01_]+|[0-9][0-9_]*(:[0-5]?[0-9])*)"
    r"|[-+]?([0-9][0-9_]*)?\.?[0-9_]*([eE][-+]?[0-9]+)?"
    r"|[-+]?\.(?i:inf)|\.(?i:nan)"
    r"|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}.*"
)


def scalar(value):
    if isinstance(value, int):
        return str(value)
    if _PLAIN.fullmatch(value) and ": " not in value and not _SPECIAL.fullmatch(value):
        return value
    return "'" + value.replace("'", "''") + "'"


def header(kind):
    return [
        "# yaml-language-server: $schema=" + SCHEMA_URL.format(kind=kind, version=MANIFEST_VERSION),
        "# Written by tools/gen_winget_manifest.py from the built VexoraSuiteSetup.exe.",
        "",
    ]


def footer(manifest_type):
    return [f"ManifestType: {manifest_type}", f"ManifestVersion: {MANIFEST_VERSION}", ""]


def identity(version):
    return [f"PackageIdentifier: {PACKAGE_IDENTIFIER}", f"PackageVersion: {scalar(version)}"]


def version_manifest(version):
    lines = header("version") + identity(version)
    lines.append(f"DefaultLocale: {DEFAULT_LOCALE}")
    return lines + footer("version")


def installer_manifest(version, architecture, sha256, url, placeholder, strings):
    lines = header("installer") + identity(version)
    lines += [
        "InstallerType: exe",
        "Scope: machine",
        "InstallModes:",
        "- interactive",
        "- silent",
        "- silentWithProgress",
        "InstallerSwitches:",
    ]
    lines += [f"  {key}: {scalar(text)}" for key, text in SWITCHES]
    lines.append("ExpectedReturnCodes:")
    for code, response in RETURN_CODES:
        lines += [f"- InstallerReturnCode: {code}", f"  ReturnResponse: {response}"]
    lines += [
        "ElevationRequirement: elevationRequired",
        "AppsAndFeaturesEntries:",
        f"- DisplayName: {scalar(DISPLAY_NAME)}",
        f"  Publisher: {scalar(strings['CompanyName'])}",
        f"  DisplayVersion: {scalar(strings['ProductVersion'])}",
        f"  ProductCode: {scalar(PRODUCT_CODE)}",
        "Installers:",
    ]
    lines.append(f"- Architecture: {architecture}")
    if placeholder:
        lines.append(
            "  # Placeholder address: a release replaces it with the address the file is "
            "published at."
        )
    lines += [f"  InstallerUrl: {scalar(url)}", f"  InstallerSha256: {sha256}"]
    return lines + footer("installer")


def locale_manifest(version):
    lines = header("defaultLocale") + identity(version)
    lines.append(f"PackageLocale: {DEFAULT_LOCALE}")
    lines += [f"{key}: {scalar(text)}" for key, text in LOCALE]
    return lines + footer("defaultLocale")


def write(path, lines):
    # Written whole or not at all: a build that stops half-way leaves no half manifest.
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines))
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("setup_exe", help="the built VexoraSuiteSetup.exe")
    parser.add_argument("out_dir", help="the folder the three manifest files are written to")
    parser.add_argument("--install-exe", help="the built Install.exe, whose version must agree")
    parser.add_argument("--installer-url", help="the download address of this setup file")
    args = parser.parse_args()

    def read(path):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            fail(f"cannot read {path}: {e.strerror}")
        try:
            image = PeImage(data)
            described = (version_text(file_version(image)), version_strings(image))
        except (ImageError, struct.error, ValueError, UnicodeDecodeError) as e:
            fail(f"{path}: {e}")
        for key in ("CompanyName", "ProductVersion"):
            if not described[1].get(key):
                fail(f"{path}: the version resource has no {key}")
        return data, image, described

    data, image, (version, strings) = read(args.setup_exe)
    if args.install_exe:
        _, _, (install_version, install_strings) = read(args.install_exe)
        for name, mine, theirs in [
            ("file version", version, install_version),
            ("CompanyName", strings["CompanyName"], install_strings["CompanyName"]),
            ("ProductVersion", strings["ProductVersion"], install_strings["ProductVersion"]),
        ]:
            if mine != theirs:
                fail(f"{args.setup_exe} has the {name} {mine!r}, {args.install_exe} {theirs!r}")
    architecture = MACHINES.get(image.machine)
    if not architecture:
        fail(f"{args.setup_exe}: unknown machine {image.machine:#06x}")
    sha256 = hashlib.sha256(data).hexdigest().upper()
    url = args.installer_url or PLACEHOLDER_URL.format(version=version)

    os.makedirs(args.out_dir, exist_ok=True)
    base = os.path.join(args.out_dir, PACKAGE_IDENTIFIER)
    write(base + ".yaml", version_manifest(version))
    write(
        base + ".installer.yaml",
        installer_manifest(version, architecture, sha256, url, not args.installer_url, strings),
    )
    write(f"{base}.locale.{DEFAULT_LOCALE}.yaml", locale_manifest(version))


if __name__ == "__main__":
    main()
