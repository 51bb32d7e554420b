#!/usr/bin/python3
"""Checks a multi-file winget manifest against the official JSON schemas and the built program.

    validate_winget_manifest.py --schema-dir DIR --installer INSTALL_EXE MANIFEST_DIR

DIR holds the official schemas (manifest.version.X.json, manifest.installer.X.json,
manifest.defaultLocale.X.json, manifest.locale.X.json for the manifest version X), as
third_party/winget-schema-1.10.0 keeps them. Every *.yaml file in MANIFEST_DIR is checked:
  - its first line names its schema as the official manifests do
    (`# yaml-language-server: $schema=https://aka.ms/winget-manifest.TYPE.X.schema.json`);
  - it is YAML without repeated keys, and valid against the schema of its ManifestType and
    ManifestVersion. Stricter than the schemas: a key they do not know is an error, as a
    misspelt optional key would otherwise pass unnoticed;
  - its file name is the one winget expects for its type (ID.yaml, ID.installer.yaml,
    ID.locale.LOCALE.yaml).
Across the files: one version, one installer and one default locale manifest; the same
PackageIdentifier, PackageVersion and ManifestVersion in all; the version manifest's
DefaultLocale is the default locale manifest's PackageLocale; and every InstallerSha256 is the
SHA-256 of INSTALL_EXE.

Exits 0 when all holds; 1 with one line per fault otherwise, or when a folder or the program
cannot be read; 2 on wrong use. Needs Debian's
python3-jsonschema and python3-yaml: run it with /usr/bin/python3.
"""

import argparse
import copy
import glob
import hashlib
import json
import os
import sys

try:
    import jsonschema
    import yaml
except ImportError as e:
    sys.exit(
        f"validate_winget_manifest: {e.name} is missing: install Debian's python3-jsonschema and "
        "python3-yaml and run this with /usr/bin/python3"
    )

SCHEMA_LINE = (
    "# yaml-language-server: $schema=https://aka.ms/winget-manifest.{type}.{version}.schema.json"
)
# The manifest types, as ManifestType, the schema files' names and the first lines write them.
TYPES = ("version", "installer", "defaultLocale", "locale")


class UniqueKeyLoader(yaml.SafeLoader):
    """YAML's safe loader, refusing a key that a mapping repeats (PyYAML keeps the last)."""

    def construct_mapping(self, node, deep=False):
        seen = set()
        for key_node, _ in node.value:
            key = self.construct_object(key_node, deep=deep)
            if key in seen:
                raise yaml.constructor.ConstructorError(
                    None, None, f"repeated key {key!r}", key_node.start_mark
                )
            seen.add(key)
        return super().construct_mapping(node, deep=deep)


def closed(schema):
    """The schema with every object that lists its properties closed to other keys."""
    schema = copy.deepcopy(schema)

    def walk(node):
        if isinstance(node, dict):
            kinds = node.get("type")
            kinds = kinds if isinstance(kinds, list) else [kinds]
            if "properties" in node and "object" in kinds:
                node.setdefault("additionalProperties", False)
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)

    walk(schema)
    return schema


def where(error):
    path = "".join(f"[{p}]" if isinstance(p, int) else f".{p}" for p in error.absolute_path)
    return path.lstrip(".") or "(document)"


class Check:
    def __init__(self, schema_dir):
        self.schema_dir = schema_dir
        self.faults = []
        self.schemas = {}

    def fault(self, text):
        self.faults.append(text)

    def schema(self, manifest_type, version):
        key = (manifest_type, version)
        if key not in self.schemas:
            path = os.path.join(self.schema_dir, f"manifest.{manifest_type}.{version}.json")
            try:
                with open(path, encoding="utf-8") as f:
                    schema = json.load(f)
            except OSError as e:
                self.schemas[key] = None
                self.fault(f"no schema for {manifest_type} {version}: {path}: {e.strerror}")
                return None
            jsonschema.Draft7Validator.check_schema(schema)
            self.schemas[key] = jsonschema.Draft7Validator(
                closed(schema), format_checker=jsonschema.Draft7Validator.FORMAT_CHECKER
            )
        return self.schemas[key]

    def manifest(self, path):
        """The document of one file, checked on its own; None when it cannot be read."""
        name = os.path.basename(path)
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except (OSError, UnicodeDecodeError) as e:
            self.fault(f"{name}: cannot read it: {e}")
            return None
        try:
            document = yaml.load(text, Loader=UniqueKeyLoader)
        except yaml.YAMLError as e:
            self.fault(f"{name}: not valid YAML: " + " ".join(str(e).split()))
            return None
        if not isinstance(document, dict):
            self.fault(f"{name}: not a mapping of keys")
            return None
        manifest_type = document.get("ManifestType")
        version = document.get("ManifestVersion")
        if manifest_type not in TYPES or not isinstance(version, str):
            self.fault(f"{name}: ManifestType {manifest_type!r} / ManifestVersion {version!r}")
            return None
        first_line = text.split("\n", 1)[0]
        expected = SCHEMA_LINE.format(type=manifest_type, version=version)
        if first_line != expected:
            self.fault(f"{name}: first line {first_line!r}, expected {expected!r}")
        validator = self.schema(manifest_type, version)
        if validator:
            for error in sorted(validator.iter_errors(document), key=lambda e: list(e.path)):
                self.fault(f"{name}: {where(error)}: {error.message}")
        identifier = document.get("PackageIdentifier")
        expected_name = {
            "version": f"{identifier}.yaml",
            "installer": f"{identifier}.installer.yaml",
            "defaultLocale": f"{identifier}.locale.{document.get('PackageLocale')}.yaml",
            "locale": f"{identifier}.locale.{document.get('PackageLocale')}.yaml",
        }[manifest_type]
        if name != expected_name:
            self.fault(f"{name}: a {manifest_type} manifest is named {expected_name}")
        return document

    def together(self, documents, installer_digest):
        by_type = {t: [(n, d) for n, d in documents if d["ManifestType"] == t] for t in TYPES}
        for t in ("version", "installer", "defaultLocale"):
            if len(by_type[t]) != 1:
                self.fault(f"{len(by_type[t])} {t} manifests; the package needs exactly one")
        for key in ("PackageIdentifier", "PackageVersion", "ManifestVersion"):
            values = {n: d.get(key) for n, d in documents}
            if len(set(map(repr, values.values()))) > 1:
                listed = ", ".join(f"{n}: {v!r}" for n, v in sorted(values.items()))
                self.fault(f"the files disagree on {key}: {listed}")
        if len(by_type["version"]) == 1 and len(by_type["defaultLocale"]) == 1:
            default = by_type["version"][0][1].get("DefaultLocale")
            locale = by_type["defaultLocale"][0][1].get("PackageLocale")
            if default != locale:
                self.fault(
                    f"DefaultLocale {default!r} of the version manifest is not the default "
                    f"locale manifest's PackageLocale {locale!r}"
                )
        for name, document in by_type["installer"]:
            installers = document.get("Installers") or []
            for i, installer in enumerate(installers):
                digest = str(installer.get("InstallerSha256", ""))
                if digest.upper() != installer_digest:
                    self.fault(
                        f"{name}: Installers[{i}].InstallerSha256 {digest} is not the "
                        f"installer's SHA-256 {installer_digest}"
                    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--schema-dir", required=True, help="folder of the official JSON schemas")
    parser.add_argument("--installer", required=True, help="the setup file the manifest is for")
    parser.add_argument("manifest_dir", help="folder of the manifest's YAML files")
    args = parser.parse_args()

    if not os.path.isdir(args.schema_dir):
        sys.exit(f"validate_winget_manifest: no schema folder {args.schema_dir}")
    try:
        with open(args.installer, "rb") as f:
            installer_digest = hashlib.sha256(f.read()).hexdigest().upper()
    except OSError as e:
        sys.exit(f"validate_winget_manifest: cannot read {args.installer}: {e.strerror}")
    paths = sorted(glob.glob(os.path.join(args.manifest_dir, "*.yaml")))
    if not paths:
        sys.exit(f"validate_winget_manifest: no manifest (*.yaml) in {args.manifest_dir}")

    check = Check(args.schema_dir)
    documents = []
    for path in paths:
        document = check.manifest(path)
        if document is not None:
            documents.append((os.path.basename(path), document))
    check.together(documents, installer_digest)

    if check.faults:
        for fault in check.faults:
            print(f"validate_winget_manifest: {fault}", file=sys.stderr)
        sys.exit(1)
    names = ", ".join(os.path.basename(p) for p in paths)
    print(f"validate_winget_manifest: {names}: valid ({len(paths)} files)")


if __name__ == "__main__":
    main()
